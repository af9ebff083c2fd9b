// The POSPrinter service object as an application meets it through a
// Control Object, in front of the virtual printer: open with the device's
// registry entry, claim across processes, enable over TCP and the serial
// line, status events for each change of the printer, and the properties
// with their result codes and the bytes some of them send.
#include <winsock2.h>
#include <windows.h>
#include <cguid.h>
#include <initguid.h>
#include <ole2.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "svcobj/com/tests/com_test_support.h"
#include "svcobj/printer/config_packet.h"
#include "tests/support/standin_printer.h"
#include "tests/support/vprinter_control.h"

namespace {

using namespace standin;

// The log from the last line holding `from` on, once the writer has put
// `until` after it.
std::string LogSection(const std::string& from, const std::string& until) {
    std::string section;
    for (int i = 0; i < 50; ++i) {
        const std::string log = comtest::ReadLog();
        const size_t at = log.rfind(from);
        section = at == std::string::npos ? std::string() : log.substr(at);
        if (section.find(until) != std::string::npos) break;
        Sleep(50);
    }
    return section;
}

const wchar_t kNetPrinter[] = L"ZVPrinterTestNet";
const wchar_t kComPrinter[] = L"ZVPrinterTestCom";
const wchar_t kAbsentComPrinter[] = L"ZVPrinterTestNoCom";
const wchar_t kSerialPort[] = L"COM45";  // the virtual printer's serial line (ctest links it)

// Standard POSPrinter Control Object DISPIDs the stand-in serves.
constexpr DISPID kBinaryConversion = 11, kCheckHealthText = 13, kClaimed = 14, kDeviceEnabled = 17,
                 kFreezeEvents = 18, kPowerNotify = 20, kResultCode = 22, kState = 24, kDeviceName = 28, kCheckHealth = 31,
                 kClaim = 32, kClose = 35, kOpen = 37, kRelease = 38, kCharacterSet = 100, kMapMode = 116,
                 kRecLineWidth = 125, kPageModePrintDirection = 201;

class PrinterService : public testing::Test {
protected:
    static void SetUpTestSuite() {
        comtest::WriteValue(HKEY_LOCAL_MACHINE, kShared, L"LogVerbosity", L"5");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, kShared, L"LogLocation", L"0");
        const std::wstring address = Widen(vprinter::Address());
        const std::vector<std::pair<const wchar_t*, std::wstring>> common = {
            {L"Model", L"TM80"}, {L"CodePage", L"936"}, {L"PaperType", L"80"}};
        auto net = common;
        net.push_back({L"IOType", L"ENet"});
        net.push_back({L"EthIPAddr", address});
        WriteDevice(kNetPrinter, net);
        auto com = common;
        for (auto value : std::vector<std::pair<const wchar_t*, std::wstring>>{
                 {L"IOType", L"COM"}, {L"Serial Port", kSerialPort}, {L"BaudRate", L"9600"}, {L"ByteSize", L"8"},
                 {L"Parity", L"0"}, {L"StopBits", L"0"}, {L"FlowControl", L"0"}})
            com.push_back(value);
        WriteDevice(kComPrinter, com);
        com[4].second = L"COM49";  // Serial Port: a port nobody lists
        WriteDevice(kAbsentComPrinter, com);
        // Wine lists serial ports only in the device map, as virtual and some
        // USB serial drivers do on Windows.
        comtest::WriteValue(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", L"ZVPrinterTest", kSerialPort);
    }
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(vprinter::Control("status cover=0 paper=ok drawer=0 online=1 error=0"), "OK");
        ASSERT_EQ(vprinter::Control("clear"), "OK");
    }
    void TearDown() override { CoUninitialize(); }

    // Waits until the application has seen count status events in all.
    static bool WaitForEvents(PrinterApp& app, size_t count, int ms = 3000) {
        return Pump(ms, [&] { return app.events.statusUpdates.size() >= count; });
    }
};

