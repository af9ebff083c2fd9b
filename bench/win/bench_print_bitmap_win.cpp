// PrintBitmap of a receipt-wide picture as an application pays for it:
// through the Control Object's IDispatch into the service object, file
// loaded, converted and appended. Page mode holds the output, so neither
// the send nor the 500 ms wait after an immediate picture is counted.
// Target: a 576 × 800 24-bit BMP file in at most 10 ms.
//
// Run by ./run.sh bench under Wine, in front of a virtual printer
// (ZV_PRINTER_ADDR). Registers svcobj.dll and the stand-in Control Objects
// from its own directory.
#include <windows.h>
#include <cguid.h>
#include <initguid.h>
#include <ole2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/win/bench_support.h"
#include "standin_co_h.h"
#include "svcobj/foundation/opos_codes.h"
#include "svcobj/printer/bitmap_file_win.h"
#include "svcobj/printer/bitmap_print.h"
#include "svcobj/escpos/cmd.h"
#include "svcobj/foundation/opos_ptr.h"
#include "tests/support/dispatch_client.h"

namespace {

// These are the Control Object's DISPIDs for the properties and methods the benchmark calls
// through IDispatch::Invoke; Printer::Put reads kResultCode after each property write to learn
// whether it succeeded.
constexpr DISPID kDeviceEnabled = 17, kResultCode = 22, kClaim = 32, kClearOutput = 34, kClose = 35, kOpen = 37,
                 kPrintBitmap = 166, kPageModePrint = 178;
const wchar_t kDevice[] = L"ZVBenchPrinter";
// The picture is 576 dots wide, the full receipt width the target names, and Measure averages each
// step over kRounds runs.
constexpr int kWidth = 576, kHeight = 800, kRounds = 40;

using bench::Clock;
using bench::Ms;
using bench::ModuleDir;
using bench::Register;

// Creates the key if needed and stores a REG_SZ value, returning quietly when the key cannot be
// opened. The byte count includes the terminating null, so "437" is stored as 4 wide characters, 8
// bytes. A null name writes the key's default value.
void WriteValue(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != 0) return;
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Appends v little-endian, low byte first, as the BMP header fields require.
void Put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A bottom-up 24-bit picture with gradients and edges, like a scanned logo.
std::string Bmp(int width, int height) {
    // Rows are padded to a multiple of 4 bytes: 575 pixels give 1725 bytes, rounded up to 1728. At
    // 576 pixels, 1728 bytes need no padding.
    const int stride = (width * 3 + 3) / 4 * 4;
    std::string s = "BM";
    // The file size: a 14-byte file header plus a 40-byte info header puts the pixels at offset
    // 54, so 576 × 800 gives 54 + 1728 × 800 = 1382454 bytes.
    Put32(s, 54 + stride * height);
    Put32(s, 0);
    Put32(s, 54);
    Put32(s, 40);
    Put32(s, width);
    Put32(s, height);
    // Planes (1) in the low 16 bits and bits per pixel (24) in the high 16 bits, filling two
    // adjacent 16-bit header fields with one write.
    Put32(s, 1 | (24 << 16));
    Put32(s, 0);
    Put32(s, stride * height);
    Put32(s, 2835);
    Put32(s, 2835);
    Put32(s, 0);
    Put32(s, 0);
    // A positive height marks the rows as bottom-up, so the first row written is the bottom of the
    // picture.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The picture alternates 32 × 32 squares: gradient squares where the square indices
            // sum to an even number, and bright or diagonal-pattern squares elsewhere. The dither
            // therefore meets both smooth areas and hard edges.
            const bool edge = ((x / 32) + (y / 32)) % 2 == 0;
            s.push_back(static_cast<char>(edge ? x * 255 / width : 255));
            s.push_back(static_cast<char>(y * 255 / height));
            s.push_back(static_cast<char>(edge ? 0 : (x + y) & 0xFF));
        }
        // Pads each row to stride; the padding is zero bytes.
        s.append(stride - width * 3, '\0');
    }
    return s;
}

// A thin wrapper over a borrowed IDispatch pointer. It never releases m_co; main releases the
// Control Object once this wrapper's scope has ended.
class Printer {
public:
    explicit Printer(IDispatch* co) : m_co(co) {}
    long Method(DISPID id, std::vector<VARIANT> args) { return dispatch_client::CallMethod(m_co, id, args); }
    // A property put returns no OPOS status of its own, so Put reads ResultCode afterwards and
    // returns -1 when that answer is not a 4-byte integer.
    long Put(DISPID id, long value) {
        VARIANT arg = Long(value);
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&arg, &named, 1, 1};
        m_co->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT answer;
        VariantInit(&answer);
        m_co->Invoke(kResultCode, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &answer, nullptr, nullptr);
        return V_VT(&answer) == VT_I4 ? V_I4(&answer) : -1;
    }
    static VARIANT Long(long value) { return dispatch_client::Long(value); }

private:
    IDispatch* m_co;
};

struct Figures {
    // best starts at 1e9 so the first round always replaces it.
    double mean = 0, best = 1e9;
};

template <class Step>
Figures Measure(Step step) {
    Figures f;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = Clock::now();
        step();
        const double ms = Ms(Clock::now() - start);
        // Adding ms / kRounds each round yields the mean without a separate sum.
        f.mean += ms / kRounds;
        f.best = std::min(f.best, ms);
    }
    return f;
}

}  // namespace

