// Asynchronous output as a point-of-sale application lives it, through the
// stand-in Control Object and the virtual printer: the calls come back at
// once, every line reaches the paper once and in order with its
// OutputCompleteEvent, and paper running out mid-receipt is an ErrorEvent
// the application answers with retry or clear.
#include <winsock2.h>
#include <windows.h>
#include <cguid.h>
#include <initguid.h>
#include <ole2.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "svcobj/com/tests/com_test_support.h"
#include "tests/support/standin_printer.h"
#include "tests/support/vprinter_control.h"

namespace {

using namespace standin;

const wchar_t kPrinter[] = L"ZVAsyncOutput";
constexpr DISPID kClearOutput = 34, kPrintImmediate = 167;
constexpr long kBusy = 3, kIdle = 2, kError = 4;

std::string HexOf(const std::string& text) { return Hex(std::vector<std::uint8_t>(text.begin(), text.end())); }

size_t Occurrences(const std::string& haystack, const std::string& needle) {
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
    return count;
}

class AsyncOutput : public SuitePrinterTest {
protected:
    static void SetUpTestSuite() { OpenNetworkSuite(kPrinter); }
    void SetUp() override {
        SuitePrinterTest::SetUp();
        ForgetEvents();
        ASSERT_EQ(app->Put(dispid::AsyncMode, 1), 0);
    }
    void TearDown() override {
        app->Put(dispid::FreezeEvents, 0);
        app->Method(kClearOutput);
        app->Put(dispid::AsyncMode, 0);
        app->events.errorResponse = 0;
    }
    static void ForgetEvents() {
        app->events.statusUpdates.clear();
        app->events.outputCompletes.clear();
        app->events.errors.clear();
    }
    // Waits (generously) until the Control Object's State is the one wanted.
    static bool WaitForState(long state) {
        return Pump(10000, [&] { return app->Get(dispid::State) == state; });
    }
};

TEST_F(AsyncOutput, ThirtyLinesReturnAtOnceAndArriveOnceInOrder) {
    std::vector<long> ids;
    long totalMs = 0;
    for (int i = 1; i <= 30; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "line %02d\n", i);
        long ms = 0;
        ASSERT_EQ(app->PrintNormal(line, &ms), 0) << line;
        totalMs += ms;
        ids.push_back(app->Get(dispid::OutputID));
    }
    printf("[ async ] 30 PrintNormal calls took %ld ms\n", totalMs);
    // A synchronous line pauses 500 ms: thirty of them would take 15 s.
    EXPECT_LT(totalMs, 7500) << "the calls wait for the printer";
    ASSERT_EQ(app->Put(dispid::FlagWhenIdle, 1), 0);
    ASSERT_TRUE(Pump(20000, [] { return app->events.outputCompletes.size() >= 30; }));
    EXPECT_EQ(app->events.outputCompletes, ids) << "one OutputCompleteEvent each, in order";
    EXPECT_TRUE(WaitForState(kIdle));
    const auto idles = [] {
        return std::count(app->events.statusUpdates.begin(), app->events.statusUpdates.end(), 1001L);
    };
    EXPECT_TRUE(Pump(5000, [&] { return idles() >= 1; })) << "idle after the output";
    Pump(300);
    EXPECT_EQ(idles(), 1) << "once";
    EXPECT_EQ(app->Get(dispid::FlagWhenIdle), 0);

    const std::string paper = vprinter::Bytes();
    size_t last = 0;
    for (int i = 1; i <= 30; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "line %02d\n", i);
        EXPECT_EQ(Occurrences(paper, HexOf(line)), 1u) << line;
        const size_t at = paper.find(HexOf(line));
        EXPECT_TRUE(at != std::string::npos && at >= last) << line << " out of order";
        if (at != std::string::npos) last = at;
    }
}