TEST_F(PrinterService, OpenFailsWithTheConfigurationCodeForBrokenEntries) {
    WriteDevice(L"ZVPrinterTestNoModel", {{L"CodePage", L"437"}, {L"PaperType", L"80"}, {L"IOType", L"USB"}});
    WriteDevice(L"ZVPrinterTestDwordModel", {{L"CodePage", L"437"}, {L"PaperType", L"80"}});
    WriteDword(kServiceOpos + L"ZVPrinterTestDwordModel", L"Model", 80);
    // A ProgID entry without any of the device's values.
    WriteDevice(L"ZVPrinterTestBare", {});
    for (const wchar_t* name : {L"ZVPrinterTestNoModel", L"ZVPrinterTestDwordModel", L"ZVPrinterTestBare"}) {
        SCOPED_TRACE(testing::Message() << std::string(name, name + wcslen(name)));
        PrinterApp app;
        EXPECT_EQ(app.Open(name), 403);
    }
    // The reader's message names the value that is missing or of the wrong type.
    comtest::WaitForLog("ZVPrinterTestDwordModel");
    for (const char* name : {"ZVPrinterTestNoModel", "ZVPrinterTestDwordModel"}) {
        EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter Error: OpenService: Error ", name, "Model"})) << name;
    }
}

// On 58 mm paper a line holds 384 dots: 32 characters of font A, 42 of
// font B. An application that asks for more characters than the list holds
// is refused; line spacing is its to set.
TEST_F(PrinterService, LineMetricsFollowThePaperAndTheFont) {
    constexpr DISPID kRecLineChars = 120, kRecLineCharsList = 121, kRecLineHeight = 122, kRecLineSpacing = 123,
                     kRecLinesToPaperCut = 124, kRecSidewaysMaxChars = 127, kRecSidewaysMaxLines = 128,
                     kPrintNormal = 168;
    const wchar_t k58[] = L"ZVPrinterTest58";
    WriteDevice(k58, {{L"Model", L"TM58"}, {L"CodePage", L"0"}, {L"PaperType", L"1"}, {L"IOType", L"ENet"},
                      {L"EthIPAddr", Widen(vprinter::Address())}});
    PrinterApp app;
    ASSERT_EQ(app.Open(k58), 0);
    EXPECT_EQ(app.Get(kRecLineWidth), 384);
    ASSERT_EQ(app.Claim(1000), 0);
    EXPECT_EQ(app.Get(kRecLineChars), 32);
    EXPECT_EQ(app.GetText(kRecLineCharsList), "32,42");
    EXPECT_EQ(app.Get(kRecLineHeight), 24);
    EXPECT_EQ(app.Get(kRecLineSpacing), 30);
    EXPECT_EQ(app.Get(kRecLinesToPaperCut), 5);
    EXPECT_GT(app.Get(kRecSidewaysMaxChars), 0) << "CapRecLeft90 and CapRecRight90 are true";
    EXPECT_GT(app.Get(kRecSidewaysMaxLines), 0);
    EXPECT_EQ(app.Put(kMapMode, 4), 0);
    EXPECT_EQ(app.Get(kRecLineWidth), 4800) << "48 mm in hundredths";
    EXPECT_EQ(app.Put(kMapMode, 1), 0);

    EXPECT_EQ(app.Put(kRecLineChars, 43), 106);
    EXPECT_EQ(app.Put(kRecLineChars, 0), 106);
    EXPECT_EQ(app.Get(kRecLineChars), 32) << "unchanged";
    EXPECT_EQ(app.Put(kRecLineChars, 42), 0);
    EXPECT_EQ(app.Get(kRecLineHeight), 17) << "font B";
    EXPECT_EQ(app.Get(kRecLineWidth), 378);
    Pump(300);
    EXPECT_NE(vprinter::Bytes().find("1B4D01"), std::string::npos);
    EXPECT_EQ(app.Put(kRecLineChars, 30), 0);
    EXPECT_EQ(app.Get(kRecLineWidth), 360) << "30 characters of font A";

    EXPECT_EQ(app.Put(kRecLineSpacing, -1), 106);
    EXPECT_EQ(app.Put(kRecLineSpacing, 24), 0);
    EXPECT_EQ(app.Get(kRecLineSpacing), 24);
    EXPECT_EQ(app.Get(kRecLinesToPaperCut), 7);
    ASSERT_EQ(app.Put(kDeviceEnabled, 1), 0);
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(app.Method(kPrintNormal, {Arg(2), Arg(L"x\n")}), 0);
    EXPECT_NE(vprinter::Bytes().find("1C3318"), std::string::npos) << "the job's line spacing: FS 3 24";
    EXPECT_EQ(app.Method(kClose), 0);
}

