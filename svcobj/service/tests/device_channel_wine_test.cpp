// A service object's sends as the printer sees them: the channel opened from
// the settings read at OpenService, the pending buffer sent whole, and a send
// that does not reach the printer reported instead of passing for printed.
#include <gtest/gtest.h>

#include "svcobj/service/device.h"
#include "svcobj/escpos/cmd.h"
#include "svcobj/transport/discovery.h"
#include "tests/support/vprinter_control.h"

namespace {

class NetworkDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        device.IOTypeIdx = 0;
        device.m_clientIP = vprinter::Address();
        device.m_clientPort = "9100";
    }
    CDevice device;
};

TEST_F(NetworkDevice, PendingBufferReachesThePrinterByteForByte) {
    ASSERT_EQ(device.CreateReportChannel(), 0);
    EscCmd expected;
    expected.Initialize();
    expected.SetEmphasized(1);
    device.m_pCmd->Initialize();
    device.m_pCmd->SetEmphasized(1);
    EXPECT_EQ(device.SendCommands(), 0);
    device.m_pCmd->Clear();

    std::string hex;
    char item[3];
    for (int i = 0; i < expected.Length(); ++i) {
        std::snprintf(item, sizeof item, "%02X", expected.Data()[i]);
        hex += item;
    }
    EXPECT_EQ(vprinter::Bytes(), hex);
}

TEST(DeviceChannel, UnreachablePrinterFailsTheConnect) {
    CDevice device;
    device.IOTypeIdx = 0;
    device.m_clientIP = "127.0.0.39";  // nothing listens there
    EXPECT_NE(device.CreateReportChannel(), 0);
}

// Last: it stops the printer.
TEST_F(NetworkDevice, ASendToAPrinterThatWentAwayIsReported) {
    ASSERT_EQ(device.CreateReportChannel(), 0);
    // The printer goes away between the connect and the send.
    ASSERT_EQ(vprinter::Control("quit"), "OK");
    Sleep(200);
    device.m_pCmd->Initialize();
    EXPECT_NE(device.SendCommands(), 0);
}

// The presence checks before a claim: Wine registers no COM port interfaces
// and no USB printer, so a port named only in the device map is not present.
TEST(DeviceChannel, PresenceChecksFindNoPortTheSystemDoesNotList) {
    EXPECT_FALSE(IsSerialPortPresent("COM12"));
    EXPECT_FALSE(IsUsbPrinterPresent("\\\\?\\usb#vid_2e3c&pid_5720#1"));
}

}  // namespace
