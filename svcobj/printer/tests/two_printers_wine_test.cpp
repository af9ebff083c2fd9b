// Several printers in one application, and printers that answer only after
// the claim, through the stand-in Control Objects: two virtual printers, A
// (ZV_PRINTER_ADDR) and B (ZV_PRINTER2_ADDR, whose serial line is also COM71
// of the prefix). Each printer object and the drawer beside one of them
// reach their own printer only: the bytes at each printer are compared.
#include <winsock2.h>
#include <windows.h>
#include <cguid.h>
#include <initguid.h>
#include <ole2.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "svcobj/com/tests/com_test_support.h"
#include "svcobj/transport/direct_connection.h"
#include "tests/support/standin_printer.h"
#include "tests/support/vprinter_control.h"

namespace {

using namespace standin;
using Clock = std::chrono::steady_clock;

const wchar_t kReceipt[] = L"ZVTwoReceipt";       // network, printer A
const wchar_t kKitchen[] = L"ZVTwoKitchen";       // network, printer B
const wchar_t kKitchenCom[] = L"ZVTwoKitchenCom";  // serial COM71, printer B
const wchar_t kDrawer[] = L"ZVTwoDrawer";         // beside the receipt printer
const wchar_t kLateDrawer[] = L"ZVTwoLateDrawer";  // beside the kitchen printer (network)
const std::wstring kCashDrawerKey = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer\\";
constexpr DISPID kOpenDrawer = 60;
constexpr long kRecEmptyEvent = 24;  // PTR_SUE_REC_EMPTY
constexpr DISPID kRecEmpty = 118;

std::string A() { return vprinter::Address(); }
std::string B() {
    const char* address = std::getenv("ZV_PRINTER2_ADDR");
    return address ? address : "";
}

std::string HexOf(const std::string& text) {
    std::string hex;
    char item[3];
    for (unsigned char c : text) {
        std::snprintf(item, sizeof item, "%02X", c);
        hex += item;
    }
    return hex;
}

// How often text occurs in a printer's record (hex), byte-aligned. The
// printed lines are looked for without their line end.
int Count(const std::string& record, const std::string& text) {
    const std::string hex = HexOf(text);
    int count = 0;
    for (size_t at = record.find(hex); at != std::string::npos; at = record.find(hex, at + 1)) {
        if (at % 2 == 0) ++count;
    }
    return count;
}

constexpr char kPulse[] = "\x1Bp0";  // ESC p 0 (pin 2): the drawer's kick

long Ms(Clock::duration d) { return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); }

void WriteDrawer(const wchar_t* name, const wchar_t* uses) {
    const std::wstring key = kCashDrawerKey + name;
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
    comtest::WriteValue(HKEY_LOCAL_MACHINE, key, nullptr, L"TALVERO.OPOS.CashDrawer");
    comtest::WriteValue(HKEY_LOCAL_MACHINE, key, L"Uses", uses);
    comtest::WriteValue(HKEY_LOCAL_MACHINE, key, L"ConnectPin", L"2");
    comtest::WriteValue(HKEY_LOCAL_MACHINE, key, L"PulseOnTime", L"48");
    comtest::WriteValue(HKEY_LOCAL_MACHINE, key, L"PulseOffTime", L"48");
}

std::string Healthy() { return "status cover=0 paper=ok drawer=0 online=1 error=0"; }

