// The log as a Windows process sees it: lines written by the writer thread
// into C:\ (the prefix's drive_c), drained when the log goes away (as the
// module's log does at unload), and the shared folder taking over when the
// configured drive has no place for the file.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "svcobj/foundation/log.h"
#include "svcobj/foundation/log_folder_win.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Marker(const char* what) {
    return std::string(what) + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
}

TEST(SvcobjLog, DestructionWritesQueuedLinesWithinTheTimeLimit) {
    const std::string marker = Marker("unload");
    auto log = std::make_unique<CFileLog>();
    log->SetLogLevel(5);
    log->OpenLogFile(0);
    for (int i = 0; i < 500; ++i) log->Log(5, "CDevice", marker + " line " + std::to_string(i));
    log->Log(6, "CDevice", marker + " above threshold");

    const auto start = std::chrono::steady_clock::now();
    log.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(1500));

    const std::string text = ReadFile("C:\\TALVERO_Opos_Driver.log");
    EXPECT_NE(text.find("  5   CDevice         " + marker + " line 0\r\n"), std::string::npos) << "CRLF or layout";
    EXPECT_NE(text.find(marker + " line 499"), std::string::npos);
    EXPECT_EQ(text.find(marker + " above threshold"), std::string::npos);
}

TEST(SvcobjLog, UnknownLocationWritesToDriveC) {
    const std::string marker = Marker("location9");
    {
        CFileLog log;
        log.SetLogLevel(2);
        log.OpenLogFile(9);
        log.Log(2, "ZevereCOposPrinter", "Warning: " + marker);
    }
    EXPECT_NE(ReadFile("C:\\TALVERO_Opos_Driver.log").find("ZevereCOposPrinter Warning: " + marker),
              std::string::npos);
}

// LogLocation 6 is drive I:, which the test prefix does not have: the log
// goes to the per-machine folder and its first line there says why.
TEST(SvcobjLog, ADriveWithoutRoomSendsTheLogToTheSharedFolder) {
    ASSERT_EQ(GetFileAttributesA("I:\\"), INVALID_FILE_ATTRIBUTES) << "the prefix has a drive I:";
    const std::string fallback = SharedLogFallbackPath();
    ASSERT_FALSE(fallback.empty());
    const std::string before = ReadFile(fallback);
    const std::string marker = Marker("fallback");
    {
        CFileLog log;
        log.SetFallbackPath(fallback);
        log.SetLogLevel(2);
        log.OpenLogFile(6);
        log.Log(2, "ZevereCOposPrinter", "Warning: " + marker);
    }
    const std::string text = ReadFile(fallback);
    ASSERT_GT(text.size(), before.size());
    const std::string added = text.substr(before.size());
    const size_t note = added.find("CFileLog        Log file I:\\TALVERO_Opos_Driver.log cannot be created");
    EXPECT_NE(note, std::string::npos) << added;
    EXPECT_LT(note, added.find("\r\n")) << "the first line written there";
    EXPECT_NE(added.find("ZevereCOposPrinter Warning: " + marker), std::string::npos);
}

}  // namespace
