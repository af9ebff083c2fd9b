#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "svcobj/foundation/log.h"

namespace {

std::string TempPath(const char* name) {
    return ::testing::TempDir() + name + std::to_string(::getpid());
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(FileLog, ThresholdDecidesWhichLevelsAreWritten) {
    const std::string path = TempPath("threshold");
    std::remove(path.c_str());
    {
        CFileLog log;
        log.OpenLogFilePath(path);
        log.SetLogLevel(4);
        for (int level = 0; level <= 6; ++level) log.Log(level, "CDevice", "level " + std::to_string(level));
    }
    std::vector<std::string> lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 4u);  // 1..4; 0 is never written, 5 and 6 are above the threshold
    for (int i = 0; i < 4; ++i) EXPECT_NE(lines[i].find("CDevice         level " + std::to_string(i + 1)), std::string::npos);
    std::remove(path.c_str());
}

TEST(FileLog, ThresholdZeroWritesNothingAndTheFirstFileStaysInUse) {
    const std::string first = TempPath("first"), second = TempPath("second");
    std::remove(first.c_str());
    std::remove(second.c_str());
    {
        CFileLog log;
        log.OpenLogFilePath(first);
        log.Log(1, "x", "dropped at threshold 0");
        log.SetLogLevel(2);
        log.OpenLogFilePath(second);  // ignored: a file is open already
        log.Log(2, "x", "Warning: kept");
    }
    EXPECT_EQ(ReadLines(first).size(), 1u);
    EXPECT_TRUE(ReadLines(second).empty());
    std::remove(first.c_str());
}

TEST(FileLog, ShutdownDrainsTheQueueFromManyThreadsInOrderPerThread) {
    const std::string path = TempPath("drain");
    std::remove(path.c_str());
    {
        CFileLog log;
        log.OpenLogFilePath(path);
        log.SetLogLevel(5);
        std::vector<std::thread> producers;
        for (int t = 0; t < 4; ++t)
            producers.emplace_back([&log, t] {
                for (int i = 0; i < 200; ++i) log.Log(5, "T" + std::to_string(t), std::to_string(i));
            });
        for (auto& p : producers) p.join();
    }
    std::vector<std::string> lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 800u);
    int next[4] = {0, 0, 0, 0};
    for (const std::string& line : lines) {
        const int t = line[30] - '0';
        ASSERT_EQ(std::stoi(line.substr(45)), next[t]++) << line;
    }
    std::remove(path.c_str());
}

// A standard user may not create files in the root of a drive: the log then
// goes to the per-machine folder, and its first line says why it is there.
// Here the preferred path is taken by a folder, which no file can replace.
TEST(FileLog, AnUnwritablePathFallsBackAndTheFirstLineSaysSo) {
    const std::string preferred = TempPath("taken");
    const std::string fallback = TempPath("fallback");
    std::remove(fallback.c_str());
    ASSERT_EQ(std::system(("mkdir -p " + preferred).c_str()), 0);
    {
        CFileLog log;
        log.SetFallbackPath(fallback);
        log.SetLogLevel(4);
        log.OpenLogFilePath(preferred);
        EXPECT_TRUE(log.IsFileOpen());
        log.Log(1, "CDevice", "kept");
    }
    const std::vector<std::string> lines = ReadLines(fallback);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("CFileLog        Log file " + preferred + " cannot be created; the log is written here"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("kept"), std::string::npos);
    std::remove(fallback.c_str());
    std::remove(preferred.c_str());
}