class TwoPrinters : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(B().empty()) << "run with a second virtual printer at ZV_PRINTER2_ADDR";
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        comtest::WriteValue(HKEY_LOCAL_MACHINE, kShared, L"LogVerbosity", L"5");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, kShared, L"LogLocation", L"0");
        const std::vector<std::pair<const wchar_t*, std::wstring>> common = {
            {L"Model", L"TM80"}, {L"CodePage", L"437"}, {L"PaperType", L"80"}};
        auto net = common;
        net.push_back({L"IOType", L"ENet"});
        auto receipt = net;
        receipt.push_back({L"EthIPAddr", Widen(A())});
        WriteDevice(kReceipt, receipt);
        auto kitchen = net;
        kitchen.push_back({L"EthIPAddr", Widen(B())});
        WriteDevice(kKitchen, kitchen);
        auto serial = common;
        for (const auto& value : std::vector<std::pair<const wchar_t*, std::wstring>>{{L"IOType", L"COM"},
                                                                                       {L"Serial Port", L"COM71"},
                                                                                       {L"BaudRate", L"9600"},
                                                                                       {L"ByteSize", L"8"},
                                                                                       {L"Parity", L"0"},
                                                                                       {L"StopBits", L"0"},
                                                                                       {L"FlowControl", L"0"}})
            serial.push_back(value);
        WriteDevice(kKitchenCom, serial);
        // Wine lists its ports only in the device map; the claim looks there.
        comtest::WriteValue(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", L"ZVTwoPrinters", L"COM71");
        WriteDrawer(kDrawer, kReceipt);
        WriteDrawer(kLateDrawer, kKitchen);
        for (const std::string& printer : {A(), B()}) {
            ASSERT_EQ(vprinter::ControlAt(printer, Healthy()), "OK") << printer;
            ASSERT_EQ(vprinter::ControlAt(printer, "mute 0"), "OK");
            ASSERT_EQ(vprinter::ControlAt(printer, "vanish 0"), "OK");
            ASSERT_EQ(vprinter::ControlAt(printer, "stall 0"), "OK");
            ASSERT_EQ(vprinter::ControlAt(printer, "clear"), "OK");
        }
    }
    void TearDown() override {
        for (const std::string& printer : {A(), B()}) {
            vprinter::ControlAt(printer, "mute 0");
            vprinter::ControlAt(printer, "vanish 0");
            vprinter::ControlAt(printer, "stall 0");
        }
        CoUninitialize();
    }
    static void OpenClaimEnable(PrinterApp& app, const wchar_t* name) {
        ASSERT_EQ(app.Open(name), 0);
        ASSERT_EQ(app.Claim(1000), 0);
        ASSERT_EQ(app.Put(dispid::DeviceEnabled, 1), 0);
    }
    static void ClearBoth() {
        ASSERT_EQ(vprinter::ControlAt(A(), "clear"), "OK");
        ASSERT_EQ(vprinter::ControlAt(B(), "clear"), "OK");
    }
};

// The sequence: each line at its own printer, once; the drawer's
// pulse at the receipt printer; nothing at the kitchen printer once it is closed.
TEST_F(TwoPrinters, EachLineAndThePulseReachTheirOwnPrinterOnly) {
    PrinterApp receipt;
    OpenClaimEnable(receipt, kReceipt);
    PrinterApp kitchen;
    OpenClaimEnable(kitchen, kKitchen);
    DrawerApp drawer;
    ASSERT_EQ(drawer.Open(kDrawer), 0);
    ASSERT_EQ(drawer.Claim(1000), 0);
    ASSERT_EQ(drawer.Enable(), 1);
    ClearBoth();

    EXPECT_EQ(receipt.PrintNormal("RECEIPT-ONLY line for the customer\n"), 0);
    EXPECT_EQ(kitchen.PrintNormal("KITCHEN-ONLY 2x burger\n"), 0);
    EXPECT_EQ(receipt.PrintNormal("RECEIPT-ONLY second line\n"), 0);
    EXPECT_EQ(drawer.Method(kOpenDrawer), 0);
    EXPECT_EQ(kitchen.Put(dispid::DeviceEnabled, 0), 0);
    EXPECT_EQ(kitchen.Method(dispid::Release), 0);
    EXPECT_EQ(kitchen.Method(dispid::Close), 0);
    ASSERT_EQ(vprinter::ControlAt(B(), "clear"), "OK");
    EXPECT_EQ(receipt.PrintNormal("RECEIPT-ONLY after the kitchen closed\n"), 0);
    Pump(1200);  // the receipt printer's and the drawer's polls go on

    const std::string atA = vprinter::BytesAt(A());
    EXPECT_EQ(Count(atA, "RECEIPT-ONLY line for the customer"), 1);
    EXPECT_EQ(Count(atA, "RECEIPT-ONLY second line"), 1);
    EXPECT_EQ(Count(atA, "RECEIPT-ONLY after the kitchen closed"), 1);
    EXPECT_EQ(Count(atA, kPulse), 1) << "the drawer's pulse at its printer";
    EXPECT_EQ(Count(atA, "KITCHEN-ONLY"), 0);
    EXPECT_EQ(vprinter::BytesAt(B()), "") << "nothing reaches the kitchen printer once it is closed";
}

