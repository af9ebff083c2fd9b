// A network printer on a bad day, seen by an application through the
// Control Object: silent, hung, vanished from the LAN, refusing, or
// resetting a job part-way. The application's thread must stay free, every
// failure must show as a failure code, and the printer must be usable again
// once it is back, without a re-open.
#include <winsock2.h>
#include <windows.h>
#include <cguid.h>
#include <initguid.h>
#include <ole2.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "svcobj/com/tests/com_test_support.h"
#include "svcobj/printer/tests/bmp_builder.h"
#include "svcobj/transport/direct_connection.h"
#include "tests/support/standin_printer.h"
#include "tests/support/vprinter_control.h"

namespace {

using namespace standin;
using Clock = std::chrono::steady_clock;

const wchar_t kPrinter[] = L"ZVPrinterFaults";
constexpr DISPID kTransactionPrint = 173;
constexpr long kReceipt = 2, kTransaction = 11, kNormal = 12;

long Ms(Clock::duration d) { return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); }

using dispatch_client::PumpReport;
using dispatch_client::TimedPump;

class PrinterFaults : public SuitePrinterTest {
protected:
    static void SetUpTestSuite() { OpenNetworkSuite(kPrinter); }
    void TearDown() override {
        for (const char* off : {"mute 0", "stall 0", "vanish 0", "refuse 0"})
            vprinter::Control(off);
    }

    // The outage as the application lives it: its message loop stays free
    // and a print fails quickly; then the printer comes back and prints
    // without a re-open.
    static void OutageAndRecovery(const char* fault, const char* repair, long code) {
        ASSERT_EQ(vprinter::Control(fault), "OK");
        const PumpReport pump = TimedPump(10000);
        printf("[ %s ] longest message %ld ms, busy %.0f %%\n", fault, pump.longestMs, pump.BusyShare() * 100);
        EXPECT_LT(pump.longestMs, 2000) << fault;
        EXPECT_LT(pump.BusyShare(), 0.20) << fault;
        long ms = 0;
        const long rc = app->PrintNormal("lost\n", &ms);
        printf("[ %s ] PrintNormal %ld after %ld ms\n", fault, rc, ms);
        EXPECT_EQ(rc, code) << fault;
        EXPECT_LT(ms, 2000) << fault;

        ASSERT_EQ(vprinter::Control(repair), "OK");
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        // The backed-off poll finds the printer again within its longest period.
        EXPECT_TRUE(dispatch_client::Pump(8000, [] { return vprinter::Bytes().find("100401") != std::string::npos; }))
            << fault << ": no poll reached the printer again";
        EXPECT_EQ(app->PrintNormal("back\n", &ms), 0) << fault;
        EXPECT_NE(vprinter::Bytes().find("6261636B0A"), std::string::npos) << fault;
    }
};

TEST_F(PrinterFaults, SilentPrinterLeavesTheApplicationFree) { OutageAndRecovery("mute 1", "mute 0", 112); }

TEST_F(PrinterFaults, HungPrinterLeavesTheApplicationFree) { OutageAndRecovery("stall 1", "stall 0", 112); }

TEST_F(PrinterFaults, VanishedPrinterLeavesTheApplicationFree) { OutageAndRecovery("vanish 1", "vanish 0", 107); }

TEST_F(PrinterFaults, RefusingPrinterFailsAtOnce) {
    ASSERT_EQ(vprinter::Control("refuse 1"), "OK");
    long ms = 0;
    EXPECT_EQ(app->PrintNormal("lost\n", &ms), 112) << "the connection closes before the answer";
    EXPECT_LT(ms, 2000);
    ASSERT_EQ(vprinter::Control("refuse 0"), "OK");
    EXPECT_EQ(app->PrintNormal("back\n", &ms), 0);
}