TEST_F(PrinterService, AnEthernetPrinterReportsItsStateAndEachChangeOnce) {
    PrinterApp app;
    ASSERT_EQ(app.Open(kNetPrinter), 0);
    EXPECT_EQ(app.GetText(kDeviceName), "Zevere TM80 Printer");
    EXPECT_EQ(app.Get(kCharacterSet), 936);
    EXPECT_EQ(app.Get(kState), 2);
    EXPECT_EQ(app.Put(kDeviceEnabled, 1), 103) << "not claimed";
    ASSERT_EQ(app.Claim(0), 0);
    EXPECT_EQ(app.Claim(0), 0) << "claimed already by this application";
    EXPECT_NE(app.Get(kClaimed), 0) << "a boolean to the application";

    ASSERT_EQ(vprinter::Control("status drawer=1"), "OK");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(app.Put(kDeviceEnabled, 1), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3900))
        << "a network printer gets time to finish with other applications";
    ASSERT_TRUE(WaitForEvents(app, 2));
    EXPECT_EQ(app.events.statusUpdates, (std::vector<long>{12, 26})) << "cover closed, paper present";

    // Each change of the printer: exactly one event, however often it is polled.
    struct Change {
        const char* command;
        long event;
    } changes[] = {{"status cover=1", 11},
                   {"status paper=end", 24},
                   {"status cover=0 paper=ok", 12},
                   {"status paper=near", 25},
                   {"status paper=ok", 26}};
    size_t seen = 2;
    for (const Change& change : changes) {
        ASSERT_EQ(vprinter::Control(change.command), "OK");
        const size_t expected = seen + (change.event == 12 ? 2 : 1);
        ASSERT_TRUE(WaitForEvents(app, expected)) << change.command;
        Pump(1200);  // two more polls
        ASSERT_EQ(app.events.statusUpdates.size(), expected) << change.command;
        EXPECT_EQ(app.events.statusUpdates[seen], change.event) << change.command;
        EXPECT_EQ(app.Get(dispid::RecNearEnd) != 0, change.event == 25) << change.command;
        seen = expected;
    }
    EXPECT_EQ(app.events.statusUpdates.back(), 26);
    ASSERT_EQ(vprinter::Control("status drawer=0"), "OK");
    Pump(1200);
    EXPECT_EQ(app.events.statusUpdates.size(), seen) << "the printer queues no drawer event";

    EXPECT_EQ(app.Put(kDeviceEnabled, 0), 0);
    const size_t afterDisable = app.events.statusUpdates.size();
    ASSERT_EQ(vprinter::Control("status cover=1"), "OK");
    Pump(1200);
    EXPECT_EQ(app.events.statusUpdates.size(), afterDisable) << "no polling while disabled";
    EXPECT_EQ(app.Method(kRelease), 0);
    EXPECT_EQ(app.Method(kRelease), 103);
    EXPECT_EQ(app.Method(kClose), 0);
}

TEST_F(PrinterService, AChangeSeenWhileFrozenArrivesOnceWhenTheApplicationThaws) {
    PrinterApp app;
    ASSERT_EQ(app.Open(kNetPrinter), 0);
    ASSERT_EQ(app.Claim(1000), 0);
    // Frozen before the enable: the first poll's events wait for the thaw too.
    EXPECT_EQ(app.Put(kFreezeEvents, 1), 0);
    ASSERT_EQ(app.Put(kDeviceEnabled, 1), 0);
    Pump(1500);
    EXPECT_TRUE(app.events.statusUpdates.empty()) << "delivered while frozen at enable";
    EXPECT_EQ(app.Put(kFreezeEvents, 0), 0);
    ASSERT_TRUE(WaitForEvents(app, 2));
    Pump(600);
    ASSERT_EQ(app.events.statusUpdates, (std::vector<long>{12, 26}));

    EXPECT_EQ(app.Put(kFreezeEvents, 1), 0);
    ASSERT_EQ(vprinter::Control("status cover=1"), "OK");
    Pump(1500);  // polled three times
    EXPECT_EQ(app.events.statusUpdates.size(), 2u) << "delivered while frozen";
    EXPECT_EQ(app.Put(kFreezeEvents, 0), 0);
    ASSERT_TRUE(WaitForEvents(app, 3)) << "held after the thaw";
    Pump(1200);
    EXPECT_EQ(app.events.statusUpdates, (std::vector<long>{12, 26, 11})) << "once";
    EXPECT_EQ(app.Put(kDeviceEnabled, 0), 0);
    EXPECT_EQ(app.Method(kClose), 0);
}

