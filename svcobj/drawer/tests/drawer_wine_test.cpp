// The cash drawer as an application drives it: through the stand-in Control
// Object, with the drawer hanging on the virtual printer that ctest starts
// for this test. The printer's control channel sets the kick-connector state
// and reports every byte the drawer sent.
#include <winsock2.h>
#include <ws2tcpip.h>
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
#include <functional>
#include <string>
#include <vector>

#include "standin_co_h.h"
#include "svcobj/com/tests/com_test_support.h"
#include "tests/support/dispatch_client.h"
#include "tests/support/vprinter_control.h"

namespace {

const std::wstring kServiceOpos = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\";
const std::wstring kPrinter = L"DrawerTestPrinter";
const wchar_t kHeldEvent[] = L"ZVDrawerTestClaimHeld";
const wchar_t kDoneEvent[] = L"ZVDrawerTestClaimDone";

// CO dispatch identifiers (standard CashDrawer Control Object).
constexpr DISPID kCheckHealthText = 13, kClaimed = 14, kDeviceEnabled = 17, kFreezeEvents = 18, kResultCode = 22,
                 kState = 24;
constexpr DISPID kCheckHealth = 31, kClaimDevice = 32, kClose = 35, kOpen = 37, kReleaseDevice = 38;
constexpr DISPID kDrawerOpened = 51, kOpenDrawer = 60, kWaitForDrawerClose = 61;

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

class EventSink : public dispatch_client::EventSink {
public:
    EventSink() : dispatch_client::EventSink({&DIID__IOPOSCashDrawerEvents}) {}
    std::vector<long> statusUpdates;

    void OnEvent(DISPID id, DISPPARAMS* params) override {
        if (id == 5 && params->cArgs == 1) statusUpdates.push_back(V_I4(&params->rgvarg[0]));
    }
};

class DrawerTest : public testing::Test {
protected:
    void SetUp() override {
        const char* addr = getenv("ZV_PRINTER_ADDR");
        ASSERT_NE(addr, nullptr) << "run through tests/with-vprinter.sh";
        host = addr;
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);

