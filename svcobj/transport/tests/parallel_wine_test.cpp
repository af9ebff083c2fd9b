// The parallel channel on a pseudo-terminal linked as an LPT port of the
// Wine prefix, with the scripted printer on the other side.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "svcobj/transport/direct_connection.h"
#include "svcobj/transport/tests/pty_record.h"

namespace {

// The scripted printer answers this status query with the single byte 0x16, which the query tests
// below check for.
const unsigned char kStatusQuery[] = {0x10, 0x04, 0x01};
// The scripted printer never answers this command, so a query that sends it can only end by its
// own time limit.
const unsigned char kSilence[] = {0x1D, 'I', 2};

class ParallelPrinter : public ::testing::Test {
protected:
    void SetUp() override {
        // PtyPort reads ZV_PTY_PORT, so an unset variable stops each test here instead of
        // connecting to an empty name.
        ASSERT_FALSE(PtyPort().empty()) << "run through with-pty.sh";
        // The port name is given with a trailing colon appended; 0 is the success code.
        ASSERT_EQ(ZV_LptConnect((PtyPort() + ":").c_str()), 0);
    }
    // Closing after every test makes each test start from its own connect.
    void TearDown() override { ZV_ComClose(); }
};

TEST_F(ParallelPrinter, SendsReachThePrinter) {
    // PtyRecord(0) returns at once with whatever is recorded so far, so its size marks where this
    // test's bytes begin.
    const size_t before = PtyRecord(0).size();
    const unsigned char text[] = {0x1B, 0x40, 'P', 0x0A};
    ASSERT_EQ(ZV_SendCmd(text, sizeof text), 0);
    ASSERT_EQ(ZV_SendCmd(text, sizeof text), 0);
    // Two sends of four bytes each must appear back to back after the earlier record, so the wait
    // is for before + 8 bytes.
    EXPECT_EQ(PtyRecord(before + 8).substr(before), std::string("\x1B@P\n\x1B@P\n"));
}

TEST_F(ParallelPrinter, AQueryThatReadsReturnsZeroAndTheCount) {
    unsigned char reply[4] = {};
    unsigned int length = 1;
    ASSERT_EQ(ZV_QueryCmd(kStatusQuery, 3, reply, &length), 0);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(reply[0], 0x16);
    // The read closed the port; the next query opens it again.
    length = 1;
    ASSERT_EQ(ZV_QueryCmd(kStatusQuery, 3, reply, &length), 0);
    EXPECT_EQ(reply[0], 0x16);
}

TEST_F(ParallelPrinter, APrinterThatNeverAnswersDoesNotHoldTheCaller) {
    unsigned char reply[4] = {};
    unsigned int length = 1;
    DWORD start = GetTickCount();
    int rc = ZV_QueryCmd(kSilence, 3, reply, &length);
    EXPECT_LT(GetTickCount() - start, 2000u);
    // Both outcomes count as not holding the caller: a zero return with no bytes read, or 515.
    EXPECT_TRUE((rc == 0 && length == 0) || rc == 515) << rc;
}

TEST(ParallelConnect, PortsThatCannotBeOpenedGive513) {
    // "LPT" plus 29 digits makes a 32-character name.
    const std::string tooLong = "LPT" + std::string(29, '1');
    for (const char* port : {"LPT9", "", static_cast<const char*>(nullptr), tooLong.c_str()})
        EXPECT_EQ(ZV_LptConnect(port), 513) << (port ? port : "(null)");
    // After only failed connects nothing is connected, so a send returns 3.
    EXPECT_EQ(ZV_SendCmd(kStatusQuery, 3), 3);
}

}  // namespace