// An application that closes and releases the printer while one of its
// events is still on the way (its thread busy elsewhere): our delivery thread
// waits inside the Control Object, so the DLL must not be unloaded under it
// (CoFreeUnusedLibraries, which frameworks call when idle, asks
// DllCanUnloadNow) until that thread has left.
TEST_F(PrinterService, TheModuleStaysLoadedWhileAnEventIsStillBeingDelivered) {
    const auto canUnloadNow =
        reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(GetModuleHandleW(L"svcobj.dll"), "DllCanUnloadNow"));
    {
        PrinterApp app;
        ASSERT_EQ(app.Open(kNetPrinter), 0);
        ASSERT_NE(canUnloadNow, nullptr);
        ASSERT_EQ(app.Claim(1000), 0);
        ASSERT_EQ(app.Put(kDeviceEnabled, 1), 0);
        ASSERT_TRUE(WaitForEvents(app, 2));
        EXPECT_EQ(app.Put(kFreezeEvents, 1), 0);
        ASSERT_EQ(vprinter::Control("status cover=1"), "OK");
        Pump(1500);  // the change is polled and held
        // The thaw sends the event to this thread, which pumps no more
        // messages until the objects are gone.
        EXPECT_EQ(app.Put(kFreezeEvents, 0), 0);
        Sleep(300);
        EXPECT_EQ(app.Method(kClose), 0);
    }
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "unloadable with a delivery thread inside the Control Object";
    EXPECT_TRUE(Pump(5000, [&] { return canUnloadNow() == S_OK; })) << "the delivery thread never left";
}

