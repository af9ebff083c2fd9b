// A POS program's long day, shortened: receipts printed in transactions,
// the device opened and closed again and again, the drawer kicked, all
// through the stand-in Control Objects against the virtual printer. Every
// line must arrive once and in order, and the process must not grow: its
// resident memory and its open file descriptors are read from Linux
// (Z:\proc\self), as the Wine process, between the first and the last
// round of operations.
#include <winsock2.h>
#include <windows.h>
#include <cguid.h>
#include <initguid.h>
#include <ole2.h>
#include <olectl.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "svcobj/com/tests/com_test_support.h"
#include "tests/support/standin_printer.h"
#include "tests/support/vprinter_control.h"

namespace {

using namespace standin;

const wchar_t kPrinter[] = L"ZVSoakPrinter";
const wchar_t kDrawer[] = L"ZVSoakDrawer";
constexpr DISPID kPrintNormal = 168, kTransactionPrint = 173, kOpenDrawer = 60;

struct Usage {
    long residentKb = 0;
    long descriptors = 0;
    long workingSetKb = 0;  // as Windows reports it, for comparison
};

Usage MeasureProcess() {
    Usage usage;
    std::ifstream status("Z:\\proc\\self\\status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) usage.residentKb = std::strtol(line.c_str() + 6, nullptr, 10);
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA("Z:\\proc\\self\\fd\\*", &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (entry.cFileName[0] != '.') ++usage.descriptors;
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        usage.workingSetKb = static_cast<long>(counters.WorkingSetSize / 1024);
    return usage;
}

int Scale() {
    const char* scale = std::getenv("ZV_SOAK_SCALE");
    const int value = scale != nullptr ? std::atoi(scale) : 1;
    return value > 0 ? value : 1;
}

// The text lines the printer received, in order ("L" and five digits).
std::vector<int> ReceivedLines(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    std::vector<int> lines;
    for (size_t at = bytes.find("L#"); at != std::string::npos; at = bytes.find("L#", at + 1))
        lines.push_back(std::atoi(bytes.c_str() + at + 2));
    return lines;
}

class Soak : public testing::Test {
protected:
    // Logging off for the run (a log of every call would measure the disk);
    // the other printer tests, which take turns with this one, find the
    // shared key as they left it.
    static void SetUpTestSuite() {
        savedVerbosity = comtest::ReadValue(HKEY_LOCAL_MACHINE, kShared, L"LogVerbosity");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, kShared, L"LogVerbosity", L"0");
        WriteDevice(kPrinter, {{L"Model", L"TM80"}, {L"CodePage", L"437"}, {L"PaperType", L"0"}, {L"IOType", L"ENet"},
                               {L"EthIPAddr", Widen(vprinter::Address())}});
        const std::wstring drawer = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer\\" + std::wstring(kDrawer);
        comtest::WriteValue(HKEY_LOCAL_MACHINE, drawer, nullptr, L"TALVERO.OPOS.CashDrawer");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, drawer, L"Uses", kPrinter);
        comtest::WriteValue(HKEY_LOCAL_MACHINE, drawer, L"ConnectPin", L"2");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, drawer, L"PulseOnTime", L"48");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, drawer, L"PulseOffTime", L"48");
    }
    static void TearDownTestSuite() {
        if (!savedVerbosity.empty()) comtest::WriteValue(HKEY_LOCAL_MACHINE, kShared, L"LogVerbosity", savedVerbosity);
    }
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }

    static inline std::wstring savedVerbosity;
    void TearDown() override { CoUninitialize(); }
};