TEST_F(TwoPrinters, TheKitchenLinesAndPollsStayAtTheKitchenPrinter) {
    PrinterApp receipt;
    OpenClaimEnable(receipt, kReceipt);
    PrinterApp kitchen;
    OpenClaimEnable(kitchen, kKitchen);
    ClearBoth();
    EXPECT_EQ(kitchen.PrintNormal("KITCHEN-ONLY 2x burger\n"), 0);
    EXPECT_EQ(receipt.PrintNormal("RECEIPT-ONLY total\n"), 0);
    Pump(1500);
    const std::string atA = vprinter::BytesAt(A());
    const std::string atB = vprinter::BytesAt(B());
    EXPECT_EQ(Count(atB, "KITCHEN-ONLY 2x burger"), 1);
    EXPECT_EQ(Count(atB, "RECEIPT-ONLY"), 0);
    EXPECT_EQ(Count(atA, "KITCHEN-ONLY"), 0);
    EXPECT_EQ(Count(atA, "RECEIPT-ONLY total"), 1);
    // Both printers polled, each by its own object (DLE EOT 1 and 2).
    EXPECT_GE(Count(atA, "\x10\x04\x01\x10\x04\x02"), 2);
    EXPECT_GE(Count(atB, "\x10\x04\x01\x10\x04\x02"), 2);
}

// Paper out at the kitchen printer: only the kitchen printer's object hears
// of it and refuses to print; the receipt printer prints on.
TEST_F(TwoPrinters, PaperOutAtOnePrinterReachesOnlyItsObject) {
    PrinterApp receipt;
    OpenClaimEnable(receipt, kReceipt);
    PrinterApp kitchen;
    OpenClaimEnable(kitchen, kKitchen);
    Pump(1500);
    receipt.events.statusUpdates.clear();
    kitchen.events.statusUpdates.clear();
    ASSERT_EQ(vprinter::ControlAt(B(), "status paper=end"), "OK");
    const auto sawEmpty = [](PrinterApp& app) {
        const auto& seen = app.events.statusUpdates;
        return std::find(seen.begin(), seen.end(), kRecEmptyEvent) != seen.end();
    };
    EXPECT_TRUE(Pump(4000, [&] { return sawEmpty(kitchen); })) << "the kitchen object hears of its paper";
    Pump(1200);
    EXPECT_FALSE(sawEmpty(receipt)) << "the receipt object hears of another printer's paper";
    EXPECT_NE(kitchen.Get(kRecEmpty), 0);
    EXPECT_EQ(receipt.Get(kRecEmpty), 0);
    ClearBoth();
    EXPECT_EQ(receipt.PrintNormal("RECEIPT-ONLY while the kitchen has no paper\n"), 0);
    EXPECT_NE(kitchen.PrintNormal("KITCHEN-ONLY without paper\n"), 0);
    EXPECT_EQ(Count(vprinter::BytesAt(A()), "RECEIPT-ONLY while the kitchen has no paper"), 1);
    EXPECT_EQ(Count(vprinter::BytesAt(B()), "-ONLY"), 0);
}