        const std::wstring printerKey = kServiceOpos + L"POSPrinter\\" + kPrinter;
        comtest::WriteValue(HKEY_LOCAL_MACHINE, printerKey, nullptr, L"TALVERO.Opos.Printer");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, printerKey, L"IOType", L"ENet");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, printerKey, L"EthIPAddr", Widen(host));
        WriteDrawer(L"DrawerTestPin2", L"2", L"48", L"48");
        WriteDrawer(L"DrawerTestPin5", L"5", L"100", L"200");
        WriteDrawer(L"DrawerTestPin0", L"0", L"48", L"48");

        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(L"OPOS.CashDrawer", &clsid), S_OK);
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&co)), S_OK);
        IConnectionPointContainer* container = nullptr;
        ASSERT_EQ(co->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
        ASSERT_EQ(container->FindConnectionPoint(DIID__IOPOSCashDrawerEvents, &point), S_OK);
        container->Release();
        ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
        ASSERT_EQ(Control("status drawer=0 online=1 cover=0 paper=ok error=0"), "OK");
        ASSERT_EQ(Control("mute 0"), "OK");  // after a test that failed while muted
    }
    void TearDown() override {
        if (point) {
            point->Unadvise(cookie);
            point->Release();
        }
        if (co) {
            Method(kClose);
            co->Release();
        }
        WSACleanup();
        CoUninitialize();
    }

    static void WriteDrawer(const std::wstring& name, const wchar_t* pin, const wchar_t* on, const wchar_t* off) {
        const std::wstring key = kServiceOpos + L"CashDrawer\\" + name;
        comtest::WriteValue(HKEY_LOCAL_MACHINE, key, nullptr, L"TALVERO.OPOS.CashDrawer");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, key, L"Uses", kPrinter);
        comtest::WriteValue(HKEY_LOCAL_MACHINE, key, L"ConnectPin", pin);
        comtest::WriteValue(HKEY_LOCAL_MACHINE, key, L"PulseOnTime", on);
        comtest::WriteValue(HKEY_LOCAL_MACHINE, key, L"PulseOffTime", off);
    }

    std::string Control(const std::string& line) { return vprinter::Control(line); }
    std::string Bytes() { return vprinter::Bytes(); }

    // Runs the thread's messages (timers, events from the delivery thread).
    static void Pump(int ms) { dispatch_client::Pump(ms); }
    static bool PumpUntil(const std::function<bool()>& done, int ms) { return dispatch_client::Pump(ms, done); }

    long Method(DISPID id, std::vector<VARIANT> args = {}) { return dispatch_client::CallMethod(co, id, args); }
    long Open(const wchar_t* name) { return dispatch_client::CallWithText(co, kOpen, name); }
    long Get(DISPID id) {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT answer;
        VariantInit(&answer);
        co->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &answer, nullptr, nullptr);
        // Booleans arrive as VARIANT_TRUE (-1): answer them as 1.
        if (V_VT(&answer) == VT_BOOL) return V_BOOL(&answer) != VARIANT_FALSE ? 1 : 0;
        VariantChangeType(&answer, &answer, 0, VT_I4);
        return V_I4(&answer);
    }
    std::wstring GetText(DISPID id) {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT answer;
        VariantInit(&answer);
        co->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &answer, nullptr, nullptr);
        std::wstring text = V_VT(&answer) == VT_BSTR && V_BSTR(&answer) ? V_BSTR(&answer) : L"";
        VariantClear(&answer);
        return text;
    }
    void Enable(bool on) {
        VARIANT value;
        V_VT(&value) = VT_BOOL;
        V_BOOL(&value) = on ? VARIANT_TRUE : VARIANT_FALSE;
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &named, 1, 1};
        co->Invoke(kDeviceEnabled, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                   nullptr);
    }
    void SetLong(DISPID id, long number) {
        VARIANT value = Long(number);
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &named, 1, 1};
        co->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
    }
    static VARIANT Long(long value) { return dispatch_client::Long(value); }
    // Open, claim and enable; the printer's record is cleared afterwards.
    void OpenClaimEnable(const wchar_t* name) {
        ASSERT_EQ(Open(name), 0);
        ASSERT_EQ(Method(kClaimDevice, {Long(1000)}), 0);
        Enable(true);
        ASSERT_EQ(Get(kDeviceEnabled), 1);
    }

    std::string host;
    IDispatch* co = nullptr;
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
    EventSink sink;
};

TEST_F(DrawerTest, OpenDrawerSendsThePulseOfTheConfiguredPinAndTimes) {
    struct Case {
        const wchar_t* name;
        const char* pulse;
    } cases[] = {
        {L"DrawerTestPin5", "1B703164C8"},  // pin 5, 100 and 200 units
        {L"DrawerTestPin2", "1B70303030"},  // pin 2, the usual 48 and 48
        {L"DrawerTestPin0", "1B70303030"},  // any pin but 5 is pin 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
        ASSERT_EQ(Open(c.name), 0);
        ASSERT_EQ(Method(kClaimDevice, {Long(1000)}), 0);
        ASSERT_EQ(Control("clear"), "OK");
        EXPECT_EQ(Method(kOpenDrawer), 105) << "not enabled";
        Enable(true);
        EXPECT_EQ(Method(kOpenDrawer), 0);
        EXPECT_EQ(Get(kResultCode), 0);
        const std::string bytes = Bytes();
        EXPECT_NE(bytes.find(c.pulse), std::string::npos) << bytes;
        EXPECT_EQ(bytes.find("1B7031"), bytes.rfind("1B7031")) << "one pulse only: " << bytes;
        EXPECT_EQ(Method(kClose), 0);
        EXPECT_EQ(Get(kState), 1);
    }
}