TEST_F(PrinterService, ASerialPrinterListedOnlyInTheDeviceMapIsClaimedAndPolled) {
    PrinterApp app;
    ASSERT_EQ(app.Open(kComPrinter), 0);
    ASSERT_EQ(vprinter::Control("status cover=1 paper=ok drawer=0"), "OK");
    ASSERT_EQ(app.Claim(1000), 0);
    EXPECT_EQ(app.Put(kDeviceEnabled, 1), 0);
    ASSERT_TRUE(WaitForEvents(app, 2));
    EXPECT_EQ(app.events.statusUpdates, (std::vector<long>{11, 26})) << "cover open, paper present";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(app.Put(kDeviceEnabled, 0), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_EQ(app.Method(kClose), 0) << "releases the claim as well";
    EXPECT_EQ(app.Get(kResultCode), 101);

    PrinterApp absent;
    ASSERT_EQ(absent.Open(kAbsentComPrinter), 0);
    EXPECT_EQ(absent.Claim(0), 107) << "a port the system does not list";
    EXPECT_EQ(absent.Get(kClaimed), 0);
    EXPECT_EQ(absent.Method(kClose), 0);

    // Support staff compare these lines with the documented order.
    const std::string open = LogSection("ZevereCOposPrinter     | DeviceName:  ZVPrinterTestNoCom", "<<< OpenService");
    const size_t model = open.find("ZevereCOposPrinter     | ModelNumber: ");
    ASSERT_NE(model, std::string::npos) << open;
    EXPECT_LT(model, open.find("ZevereCOposPrinter     | : SerialPrinter")) << "the model before the interface";
    const std::string claim = LogSection("ZevereCOposPrinter >>> ClaimDevice", "<<< ClaimDevice");
    const size_t channel = claim.find("ZevereCOposPrinter     | Creating  Report Channel (serial port)...");
    ASSERT_NE(channel, std::string::npos) << claim;
    EXPECT_LT(channel, claim.find("ZevereCOposPrinter     | pRC: 107")) << "the channel's line before the port check";
}

// The first status answer may come while the device is claimed but not
// enabled (PrintImmediate asks before it checks the enable): no event can be
// queued then, but the properties must follow, or a later print goes to a
// printer without paper as if all were well.
TEST_F(PrinterService, AStatusAskedWhileDisabledStillSetsCoverOpenAndRecEmpty) {
    struct Case {
        const char* status;
        DISPID property;
        std::vector<long> eventsOnceEnabled;  // the state the disabled poll could not report
    } cases[] = {{"status cover=0 paper=end", dispid::RecEmpty, {12, 24}},
                 {"status cover=1 paper=ok", dispid::CoverOpen, {11, 26}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ASSERT_EQ(vprinter::Control(c.status), "OK");
        PrinterApp app;
        ASSERT_EQ(app.Open(kNetPrinter), 0);
        ASSERT_EQ(app.Claim(1000), 0);
        EXPECT_EQ(app.Method(dispid::PrintImmediate, {Arg(2), Arg(L"x")}), 114);
        EXPECT_NE(app.Get(c.property), 0);
        // Asked again: the same undelivered state, which the log has told once.
        const auto refusals = [] {
            const std::string log = comtest::WaitForLog("ProcessCommData: qErr");
            size_t count = 0;
            for (size_t at = 0; (at = log.find("ProcessCommData: qErr", at)) != std::string::npos; ++at) ++count;
            return count;
        };
        Sleep(300);  // the writer thread has the first refusal's line out
        const size_t refusalsBefore = refusals();
        EXPECT_EQ(app.Method(dispid::PrintImmediate, {Arg(2), Arg(L"x")}), 114);
        Sleep(300);
        EXPECT_EQ(refusals(), refusalsBefore);
        EXPECT_EQ(app.Put(kDeviceEnabled, 1), 0);
        EXPECT_TRUE(WaitForEvents(app, c.eventsOnceEnabled.size()));
        EXPECT_EQ(app.events.statusUpdates, c.eventsOnceEnabled);
        EXPECT_EQ(app.Method(kClose), 0);
    }
}

// Firmware is not offered, and a negative Timeout other than OPOS_FOREVER
// would be a wait of about 49 days: all of them are refused with 106.
TEST_F(PrinterService, FirmwareMethodsAndOddClaimTimeoutsAreIllegal) {
    PrinterApp app;
    ASSERT_EQ(app.Open(kNetPrinter), 0);
    EXPECT_EQ(app.Method(dispid::UpdateFirmware, {Arg(L"C:\\fw.bin")}), 106);
    EXPECT_EQ(app.Get(kResultCode), 106);
    EXPECT_EQ(app.Method(dispid::CompareFirmwareVersion, {Arg(L"C:\\fw.bin"), Arg(0)}), 106);
    for (long timeout : {-2L, -1000L, static_cast<long>(INT32_MIN)}) {
        EXPECT_EQ(app.Claim(timeout), 106) << timeout;
        EXPECT_EQ(app.Get(kClaimed), 0) << timeout;
    }
    EXPECT_EQ(app.Claim(-1), 0) << "OPOS_FOREVER";
    EXPECT_EQ(app.Method(kClose), 0);
}

// The second process of the claim test: holds the claim until told to let go.
TEST(PrinterClaimHolder, DISABLED_HoldsTheClaim) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        PrinterApp app;
        ASSERT_EQ(app.Open(kNetPrinter), 0);
        ASSERT_EQ(app.Claim(0), 0);
        HANDLE claimed = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"ZVPrinterTestClaimed");
        HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, L"ZVPrinterTestRelease");
        ASSERT_TRUE(claimed && release);
        SetEvent(claimed);
        WaitForSingleObject(release, 30000);
        EXPECT_EQ(app.Method(kRelease), 0);
        EXPECT_EQ(app.Method(kClose), 0);
        CloseHandle(claimed);
        CloseHandle(release);
    }
    CoUninitialize();
}

