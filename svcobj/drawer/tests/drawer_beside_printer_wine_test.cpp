// The cash drawer beside an enabled printer object of the same process, both
// opened through the stand-in Control Objects, the drawer's Uses naming the
// printer's entry, over TCP to the virtual printer ctest starts for this test.
// The printer polls; the drawer must neither connect nor ask on its own, and
// must follow the state the printer decoded.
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
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "standin_co_h.h"
#include "svcobj/com/tests/com_test_support.h"
#include "tests/support/dispatch_client.h"
#include "tests/support/vprinter_control.h"

namespace {

const std::wstring kServiceOpos = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\";
const wchar_t kPrinter[] = L"ZVBesidePrinter";
const wchar_t kDrawer[] = L"ZVBesideDrawer";

// Standard Control Object DISPIDs, common to both device classes.
constexpr DISPID kDeviceEnabled = 17, kClaim = 32, kClose = 35, kOpen = 37, kRelease = 38;
constexpr DISPID kStatusUpdateEvent = 5;
constexpr DISPID kOpenDrawer = 60;
constexpr DISPID kPrintNormal = 168;

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

using dispatch_client::Long;
using dispatch_client::Pump;

// One application's Control Object of either class and the status updates it fired.
class App : public dispatch_client::EventSink {
public:
    App(REFCLSID clsid, REFIID events) : EventSink({&events}) {
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&co)), S_OK);
        IConnectionPointContainer* container = nullptr;
        if (co && SUCCEEDED(co->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
            container->FindConnectionPoint(events, &point);
            container->Release();
            if (point) point->Advise(this, &cookie);
        }
    }
    ~App() {
        if (co) Method(kClose);
        if (point) {
            point->Unadvise(cookie);
            point->Release();
        }
        if (co) co->Release();
    }

    long Method(DISPID id, std::vector<VARIANT> args = {}) { return dispatch_client::CallMethod(co, id, args); }
    long Open(const wchar_t* name) { return dispatch_client::CallWithText(co, kOpen, name); }
    void Put(DISPID id, long value) {
        VARIANT arg = Long(value);
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&arg, &named, 1, 1};
        co->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
    }
    long Get(DISPID id) {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT answer;
        VariantInit(&answer);
        co->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &answer, nullptr, nullptr);
        if (V_VT(&answer) == VT_BOOL) return V_BOOL(&answer) != VARIANT_FALSE ? 1 : 0;
        VariantChangeType(&answer, &answer, 0, VT_I4);
        return V_I4(&answer);
    }

    void OnEvent(DISPID id, DISPPARAMS* params) override {
        if (id == kStatusUpdateEvent && params->cArgs >= 1)
            statusUpdates.push_back(V_I4(&params->rgvarg[params->cArgs - 1]));
    }

    IDispatch* co = nullptr;
    std::vector<long> statusUpdates;

private:
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
};

// Hex of the printer's record split into its frames: what is left once every
// poll of the printer object (DLE EOT 1, 2 and 4 in one write) is taken
// out, byte-aligned. pollCount receives the number of polls removed.
std::string WithoutPrinterPolls(const std::string& hex, int& pollCount) {
    const std::string poll = "100401100402100404";
    std::string rest;
    pollCount = 0;
    for (size_t i = 0; i < hex.size();) {
        if (hex.compare(i, poll.size(), poll) == 0) {
            ++pollCount;
            i += poll.size();
        } else {
            rest += hex.substr(i, 2);
            i += 2;
        }
    }
    return rest;
}

// Printer connections accepted so far (the channel connects once per exchange).
int Connections() {
    const std::string answer = vprinter::Control("connections");
    return answer.size() > 3 ? std::atoi(answer.c_str() + 3) : -1;
}

