// The serial channel on a pseudo-terminal linked as a COM port of the Wine
// prefix, with the scripted printer on the other side.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "svcobj/transport/direct_connection.h"
#include "svcobj/transport/tests/pty_record.h"

namespace {

const unsigned char kStatusQuery[] = {0x10, 0x04, 0x01};
const unsigned char kFlowControlReply[] = {0x1D, 'I', 1};
const unsigned char kSilence[] = {0x1D, 'I', 2};
const unsigned char kLateReply[] = {0x1D, 'I', 3};
const unsigned char kShortReply[] = {0x1D, 'I', 4};
const unsigned char kVeryLateReply[] = {0x1D, 'I', 5};

ComParams Params(int dataBits = 8, int flowControl = 0) { return ComParams{9600, dataBits, 0, 0, flowControl}; }

class SerialPrinter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(PtyPort().empty()) << "run through with-pty.sh";
        ComParams params = Params();
        ASSERT_EQ(ZV_ComConnect2(PtyPort().c_str(), &params), 0);
    }
    void TearDown() override { ZV_ComClose(); }
    static int Query(const unsigned char* command, unsigned char* reply, unsigned int* length) {
        return ZV_QueryCmd(command, 3, reply, length);
    }
};

TEST_F(SerialPrinter, SendsReachThePrinterAndAStatusQueryIsAnswered) {
    const size_t before = PtyRecord(0).size();
    const unsigned char text[] = {0x1B, 0x40, 'O', 'K', 0x0A};
    ASSERT_EQ(ZV_SendCmd(text, sizeof text), 0);
    EXPECT_EQ(PtyRecord(before + 5).substr(before), std::string("\x1B@OK\n"));
    unsigned char reply[4] = {};
    unsigned int length = 1;
    ASSERT_EQ(Query(kStatusQuery, reply, &length), 0);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(reply[0], 0x16);
}

TEST_F(SerialPrinter, APortNameWithATrailingColonIsTheSamePort) {
    ComParams params = Params();
    ASSERT_EQ(ZV_ComConnect2((PtyPort() + ":").c_str(), &params), 0);
    unsigned char reply[1];
    unsigned int length = 1;
    ASSERT_EQ(Query(kStatusQuery, reply, &length), 0);
    EXPECT_EQ(reply[0], 0x16);
    ASSERT_EQ(ZV_ComConnect((PtyPort() + ":").c_str(), 19200), 0);
    length = 1;
    ASSERT_EQ(Query(kStatusQuery, reply, &length), 0);
    EXPECT_EQ(reply[0], 0x16);
}

TEST_F(SerialPrinter, RepliesComeWithoutXonXoffAndCountOnlyTheRest) {
    // The printer answers 11 'A' 'B' 13 'C' 'D': four asked, four kept.
    unsigned char reply[8] = {};
    unsigned int length = 4;
    ASSERT_EQ(Query(kFlowControlReply, reply, &length), 0);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), 4), "ABCD");
}

TEST_F(SerialPrinter, ALateReplyTimesOutThenIsCollectedByTheNextCall) {
    unsigned char reply[4] = {};
    unsigned int length = 1;
    DWORD start = GetTickCount();
    EXPECT_EQ(Query(kLateReply, reply, &length), 1032);
    EXPECT_GE(GetTickCount() - start, 900u);
    start = GetTickCount();
    EXPECT_EQ(Query(kStatusQuery, reply, &length), 1035);
    EXPECT_EQ(ZV_SendCmd(kStatusQuery, 3), 1034);
    EXPECT_LT(GetTickCount() - start, 900u);
    Sleep(1200);  // the late byte arrives
    length = 1;
    ASSERT_EQ(Query(kStatusQuery, reply, &length), 0);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(reply[0], 0x16);  // not the stale "L"
}

// A printer switched off mid-query never answers it: later calls are refused
// only for a short while, then the read is given up and the channel works
// again without a close or re-open.
TEST_F(SerialPrinter, AReadNeverAnsweredIsGivenUpAndTheChannelRecovers) {
    unsigned char reply[4] = {};
    unsigned int length = 1;
    const DWORD start = GetTickCount();
    EXPECT_EQ(Query(kSilence, reply, &length), 1032);
    EXPECT_EQ(Query(kStatusQuery, reply, &length), 1035);
    EXPECT_EQ(ZV_SendCmd(kStatusQuery, 3), 1034);
    const DWORD spent = GetTickCount() - start;
    if (spent < 2300) Sleep(2300 - spent);  // past the bound on pending reads
    const size_t before = PtyRecord(0).size();
    const unsigned char text[] = {'b', 'a', 'c', 'k', 0x0A};
    DWORD call = GetTickCount();
    ASSERT_EQ(ZV_SendCmd(text, sizeof text), 0);
    EXPECT_LT(GetTickCount() - call, 900u);
    EXPECT_EQ(PtyRecord(before + 5).substr(before), "back\n");
    length = 1;
    ASSERT_EQ(Query(kStatusQuery, reply, &length), 0);
    EXPECT_EQ(reply[0], 0x16);
    // The same for a query that finds the forgotten read.
    length = 1;
    EXPECT_EQ(Query(kSilence, reply, &length), 1032);
    Sleep(1300);
    call = GetTickCount();
    ASSERT_EQ(Query(kStatusQuery, reply, &length), 0);
    EXPECT_LT(GetTickCount() - call, 900u);
    EXPECT_EQ(reply[0], 0x16);
}