TEST_F(Soak, ReceiptsOpenCloseCyclesAndDrawerKicksLoseNothingAndDoNotGrow) {
    const int scale = Scale();
    const int rounds = 10;                     // each round: receipts, cycles, kicks
    const int linesPerRound = 33 * scale;      // 10 rounds x 33 x 30 = 9,900 lines at scale 30
    const int linesPerTransaction = 11;
    const int cyclesPerRound = 2 * scale / 3 + 1;  // 200 at scale 30
    const int kicksPerRound = 5 * scale / 3 + 1;   // 500 at scale 30

    ASSERT_EQ(vprinter::Control("status cover=0 paper=ok drawer=0 online=1 error=0"), "OK");
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    SuitePrinter printer(kPrinter);
    ASSERT_TRUE(printer.Ready()) << "open, claim and enable";
    PrinterApp& app = printer.app;
    IDispatch* drawer = nullptr;
    CLSID drawerClass;
    ASSERT_EQ(CLSIDFromProgID(L"OPOS.CashDrawer", &drawerClass), S_OK);
    ASSERT_EQ(CoCreateInstance(drawerClass, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&drawer)),
              S_OK);
    ASSERT_EQ(dispatch_client::CallWithText(drawer, dispid::Open, kDrawer), 0);
    ASSERT_EQ(dispatch_client::CallMethod(drawer, dispid::Claim, {dispatch_client::Long(1000)}), 0);
    VARIANT on = dispatch_client::Long(1);
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put{&on, &named, 1, 1};
    ASSERT_EQ(drawer->Invoke(dispid::DeviceEnabled, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &put, nullptr,
                             nullptr, nullptr),
              S_OK);

    int next = 0;
    long failures = 0;
    std::vector<Usage> usage;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        for (int line = 0; line < linesPerRound; line += linesPerTransaction) {
            failures += app.Method(kTransactionPrint, {Arg(2), Arg(11)}) != 0;
            for (int i = 0; i < linesPerTransaction; ++i) {
                char text[24];
                std::snprintf(text, sizeof text, "L#%05d\n", next++);
                failures += app.Method(kPrintNormal, {Arg(2), Arg::Bytes(text)}) != 0;
            }
            failures += app.Method(kTransactionPrint, {Arg(2), Arg(12)}) != 0;
        }
        for (int cycle = 0; cycle < cyclesPerRound; ++cycle) {
            PrinterApp other;
            failures += other.Open(kPrinter) != 0;
            failures += other.Claim(1000) != 0;  // the claim mutex is this thread's already
            failures += other.Method(dispid::Close) != 0;
        }
        for (int kick = 0; kick < kicksPerRound; ++kick)
            failures += dispatch_client::CallMethod(drawer, kOpenDrawer) != 0;
        Pump(50);
        usage.push_back(MeasureProcess());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(failures, 0);

    const std::vector<int> lines = ReceivedLines(vprinter::Bytes());
    std::vector<int> expected(next);
    for (int i = 0; i < next; ++i) expected[i] = i;
    EXPECT_EQ(lines.size(), expected.size());
    EXPECT_TRUE(lines == expected) << "every line once and in order";

    // The first round warms up (first connections, first bitmaps of the
    // log writer and the queue threads): compare the second with the last.
    const Usage& first = usage[1];
    const Usage& last = usage.back();
    std::printf("soak: %d lines, %d open/close cycles, %d drawer kicks in %.1f s; "
                "resident %ld -> %ld kB, working set %ld -> %ld kB, descriptors %ld -> %ld\n",
                next, rounds * cyclesPerRound, rounds * kicksPerRound, seconds, first.residentKb, last.residentKb,
                first.workingSetKb, last.workingSetKb, first.descriptors, last.descriptors);
    EXPECT_GT(first.residentKb, 0) << "Z:\\proc\\self\\status readable";
    EXPECT_LE(last.residentKb, first.residentKb + 8 * 1024) << "resident memory grew";
    EXPECT_LE(last.workingSetKb, first.workingSetKb + 8 * 1024) << "working set grew";
    EXPECT_LE(last.descriptors, first.descriptors + 4) << "descriptors grew";

    dispatch_client::CallMethod(drawer, dispid::Close);
    drawer->Release();
}

}  // namespace