// The paper runs out under a queued line. With events held, the request
// waits in the error state; the application answers retry once the paper
// is back, and the line prints once.
TEST_F(AsyncOutput, PaperOutRaisesAnErrorEventAndRetryPrintsTheLineOnce) {
    ASSERT_EQ(app->Put(dispid::FreezeEvents, 1), 0);
    ASSERT_EQ(vprinter::Control("status paper=end"), "OK");
    ASSERT_EQ(app->PrintNormal("retry me\n"), 0) << "the paper is the output thread's business";
    const long id = app->Get(dispid::OutputID);
    EXPECT_TRUE(WaitForState(kError));
    // A synchronous print meanwhile is busy; PrintImmediate is not held back.
    ASSERT_EQ(app->Put(dispid::AsyncMode, 0), 0);
    EXPECT_EQ(app->PrintNormal("not now\n"), 113);
    EXPECT_EQ(app->Method(kPrintImmediate, {Arg(2), Arg(L"now")}), 114) << "asked at once, paper out";
    ASSERT_EQ(app->Put(dispid::AsyncMode, 1), 0);

    ASSERT_EQ(vprinter::Control("status paper=ok"), "OK");
    ASSERT_EQ(app->Put(dispid::FreezeEvents, 0), 0);
    ASSERT_TRUE(Pump(10000, [&] { return !app->events.outputCompletes.empty(); }));
    ASSERT_EQ(app->events.errors.size(), 1u);
    const auto& error = app->events.errors[0];
    EXPECT_EQ(error.resultCode, 114);
    EXPECT_EQ(error.resultCodeExtended, 203);
    EXPECT_EQ(error.errorLocus, 1) << "OPOS_EL_OUTPUT";
    EXPECT_EQ(error.presetResponse, 11) << "OPOS_ER_RETRY";
    EXPECT_EQ(app->events.outputCompletes, std::vector<long>{id});
    EXPECT_EQ(Occurrences(vprinter::Bytes(), HexOf("retry me\n")), 1u);
    EXPECT_EQ(vprinter::Bytes().find(HexOf("not now")), std::string::npos);
    EXPECT_TRUE(WaitForState(kIdle));
}

TEST_F(AsyncOutput, ClearDropsTheQueuedLines) {
    const struct {
        const char* how;
        bool clearOutput;  // ClearOutput instead of the answer clear
    } cases[] = {{"answered clear", false}, {"ClearOutput", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        ForgetEvents();
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        ASSERT_EQ(app->Put(dispid::FreezeEvents, 1), 0);
        ASSERT_EQ(vprinter::Control("status paper=end"), "OK");
        ASSERT_EQ(app->PrintNormal("dropped one\n"), 0);
        ASSERT_EQ(app->PrintNormal("dropped two\n"), 0);
        EXPECT_TRUE(WaitForState(kError));
        EXPECT_NE(app->Get(dispid::State), kBusy);
        ASSERT_EQ(vprinter::Control("status paper=ok"), "OK");
        if (c.clearOutput) {
            EXPECT_EQ(app->Method(kClearOutput), 0);
            EXPECT_EQ(app->Get(dispid::State), kIdle);
        } else {
            app->events.errorResponse = 12;  // OPOS_ER_CLEAR
        }
        ASSERT_EQ(app->Put(dispid::FreezeEvents, 0), 0);
        EXPECT_TRUE(WaitForState(kIdle));
        Pump(1500);
        EXPECT_EQ(app->events.errors.size(), c.clearOutput ? 0u : 1u) << "a cleared error is not told";
        EXPECT_TRUE(app->events.outputCompletes.empty());
        EXPECT_EQ(vprinter::Bytes().find(HexOf("dropped")), std::string::npos);
        app->events.errorResponse = 0;
    }
    EXPECT_EQ(app->PrintNormal("after\n"), 0);
    EXPECT_TRUE(Pump(10000, [] { return vprinter::Bytes().find(HexOf("after\n")) != std::string::npos; }));
}

}  // namespace