// A log left at a high level for months: the files stay within their
// bound, every line is in exactly one of them, and each new file begins by
// naming the file that held the lines before it (then X.1.log).
TEST(FileLog, ABusyLogRotatesWithinItsBoundAndLosesNoLine) {
    const std::string path = TempPath("rotating") + ".log";
    const auto older = [&](int index) { return RotatedLogPath(path, index); };
    for (int i = 0; i <= kLogOlderFilesKept + 1; ++i) std::remove(i == 0 ? path.c_str() : older(i).c_str());
    constexpr int kLines = 2000;
    {
        CFileLog log;
        log.SetLogLevel(6);
        log.SetMaxFileBytes(1);  // clamped to the smallest limit
        EXPECT_EQ(log.GetMaxFileBytes(), kLogMinMaxBytes);
        log.OpenLogFilePath(path);
        for (int i = 0; i < kLines; ++i) log.Log(4, "ZevereCOposPrinter", ">>> line " + std::to_string(i));
        log.Shutdown(5000);
    }
    std::vector<int> seen;
    for (int i = kLogOlderFilesKept; i >= 0; --i) {
        const std::string file = i == 0 ? path : older(i);
        const std::vector<std::string> lines = ReadLines(file);
        ASSERT_FALSE(lines.empty()) << file;
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        EXPECT_LE(static_cast<std::uint64_t>(in.tellg()), kLogMinMaxBytes + 200) << file << ": one line past the limit at most";
        if (i < kLogOlderFilesKept)
            EXPECT_NE(lines[0].find("Log continued from " + older(1)), std::string::npos) << lines[0];
        for (const std::string& line : lines) {
            const std::size_t at = line.find(">>> line ");
            if (at != std::string::npos) seen.push_back(std::stoi(line.substr(at + 9)));
        }
    }
    EXPECT_EQ(std::ifstream(older(kLogOlderFilesKept + 1)).good(), false) << "no more than the files kept";
    ASSERT_FALSE(seen.empty());
    // The newest lines, each once and in order, up to the last one written.
    EXPECT_EQ(seen.back(), kLines - 1);
    for (std::size_t i = 1; i < seen.size(); ++i) ASSERT_EQ(seen[i], seen[i - 1] + 1) << "at " << i;
    for (int i = 0; i <= kLogOlderFilesKept; ++i) std::remove(i == 0 ? path.c_str() : older(i).c_str());
}

TEST(FileLog, OlderFilesKeepTheNameAndExtension) {
    EXPECT_EQ(RotatedLogPath("C:\\TALVERO_Opos_Driver.log", 1), "C:\\TALVERO_Opos_Driver.1.log");
    EXPECT_EQ(RotatedLogPath("/a.b/log", 2), "/a.b/log.2");
}

// The opener refuses a file that is not what it seems (a link, say): the
// log goes to the fallback, which names the refusal, and never into it.
TEST(FileLog, ARefusedFileIsNeverWrittenAndTheFallbackSaysWhy) {
    const std::string preferred = TempPath("refused");
    const std::string fallback = TempPath("refused-fallback");
    std::remove(fallback.c_str());
    {
        CFileLog log;
        log.SetFileOpener([&](const std::string& path, std::string& refusal) -> std::unique_ptr<LogFileSink> {
            if (path == preferred) {
                refusal = "a link";
                return nullptr;
            }
            return OpenStreamLogFile(path, refusal);
        });
        log.SetFallbackPath(fallback);
        log.SetLogLevel(4);
        log.OpenLogFilePath(preferred);
        log.Log(1, "CDevice", "kept");
    }
    EXPECT_FALSE(std::ifstream(preferred).good());
    const std::vector<std::string> lines = ReadLines(fallback);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Log file " + preferred + " is refused (a link); the log is written here"), std::string::npos)
        << lines[0];
    std::remove(fallback.c_str());
}

TEST(FileLog, LinesWithoutAFileAreLostQuietly) {
    CFileLog log;
    log.SetLogLevel(6);
    log.OpenLogFilePath("/nonexistent-dir/x/log");
    EXPECT_FALSE(log.IsFileOpen());
    log.Log(1, "x", "nowhere to go");
    log.Shutdown(1000);
    log.Log(1, "x", "after shutdown");  // must not crash or block
}

}  // namespace