// A network and a serial printer: closing the serial one while the network
// one prints leaves the network one untouched, and back.
TEST_F(TwoPrinters, ANetworkAndASerialPrinterCloseIndependently) {
    PrinterApp receipt;
    OpenClaimEnable(receipt, kReceipt);
    {
        PrinterApp kitchen;
        OpenClaimEnable(kitchen, kKitchenCom);
        ClearBoth();
        EXPECT_EQ(kitchen.PrintNormal("KITCHEN-ONLY on the serial line\n"), 0);
        EXPECT_EQ(receipt.PrintNormal("RECEIPT-ONLY beside the serial printer\n"), 0);
        Pump(1000);
        EXPECT_EQ(Count(vprinter::BytesAt(B()), "KITCHEN-ONLY on the serial line"), 1);
        EXPECT_EQ(Count(vprinter::BytesAt(B()), "RECEIPT-ONLY"), 0);
        EXPECT_EQ(Count(vprinter::BytesAt(A()), "RECEIPT-ONLY beside the serial printer"), 1);
        EXPECT_EQ(Count(vprinter::BytesAt(A()), "KITCHEN-ONLY"), 0);
        // Closed between two receipt lines.
        EXPECT_EQ(receipt.PrintNormal("RECEIPT-ONLY before the close\n"), 0);
        EXPECT_EQ(kitchen.Method(dispid::Close), 0);
        EXPECT_EQ(receipt.PrintNormal("RECEIPT-ONLY after the close\n"), 0);
    }
    EXPECT_EQ(Count(vprinter::BytesAt(A()), "RECEIPT-ONLY before the close"), 1);
    EXPECT_EQ(Count(vprinter::BytesAt(A()), "RECEIPT-ONLY after the close"), 1);

    // The serial printer opened again while the network one stays enabled.
    PrinterApp kitchen;
    OpenClaimEnable(kitchen, kKitchenCom);
    ClearBoth();
    EXPECT_EQ(kitchen.PrintNormal("KITCHEN-ONLY again\n"), 0);
    EXPECT_EQ(receipt.PrintNormal("RECEIPT-ONLY again\n"), 0);
    EXPECT_EQ(Count(vprinter::BytesAt(B()), "KITCHEN-ONLY again"), 1);
    EXPECT_EQ(Count(vprinter::BytesAt(A()), "RECEIPT-ONLY again"), 1);
    EXPECT_EQ(Count(vprinter::BytesAt(A()), "KITCHEN-ONLY"), 0);
}

// The direct-connection functions (as cfgtool calls them) keep one channel
// of their own beside the open service objects: neither carries the other's
// bytes, and a direct send to a hung printer does not hold up a print.
TEST_F(TwoPrinters, TheDirectConnectionFunctionsBesideAnOpenPrinterObject) {
    PrinterApp receipt;
    OpenClaimEnable(receipt, kReceipt);
    ASSERT_EQ(ZV_NetConnect(B().c_str(), 9100), 0);
    ClearBoth();
    const std::string direct = "DIRECT-ONLY settings\n";
    EXPECT_EQ(ZV_SendCmd(reinterpret_cast<const unsigned char*>(direct.data()), static_cast<int>(direct.size())), 0);
    EXPECT_EQ(receipt.PrintNormal("RECEIPT-ONLY beside the direct channel\n"), 0);
    const unsigned char query[] = {0x10, 0x04, 0x01};
    unsigned char reply[4] = {};
    unsigned int length = 1;
    EXPECT_EQ(ZV_QueryCmd(query, 3, reply, &length), 0);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(receipt.PrintNormal("RECEIPT-ONLY after the query\n"), 0);
    const std::string atA = vprinter::BytesAt(A());
    const std::string atB = vprinter::BytesAt(B());
    EXPECT_EQ(Count(atB, direct), 1);
    EXPECT_EQ(Count(atB, "RECEIPT-ONLY"), 0);
    EXPECT_EQ(Count(atA, "DIRECT-ONLY"), 0);
    EXPECT_EQ(Count(atA, "RECEIPT-ONLY beside the direct channel"), 1);
    EXPECT_EQ(Count(atA, "RECEIPT-ONLY after the query"), 1);

    // The direct channel's printer hangs: its send holds the direct
    // channel's lock for its bounded wait, not the receipt printer's.
    ASSERT_EQ(vprinter::ControlAt(B(), "stall 1"), "OK");
    long directMs = 0;
    std::thread cfgtool([&] {
        const auto start = Clock::now();
        ZV_SendCmd(reinterpret_cast<const unsigned char*>(direct.data()), static_cast<int>(direct.size()));
        directMs = Ms(Clock::now() - start);
    });
    Sleep(100);
    long printMs = 0;
    EXPECT_EQ(receipt.PrintNormal("RECEIPT-ONLY while the direct send waits\n", &printMs), 0);
    cfgtool.join();
    EXPECT_GE(directMs, 1000) << "the hung printer did not hold the direct send";
    EXPECT_LT(printMs, directMs - 300) << "the print waited for the direct channel";
    ZV_ComClose();
}