// Every method that puts paper through the printer says why it could not:
// the application tells the installer to close the cover, load paper,
// switch the printer on-line, or check the cable and power.
TEST_F(PrinterFaults, EachMethodFamilyReportsTheCauseOfAFault) {
    constexpr DISPID kResultCode = 22, kResultCodeExtended = 23, kPrintImmediate = 167, kCutPaper = 162,
                     kMarkFeed = 176, kPrintBarCode = 165, kPrintMemoryBitmap = 179, kPageModePrint = 178;
    BmpLayout layout;
    layout.width = 8;
    layout.height = 1;
    layout.bitsPerPixel = 1;
    layout.palette = MonoPalette();
    layout.rows = {0x0F, 0, 0, 0};
    const std::string picture = BuildBmp(layout);
    const struct {
        const char* method;
        std::function<long()> call;
    } methods[] = {
        {"PrintNormal", [] { return app->PrintNormal("lost\n"); }},
        {"PrintImmediate", [] { return app->Method(kPrintImmediate, {Arg(kReceipt), Arg(L"lost")}); }},
        {"CutPaper", [] { return app->Method(kCutPaper, {Arg(100)}); }},
        {"MarkFeed", [] { return app->Method(kMarkFeed, {Arg(2)}); }},
        {"PrintBarCode",
         [] { return app->Method(kPrintBarCode, {Arg(kReceipt), Arg(L"AB"), 108, 10, 3, -1, -11}); }},
        {"PrintMemoryBitmap",
         [&] { return app->Method(kPrintMemoryBitmap, {Arg(kReceipt), Arg::Bytes(picture), 1, -11, -1}); }},
        {"PageModePrint", [] { return app->Method(kPageModePrint, {1}); }},
    };
    const struct {
        const char* fault;
        const char* repair;
        long code, extended;
    } faults[] = {
        {"status cover=1", "status cover=0", 114, 201},
        {"status paper=end", "status paper=ok", 114, 203},
        {"status online=0", "status online=1", 108, 0},
        {"mute 1", "mute 0", 112, 0},
        {"vanish 1", "vanish 0", 107, 0},
    };
    for (const auto& f : faults) {
        ASSERT_EQ(vprinter::Control(f.fault), "OK");
        for (const auto& m : methods) {
            EXPECT_EQ(m.call(), f.code) << f.fault << ": " << m.method;
            EXPECT_EQ(app->Get(kResultCode), f.code) << f.fault << ": " << m.method;
            if (f.code == 114) {
                EXPECT_EQ(app->Get(kResultCodeExtended), f.extended) << f.fault << ": " << m.method;
            }
        }
        ASSERT_EQ(vprinter::Control(f.repair), "OK");
    }
    // Nothing refused went out, nor goes out with the next print.
    app->Method(34);  // ClearOutput
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(app->PrintNormal("back\n"), 0);
    EXPECT_EQ(vprinter::Bytes().find("6C6F7374"), std::string::npos) << "no \"lost\" on the paper";
    EXPECT_NE(vprinter::Bytes().find("6261636B0A"), std::string::npos);
}