TEST_F(DrawerTest, StatusEventsFollowTheKickConnectorWhileTheDrawerPollsByItself) {
    ASSERT_EQ(Control("status drawer=1"), "OK");  // open: the status byte reads 12
    OpenClaimEnable(L"DrawerTestPin2");
    ASSERT_TRUE(PumpUntil([&] { return sink.statusUpdates.size() >= 1; }, 3000));
    EXPECT_EQ(sink.statusUpdates, (std::vector<long>{1}));
    EXPECT_EQ(Get(kDrawerOpened), 1);
    // It asked the printer itself.
    EXPECT_NE(Bytes().find("100401"), std::string::npos);

    ASSERT_EQ(Control("status drawer=0"), "OK");  // closed: 16
    ASSERT_TRUE(PumpUntil([&] { return sink.statusUpdates.size() >= 2; }, 3000));
    EXPECT_EQ(Get(kDrawerOpened), 0);
    Pump(1200);  // repeated 16: nothing new
    EXPECT_EQ(sink.statusUpdates, (std::vector<long>{1, 0}));

    // A kick reads open at once; a drawer that never springs open raises
    // no close, and after the bounded wait DrawerOpened follows the sensor.
    EXPECT_EQ(Method(kOpenDrawer), 0);
    EXPECT_EQ(Get(kDrawerOpened), 1) << "right after a successful OpenDrawer";
    EXPECT_TRUE(PumpUntil([&] { return Get(kDrawerOpened) == 0; }, 6000)) << "it never opened";
    Pump(600);
    EXPECT_EQ(sink.statusUpdates, (std::vector<long>{1, 0})) << "no close for a drawer that did not open";

    // Disabled: no more polling, no more events.
    Enable(false);
    Pump(300);
    ASSERT_EQ(Control("clear"), "OK");
    ASSERT_EQ(Control("status drawer=1"), "OK");
    Pump(1200);
    EXPECT_EQ(Bytes(), "");
    EXPECT_EQ(sink.statusUpdates.size(), 2u);
}

TEST_F(DrawerTest, AChangeSeenWhileFrozenArrivesOnceWhenTheApplicationThaws) {
    ASSERT_EQ(Control("clear"), "OK");
    OpenClaimEnable(L"DrawerTestPin2");
    // The first poll finds the drawer shut: nothing to report.
    ASSERT_TRUE(PumpUntil([&] { return Bytes().find("100401") != std::string::npos; }, 3000));
    Pump(300);
    EXPECT_TRUE(sink.statusUpdates.empty()) << "a shut drawer at enable raises no close";
    SetLong(kFreezeEvents, 1);
    ASSERT_EQ(Control("status drawer=1"), "OK");
    Pump(1200);
    EXPECT_TRUE(sink.statusUpdates.empty()) << "delivered while frozen";
    SetLong(kFreezeEvents, 0);
    ASSERT_TRUE(PumpUntil([&] { return sink.statusUpdates.size() >= 1; }, 2000)) << "held after the thaw";
    Pump(800);
    EXPECT_EQ(sink.statusUpdates, (std::vector<long>{1})) << "once";
}

// The drawer's hardware, played on the virtual printer from a thread of its
// own while the application's thread waits: the drawer springs open when
// the kick arrives and the cashier shuts it `openMs` later.
class DrawerHardware {
public:
    explicit DrawerHardware(DWORD openMs) : m_openMs(openMs) {
        m_thread = CreateThread(nullptr, 0, &DrawerHardware::Run, this, 0, nullptr);
    }
    ~DrawerHardware() {
        m_stop = true;
        WaitForSingleObject(m_thread, 10000);
        CloseHandle(m_thread);
    }
    ULONGLONG closedAt = 0;  // GetTickCount64 when the drawer was shut

private:
    static DWORD WINAPI Run(void* self) {
        auto* hw = static_cast<DrawerHardware*>(self);
        while (!hw->m_stop && vprinter::Bytes().find("1B7030") == std::string::npos) Sleep(20);
        if (hw->m_stop) return 0;
        vprinter::Control("status drawer=1");
        for (DWORD waited = 0; waited < hw->m_openMs && !hw->m_stop; waited += 20) Sleep(20);
        vprinter::Control("status drawer=0");
        hw->closedAt = GetTickCount64();
        return 0;
    }
    DWORD m_openMs;
    volatile bool m_stop = false;
    HANDLE m_thread = nullptr;
};

