// The log as a Windows process sees it: svcobj.dll loaded, lines written by
// its writer thread into C:\ (the prefix's drive_c), drained at unload.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using ConfigureFn = void (*)(int, int);
using WriteFn = void (*)(int, const char*, const char*);

struct Svcobj {
    HMODULE module = LoadLibraryA("svcobj.dll");
    ConfigureFn configure = reinterpret_cast<ConfigureFn>(GetProcAddress(module, "ZV_LogConfigure"));
    WriteFn write = reinterpret_cast<WriteFn>(GetProcAddress(module, "ZV_LogWrite"));
};

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Marker(const char* what) {
    return std::string(what) + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
}

TEST(SvcobjLog, UnloadWritesQueuedLinesWithinTheTimeLimit) {
    const std::string marker = Marker("unload");
    Svcobj dll;
    ASSERT_NE(dll.module, nullptr);
    ASSERT_NE(dll.configure, nullptr);
    ASSERT_NE(dll.write, nullptr);
    dll.configure(5, 0);
    for (int i = 0; i < 500; ++i) dll.write(5, "CDevice", (marker + " line " + std::to_string(i)).c_str());
    dll.write(6, "CDevice", (marker + " above threshold").c_str());

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(FreeLibrary(dll.module));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(1500));

    const std::string text = ReadFile("C:\\TALVERO_Opos_Driver.log");
    EXPECT_NE(text.find("  5   CDevice         " + marker + " line 0\r\n"), std::string::npos) << "CRLF or layout";
    EXPECT_NE(text.find(marker + " line 499"), std::string::npos);
    EXPECT_EQ(text.find(marker + " above threshold"), std::string::npos);
}

TEST(SvcobjLog, UnknownLocationWritesToDriveC) {
    const std::string marker = Marker("location9");
    Svcobj dll;
    ASSERT_NE(dll.module, nullptr);
    dll.configure(2, 9);
    dll.write(2, "ZevereCOposPrinter", ("Warning: " + marker).c_str());
    FreeLibrary(dll.module);
    EXPECT_NE(ReadFile("C:\\TALVERO_Opos_Driver.log").find("ZevereCOposPrinter Warning: " + marker), std::string::npos);
}

}  // namespace