class DrawerBesidePrinter : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getenv("ZV_PRINTER_ADDR"), nullptr) << "run through tests/with-vprinter.sh";
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        const std::wstring printerKey = kServiceOpos + L"POSPrinter\\" + kPrinter;
        comtest::WriteValue(HKEY_LOCAL_MACHINE, printerKey, nullptr, L"TALVERO.Opos.Printer");
        for (const auto& value : std::vector<std::pair<const wchar_t*, std::wstring>>{
                 {L"Model", L"TM80"},
                 {L"CodePage", L"437"},
                 {L"PaperType", L"80"},
                 {L"IOType", L"ENet"},
                 {L"EthIPAddr", Widen(vprinter::Address())}})
            comtest::WriteValue(HKEY_LOCAL_MACHINE, printerKey, value.first, value.second);
        const std::wstring drawerKey = kServiceOpos + L"CashDrawer\\" + kDrawer;
        comtest::WriteValue(HKEY_LOCAL_MACHINE, drawerKey, nullptr, L"TALVERO.OPOS.CashDrawer");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, drawerKey, L"Uses", kPrinter);
        comtest::WriteValue(HKEY_LOCAL_MACHINE, drawerKey, L"ConnectPin", L"2");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, drawerKey, L"PulseOnTime", L"48");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, drawerKey, L"PulseOffTime", L"48");
        // The printer's open sets the process's log; the drawer writes into it.
        const std::wstring shared = L"SOFTWARE\\OLEforRetail\\ServiceInfo\\TALVERO";
        comtest::WriteValue(HKEY_LOCAL_MACHINE, shared, L"LogVerbosity", L"5");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, shared, L"LogLocation", L"0");
        ASSERT_EQ(vprinter::Control("status cover=0 paper=ok drawer=0 online=1 error=0"), "OK");
        ASSERT_EQ(vprinter::Control("mute 0"), "OK");  // after a test that failed while muted
    }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(DrawerBesidePrinter, TheDrawerFollowsThePrinterWithoutConnectingOrAskingItself) {
    App printer(CLSID_OPOSPOSPrinter, DIID__IOPOSPOSPrinterEvents);
    ASSERT_EQ(printer.Open(kPrinter), 0);
    ASSERT_EQ(printer.Method(kClaim, {Long(1000)}), 0);
    printer.Put(kDeviceEnabled, 1);  // a network printer: 4 s
    ASSERT_EQ(printer.Get(kDeviceEnabled), 1);
    const std::string connections = vprinter::Control("connections");

    App drawer(CLSID_OPOSCashDrawer, DIID__IOPOSCashDrawerEvents);
    ASSERT_EQ(drawer.Open(kDrawer), 0);
    {
        // A session starts with the separator at level 4, before ">>> OpenService".
        const std::string dashes(60, '-');
        const std::string log = comtest::WaitForLog("CCashDrawer         | DeviceName: ZVBesideDrawer");
        const size_t name = log.rfind("CCashDrawer         | DeviceName: ZVBesideDrawer");
        ASSERT_NE(name, std::string::npos);
        const size_t entry = log.rfind("CCashDrawer     >>> OpenService", name);
        ASSERT_NE(entry, std::string::npos);
        const size_t separator = log.rfind("CCashDrawer     " + dashes, entry);
        ASSERT_NE(separator, std::string::npos);
        EXPECT_EQ(log.compare(separator - 6, 6, "  4   "), 0) << log.substr(separator - 30, 90);
        EXPECT_EQ(log.find("CCashDrawer     " + dashes, entry), log.find("CCashDrawer     " + dashes, name))
            << "a separator after the entry line";
    }
    ASSERT_EQ(drawer.Method(kClaim, {Long(1000)}), 0);
    EXPECT_EQ(vprinter::Control("connections"), connections) << "the claim opened a connection of its own";
    drawer.Put(kDeviceEnabled, 1);
    ASSERT_EQ(drawer.Get(kDeviceEnabled), 1);
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    const int connectionsAtClear = Connections();
    Pump(700);
    EXPECT_TRUE(drawer.statusUpdates.empty()) << "closed, as the drawer already believed";

    ASSERT_EQ(vprinter::Control("status drawer=1"), "OK");
    ASSERT_TRUE(Pump(3000, [&] { return !drawer.statusUpdates.empty(); }));
    Pump(1200);  // more polls of the same state
    EXPECT_EQ(drawer.statusUpdates, (std::vector<long>{1})) << "DRAWEROPEN once";
    ASSERT_EQ(vprinter::Control("status drawer=0"), "OK");
    ASSERT_TRUE(Pump(3000, [&] { return drawer.statusUpdates.size() >= 2; }));
    Pump(1200);
    EXPECT_EQ(drawer.statusUpdates, (std::vector<long>{1, 0})) << "DRAWERCLOSED once";

    EXPECT_EQ(drawer.Method(kOpenDrawer), 0);
    Pump(700);
    // Everything but the printer object's own polls is the drawer's one pulse.
    int polls = 0;
    const std::string rest = WithoutPrinterPolls(vprinter::Bytes(), polls);
    EXPECT_GE(polls, 8) << "the printer object kept polling";
    EXPECT_EQ(rest, "1B70303030") << "the drawer sent something besides its pulse";
    // The channel connects once per exchange: one per poll, one for the pulse.
    EXPECT_EQ(Connections() - connectionsAtClear, polls + 1);
    EXPECT_EQ(drawer.statusUpdates, (std::vector<long>{1, 0})) << "the pulse alone changes nothing seen";

    // The printer released: the drawer asks the printer itself again.
    EXPECT_EQ(printer.Method(kRelease), 0);
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_TRUE(Pump(3000, [&] { return vprinter::Bytes().find("100401") != std::string::npos; }));
    EXPECT_EQ(vprinter::Bytes().find("100402"), std::string::npos) << "a poll of the printer's after its release";
}