// The sale as most applications end it: kick, then wait for the cashier to
// shut the drawer. With and without a claim (the drawer is sharable: many
// applications open and enable it without ClaimDevice).
TEST_F(DrawerTest, OpenDrawerThenWaitForDrawerCloseReturnsWhenTheDrawerIsShut) {
    for (const bool claim : {true, false}) {
        SCOPED_TRACE(claim ? "claimed" : "not claimed");
        sink.statusUpdates.clear();
        ASSERT_EQ(Control("status drawer=0"), "OK");
        ASSERT_EQ(Control("clear"), "OK");
        ASSERT_EQ(Open(L"DrawerTestPin2"), 0);
        if (claim) {
            ASSERT_EQ(Method(kClaimDevice, {Long(1000)}), 0);
        }
        Enable(true);
        ASSERT_EQ(Get(kDeviceEnabled), 1);
        {
            DrawerHardware hardware(1500);
            const ULONGLONG kicked = GetTickCount64();
            ASSERT_EQ(Method(kOpenDrawer), 0);
            EXPECT_EQ(Get(kDrawerOpened), 1);
            EXPECT_EQ(Method(kWaitForDrawerClose, {Long(10000), Long(1000), Long(100), Long(100)}), 0);
            const ULONGLONG returned = GetTickCount64();
            ASSERT_NE(hardware.closedAt, 0u) << "returned before the drawer was shut";
            EXPECT_GE(returned - kicked, 1400u);
            EXPECT_LT(returned - hardware.closedAt, 3000u) << "within a few polls of the close";
        }
        EXPECT_EQ(Get(kDrawerOpened), 0);
        // The events the wait saw reach the application afterwards, in order.
        PumpUntil([&] { return sink.statusUpdates.size() >= 2; }, 3000);
        EXPECT_EQ(sink.statusUpdates, (std::vector<long>{1, 0}));
        // Enabled without a claim, it still follows the drawer by its own polls.
        ASSERT_EQ(Control("status drawer=1"), "OK");
        EXPECT_TRUE(PumpUntil([&] { return sink.statusUpdates.size() >= 3; }, 3000));
        EXPECT_EQ(Get(kDrawerOpened), 1);
        EXPECT_EQ(Method(kClose), 0);
    }
}

TEST_F(DrawerTest, WaitingOnAShutDrawerReturnsAtOnceAndADisabledOneIsRefused) {
    ASSERT_EQ(Open(L"DrawerTestPin2"), 0);
    EXPECT_EQ(Method(kWaitForDrawerClose, {Long(1000), Long(800), Long(100), Long(100)}), 105) << "disabled";
    ASSERT_EQ(Method(kClaimDevice, {Long(1000)}), 0);
    Enable(true);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(Method(kWaitForDrawerClose, {Long(1000), Long(800), Long(100), Long(100)}), 0);
    EXPECT_LT(GetTickCount64() - start, 2000u);
}

// A printer switched off while the application waits: the call ends with
// a timeout instead of waiting for ever (beeping meanwhile, as asked).
TEST_F(DrawerTest, APrinterThatStopsAnsweringEndsTheWaitWithATimeout) {
    ASSERT_EQ(Control("status drawer=1"), "OK");
    OpenClaimEnable(L"DrawerTestPin2");
    ASSERT_TRUE(PumpUntil([&] { return sink.statusUpdates.size() >= 1; }, 3000));
    ASSERT_EQ(Control("mute 1"), "OK");
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(Method(kWaitForDrawerClose, {Long(100), Long(1000), Long(50), Long(200)}), 112);
    const ULONGLONG took = GetTickCount64() - start;
    ASSERT_EQ(Control("mute 0"), "OK");
    EXPECT_LT(took, 30000u) << "bounded";
    EXPECT_EQ(Get(kDrawerOpened), 1) << "what is not known stays as it was";
}