TEST_F(PrinterService, AClaimHeldByAnotherProcessIsRefusedUntilReleased) {
    HANDLE claimed = CreateEventW(nullptr, TRUE, FALSE, L"ZVPrinterTestClaimed");
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, L"ZVPrinterTestRelease");
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring command = std::wstring(L"\"") + path +
                           L"\" --gtest_also_run_disabled_tests --gtest_filter=PrinterClaimHolder.*";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    ASSERT_EQ(WaitForSingleObject(claimed, 20000), WAIT_OBJECT_0);

    PrinterApp app;
    ASSERT_EQ(app.Open(kNetPrinter), 0);
    EXPECT_EQ(app.Claim(0), 102);
    EXPECT_EQ(app.Get(kClaimed), 0);
    SetEvent(release);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(pi.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u) << "the holder's own checks";
    EXPECT_EQ(app.Claim(1000), 0);
    EXPECT_EQ(app.Method(kRelease), 0);
    EXPECT_EQ(app.Method(kClose), 0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(claimed);
    CloseHandle(release);
}

TEST_F(PrinterService, PropertiesThroughTheControlObject) {
    PrinterApp app;
    ASSERT_EQ(app.Open(kNetPrinter), 0);
    // Map modes: 576 dots in dots, twips, thousandths of an inch, 1/100 mm.
    struct MapCase {
        long mode;
        long width;
    } maps[] = {{1, 576}, {2, 4081}, {3, 2834}, {4, 7200}, {99, 7200}};
    for (const MapCase& c : maps) {
        EXPECT_EQ(app.Put(kMapMode, c.mode), 0);
        EXPECT_EQ(app.Get(kRecLineWidth), c.width) << "MapMode " << c.mode << ", before the claim too";
    }
    // With power reporting PowerNotify reads back what was set.
    EXPECT_EQ(app.Put(kPowerNotify, 1), 0);
    EXPECT_EQ(app.Get(kPowerNotify), 1);
    EXPECT_EQ(app.Put(kPowerNotify, 2), 0) << "other values are ignored";
    EXPECT_EQ(app.Get(kPowerNotify), 1);
    EXPECT_EQ(app.Put(kPowerNotify, 0), 0);
    EXPECT_EQ(app.Method(kCheckHealth, {Arg(4)}), 106);
    EXPECT_EQ(app.GetText(kCheckHealthText), "[Error]");
    EXPECT_EQ(app.Method(kCheckHealth, {Arg(1)}), 103) << "the check needs the printer's channel";
    EXPECT_EQ(app.Put(kBinaryConversion, 1), 0);
    EXPECT_EQ(app.GetText(kDeviceName), "5:657665726520544=3830205072696>746572");
    EXPECT_EQ(app.Put(kBinaryConversion, 0), 0);
    EXPECT_EQ(app.Get(kPageModePrintDirection), 0);

    // The character-set frame goes to the printer at once, claimed or not.
    EXPECT_EQ(app.Put(kCharacterSet, 255), 0);
    EXPECT_EQ(app.Get(kCharacterSet), 255);
    Pump(300);
    EXPECT_NE(vprinter::Bytes().find(Hex(BuildCharacterSetPacket(0, 255))), std::string::npos);
    EXPECT_EQ(app.Method(kClose), 0);
}