// The drawer beside an enabled printer asks nothing itself: its power state
// is the one the printer's polls see.
TEST_F(DrawerBesidePrinter, TheDrawerReportsThePowerThePrinterSees) {
    constexpr DISPID kPowerNotify = 20, kPowerState = 21;
    constexpr long kOnline = 2001, kOffOffline = 2004;
    App printer(CLSID_OPOSPOSPrinter, DIID__IOPOSPOSPrinterEvents);
    ASSERT_EQ(printer.Open(kPrinter), 0);
    ASSERT_EQ(printer.Method(kClaim, {Long(1000)}), 0);
    printer.Put(kDeviceEnabled, 1);
    ASSERT_EQ(printer.Get(kDeviceEnabled), 1);
    App drawer(CLSID_OPOSCashDrawer, DIID__IOPOSCashDrawerEvents);
    ASSERT_EQ(drawer.Open(kDrawer), 0);
    ASSERT_EQ(drawer.Method(kClaim, {Long(1000)}), 0);
    drawer.Put(kPowerNotify, 1);
    drawer.Put(kDeviceEnabled, 1);
    ASSERT_EQ(drawer.Get(kDeviceEnabled), 1);
    const auto saw = [&](long event) {
        return std::find(drawer.statusUpdates.begin(), drawer.statusUpdates.end(), event) != drawer.statusUpdates.end();
    };
    EXPECT_TRUE(Pump(3000, [&] { return saw(kOnline); }));
    ASSERT_EQ(vprinter::Control("mute 1"), "OK");
    EXPECT_TRUE(Pump(4000, [&] { return saw(kOffOffline); })) << "the printer's polls go unanswered";
    EXPECT_EQ(drawer.Get(kPowerState), kOffOffline);
    drawer.statusUpdates.clear();
    ASSERT_EQ(vprinter::Control("mute 0"), "OK");
    EXPECT_TRUE(Pump(8000, [&] { return saw(kOnline); })) << "the printer answers again";
    EXPECT_EQ(drawer.Get(kPowerState), kOnline);
}

// An application may keep its printer and its drawer on two threads, each
// Control Object in its own apartment: receipts and drawer kicks at the same
// time share the process's one channel, and each arrives whole and in order.
TEST_F(DrawerBesidePrinter, PrintingAndKickingTheDrawerFromTwoApartmentsAtOnce) {
    App printer(CLSID_OPOSPOSPrinter, DIID__IOPOSPOSPrinterEvents);
    ASSERT_EQ(printer.Open(kPrinter), 0);
    ASSERT_EQ(printer.Method(kClaim, {Long(1000)}), 0);
    printer.Put(kDeviceEnabled, 1);
    ASSERT_EQ(printer.Get(kDeviceEnabled), 1);

    constexpr int kCount = 30;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<long> kicks;
    long drawerOpened = -1;
    std::thread cashier([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        {
            App drawer(CLSID_OPOSCashDrawer, DIID__IOPOSCashDrawerEvents);
            drawerOpened = drawer.Open(kDrawer);
            if (drawerOpened == 0) drawerOpened = drawer.Method(kClaim, {Long(1000)});
            if (drawerOpened == 0) drawer.Put(kDeviceEnabled, 1);
            SetEvent(ready);
            WaitForSingleObject(go, 30000);
            if (drawerOpened == 0)
                for (int i = 0; i < kCount; ++i) kicks.push_back(drawer.Method(kOpenDrawer));
        }
        CoUninitialize();
    });
    WaitForSingleObject(ready, 30000);
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    SetEvent(go);
    std::vector<std::string> lines;
    std::vector<long> prints;
    for (int i = 0; i < kCount; ++i) {
        const std::string line = "receipt line " + std::to_string(100 + i) + "\n";
        VARIANT text;
        VariantInit(&text);
        V_VT(&text) = VT_BSTR;
        V_BSTR(&text) = SysAllocStringLen(Widen(line).c_str(), static_cast<UINT>(line.size()));
        prints.push_back(printer.Method(kPrintNormal, {Long(2), text}));
        VariantClear(&text);
        std::string lineHex;
        char hex[3];
        for (unsigned char c : line) {
            snprintf(hex, sizeof hex, "%02X", c);
            lineHex += hex;
        }
        lines.push_back(lineHex);
    }
    cashier.join();
    CloseHandle(ready);
    CloseHandle(go);
    ASSERT_EQ(drawerOpened, 0);
    EXPECT_EQ(prints, std::vector<long>(kCount, 0));
    EXPECT_EQ(kicks, std::vector<long>(kCount, 0));

    int polls = 0;
    std::string rest = WithoutPrinterPolls(vprinter::Bytes(), polls);
    int pulses = 0;
    for (size_t at; (at = rest.find("1B70303030")) != std::string::npos; ++pulses) rest.erase(at, 10);
    EXPECT_EQ(pulses, kCount);
    // Each print is one frame: the same set-up bytes, then its line (which ends in its own LF).
    const std::string setup = rest.substr(0, rest.find(lines[0]));
    std::string expected;
    for (const std::string& line : lines) expected += setup + line;
    EXPECT_EQ(rest, expected) << "the receipt's lines, whole and in order between the pulses";
}

}  // namespace
