// A serial printer switched off and on again, seen by an application through
// the Control Objects: the virtual printer on a pseudo-terminal linked as
// COM70 of the prefix, stopping its answers (mute) and coming back. Every
// call stays short during the silence, and afterwards the printer prints,
// its status is followed and the drawer beside it opens, without a release,
// claim or re-open.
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
#include <cstdlib>
#include <string>

#include "svcobj/com/tests/com_test_support.h"
#include "tests/support/standin_printer.h"
#include "tests/support/vprinter_control.h"

namespace {

using namespace standin;
using Clock = std::chrono::steady_clock;

const wchar_t kPrinter[] = L"ZVSerialFaults";
const wchar_t kDrawer[] = L"ZVSerialFaultsDrawer";
const std::wstring kCashDrawerKey = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer\\";
constexpr DISPID kOpenDrawer = 60;
constexpr long kCoverOpen = 11;

long Ms(Clock::duration d) { return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); }

class SerialPrinterFaults : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("ZV_PRINTER_PTY"), nullptr) << "run with the printer's serial line as COM70";
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        comtest::WriteValue(HKEY_LOCAL_MACHINE, kShared, L"LogVerbosity", L"5");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, kShared, L"LogLocation", L"0");
        WriteDevice(kPrinter, {{L"Model", L"TM80"},
                               {L"CodePage", L"437"},
                               {L"PaperType", L"80"},
                               {L"IOType", L"COM"},
                               {L"Serial Port", L"COM70"},
                               {L"BaudRate", L"9600"},
                               {L"ByteSize", L"8"},
                               {L"Parity", L"0"},
                               {L"StopBits", L"0"},
                               {L"FlowControl", L"0"}});
        // Wine lists its ports only in the device map; the claim looks there.
        comtest::WriteValue(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", L"ZVSerialFaults", L"COM70");
        const std::wstring drawerKey = kCashDrawerKey + kDrawer;
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, drawerKey.c_str());
        comtest::WriteValue(HKEY_LOCAL_MACHINE, drawerKey, nullptr, L"TALVERO.OPOS.CashDrawer");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, drawerKey, L"Uses", kPrinter);
        comtest::WriteValue(HKEY_LOCAL_MACHINE, drawerKey, L"ConnectPin", L"2");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, drawerKey, L"PulseOnTime", L"48");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, drawerKey, L"PulseOffTime", L"48");
        ASSERT_EQ(vprinter::Control("status cover=0 paper=ok drawer=0 online=1 error=0"), "OK");
    }
    void TearDown() override {
        vprinter::Control("mute 0");
        CoUninitialize();
    }
};

TEST_F(SerialPrinterFaults, APrinterSwitchedOffAndOnIsUsedAgainWithoutReopen) {
    PrinterApp printer;
    ASSERT_EQ(printer.Open(kPrinter), 0);
    ASSERT_EQ(printer.Claim(1000), 0);
    ASSERT_EQ(printer.Put(dispid::DeviceEnabled, 1), 0);
    DrawerApp drawer;
    ASSERT_EQ(dispatch_client::CallWithText(drawer.co, dispid::Open, kDrawer), 0);
    ASSERT_EQ(drawer.Method(dispid::Claim, {dispatch_client::Long(1000)}), 0);
    ASSERT_EQ(drawer.Enable(), 1);
    long ms = 0;
    ASSERT_EQ(printer.PrintNormal("before\n", &ms), 0);

    // Switched off: the polls and a print find no answer.
    ASSERT_EQ(vprinter::Control("mute 1"), "OK");
    const dispatch_client::PumpReport pump = dispatch_client::TimedPump(6000);
    printf("[ serial silent ] longest message %ld ms, %ld ms of %ld in messages\n", pump.longestMs, pump.busyMs,
           pump.totalMs);
    EXPECT_LT(pump.longestMs, 2500);
    const long silentRc = printer.PrintNormal("lost\n", &ms);
    printf("[ serial silent ] PrintNormal %ld after %ld ms\n", silentRc, ms);
    EXPECT_EQ(silentRc, 112) << "no answer";
    EXPECT_LT(ms, 2500);

    // Switched on again: the next poll reaches it and every call works.
    printer.events.statusUpdates.clear();
    ASSERT_EQ(vprinter::Control("status cover=1"), "OK");
    ASSERT_EQ(vprinter::Control("mute 0"), "OK");
    const auto back = Clock::now();
    EXPECT_TRUE(Pump(8000, [&] {
        const auto& seen = printer.events.statusUpdates;
        return std::find(seen.begin(), seen.end(), kCoverOpen) != seen.end();
    })) << "no poll was answered after the printer came back";
    printf("[ serial back ] the status poll answered after %ld ms\n", Ms(Clock::now() - back));
    ASSERT_EQ(vprinter::Control("status cover=0"), "OK");
    EXPECT_TRUE(Pump(3000, [&] { return printer.Get(dispid::CoverOpen) == 0; }));
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(printer.PrintNormal("back\n", &ms), 0);
    EXPECT_NE(vprinter::Bytes().find("6261636B0A"), std::string::npos) << "the print arrived whole";
    EXPECT_EQ(drawer.Method(kOpenDrawer), 0);
    EXPECT_TRUE(Pump(2000, [] { return vprinter::Bytes().find("1B70303030") != std::string::npos; }))
        << "the drawer's pulse";
    EXPECT_TRUE(LogHasLine({"ComDevice", "Warning: COM70: no answer"}));

    drawer.Method(dispid::Release);
    printer.Put(dispid::DeviceEnabled, 0);
    printer.Method(dispid::Release);
    printer.Method(dispid::Close);
}

}  // namespace
