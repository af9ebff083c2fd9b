// The one boundary of every dispatch method: whatever the method body does,
// the COM call ends with S_OK, the OPOS code in ResultCode and the retval,
// and caught failures leave an "Error: " line in the log.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "svcobj/com/dispatch_guard.h"
#include "svcobj/com/tests/com_test_support.h"

namespace {

struct GuardCase {
    const char* name;
    long (*body)();
    long expected;
    const char* errorText;  // after "Error: " and the method name; null: no error line
};

const GuardCase kCases[] = {
    {"GuardSuccess", [] { return 0L; }, 0, nullptr},
    {"GuardPlainCode", [] { return 105L; }, 105, nullptr},
    {"GuardArgumentCheck", []() -> long { throw OposError("GuardArgumentCheck NULL pointer"); }, 106,
     ": GuardArgumentCheck NULL pointer"},
    {"GuardQueueError", []() -> long { throw OposQueueError("Unable to queue the specified event type."); }, 106,
     ": Unable to queue the specified event type."},
    {"GuardStringError", []() -> long { throw StringError("NumToString"); }, 111, ": NumToString"},
    {"GuardRuntime", []() -> long { throw std::runtime_error("disk gone"); }, 111, ": disk gone"},
    {"GuardUnknown", []() -> long { throw 42; }, 111, ": unexpected exception"},
};

TEST(DispatchGuard, EveryOutcomeEndsTheCallWithSokAndTheCodeInBothPlaces) {
    g_fileLog.SetLogLevel(5);
    g_fileLog.OpenLogFile(0);
    // Method names unique to this run: the log file outlives test runs.
    std::string run = "-";
    run += std::to_string(GetCurrentProcessId());
    run += '-';
    run += std::to_string(GetTickCount());
    auto method = [&run](const GuardCase& c) { return c.name + run; };
    for (const GuardCase& c : kCases) {
        SCOPED_TRACE(c.name);
        long resultCode = -1;
        long rc = -1;
        EXPECT_EQ(zvcom::OposCall("GuardTest", method(c).c_str(), resultCode, &rc, c.body), S_OK);
        EXPECT_EQ(rc, c.expected);
        EXPECT_EQ(resultCode, c.expected);
        // Without a retval (the property accessors) only ResultCode carries it.
        resultCode = -1;
        EXPECT_EQ(zvcom::OposCall("GuardTest", method(c).c_str(), resultCode, nullptr, c.body), S_OK);
        EXPECT_EQ(resultCode, c.expected);
    }
    const std::string log = comtest::WaitForLog("<<< GuardUnknown" + run);
    for (const GuardCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The first of the two calls, the one with a retval.
        const size_t entry = log.find("  4   GuardTest       >>> " + method(c) + "\r\n");
        ASSERT_NE(entry, std::string::npos);
        const size_t exit = log.find("  4   GuardTest       <<< " + method(c) + "\r\n", entry);
        ASSERT_NE(exit, std::string::npos);
        const std::string call = log.substr(entry, exit - entry);
        const bool hasError = call.find("  1   GuardTest       Error: " + method(c) + (c.errorText ? c.errorText : "")) !=
                              std::string::npos;
        EXPECT_EQ(hasError, c.errorText != nullptr);
        EXPECT_NE(call.find("  5   GuardTest           | pRC: " + std::to_string(c.expected) + "\r\n"),
                  std::string::npos);
    }
}

}  // namespace
