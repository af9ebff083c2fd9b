// The direct connection to a network printer (the virtual printer on
// ZV_PRINTER_ADDR): what it receives, how many connections it sees, what a
// status query answers.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "svcobj/transport/direct_connection.h"
#include "tests/support/vprinter_control.h"

namespace {

const unsigned char kStatusQuery[] = {0x10, 0x04, 0x01};

std::string PrinterAddress() { return vprinter::Address("127.0.0.10"); }
using vprinter::Control;

int Connections() { return std::atoi(Control("connections").substr(3).c_str()); }

class NetworkPrinter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Control("clear"), "OK");
        ASSERT_EQ(ZV_NetConnect(PrinterAddress().c_str(), 9100), 0);
    }
    void TearDown() override { ZV_ComClose(); }
};

TEST_F(NetworkPrinter, ConnectTestAnswersWithinOneSecond) {
    DWORD start = GetTickCount();
    EXPECT_EQ(ZV_NetConnect(PrinterAddress().c_str(), 9100), 0);
    EXPECT_LT(GetTickCount() - start, 1000u);
}

TEST_F(NetworkPrinter, EverySendIsItsOwnConnectionAndArrivesWhole) {
    const int before = Connections();
    const unsigned char init[] = {0x1B, 0x40};
    const unsigned char text[] = {'H', 'i', 0x0A};
    EXPECT_EQ(ZV_SendCmd(init, sizeof init), 0);
    EXPECT_EQ(ZV_SendCmd(text, sizeof text), 0);
    EXPECT_EQ(ZV_SendCmd(text, sizeof text), 0);
    EXPECT_EQ(Connections() - before, 3);
    EXPECT_EQ(Control("bytes"), "OK 1B4048690A48690A");
}

TEST_F(NetworkPrinter, StatusQueryGetsTheStatusByte) {
    unsigned char reply[4] = {};
    unsigned int length = 1;
    ASSERT_EQ(ZV_QueryCmd(kStatusQuery, 3, reply, &length), 0);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(reply[0] & 0x93, 0x12);  // the fixed bits of a real-time status byte
    // The drawer signal the printer reports shows up in the next answer.
    ASSERT_EQ(Control("status drawer=1"), "OK");
    unsigned char open = 0;
    length = 1;
    ASSERT_EQ(ZV_QueryCmd(kStatusQuery, 3, &open, &length), 0);
    ASSERT_EQ(Control("status drawer=0"), "OK");
    unsigned char closed = 0;
    length = 1;
    ASSERT_EQ(ZV_QueryCmd(kStatusQuery, 3, &closed, &length), 0);
    EXPECT_NE(open, closed);
}

TEST_F(NetworkPrinter, CloseThenSendOpensAgain) {
    EXPECT_EQ(ZV_ComClose(), 0);
    const unsigned char init[] = {0x1B, 0x40};
    EXPECT_EQ(ZV_SendCmd(init, sizeof init), 0);
    EXPECT_EQ(Control("bytes"), "OK 1B40");
}

TEST_F(NetworkPrinter, APrinterThatRefusesConnectionsFailsTheExchange) {
    ASSERT_EQ(Control("refuse 1"), "OK");
    unsigned char reply[1];
    unsigned int length = 1;
    const int rc = ZV_QueryCmd(kStatusQuery, 3, reply, &length);
    ASSERT_EQ(Control("refuse 0"), "OK");
    // The connection is accepted and closed at once: the send or the
    // receive fails, never a success.
    EXPECT_TRUE(rc == 770 || rc == 771) << rc;
}

TEST_F(NetworkPrinter, TheJposAndZvNamesAreTheSameConnection) {
    const unsigned char init[] = {0x1B, 0x40};
    EXPECT_EQ(JPOS_SendCmd(init, sizeof init), 0);
    unsigned char reply[1];
    unsigned int length = 1;
    EXPECT_EQ(JPOS_QueryCmd(kStatusQuery, 3, reply, &length), 0);
    EXPECT_EQ(JPOS_ComClose(), 0);
    EXPECT_EQ(Control("bytes"), "OK 1B40100401");
}

}  // namespace