// The reply to a query given up comes after all: it is not taken as the
// answer to a later query.
TEST_F(SerialPrinter, AReplyToAQueryGivenUpIsNotTheNextAnswer) {
    unsigned char reply[4] = {};
    unsigned int length = 1;
    EXPECT_EQ(Query(kVeryLateReply, reply, &length), 1032);
    Sleep(1300);
    ASSERT_EQ(Query(kStatusQuery, reply, &length), 0);
    EXPECT_EQ(reply[0], 0x16);
    Sleep(1000);  // the "L" arrives, 3 s after its query
    length = 1;
    ASSERT_EQ(Query(kStatusQuery, reply, &length), 0);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(reply[0], 0x16);
}

TEST_F(SerialPrinter, AShortReplyGives1033AfterOneMoreWait) {
    unsigned char reply[4] = {};
    unsigned int length = 2;
    DWORD start = GetTickCount();
    EXPECT_EQ(Query(kShortReply, reply, &length), 1033);
    EXPECT_LT(GetTickCount() - start, 2500u);
    start = GetTickCount();
    EXPECT_EQ(ZV_ComClose(), 0);
    EXPECT_LT(GetTickCount() - start, 900u);
}

TEST_F(SerialPrinter, NoReplyBufferIsRefusedWithoutSending) {
    const size_t before = PtyRecord(0).size();
    unsigned int length = 1;
    EXPECT_EQ(ZV_QueryCmd(kStatusQuery, 3, nullptr, &length), 259);
    unsigned char reply[1];
    length = 0;
    EXPECT_EQ(ZV_QueryCmd(kStatusQuery, 3, reply, &length), 259);
    EXPECT_EQ(PtyRecord(0).size(), before);
}

TEST_F(SerialPrinter, ParametersThePortRejectsFailTheFirstExchangeWith260) {
    ComParams params = Params(3);  // three data bits: no UART has them
    ASSERT_EQ(ZV_ComConnect2(PtyPort().c_str(), &params), 0);
    EXPECT_EQ(ZV_SendCmd(kStatusQuery, 3), 260);
    // ... and again on the next call, which opens the port afresh.
    unsigned char reply[1];
    unsigned int length = 1;
    EXPECT_EQ(Query(kStatusQuery, reply, &length), 260);
}

TEST_F(SerialPrinter, CloseThenSendReopensTheSamePort) {
    EXPECT_EQ(ZV_ComClose(), 0);
    const size_t before = PtyRecord(0).size();
    const unsigned char bytes[] = {0x1B, 0x40};
    ASSERT_EQ(ZV_SendCmd(bytes, sizeof bytes), 0);
    EXPECT_EQ(PtyRecord(before + 2).substr(before), "\x1B@");
}

TEST_F(SerialPrinter, AFailedNetworkConnectAfterwardsLeavesNothingConnected) {
    EXPECT_EQ(ZV_NetConnect("127.0.0.12", 9107), 769);  // nothing listens there
    EXPECT_EQ(ZV_SendCmd(kStatusQuery, 3), 3);
    unsigned char reply[1];
    unsigned int length = 1;
    EXPECT_EQ(Query(kStatusQuery, reply, &length), 3);
}

TEST(SerialConnect, PortsThatCannotBeOpenedGive257) {
    ComParams params = Params();
    const std::string tooLong = "COM" + std::string(25, '1');
    for (const char* port : {"COM99", "", ":", static_cast<const char*>(nullptr), tooLong.c_str()}) {
        EXPECT_EQ(ZV_ComConnect2(port, &params), 257) << (port ? port : "(null)");
        EXPECT_EQ(ZV_ComConnect(port, 9600), 257) << (port ? port : "(null)");
    }
    EXPECT_EQ(ZV_SendCmd(reinterpret_cast<const unsigned char*>("x"), 1), 3);
    // A connect without parameters is refused rather than left to guess.
    EXPECT_EQ(ZV_ComConnect2(PtyPort().c_str(), nullptr), 261);
    EXPECT_EQ(ZV_SendCmd(reinterpret_cast<const unsigned char*>("x"), 1), 3);
}

}  // namespace