// A printer that stops answering costs the application's thread a short wait
// per poll, and the polls space out (2 s, then 4 s); the first answer brings
// the 500 ms period back.
TEST_F(DrawerTest, PollsBackOffWhileThePrinterIsSilentAndResumeWhenItAnswers) {
    const auto polls = [&] {
        const std::string hex = Bytes();
        int count = 0;
        for (size_t at = hex.find("100401"); at != std::string::npos; at = hex.find("100401", at + 6)) ++count;
        return count;
    };
    OpenClaimEnable(L"DrawerTestPin2");
    ASSERT_TRUE(PumpUntil([&] { return polls() >= 1; }, 3000)) << "the first poll";
    ASSERT_EQ(Control("mute 1"), "OK");
    ASSERT_EQ(Control("clear"), "OK");
    Pump(9000);
    const int silent = polls();
    printf("[ mute ] %d drawer polls in 9 s\n", silent);
    EXPECT_GE(silent, 2) << "it goes on asking";
    EXPECT_LE(silent, 5) << "every 500 ms, each with its wait for the answer, would be 9";

    ASSERT_EQ(Control("mute 0"), "OK");
    ASSERT_EQ(Control("clear"), "OK");
    ASSERT_TRUE(PumpUntil([&] { return polls() >= 1; }, 6000)) << "the printer is asked again";
    ASSERT_EQ(Control("clear"), "OK");
    Pump(2200);
    EXPECT_GE(polls(), 3) << "back to every 500 ms";
}

// Power reporting, asked for while disabled: the drawer goes off or offline
// when its printer stops answering and online again when it answers.
TEST_F(DrawerTest, WithPowerNotifyTheDrawerReportsItsPower) {
    constexpr DISPID kCapPowerReporting = 12, kPowerNotify = 20, kPowerState = 21;
    constexpr long kOnline = 2001, kOffOffline = 2004, kUnknown = 2000;
    const auto saw = [&](long event) {
        return std::find(sink.statusUpdates.begin(), sink.statusUpdates.end(), event) != sink.statusUpdates.end();
    };
    ASSERT_EQ(Open(L"DrawerTestPin2"), 0);
    EXPECT_EQ(Get(kCapPowerReporting), 1) << "OPOS_PR_STANDARD";
    ASSERT_EQ(Method(kClaimDevice, {Long(1000)}), 0);
    SetLong(kPowerNotify, 1);
    EXPECT_EQ(Get(kPowerNotify), 1);
    EXPECT_EQ(Get(kPowerState), kUnknown) << "before any poll";
    Enable(true);
    ASSERT_EQ(Get(kDeviceEnabled), 1);
    EXPECT_TRUE(PumpUntil([&] { return saw(kOnline); }, 3000)) << "the first answer";
    EXPECT_EQ(Get(kPowerState), kOnline);

    ASSERT_EQ(Control("mute 1"), "OK");
    EXPECT_TRUE(PumpUntil([&] { return saw(kOffOffline); }, 3000)) << "a poll without answer";
    EXPECT_EQ(Get(kPowerState), kOffOffline);
    sink.statusUpdates.clear();
    ASSERT_EQ(Control("mute 0"), "OK");
    EXPECT_TRUE(PumpUntil([&] { return saw(kOnline); }, 6000)) << "answering again";
    EXPECT_EQ(Get(kPowerState), kOnline);
    EXPECT_EQ(std::count(sink.statusUpdates.begin(), sink.statusUpdates.end(), kOnline), 1);

    // Off again: no power events and PowerState unknown, as for every
    // application that never asks.
    SetLong(kPowerNotify, 0);
    EXPECT_EQ(Get(kPowerState), kUnknown);
    sink.statusUpdates.clear();
    ASSERT_EQ(Control("mute 1"), "OK");
    Pump(2500);
    EXPECT_FALSE(saw(kOffOffline));
    ASSERT_EQ(Control("mute 0"), "OK");
}

