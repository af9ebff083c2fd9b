// The record through which the printer object hands status answers to the
// cash drawer object.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "svcobj/foundation/comm_arbiter.h"

namespace {

// An answer may contain a zero byte, so the record must keep the full length rather than stop at
// the first zero.
TEST(CommArbiter, LastStatusIsEmptyUntilTheFirstAnswerAndKeepsZeroBytes) {
    CCommArbiter arbiter;
    EXPECT_EQ(arbiter.GetLastStatus(), "");
    const std::string answer("\x16\x00", 2);
    arbiter.SetLastStatus(answer);
    EXPECT_EQ(arbiter.GetLastStatus(), answer);
    EXPECT_EQ(arbiter.GetLastStatus().size(), 2u);
}

// The two answers differ in length and in byte value, so a torn read would match neither and fail
// the check.
TEST(CommArbiter, PrinterAndDrawerOnDifferentThreadsSeeWholeAnswers) {
    CCommArbiter arbiter;
    const std::string a(2, '\x12'), b(40, '\x16');
    std::thread printer([&] {
        for (int i = 0; i < 2000; ++i) arbiter.SetLastStatus(i % 2 ? a : b);
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string seen = arbiter.GetLastStatus();
        ASSERT_TRUE(seen.empty() || seen == a || seen == b);
    }
    printer.join();
}

// printerAnswering starts at 1, while the other two fields start at 0.
TEST(CommArbiter, SharedRecordStartsCleared) {
    SharedPrinterStatus status;
    EXPECT_EQ(status.printerEnabled.load(), 0);
    EXPECT_EQ(status.drawerState.load(), 0);
    EXPECT_EQ(status.printerAnswering.load(), 1);
}

}  // namespace