// CheckHealth says what it found at the printer; the good case keeps its text.
TEST_F(PrinterFaults, CheckHealthReachesThePrinterAndSaysWhatItFound) {
    constexpr DISPID kCheckHealth = 31, kCheckHealthText = 13;
    const struct {
        const char* fault;
        const char* repair;
        long code;
        const char* found;
    } cases[] = {
        {"status cover=0", "status cover=0", 0, "Complete"},
        {"vanish 1", "vanish 0", 107, "Not Reachable"},
        {"mute 1", "mute 0", 112, "Not Responding"},
        {"status cover=1", "status cover=0", 114, "Cover Open"},
        {"status paper=end", "status paper=ok", 114, "Paper Empty"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(vprinter::Control(c.fault), "OK");
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        EXPECT_EQ(app->Method(kCheckHealth, {Arg(1)}), c.code) << c.fault;
        EXPECT_EQ(app->GetText(kCheckHealthText), std::string("Internal HCheck: ") + c.found) << c.fault;
        EXPECT_EQ(app->Method(kCheckHealth, {Arg(2)}), c.code) << c.fault;
        EXPECT_EQ(app->GetText(kCheckHealthText), std::string("External HCheck: ") + c.found) << c.fault;
        const bool printed = vprinter::Bytes().find(standin::Hex({'t', 'e', 's', 't', ' ', 'r', 'e', 'c', 'e', 'i', 'p', 't'})) !=
                             std::string::npos;
        EXPECT_EQ(printed, c.code == 0) << c.fault << ": a test receipt only from a printer that is ready";
        ASSERT_EQ(vprinter::Control(c.repair), "OK");
    }
}

// A printer that hangs right after answering the status: the job goes into
// the connection, but the printer never confirms it took it. (Through the
// direct-connection functions, whose channel is their own.)
TEST_F(PrinterFaults, AJobTheHungPrinterNeverTookIsNotReportedAsSent) {
    ASSERT_EQ(ZV_NetConnect(vprinter::Address().c_str(), 9100), 0);
    ASSERT_EQ(vprinter::Control("stall 1"), "OK");
    const std::string job = "a receipt\n";
    const auto start = Clock::now();
    const int rc = ZV_SendCmd(reinterpret_cast<const unsigned char*>(job.data()), static_cast<int>(job.size()));
    const long ms = Ms(Clock::now() - start);
    printf("[ stall 1 ] ZV_SendCmd %d after %ld ms\n", rc, ms);
    EXPECT_EQ(rc, 770);
    EXPECT_LT(ms, 2000);
}

// The printer resets the connection part-way through a job (it took some of
// the bytes and dropped the rest): 111 and a log line with the transport
// code, never success; the next print goes out whole.
TEST_F(PrinterFaults, AJobThePrinterResetPartWayFails) {
    const std::string line(78, 'x');
    // Each print asks for the status first (9 bytes on its own connection).
    ASSERT_EQ(vprinter::Control("close-after 49"), "OK");
    long ms = 0;
    EXPECT_EQ(app->PrintNormal(line + "\n", &ms), 111) << "40 of 84 bytes taken";
    EXPECT_LT(ms, 2000);
    comtest::WaitForLog("Error: PrintNormal: send failed, transport code 770");
    EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter", "Error: PrintNormal: send failed, transport code 770"}));

    // A 200-line transaction cut off after 4,000 bytes.
    ASSERT_EQ(app->Method(kTransactionPrint, {Arg(kReceipt), Arg(kTransaction)}), 0);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(app->PrintNormal("item " + std::to_string(i) + std::string(60, '.') + "\n", &ms), 0);
    ASSERT_EQ(vprinter::Control("close-after 4009"), "OK");
    EXPECT_EQ(app->Method(kTransactionPrint, {Arg(kReceipt), Arg(kNormal)}), 111) << "4,000 of the transaction's bytes taken";

    // A direct send (the direct-connection functions' own channel): a pulse
    // cut after 3 of its 5 bytes.
    const std::string pulse("\x1b\x70\x00\x19\x19", 5);
    ASSERT_EQ(ZV_NetConnect(vprinter::Address().c_str(), 9100), 0);
    ASSERT_EQ(vprinter::Control("close-after 3"), "OK");
    EXPECT_EQ(ZV_SendCmd(reinterpret_cast<const unsigned char*>(pulse.data()), static_cast<int>(pulse.size())), 770);

    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(app->PrintNormal("back\n", &ms), 0);
    EXPECT_NE(vprinter::Bytes().find("6261636B0A"), std::string::npos);
}

// Power reporting, asked for while disabled: the printer goes off or offline
// when it stops answering its polls and online again when it answers.
TEST_F(PrinterFaults, WithPowerNotifyThePrinterReportsItsPower) {
    constexpr DISPID kCapPowerReporting = 12, kPowerState = 21;
    constexpr long kOnline = 2001, kOffOffline = 2004;
    EXPECT_EQ(app->Get(kCapPowerReporting), 1) << "OPOS_PR_STANDARD";
    EXPECT_EQ(app->Get(kPowerState), 2000) << "unknown while PowerNotify is off";
    ASSERT_EQ(app->Put(dispid::DeviceEnabled, 0), 0);
    ASSERT_EQ(app->Put(dispid::PowerNotify, 1), 0);
    EXPECT_EQ(app->Get(dispid::PowerNotify), 1);
    app->events.statusUpdates.clear();
    ASSERT_EQ(app->Put(dispid::DeviceEnabled, 1), 0);
    const auto saw = [&](long event) {
        const auto& seen = app->events.statusUpdates;
        return std::find(seen.begin(), seen.end(), event) != seen.end();
    };
    EXPECT_TRUE(dispatch_client::Pump(3000, [&] { return saw(kOnline); })) << "the first answer";
    EXPECT_EQ(app->Get(kPowerState), kOnline);

    ASSERT_EQ(vprinter::Control("mute 1"), "OK");
    EXPECT_TRUE(dispatch_client::Pump(3000, [&] { return saw(kOffOffline); })) << "a poll without answer";
    EXPECT_EQ(app->Get(kPowerState), kOffOffline);
    app->events.statusUpdates.clear();
    ASSERT_EQ(vprinter::Control("mute 0"), "OK");
    EXPECT_TRUE(dispatch_client::Pump(6000, [&] { return saw(kOnline); })) << "answering again";
    EXPECT_EQ(app->Get(kPowerState), kOnline);
    EXPECT_EQ(std::count(app->events.statusUpdates.begin(), app->events.statusUpdates.end(), kOnline), 1);

    // Off again: no power events, PowerState unknown, as for every application
    // that never asks.
    EXPECT_EQ(app->Put(dispid::PowerNotify, 0), 106) << "only while disabled";
    EXPECT_EQ(app->Get(dispid::PowerNotify), 1);
    ASSERT_EQ(app->Put(dispid::DeviceEnabled, 0), 0);
    ASSERT_EQ(app->Put(dispid::PowerNotify, 0), 0);
    ASSERT_EQ(app->Put(dispid::DeviceEnabled, 1), 0);
    EXPECT_EQ(app->Get(kPowerState), 2000);
    app->events.statusUpdates.clear();
    ASSERT_EQ(vprinter::Control("mute 1"), "OK");
    dispatch_client::Pump(2500);
    EXPECT_FALSE(saw(kOffOffline));
    ASSERT_EQ(vprinter::Control("mute 0"), "OK");
}

// Two threads of one program sending through the direct-connection
// functions share their one channel: the sends must neither mix nor break
// each other's connection.
TEST_F(PrinterFaults, TwoThreadsPrintingAndKickingTheDrawerShareTheChannel) {
    ASSERT_EQ(ZV_NetConnect(vprinter::Address().c_str(), 9100), 0);
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    constexpr int kCount = 60;
    const std::string pulse("\x1b\x70\x00\x19\x19", 5);
    std::atomic<int> failures{0};
    std::string expected;
    for (int i = 0; i < kCount; ++i) expected += "line " + std::to_string(1000 + i) + "\n";
    std::thread printing([&] {
        for (int i = 0; i < kCount; ++i) {
            const std::string line = "line " + std::to_string(1000 + i) + "\n";
            if (ZV_SendCmd(reinterpret_cast<const unsigned char*>(line.data()), static_cast<int>(line.size())) != 0)
                ++failures;
        }
    });
    std::thread kicking([&] {
        for (int i = 0; i < kCount; ++i) {
            if (ZV_SendCmd(reinterpret_cast<const unsigned char*>(pulse.data()), static_cast<int>(pulse.size())) != 0)
                ++failures;
        }
    });
    printing.join();
    kicking.join();
    EXPECT_EQ(failures.load(), 0);

    // Every pulse whole, and the receipt's lines whole and in order between them.
    std::string rest = vprinter::Bytes();
    int pulses = 0;
    for (size_t at; (at = rest.find("1B70001919")) != std::string::npos; ++pulses) rest.erase(at, 10);
    EXPECT_EQ(pulses, kCount);
    std::string expectedHex;
    for (unsigned char c : expected) {
        static const char kDigits[] = "0123456789ABCDEF";
        expectedHex += kDigits[c >> 4];
        expectedHex += kDigits[c & 15];
    }
    EXPECT_EQ(rest, expectedHex);
}

}  // namespace