int main() {
    // The address must be set before anything is registered or written, otherwise the device entry
    // would point nowhere.
    const char* address = std::getenv("ZV_PRINTER_ADDR");
    if (address == nullptr) {
        std::printf("bench_print_bitmap_win: ZV_PRINTER_ADDR is not set\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    const std::wstring dir = ModuleDir();
    if (!Register(dir + L"svcobj.dll") || !Register(dir + L"standin_co.dll")) {
        std::printf("bench_print_bitmap_win: cannot register the COM servers in %ls\n", dir.c_str());
        return 2;
    }
    // Errors only: the figure is the printing, not the trace.
    WriteValue(L"SOFTWARE\\OLEforRetail\\ServiceInfo\\TALVERO", L"LogVerbosity", L"1");
    WriteValue(L"SOFTWARE\\OLEforRetail\\ServiceInfo\\TALVERO", L"LogLocation", L"0");
    const std::wstring key = std::wstring(L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\") + kDevice;
    // The key's default value names the service object's ProgID, which ties this device name to
    // that service object.
    WriteValue(key, nullptr, L"TALVERO.Opos.Printer");
    WriteValue(key, L"Model", L"TM80");
    WriteValue(key, L"CodePage", L"437");
    WriteValue(key, L"PaperType", L"0");
    WriteValue(key, L"IOType", L"ENet");
    // The address is widened byte by byte, which assumes plain ASCII digits and dots.
    WriteValue(key, L"EthIPAddr", std::wstring(address, address + std::strlen(address)));

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The picture is written to a real file because PrintBitmap takes a file name and loads it
    // itself.
    const std::string file = std::string(temp) + "zv_bench_576x800.bmp";
    const std::string bmp = Bmp(kWidth, kHeight);
    FILE* f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) return 2;
    std::fwrite(bmp.data(), 1, bmp.size(), f);
    std::fclose(f);
    const std::wstring wideFile(file.begin(), file.end());

    IDispatch* co = nullptr;
    if (FAILED(CoCreateInstance(CLSID_OPOSPOSPrinter, nullptr, CLSCTX_ALL, IID_IDispatch,
                                reinterpret_cast<void**>(&co)))) {
        std::printf("bench_print_bitmap_win: no Control Object\n");
        return 2;
    }
    int status = 0;
    {
        Printer printer(co);
        VARIANT name;
        VariantInit(&name);
        V_VT(&name) = VT_BSTR;
        V_BSTR(&name) = SysAllocString(kDevice);
        // The BSTR is freed right after Open; the call receives only the VARIANT for its duration.
        const long open = printer.Method(kOpen, {name});
        VariantClear(&name);
        const long claim = printer.Method(kClaim, {Printer::Long(1000)});
        const long enable = printer.Put(kDeviceEnabled, 1);
        // Page mode keeps the output held instead of sent. If any of these four steps fails,
        // nothing is measured.
        const long pageMode = printer.Method(kPageModePrint, {Printer::Long(PTR_PM_PAGE_MODE)});
        if (open != 0 || claim != 0 || enable != 0 || pageMode != 0) {
            std::printf("bench_print_bitmap_win: open %ld, claim %ld, enable %ld, page mode %ld\n", open, claim, enable,
                        pageMode);
            status = 1;
        } else {
            long rc = 0;
            // Each call's result is ORed into rc, so any nonzero result survives until the check
            // below.
            auto printBitmap = [&] {
                VARIANT fileArg;
                VariantInit(&fileArg);
                V_VT(&fileArg) = VT_BSTR;
                V_BSTR(&fileArg) = SysAllocString(wideFile.c_str());
                rc |= printer.Method(kPrintBitmap, {Printer::Long(PTR_S_RECEIPT), fileArg, Printer::Long(PTR_BM_ASIS),
                                                    Printer::Long(PTR_BM_CENTER)});
                VariantClear(&fileArg);
                // Without ClearOutput every call would add one more picture to the held page.
                printer.Method(kClearOutput, {});  // keep the held page small; not part of the figure
            };
            // One untimed call first, so the file cache and code paths are warm before any timing
            // starts.
            printBitmap();  // first touch of the file and the code
            // ClearOutput is timed along with the call; measured alone below.
            const Figures call = Measure(printBitmap);
            const Figures clear = Measure([&] { printer.Method(kClearOutput, {}); });
            // The engine figure skips IDispatch and the Control Object. It loads the file and
            // builds the commands into a local buffer directly.
            const Figures engine = Measure([&] {
                BitmapFile picture;
                EscCmd pending;
                rc |= picture.Load(file.c_str());
                rc |= AppendPrintBitmap(pending, picture.Width(), picture.Raster(), PTR_BM_ASIS, PTR_BM_CENTER,
                                        PTR_MM_DOTS, 0);
            });
            if (rc != 0) {
                std::printf("bench_print_bitmap_win: PrintBitmap failed (%ld)\n", rc);
                status = 1;
            }
            // Each timed call includes a ClearOutput, so the mean ClearOutput time is subtracted.
            // For example, 8.0 ms per call minus 0.5 ms per clear reports 7.5 ms.
            const double through = call.mean - clear.mean;
            std::printf("PrintBitmap 576x800 24-bit file, through IDispatch, held in page mode:\n");
            std::printf("  mean %.2f ms (best %.2f ms) over %d calls; target <= 10 ms: %s\n", through,
                        call.best - clear.best, kRounds, through <= 10.0 ? "met" : "MISSED");
            std::printf("  of which the engine (load, convert, append): mean %.2f ms (best %.2f ms)\n", engine.mean,
                        engine.best);
            // Cancels the held page so that nothing from the benchmark is printed before the
            // device is disabled and closed.
            printer.Method(kPageModePrint, {Printer::Long(PTR_PM_CANCEL)});
        }
        printer.Put(kDeviceEnabled, 0);
        printer.Method(kClose, {});
    }
    // Released only after the Printer wrapper's scope has ended, because the wrapper still uses
    // the pointer until then.
    co->Release();
    DeleteFileA(file.c_str());
    CoUninitialize();
    return status;
}
