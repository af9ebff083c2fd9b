// Thirty receipt lines as an application prints them, line by line, through
// the stand-in Control Object into the service object and the virtual
// printer, three ways side by side: synchronously, in a transaction, and
// asynchronously. For each: the time the application's 30 calls take, and
// the time from the first call until the last line is at the printer (and,
// asynchronously, until the last OutputCompleteEvent).
// Goal for the asynchronous run: the 30 calls under 100 ms together, every
// line at the printer within 1.5 s of the first call.
//
// Run under Wine in front of a virtual printer, from the x64 build's bin:
//   tests/with-vprinter.sh 127.0.0.77 <native build>/tools/vprinter/vprinter
//       cmake/wine-run.sh ./bench_async_output_win.exe   (one command line)
// Registers svcobj.dll and the stand-in Control Objects from its own directory.
#include <winsock2.h>
#include <windows.h>
#include <cguid.h>
#include <initguid.h>
#include <ole2.h>
#include <olectl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/win/bench_support.h"
#include "tests/support/standin_printer.h"
#include "tests/support/vprinter_control.h"

namespace {

using bench::Clock;
using bench::Ms;
using bench::ModuleDir;
using bench::Register;

const wchar_t kDevice[] = L"ZVBenchAsync";
constexpr DISPID kTransactionPrint = 173;
constexpr int kLines = 30;

std::string Line(int i) {
    char line[64];
    std::snprintf(line, sizeof line, "Item %02d  Caffe latte grande      9.80 EUR\n", i);
    return line;
}

struct Figures {
    double callsMs = 0;     // the application's 30 calls together
    double printedMs = 0;   // first call until the last line is at the printer
    double completeMs = 0;  // first call until the last OutputCompleteEvent (asynchronous)
    bool ok = true;
};

enum class Mode { Synchronous, Transaction, Asynchronous };

Figures Run(standin::PrinterApp& app, Mode mode) {
    Figures f;
    vprinter::Control("clear");
    app.events.outputCompletes.clear();
    app.Put(standin::dispid::AsyncMode, mode == Mode::Asynchronous ? 1 : 0);
    const std::string last = Line(kLines);
    const std::string lastLine = standin::Hex(std::vector<std::uint8_t>(last.begin(), last.end()));
    const auto start = Clock::now();
    Clock::duration calls{};
    auto timed = [&](auto call) {
        const auto t = Clock::now();
        f.ok = call() == 0 && f.ok;
        calls += Clock::now() - t;
    };
    if (mode == Mode::Transaction) timed([&] { return app.Method(kTransactionPrint, {2, 11}); });
    for (int i = 1; i <= kLines; ++i) timed([&] { return app.PrintNormal(Line(i)); });
    if (mode == Mode::Transaction) timed([&] { return app.Method(kTransactionPrint, {2, 12}); });
    f.callsMs = Ms(calls);
    f.ok = dispatch_client::Pump(30000, [&] { return vprinter::Bytes().find(lastLine) != std::string::npos; }) && f.ok;
    f.printedMs = Ms(Clock::now() - start);
    if (mode == Mode::Asynchronous) {
        f.ok = dispatch_client::Pump(30000, [&] { return app.events.outputCompletes.size() >= kLines; }) && f.ok;
        f.completeMs = Ms(Clock::now() - start);
    }
    return f;
}

}  // namespace

int main() {
    if (std::getenv("ZV_PRINTER_ADDR") == nullptr) {
        std::printf("bench_async_output_win: ZV_PRINTER_ADDR is not set\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    const std::wstring dir = ModuleDir();
    if (!Register(dir + L"svcobj.dll") || !Register(dir + L"standin_co.dll")) {
        std::printf("bench_async_output_win: cannot register the COM servers in %ls\n", dir.c_str());
        return 2;
    }
    // Errors only: the figure is the printing, not the trace.
    comtest::WriteValue(HKEY_LOCAL_MACHINE, standin::kShared, L"LogVerbosity", L"1");
    comtest::WriteValue(HKEY_LOCAL_MACHINE, standin::kShared, L"LogLocation", L"0");
    standin::WriteDevice(kDevice, {{L"Model", L"TM80"},
                                   {L"CodePage", L"437"},
                                   {L"PaperType", L"80"},
                                   {L"IOType", L"ENet"},
                                   {L"EthIPAddr", standin::Widen(vprinter::Address())}});
    int status = 0;
    {
        standin::SuitePrinter printer(kDevice);
        if (!printer.Ready()) {
            std::printf("bench_async_output_win: open, claim or enable failed\n");
            status = 1;
        } else {
            const struct {
                const char* name;
                Mode mode;
            } runs[] = {{"synchronous", Mode::Synchronous},
                        {"transaction", Mode::Transaction},
                        {"asynchronous", Mode::Asynchronous}};
            std::printf("%d receipt lines, PrintNormal line by line:\n", kLines);
            std::printf("  %-13s %12s %16s %22s\n", "", "calls (ms)", "at printer (ms)", "last OutputComplete (ms)");
            for (const auto& run : runs) {
                const Figures f = Run(printer.app, run.mode);
                if (run.mode == Mode::Asynchronous)
                    std::printf("  %-13s %12.1f %16.1f %22.1f%s\n", run.name, f.callsMs, f.printedMs, f.completeMs,
                                f.ok ? "" : "  (FAILED)");
                else
                    std::printf("  %-13s %12.1f %16.1f %22s%s\n", run.name, f.callsMs, f.printedMs, "-",
                                f.ok ? "" : "  (FAILED)");
                if (!f.ok) status = 1;
            }
            printer.app.Put(standin::dispid::AsyncMode, 0);
        }
    }
    CoUninitialize();
    return status;
}