TEST_F(DrawerTest, ReleaseAndCloseEndTheClaimAndThePolling) {
    OpenClaimEnable(L"DrawerTestPin2");
    EXPECT_EQ(Method(kReleaseDevice), 0);
    EXPECT_EQ(Get(kClaimed), 0);
    EXPECT_EQ(Get(kDeviceEnabled), 0) << "released means disabled";
    EXPECT_EQ(Method(kReleaseDevice), 103) << "not claimed";
    Pump(300);
    ASSERT_EQ(Control("clear"), "OK");
    Pump(1200);
    EXPECT_EQ(Bytes(), "") << "no polling after release";
    EXPECT_EQ(Method(kClose), 0);
    EXPECT_EQ(Get(kResultCode), 101) << "closed";
}

TEST_F(DrawerTest, HealthAndUnsupportedMethodsAnswerAsTheDeviceClassExpects) {
    ASSERT_EQ(Open(L"DrawerTestPin2"), 0);
    EXPECT_EQ(Method(kCheckHealth, {Long(1)}), 0);
    EXPECT_EQ(GetText(kCheckHealthText), L"Internal HCheck: Complete");
    EXPECT_EQ(Method(kCheckHealth, {Long(4)}), 106);
    EXPECT_EQ(GetText(kCheckHealthText), L"[Error]");
    EXPECT_EQ(Get(50), 1);  // CapStatus
    EXPECT_EQ(Get(52), 1);  // CapStatusMultiDrawerDetect
    EXPECT_EQ(Get(19), 0) << "OutputID is no drawer property";
    EXPECT_EQ(Get(kResultCode), 106);
    EXPECT_EQ(GetText(28), L"Zevere Printer/CashDrawer");
    // String properties pass through BinaryConversion: nibble, then decimal.
    SetLong(11, 1);
    EXPECT_EQ(GetText(29).substr(0, 4), L"5:56");  // "ZV..."
    SetLong(11, 2);
    EXPECT_EQ(GetText(29).substr(0, 6), L"090086");
    SetLong(11, 0);
    EXPECT_EQ(GetText(29), L"ZV OPOS Service Object");
}

TEST_F(DrawerTest, MissingSettingsFailTheOpenWithAConfigurationError) {
    const std::wstring noUses = kServiceOpos + L"CashDrawer\\DrawerTestNoUses";
    comtest::WriteValue(HKEY_LOCAL_MACHINE, noUses, nullptr, L"TALVERO.OPOS.CashDrawer");
    for (const wchar_t* value : {L"ConnectPin", L"PulseOnTime", L"PulseOffTime"})
        comtest::WriteValue(HKEY_LOCAL_MACHINE, noUses, value, L"2");
    EXPECT_EQ(Open(L"DrawerTestNoUses"), 403);

    // A printer key without IOType falls back to the serial port.
    const std::wstring bare = kServiceOpos + L"POSPrinter\\DrawerTestBarePrinter";
    comtest::WriteValue(HKEY_LOCAL_MACHINE, bare, nullptr, L"TALVERO.Opos.Printer");
    const std::wstring drawer = kServiceOpos + L"CashDrawer\\DrawerTestBare";
    WriteDrawer(L"DrawerTestBare", L"2", L"48", L"48");
    comtest::WriteValue(HKEY_LOCAL_MACHINE, drawer, L"Uses", L"DrawerTestBarePrinter");
    EXPECT_EQ(Open(L"DrawerTestBare"), 0);
}

