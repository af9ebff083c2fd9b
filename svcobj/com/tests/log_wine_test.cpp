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

// A standard user prepares the shared folder: a hard link where the log
// file will be, to a file of their choice. The log refuses it, writes
// nothing into the linked file and goes on in the next safe place.
TEST(SvcobjLog, AHardLinkInPlaceOfTheLogIsRefusedAndNeverWritten) {
    const std::string marker = Marker("hardlink");
    const std::string chosen = "C:\\zv-chosen-" + marker + ".txt";
    const std::string planted = "C:\\zv-planted-" + marker + ".log";
    const std::string fallback = "C:\\zv-fallback-" + marker + ".log";
    {
        std::ofstream(chosen, std::ios::binary) << "the user's own file\n";
    }
    ASSERT_TRUE(CreateHardLinkA(planted.c_str(), chosen.c_str(), nullptr));
    {
        CFileLog log;
        log.SetFileOpener(&OpenSecureLogFile);
        log.SetFallbackPath(fallback);
        log.SetLogLevel(4);
        log.OpenLogFilePath(planted);
        EXPECT_EQ(log.CurrentPath(), fallback);
        log.Log(1, "CDevice", "Error: " + marker);
    }
    EXPECT_EQ(ReadFile(chosen), "the user's own file\n") << "nothing written through the link";
    const std::string text = ReadFile(fallback);
    EXPECT_NE(text.find("Log file " + planted + " is refused (the file has other names (hard links))"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Error: " + marker + "\r\n"), std::string::npos);
    for (const std::string& path : {chosen, planted, fallback}) DeleteFileA(path.c_str());
}

// The same with a symbolic link (made by ctest, as Wine's own
// CreateSymbolicLink makes a plain file): it leads elsewhere, so it is refused.
TEST(SvcobjLog, ASymbolicLinkInPlaceOfTheLogIsRefusedAndNeverWritten) {
    const std::string link = "C:\\zv-symlinked.log";
    const std::string target = "C:\\zv-symlink-target.txt";
    ASSERT_NE(GetFileAttributesA(link.c_str()), INVALID_FILE_ATTRIBUTES) << "log_symlink_setup makes it";
    const std::string before = ReadFile(target);
    std::string refusal;
    EXPECT_EQ(OpenSecureLogFile(link, refusal), nullptr);
    EXPECT_NE(refusal.find("it leads to"), std::string::npos) << refusal;
    EXPECT_EQ(ReadFile(target), before);
}

// Two POS processes share one log at FunctionTrace for a long time
// (simulated by the smallest limit): the files stay within their bound,
// each new file says which came before, and the last lines are kept.
TEST(SvcobjLog, ASharedLogRotatesWithinItsBound) {
    const std::string marker = Marker("rotate");
    const std::string path = "C:\\zv-rotate-" + marker + ".log";
    {
        CFileLog first, second;
        for (CFileLog* log : {&first, &second}) {
            log->SetFileOpener(&OpenSecureLogFile);
            log->SetMaxFileBytes(kLogMinMaxBytes);
            log->SetLogLevel(4);
            log->OpenLogFilePath(path);
        }
        for (int i = 0; i < 1500; ++i) {
            first.Log(4, "ZevereCOposPrinter", ">>> first " + std::to_string(i));
            second.Log(4, "CCashDrawer", ">>> second " + std::to_string(i));
        }
        // Once both have written their share (and rotated the file many
        // times), each writes one more line: into the file the log has now.
        // (The oldest lines are gone by design; which ones depends on how
        // the two writers took turns.)
        const auto drained = [&] { return ReadFile(path).find(" 1499\r\n") != std::string::npos; };
        for (int i = 0; i < 200 && !drained(); ++i) Sleep(50);
        Sleep(500);
        first.Log(4, "ZevereCOposPrinter", ">>> first last");
        Sleep(200);
        second.Log(4, "CCashDrawer", ">>> second last");
        first.Shutdown(20000);
        second.Shutdown(20000);
    }
    std::string all;
    for (int i = 0; i <= kLogOlderFilesKept; ++i) {
        const std::string file = i == 0 ? path : RotatedLogPath(path, i);
        const std::string text = ReadFile(file);
        EXPECT_LE(text.size(), 2 * kLogMinMaxBytes) << file;
        all += text;
    }
    EXPECT_EQ(GetFileAttributesA(RotatedLogPath(path, kLogOlderFilesKept + 1).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(all.find("Log continued from " + RotatedLogPath(path, 1)), std::string::npos);
    // A last line that reached the limit went into the file it filled,
    // which is the newest older one now.
    const std::string latest = ReadFile(RotatedLogPath(path, 1)) + ReadFile(path);
    EXPECT_NE(latest.find(">>> first last\r\n"), std::string::npos);
    EXPECT_NE(latest.find(">>> second last\r\n"), std::string::npos);
    for (int i = 0; i <= kLogOlderFilesKept; ++i) DeleteFileA(i == 0 ? path.c_str() : RotatedLogPath(path, i).c_str());
}

}  // namespace
