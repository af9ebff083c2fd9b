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