// Indexes the stand-in does not expose, straight at the service object as a
// Control Object calls it.
class ServiceObject : public PrinterService {
protected:
    void SetUp() override {
        PrinterService::SetUp();
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(L"TALVERO.Opos.Printer", &clsid), S_OK);
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&so)), S_OK);
        VARIANT args[3];
        V_VT(&args[0]) = VT_DISPATCH;
        V_DISPATCH(&args[0]) = nullptr;
        V_VT(&args[1]) = VT_BSTR;
        V_BSTR(&args[1]) = SysAllocString(kNetPrinter);
        V_VT(&args[2]) = VT_BSTR;
        V_BSTR(&args[2]) = SysAllocString(L"POSPrinter");
        ASSERT_EQ(Invoke(L"OpenService", args, 3), 0);
        SysFreeString(V_BSTR(&args[1]));
        SysFreeString(V_BSTR(&args[2]));
    }
    void TearDown() override {
        if (so) {
            Invoke(L"CloseService", nullptr, 0);
            so->Release();
        }
        PrinterService::TearDown();
    }
    // rgvarg: last argument first. The retval, or -12345 without one.
    long Invoke(const wchar_t* name, VARIANT* args, UINT count, VARIANT* result = nullptr) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR text = const_cast<LPOLESTR>(name);
        EXPECT_EQ(so->GetIDsOfNames(IID_NULL, &text, 1, LOCALE_SYSTEM_DEFAULT, &id), S_OK);
        DISPPARAMS params{args, nullptr, count, 0};
        VARIANT answer;
        VariantInit(&answer);
        EXPECT_EQ(so->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, result ? result : &answer,
                             nullptr, nullptr),
                  S_OK);
        const long rc = V_VT(&answer) == VT_I4 ? V_I4(&answer) : -12345;
        VariantClear(&answer);
        return rc;
    }
    long Number(long index) {
        VARIANT arg = PrinterApp::Long(index);
        return Invoke(L"GetPropertyNumber", &arg, 1);
    }
    // The ResultCode the previous call left (reading it leaves it).
    long LastResult() { return Number(6); }
    long SetNumber(long index, long value) {
        VARIANT args[2] = {PrinterApp::Long(value), PrinterApp::Long(index)};
        Invoke(L"SetPropertyNumber", args, 2);
        return LastResult();
    }
    std::string Text(long index) {
        VARIANT arg = PrinterApp::Long(index);
        VARIANT result;
        VariantInit(&result);
        Invoke(L"GetPropertyString", &arg, 1, &result);
        std::string text;
        if (V_VT(&result) == VT_BSTR && V_BSTR(&result))
            for (const wchar_t* c = V_BSTR(&result); *c; ++c) text += static_cast<char>(*c);
        VariantClear(&result);
        return text;
    }

    IDispatch* so = nullptr;
};

TEST_F(ServiceObject, ReadsBeforeTheClaimAndTheResultCodeThatFollows) {
    struct Case {
        long index;
        long value;
        long result;
    } cases[] = {
        {8016, 0, 103},  // RecLineChars
        {8003, 0, 103},  // CoverOpen
        {8014, 0, 103},  // RecEmpty
        {3, 0, 106},     // DeviceEnabled
        {8044, 0, 106},  // SlpCurrentCartridge
        {8020, 576, 0},  // RecLineWidth
        {8038, 0x10000000, 0},
        {8548, 11, 0},
        // Capabilities say what the object serves: bold, underline, the
        // feed to the cutter; no italic, stamp, second colour or ruled lines.
        {8518, 1, 0},    // CapRecBold
        {8531, 1, 0},    // CapRecUnderline
        {8523, 0, 0},    // CapRecItalic
        {8530, 0, 0},    // CapRecStamp
        {8515, 0, 0},    // CapRec2Color
        {8562, 0, 0},    // CapRecRuledLine
        {8554, 2, 0},    // CapRecMarkFeed: PTR_MF_TO_CUTTER
        {8015, 0, 106},  // RecLetterQuality: not offered
        {504, 0, 106},   // CapCompareFirmwareVersion
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Number(c.index), c.value) << c.index;
        EXPECT_EQ(LastResult(), c.result) << c.index;
        EXPECT_EQ(LastResult(), c.result) << "reading ResultCode leaves it";
    }
}

TEST_F(ServiceObject, WritesAndTheirEffects) {
    EXPECT_EQ(SetNumber(13, 2), 0);   // PowerNotify 2: ignored
    EXPECT_EQ(SetNumber(8014, 1), 106) << "RecEmpty is read-only";
    EXPECT_EQ(SetNumber(8049, 3), 0);
    EXPECT_EQ(Number(8049), 0) << "not a station";
    EXPECT_EQ(SetNumber(8049, 2), 0);
    EXPECT_EQ(Number(8049), 2);
    EXPECT_EQ(Number(8048), 1) << "the direction follows the station";
    EXPECT_EQ(SetNumber(3, 1), 103) << "enable before the claim";
    // A write to CapRecBold or CapRecUnderline sets what a transaction
    // restores; the capability still reads true.
    EXPECT_EQ(SetNumber(8518, 0), 0);
    EXPECT_EQ(Number(8518), 1);
    EXPECT_EQ(SetNumber(8531, 0), 0);
    EXPECT_EQ(Number(8531), 1);
    // Barcodes print upright; a sideways one is RotatePrint's.
    EXPECT_EQ(SetNumber(8036, 0x0101), 106);
    EXPECT_EQ(Number(8036), 1);
    EXPECT_EQ(SetNumber(8036, 1), 0);

    VARIANT timeout = PrinterApp::Long(0);
    ASSERT_EQ(Invoke(L"ClaimDevice", &timeout, 1), 0);
    EXPECT_EQ(SetNumber(8016, 64), 0);
    EXPECT_EQ(Number(8016), 64);
    EXPECT_EQ(SetNumber(8016, 48), 0);
    Pump(300);
    const std::string bytes = vprinter::Bytes();
    const size_t fontB = bytes.find("1B4D01");
    ASSERT_NE(fontB, std::string::npos) << bytes;
    EXPECT_NE(bytes.find("1B4D00", fontB), std::string::npos) << bytes;
}