// The second process of the claim test: holds the kitchen printer's claim
// until told to let it go.
TEST(TwoPrintersClaimHolder, DISABLED_HoldsTheKitchenPrinter) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        PrinterApp kitchen;
        ASSERT_EQ(kitchen.Open(kKitchen), 0);
        ASSERT_EQ(kitchen.Claim(0), 0);
        HANDLE claimed = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"ZVTwoPrintersClaimed");
        HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, L"ZVTwoPrintersRelease");
        ASSERT_TRUE(claimed && release);
        SetEvent(claimed);
        WaitForSingleObject(release, 30000);
        EXPECT_EQ(kitchen.Method(dispid::Release), 0);
        EXPECT_EQ(kitchen.Method(dispid::Close), 0);
        CloseHandle(claimed);
        CloseHandle(release);
    }
    CoUninitialize();
}

// Two applications, each with its own printer: the claim is one per logical
// device, so the kitchen printer held by another process does not keep this
// one from its receipt printer, and is refused until that process lets it go.
TEST_F(TwoPrinters, TwoProcessesEachClaimTheirOwnPrinter) {
    HANDLE claimed = CreateEventW(nullptr, TRUE, FALSE, L"ZVTwoPrintersClaimed");
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, L"ZVTwoPrintersRelease");
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring command = std::wstring(L"\"") + path +
                           L"\" --gtest_also_run_disabled_tests --gtest_filter=TwoPrintersClaimHolder.*";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    ASSERT_EQ(WaitForSingleObject(claimed, 20000), WAIT_OBJECT_0);

    PrinterApp receipt;
    OpenClaimEnable(receipt, kReceipt);
    PrinterApp kitchen;
    ASSERT_EQ(kitchen.Open(kKitchen), 0);
    EXPECT_EQ(kitchen.Claim(0), 102) << "held by the other process";
    ClearBoth();
    EXPECT_EQ(receipt.PrintNormal("RECEIPT-ONLY beside another application\n"), 0);
    EXPECT_EQ(Count(vprinter::BytesAt(A()), "RECEIPT-ONLY beside another application"), 1);
    EXPECT_EQ(Count(vprinter::BytesAt(B()), "RECEIPT-ONLY"), 0);

    SetEvent(release);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(pi.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u) << "the holder's own checks";
    EXPECT_EQ(kitchen.Claim(1000), 0);
    EXPECT_EQ(kitchen.Method(dispid::Close), 0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(claimed);
    CloseHandle(release);
}