// A printer nobody answers for: the connect fails, yet the claim is the
// application's (0); the pulse fails (111) while the printer is away. A
// negative Timeout other than OPOS_FOREVER is refused before anything.
TEST_F(DrawerTest, AFailedConnectStillClaimsAndAnOddTimeoutLeavesTheDrawerUnclaimed) {
    const std::wstring gone = kServiceOpos + L"POSPrinter\\DrawerTestGonePrinter";
    comtest::WriteValue(HKEY_LOCAL_MACHINE, gone, nullptr, L"TALVERO.Opos.Printer");
    comtest::WriteValue(HKEY_LOCAL_MACHINE, gone, L"IOType", L"ENet");
    comtest::WriteValue(HKEY_LOCAL_MACHINE, gone, L"EthIPAddr", L"127.0.0.189");  // nobody listens there
    WriteDrawer(L"DrawerTestGone", L"2", L"48", L"48");
    comtest::WriteValue(HKEY_LOCAL_MACHINE, kServiceOpos + L"CashDrawer\\DrawerTestGone", L"Uses",
                        L"DrawerTestGonePrinter");
    ASSERT_EQ(Open(L"DrawerTestGone"), 0);
    EXPECT_EQ(Method(kClaimDevice, {Long(-2)}), 106);
    EXPECT_EQ(Get(kClaimed), 0);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_EQ(Method(kClaimDevice, {Long(0)}), 0) << "attempt " << attempt;
        EXPECT_EQ(Get(kClaimed), 1) << "attempt " << attempt;
    }
    Enable(true);
    EXPECT_EQ(Get(kDeviceEnabled), 1);
    EXPECT_EQ(Method(kOpenDrawer), 111) << "the pulse cannot reach a printer that is away";
    EXPECT_EQ(Method(kReleaseDevice), 0);
}

// The second process of the claim test: holds the drawer until told to stop.
TEST_F(DrawerTest, HelperHoldsTheClaim) {
    if (getenv("ZV_DRAWER_CLAIM_HELPER") == nullptr) GTEST_SKIP() << "run by the claim test only";
    HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, kHeldEvent);
    HANDLE done = OpenEventW(SYNCHRONIZE, FALSE, kDoneEvent);
    ASSERT_TRUE(held && done);
    ASSERT_EQ(Open(L"DrawerTestPin2"), 0);
    ASSERT_EQ(Method(kClaimDevice, {Long(1000)}), 0);
    SetEvent(held);
    WaitForSingleObject(done, 20000);
    EXPECT_EQ(Method(kReleaseDevice), 0);
    CloseHandle(held);
    CloseHandle(done);
}

TEST_F(DrawerTest, TwoProcessesCannotClaimTheSameDrawerAtOnce) {
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, kHeldEvent);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, kDoneEvent);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=DrawerTest.HelperHoldsTheClaim";
    SetEnvironmentVariableW(L"ZV_DRAWER_CLAIM_HELPER", L"1");
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    SetEnvironmentVariableW(L"ZV_DRAWER_CLAIM_HELPER", nullptr);
    ASSERT_EQ(WaitForSingleObject(held, 20000), WAIT_OBJECT_0) << "the helper did not claim";

    ASSERT_EQ(Open(L"DrawerTestPin2"), 0);
    EXPECT_EQ(Method(kClaimDevice, {Long(200)}), 102);
    EXPECT_EQ(Get(kClaimed), 0);
    // Shared use: while the other application holds the claim, this one
    // may neither kick nor wait.
    Enable(true);
    EXPECT_EQ(Method(kOpenDrawer), 102);
    EXPECT_EQ(Method(kWaitForDrawerClose, {Long(1000), Long(800), Long(100), Long(100)}), 102);
    Enable(false);

    SetEvent(done);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(pi.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u) << "the helper's own checks";
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(Method(kClaimDevice, {Long(1000)}), 0) << "free once the other process released it";
    CloseHandle(held);
    CloseHandle(done);
}

}  // namespace