TEST_F(ServiceObject, StringsUnderBinaryConversionAndTheUnknownIndex) {
    EXPECT_EQ(Text(1008003), "48,64");
    EXPECT_EQ(SetNumber(11, 1), 0);
    EXPECT_EQ(Text(1008003), "34382<3634");
    EXPECT_EQ(SetNumber(11, 2), 0);
    EXPECT_EQ(Text(1008003), "052056044054052");
    EXPECT_EQ(SetNumber(11, 0), 0);
    EXPECT_EQ(Text(1008006), "[Error]");
    EXPECT_EQ(LastResult(), 106);
    EXPECT_EQ(Text(1000004), "ZV OPOS Service Object");

    VARIANT buffer;
    V_VT(&buffer) = VT_BSTR;
    V_BSTR(&buffer) = SysAllocString(L"U_xyz");
    EXPECT_EQ(Invoke(L"UpdateStatistics", &buffer, 1), 106);
    VARIANT byRef;
    V_VT(&byRef) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&byRef) = &V_BSTR(&buffer);
    // Nothing is counted: no statistics are offered, rather than an empty answer.
    EXPECT_EQ(Number(502), 0) << "CapStatisticsReporting";
    EXPECT_EQ(Invoke(L"RetrieveStatistics", &byRef, 1), 106);
    EXPECT_EQ(std::wstring(V_BSTR(&buffer)), L"U_xyz");
    EXPECT_EQ(Invoke(L"ResetStatistics", &buffer, 1), 106);
    SysFreeString(V_BSTR(&buffer));
}

TEST_F(ServiceObject, TraceLinesNameThePropertyAndTheRefusals) {
    Number(8016);  // RecLineChars before the claim
    VARIANT args[2];
    V_VT(&args[0]) = VT_BSTR;
    V_BSTR(&args[0]) = SysAllocString(L"0,0,100,100");
    args[1] = PrinterApp::Long(1008011);  // PageModeArea
    Invoke(L"SetPropertyString", args, 2);
    SysFreeString(V_BSTR(&args[0]));
    EXPECT_EQ(LastResult(), 0);
    EXPECT_EQ(Text(1008011), "0,0,100,100");
    SetNumber(99999, 1);
    comtest::WaitForLog("ZevereCOposPrinter <<< SetPropertyNumber\t Unknown");
    EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter >>> GetPropertyNumber\t RecLineChars"}));
    EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter Warning RecLineChars: Cannot check the device enabled property "
                            "before it has been claimed."}));
    EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter <<<  SetPropertyString"}));
    EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter Warning: An invalid property number was specified."}));

    // Support compares logs line by line: the index follows the entry line,
    // the index and the value read follow the exit line.
    const std::string log = comtest::ReadLog();
    const size_t entry = log.rfind("ZevereCOposPrinter >>> GetPropertyNumber\t RecLineChars");
    ASSERT_NE(entry, std::string::npos);
    const size_t index = log.find("ZevereCOposPrinter     | PropIndex: 8016", entry);
    const size_t exit = log.find("ZevereCOposPrinter <<< GetPropertyNumber\t RecLineChars", entry);
    ASSERT_NE(exit, std::string::npos);
    const size_t indexAfter = log.find("ZevereCOposPrinter     | PropIndex: 8016", index + 1);
    EXPECT_LT(index, exit);
    EXPECT_GT(indexAfter, exit) << "the second index line comes after the exit line";
    EXPECT_NE(indexAfter, std::string::npos);
    EXPECT_EQ(log.find("ZevereCOposPrinter     | Number: 0", entry) > exit, true) << "the value after the exit line";
}

}  // namespace