// A network printer off (gone from the LAN) when the application claims it,
// switched on later: the claim and the enable succeed, prints fail while it
// is away, and the next print once it answers goes out, without re-claim,
// re-enable or re-open. The drawer beside it (no printer object open) alike.
TEST_F(TwoPrinters, ANetworkPrinterSwitchedOnAfterTheClaimIsReached) {
    ASSERT_EQ(vprinter::ControlAt(B(), "vanish 1"), "OK");
    PrinterApp kitchen;
    ASSERT_EQ(kitchen.Open(kKitchen), 0);
    EXPECT_EQ(kitchen.Claim(1000), 0) << "the claim is the application's, printer on or off";
    EXPECT_NE(kitchen.Get(dispid::Claimed), 0);
    EXPECT_EQ(kitchen.Put(dispid::DeviceEnabled, 1), 0);
    EXPECT_EQ(kitchen.PrintNormal("KITCHEN-ONLY while off\n"), 107) << "not reachable";
    EXPECT_EQ(kitchen.PrintNormal("KITCHEN-ONLY still off\n"), 107);

    ASSERT_EQ(vprinter::ControlAt(B(), "vanish 0"), "OK");
    ASSERT_EQ(vprinter::ControlAt(B(), "clear"), "OK");
    EXPECT_EQ(kitchen.PrintNormal("KITCHEN-ONLY once on\n"), 0);
    const std::string atB = vprinter::BytesAt(B());
    EXPECT_EQ(Count(atB, "KITCHEN-ONLY once on"), 1);
    EXPECT_EQ(Count(atB, "off"), 0) << "a failed print came out later";
    EXPECT_EQ(kitchen.Method(dispid::Close), 0);
}

TEST_F(TwoPrinters, ADrawerWhosePrinterIsSwitchedOnAfterTheClaimOpensOnceItAnswers) {
    ASSERT_EQ(vprinter::ControlAt(B(), "vanish 1"), "OK");
    DrawerApp drawer;
    ASSERT_EQ(drawer.Open(kLateDrawer), 0);
    EXPECT_EQ(drawer.Claim(1000), 0);
    ASSERT_EQ(drawer.Enable(), 1);
    EXPECT_EQ(drawer.Method(kOpenDrawer), 111) << "the pulse cannot reach a printer that is away";
    ASSERT_EQ(vprinter::ControlAt(B(), "vanish 0"), "OK");
    ASSERT_EQ(vprinter::ControlAt(B(), "clear"), "OK");
    EXPECT_EQ(drawer.Method(kOpenDrawer), 0);
    EXPECT_EQ(Count(vprinter::BytesAt(B()), kPulse), 1);
    EXPECT_EQ(Count(vprinter::BytesAt(A()), kPulse), 0);
}

// A serial printer switched off (silent) when the application claims it,
// switched on later.
TEST_F(TwoPrinters, ASerialPrinterSwitchedOnAfterTheClaimIsReached) {
    ASSERT_EQ(vprinter::ControlAt(B(), "mute 1"), "OK");
    PrinterApp kitchen;
    ASSERT_EQ(kitchen.Open(kKitchenCom), 0);
    EXPECT_EQ(kitchen.Claim(1000), 0);
    EXPECT_EQ(kitchen.Put(dispid::DeviceEnabled, 1), 0);
    EXPECT_NE(kitchen.PrintNormal("KITCHEN-ONLY while off\n"), 0);
    ASSERT_EQ(vprinter::ControlAt(B(), "mute 0"), "OK");
    // A query left unanswered is given up 2 s after it started.
    Pump(2500);
    ASSERT_EQ(vprinter::ControlAt(B(), "clear"), "OK");
    EXPECT_EQ(kitchen.PrintNormal("KITCHEN-ONLY once on\n"), 0);
    EXPECT_EQ(Count(vprinter::BytesAt(B()), "KITCHEN-ONLY once on"), 1);
    EXPECT_EQ(kitchen.Method(dispid::Close), 0);
}

}  // namespace
