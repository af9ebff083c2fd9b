// CPU cost of PrintNormal from the dispatch call to the bytes handed to the
// transport. Target on the 2-core build machines under Wine: 50 µs for one
// 48-character line with a few escape sequences. Measured in a transaction
// (parse and prefix into the pending buffer: no 500 ms pause, no status round
// trip); the send through the transport is measured on its own.
//
// usage: bench_print_output_win.exe [LOG_LEVEL]   (ZV_PRINTER_ADDR: the
// virtual printer; LOG_LEVEL 0 by default, 5 writes every trace line)
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "svcobj/transport/direct_connection.h"
#include "tests/support/dispatch_client.h"

namespace {

const wchar_t kDevice[] = L"ZVBenchPrinter";
const wchar_t kDeviceKey[] = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\ZVBenchPrinter";
const wchar_t kSharedKey[] = L"SOFTWARE\\OLEforRetail\\ServiceInfo\\TALVERO";

// IOposPrinter DISPIDs.
constexpr DISPID kSetPropertyNumber = 3, kOpenService = 6, kCloseService = 7, kClaimDevice = 8, kPrintNormal = 18,
                 kTransactionPrint = 23, kClearOutput = 28, kDirectIO = 30;
constexpr long kDeviceEnabled = 3;  // PIDX_DeviceEnabled

constexpr int kBatch = 50;  // lines of one receipt; the transaction is emptied after each
constexpr int kBatches = 400;
constexpr int kSends = 200;

void WriteValue(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr);
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

using dispatch_client::Long;

VARIANT Text(BSTR text) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = text;
    return v;
}

// args: last argument first, as IDispatch wants them. The retval (-1 without one).
long Invoke(IDispatch* so, DISPID id, std::vector<VARIANT> args) {
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    VARIANT answer;
    VariantInit(&answer);
    if (FAILED(so->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, &answer, nullptr, nullptr)))
        return -1;
    return V_VT(&answer) == VT_I4 ? V_I4(&answer) : -1;
}

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

std::wstring Wide(const std::string& bytes) {
    std::wstring wide;
    for (unsigned char c : bytes) wide += static_cast<wchar_t>(c);
    return wide;
}

bool RegisterServer() {
    HMODULE dll = LoadLibraryW(L"svcobj.dll");
    if (dll == nullptr) return false;
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto reg = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(dll, "DllRegisterServer")));
    return reg != nullptr && SUCCEEDED(reg());
}

}  // namespace

int main(int argc, char** argv) {
    const int logLevel = argc > 1 ? std::atoi(argv[1]) : 0;
    const char* address = std::getenv("ZV_PRINTER_ADDR");
    if (address == nullptr) {
        std::fprintf(stderr, "ZV_PRINTER_ADDR not set (run through tests/with-vprinter.sh)\n");
        return 2;
    }
    if (!RegisterServer()) {
        std::fprintf(stderr, "svcobj.dll could not be registered\n");
        return 1;
    }
    WriteValue(kSharedKey, L"LogVerbosity", std::to_wstring(logLevel));
    WriteValue(kSharedKey, L"LogLocation", L"0");
    WriteValue(kDeviceKey, nullptr, L"TALVERO.Opos.Printer");
    WriteValue(kDeviceKey, L"Model", L"TM80");
    WriteValue(kDeviceKey, L"CodePage", L"437");
    WriteValue(kDeviceKey, L"PaperType", L"80");
    WriteValue(kDeviceKey, L"IOType", L"ENet");
    std::string ip = address;
    WriteValue(kDeviceKey, L"EthIPAddr", std::wstring(ip.begin(), ip.end()));

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CLSID clsid;
    IDispatch* so = nullptr;
    if (FAILED(CLSIDFromProgID(L"TALVERO.Opos.Printer", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&so)))) {
        std::fprintf(stderr, "no service object\n");
        return 1;
    }
    BSTR deviceClass = SysAllocString(L"POSPrinter");
    BSTR deviceName = SysAllocString(kDevice);
    VARIANT none;
    VariantInit(&none);
    V_VT(&none) = VT_DISPATCH;
    V_DISPATCH(&none) = nullptr;
    if (Invoke(so, kOpenService, {none, Text(deviceName), Text(deviceClass)}) != 0 ||
        Invoke(so, kClaimDevice, {Long(1000)}) != 0) {
        std::fprintf(stderr, "open or claim failed\n");
        return 1;
    }
    Invoke(so, kSetPropertyNumber, {Long(1), Long(kDeviceEnabled)});

    // 48 printed characters: bold item name, right-hand price in double width.
    const std::string line = "\x1b|bCCaffe latte grande\x1b|!bC  x2          \x1b|2C9.80\x1b|1C EUR        \n";
    BSTR text = SysAllocString(Wide(line).c_str());

    // Deferred PrintNormal: dispatch, conversion, parse, prefix, pending buffer.
    std::vector<double> batchMeans;
    long failures = 0;
    for (int b = 0; b < kBatches; ++b) {
        // ClearOutput below ends the transaction: each receipt starts its own.
        Invoke(so, kTransactionPrint, {Long(11), Long(2)});
        const double start = Now();
        for (int i = 0; i < kBatch; ++i) failures += Invoke(so, kPrintNormal, {Text(text), Long(2)}) != 0;
        batchMeans.push_back((Now() - start) / kBatch);
        Invoke(so, kClearOutput, {});
    }
    double mean = 0;
    for (double m : batchMeans) mean += m;
    mean /= static_cast<double>(batchMeans.size());
    std::sort(batchMeans.begin(), batchMeans.end());
    std::printf("PrintNormal, deferred, log level %d (%d lines x %d receipts): mean %.2f us/line, median %.2f, "
                "best %.2f%s\n", logLevel, kBatch, kBatches, mean, batchMeans[batchMeans.size() / 2], batchMeans.front(),
                failures != 0 ? "  (SOME CALLS FAILED)" : "");

    // The send of one such line's bytes: the transport alone (the
    // direct-connection functions' own channel), then DirectIO (dispatch,
    // pending buffer, send). One TCP connection per send.
    std::vector<unsigned char> job(120, 'x');
    int sendFailures = ZV_NetConnect(address, 9100) != 0;
    double start = Now();
    for (int i = 0; i < kSends; ++i) sendFailures += ZV_SendCmd(job.data(), static_cast<int>(job.size())) != 0;
    const double sendMean = (Now() - start) / kSends;
    BSTR raw = SysAllocString(Wide(std::string(job.begin(), job.end())).c_str());
    long data = 0;
    start = Now();
    for (int i = 0; i < kSends; ++i) {
        VARIANT byRefText;
        V_VT(&byRefText) = VT_BYREF | VT_BSTR;
        V_BSTRREF(&byRefText) = &raw;
        VARIANT byRefData;
        V_VT(&byRefData) = VT_BYREF | VT_I4;
        V_I4REF(&byRefData) = &data;
        sendFailures += Invoke(so, kDirectIO, {byRefText, byRefData, Long(0)}) != 0;
    }
    const double directMean = (Now() - start) / kSends;
    std::printf("Send of %zu bytes over TCP: ZV_SendCmd %.1f us, DirectIO %.1f us%s\n", job.size(), sendMean,
                directMean, sendFailures != 0 ? "  (SOME SENDS FAILED)" : "");

    Invoke(so, kCloseService, {});
    so->Release();
    SysFreeString(text);
    SysFreeString(raw);
    SysFreeString(deviceClass);
    SysFreeString(deviceName);
    CoUninitialize();
    return failures == 0 && sendFailures == 0 ? 0 : 1;
}
