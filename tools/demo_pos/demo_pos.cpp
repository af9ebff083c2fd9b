// Demo: a small point-of-sale program, written as any OPOS application is.
// It knows only the Control Objects' ProgIDs and the logical device names,
// and talks to them by IDispatch with late binding (names resolved at run
// time): it prints a receipt with a logo, a UPC-A barcode and a QR code on
// the printer the way UPOS applications do, then opens the cash drawer and
// follows its state.
//
// usage: demo_pos.exe [--printer LDN] [--drawer LDN] [--logo FILE.bmp] [--drawer-wait MS]
// Exit status 0 when every call answered 0, 1 otherwise, 2 when the Control
// Objects cannot be created.
#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <oleauto.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "logo.h"

namespace {

// OPOS constants the program uses.
constexpr long PTR_S_RECEIPT = 2;
constexpr long PTR_TP_TRANSACTION = 11, PTR_TP_NORMAL = 12;
constexpr long PTR_L_TOP = 1;
constexpr long PTR_MM_METRIC = 4;
constexpr long PTR_BCS_UPCA = 101, PTR_BCS_QRCODE = 204;
constexpr long PTR_BC_CENTER = -2, PTR_BC_TEXT_NONE = -11, PTR_BC_TEXT_BELOW = -13;
constexpr long PTR_BM_ASIS = -11, PTR_BM_CENTER = -2;
constexpr long OPOS_S_IDLE = 2;
constexpr DISPID kOutputCompleteEvent = 4, kStatusUpdateEvent = 5, kErrorEvent = 3;
const wchar_t ESC[] = L"\x1B";

using Clock = std::chrono::steady_clock;
const Clock::time_point g_start = Clock::now();

double Seconds(Clock::time_point since = g_start) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
    return out;
}

// Every call the program makes and what it answered.
struct Outcome {
    std::string call;
    long rc;
    bool checked;  // false: the program goes on whatever it answers
};
std::vector<Outcome> g_outcomes;

void Record(const std::string& call, long rc, bool checked = true) {
    g_outcomes.push_back({call, rc, checked});
    std::printf("  %-58s -> %-4ld %6.2f s\n", call.c_str(), rc, Seconds());
    std::fflush(stdout);
}

// Runs the thread's messages: the Control Objects deliver their events
// through them, and the service objects' timers run on them.
template <class Done>
bool Pump(int ms, Done done) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (done()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
    }
}

// A VARIANT argument that frees what it holds.
class Value {
public:
    Value(long n) {
        VariantInit(&m_v);
        V_VT(&m_v) = VT_I4;
        V_I4(&m_v) = n;
    }
    Value(int n) : Value(static_cast<long>(n)) {}
    Value(const std::wstring& text) {
        VariantInit(&m_v);
        V_VT(&m_v) = VT_BSTR;
        V_BSTR(&m_v) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    Value(const wchar_t* text) : Value(std::wstring(text)) {}
    Value(const Value& other) {
        VariantInit(&m_v);
        VariantCopy(&m_v, const_cast<VARIANT*>(&other.m_v));
    }
    Value& operator=(const Value&) = delete;
    ~Value() { VariantClear(&m_v); }
    const VARIANT& Get() const { return m_v; }

private:
    VARIANT m_v;
};

// The application's event sink for one Control Object. The event interface
// is the Control Object's default source, learnt from its class information.
class Events : public IDispatch {
public:
    explicit Events(const char* device) : m_device(device) {}
    IID iid = IID_NULL;
    int outputCompletes = 0;
    std::vector<long> statusUpdates;
    std::vector<long> errors;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, iid)) {
            *ppv = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        long first = 0;
        if (params && params->cArgs >= 1) {
            VARIANT v;
            VariantInit(&v);
            if (SUCCEEDED(VariantChangeType(&v, &params->rgvarg[params->cArgs - 1], 0, VT_I4))) first = V_I4(&v);
        }
        if (id == kOutputCompleteEvent) {
            ++outputCompletes;
        } else if (id == kStatusUpdateEvent) {
            statusUpdates.push_back(first);
            std::printf("  %-58s         %6.2f s\n", (std::string(m_device) + " StatusUpdateEvent " + std::to_string(first)).c_str(),
                        Seconds());
        } else if (id == kErrorEvent) {
            errors.push_back(first);
            std::printf("  %s ErrorEvent %ld\n", m_device, first);
        }
        std::fflush(stdout);
        return S_OK;
    }

private:
    const char* m_device;
};

// One OPOS Control Object, created from its ProgID and driven by name.
class Device {
public:
    Device(const wchar_t* progId, const char* label) : events(label), m_label(label) {
        CLSID clsid;
        HRESULT hr = CLSIDFromProgID(progId, &clsid);
        if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&m_co));
        if (FAILED(hr)) {
            std::printf("cannot create the Control Object %s: HRESULT %08lX (is it registered?)\n",
                        Narrow(progId).c_str(), static_cast<unsigned long>(hr));
            m_co = nullptr;
            return;
        }
        // Subscribe to the events, as a form hosting the control would.
        IProvideClassInfo2* info = nullptr;
        if (SUCCEEDED(m_co->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)))) {
            info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events.iid);
            info->Release();
        }
        IConnectionPointContainer* container = nullptr;
        if (SUCCEEDED(m_co->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
            if (SUCCEEDED(container->FindConnectionPoint(events.iid, &m_point)) && m_point) {
                if (FAILED(m_point->Advise(&events, &m_cookie))) {
                    m_point->Release();
                    m_point = nullptr;
                }
            }
            container->Release();
        }
    }
    ~Device() {
        if (m_point) {
            m_point->Unadvise(m_cookie);
            m_point->Release();
        }
        if (m_co) m_co->Release();
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    explicit operator bool() const { return m_co != nullptr; }

    // A method; its result code is the Invoke result, as OPOS defines it.
    long Call(const wchar_t* name, const std::vector<Value>& args = {}, const std::string& shown = "") {
        std::vector<VARIANT> reversed;
        for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->Get());
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        VARIANT answer;
        VariantInit(&answer);
        long rc = -1;
        const HRESULT hr = Invoke(name, DISPATCH_METHOD, &params, &answer);
        if (SUCCEEDED(hr)) {
            if (SUCCEEDED(VariantChangeType(&answer, &answer, 0, VT_I4))) rc = V_I4(&answer);
        } else {
            std::printf("  %s.%s: COM error %08lX\n", m_label, Narrow(name).c_str(), static_cast<unsigned long>(hr));
        }
        VariantClear(&answer);
        Record(std::string(m_label) + "." + Narrow(name) + "(" + shown + ")", rc);
        return rc;
    }
    long Number(const wchar_t* name) {
        VARIANT v = Read(name);
        long n = 0;
        if (V_VT(&v) == VT_BOOL) n = V_BOOL(&v) != VARIANT_FALSE ? 1 : 0;
        else if (SUCCEEDED(VariantChangeType(&v, &v, 0, VT_I4))) n = V_I4(&v);
        VariantClear(&v);
        return n;
    }
    std::wstring Text(const wchar_t* name) {
        VARIANT v = Read(name);
        std::wstring text;
        if (SUCCEEDED(VariantChangeType(&v, &v, 0, VT_BSTR)) && V_BSTR(&v)) text = V_BSTR(&v);
        VariantClear(&v);
        return text;
    }
    // A property write; OPOS reports its outcome in ResultCode.
    long Put(const wchar_t* name, const Value& value, const std::string& shown, bool checked = true) {
        VARIANT arg = value.Get();
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&arg, &named, 1, 1};
        const HRESULT hr = Invoke(name, DISPATCH_PROPERTYPUT, &params, nullptr);
        const long rc = SUCCEEDED(hr) ? Number(L"ResultCode") : -1;
        Record(std::string(m_label) + "." + Narrow(name) + " = " + shown, rc, checked);
        return rc;
    }

    Events events;
    bool opened = false;

private:
    HRESULT Invoke(const wchar_t* name, WORD flags, DISPPARAMS* params, VARIANT* result) {
        if (!m_co) return E_POINTER;
        auto found = m_ids.find(name);
        if (found == m_ids.end()) {
            LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
            DISPID id = DISPID_UNKNOWN;
            const HRESULT hr = m_co->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
            if (FAILED(hr)) return hr;
            found = m_ids.emplace(name, id).first;
        }
        return m_co->Invoke(found->second, IID_NULL, LOCALE_USER_DEFAULT, flags, params, result, nullptr, nullptr);
    }
    VARIANT Read(const wchar_t* name) {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT v;
        VariantInit(&v);
        if (FAILED(Invoke(name, DISPATCH_PROPERTYGET, &none, &v))) VariantInit(&v);
        return v;
    }

    IDispatch* m_co = nullptr;
    IConnectionPoint* m_point = nullptr;
    DWORD m_cookie = 0;
    const char* m_label;
    std::map<std::wstring, DISPID> m_ids;
};

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Now(const char* format) {
    const std::time_t t = std::time(nullptr);
    char text[64] = "";
    std::strftime(text, sizeof text, format, std::localtime(&t));
    return text;
}

// Opens, claims and enables a device; false when any step fails.
bool Start(Device& device, const std::wstring& ldn) {
    std::string quoted = "\"";
    quoted += Narrow(ldn);
    quoted += '"';
    if (device.Call(L"Open", {Value(ldn)}, quoted) != 0) return false;
    device.opened = true;
    std::printf("    %s, %s\n", Narrow(device.Text(L"ServiceObjectDescription")).c_str(),
                Narrow(device.Text(L"DeviceDescription")).c_str());
    if (device.Call(L"ClaimDevice", {Value(1000)}, "1000") != 0) return false;
    return device.Put(L"DeviceEnabled", Value(1), "true") == 0;
}

void Stop(Device& device) {
    if (!device.opened) return;
    device.Put(L"DeviceEnabled", Value(0), "false");
    device.Call(L"ReleaseDevice");
    device.Call(L"Close");
}

// A receipt line: the text left, the amount right, padded to the line.
std::wstring Line(const std::wstring& left, const std::wstring& right, long chars) {
    const long room = chars - static_cast<long>(left.size() + right.size());
    return left + std::wstring(static_cast<size_t>(room > 1 ? room : 1), L' ') + right + L"\n";
}

// The receipt as a UPOS application prints it: upright, one line per call
// ending in "\n", inside a transaction; bold only where the printer says it
// has bold; the logo stored once and printed with ESC|tL; a barcode sized in
// MapMode units (half the line wide); the QR code 25 mm wide; ESC|100fP to cut.
bool PrintReceipt(Device& printer, const std::wstring& logoPath) {
    if (!printer.Number(L"CapRecPresent")) {
        std::printf("This Printer doesn't have the Receipt Station.\n");
        return false;
    }
    printer.Put(L"MapMode", Value(PTR_MM_METRIC), "4 (metric)");
    const long chars = printer.Number(L"RecLineChars");
    const bool bold = printer.Number(L"CapRecBold") != 0;
    std::printf("    RecLineChars %ld, RecLineWidth %ld, CapRecBold %s\n", chars, printer.Number(L"RecLineWidth"),
                bold ? "true" : "false");
    const std::wstring date = Widen(Now("%Y-%m-%d"));
    const std::wstring time = Widen(Now("%H:%M"));

    // The logo is stored once: a bitmap, and the top logo that prints it.
    printer.Call(L"SetBitmap", {Value(1), Value(PTR_S_RECEIPT), Value(logoPath), Value(PTR_BM_ASIS), Value(PTR_BM_CENTER)},
                 "1, 2, logo.bmp, as is, centre");
    printer.Call(L"SetLogo", {Value(PTR_L_TOP), Value(ESC + std::wstring(L"|1B"))}, "top, ESC|1B");

    auto print = [&](const std::wstring& data, const std::string& shown) {
        printer.Call(L"PrintNormal", {Value(PTR_S_RECEIPT), Value(data)}, "2, " + shown);
    };
    const std::wstring strong = bold ? ESC + std::wstring(L"|bC") : L"";

    printer.Put(L"AsyncMode", Value(1), "true");
    if (printer.Call(L"TransactionPrint", {Value(PTR_S_RECEIPT), Value(PTR_TP_TRANSACTION)}, "2, transaction") != 0) {
        std::printf("Can't use a POS Printer.\n");
        return false;
    }
    print(ESC + std::wstring(L"|tL"), "top logo (ESC|tL)");
    print(ESC + std::wstring(L"|cA") + strong + ESC + L"|2CZEVERE MART\n", "store, centred, double wide");
    print(ESC + std::wstring(L"|cA") + date + L"  " + time + L"\n", "date and time, centred");
    print(std::wstring(static_cast<size_t>(chars), L'-') + L"\n", "rule");
    print(Line(L"Dairy (020217)", L"28.00", chars), "Dairy");
    print(Line(L"Frozen (020219)", L"12.00", chars), "Frozen");
    print(Line(L"Sales tax", L"1.80", chars), "Sales tax");
    print(std::wstring(static_cast<size_t>(chars), L'-') + L"\n", "rule");
    print(strong + Line(L"TOTAL", L"41.80", chars), bold ? "total, bold" : "total");
    print(Line(L"Cash", L"50.00", chars), "Cash");
    print(Line(L"Change", L"8.20", chars), "Change");

    // UPOS sizes a barcode in MapMode units: the whole symbol half a line
    // wide, its bars 10 mm high.
    const long width = printer.Number(L"RecLineWidth") / 2;
    const long barcode =
        printer.Call(L"PrintBarCode",
                     {Value(PTR_S_RECEIPT), Value(L"123456789012"), Value(PTR_BCS_UPCA), Value(1000), Value(width),
                      Value(PTR_BC_CENTER), Value(PTR_BC_TEXT_BELOW)},
                     "2, 123456789012, UPC-A, 10 mm, " + std::to_string(width) + " (half the line), centre, text below");
    // Nobody is at the console to answer Abort/Retry/Ignore: a failed
    // receipt is aborted, and what is pending is cleared.
    const bool aborted = barcode != 0;
    if (!aborted) {
        print(ESC + std::wstring(L"|cA") + L"Thank you for shopping with us!\n", "thanks, centred");
        print(ESC + std::wstring(L"|cA") + L"Scan for your e-receipt:\n", "QR caption, centred");
        printer.Call(L"PrintBarCode",
                     {Value(PTR_S_RECEIPT), Value(L"https://receipts.example/0013/0031"), Value(PTR_BCS_QRCODE),
                      Value(2500), Value(2500), Value(PTR_BC_CENTER), Value(PTR_BC_TEXT_NONE)},
                     "2, https://receipts.example/0013/0031, QR, 25 mm, centre");
        print(ESC + std::wstring(L"|100fP"), "feed to the cutter and cut (ESC|100fP)");
    } else {
        std::printf("Fails to output to a printer: the receipt is aborted.\n");
        printer.Call(L"ClearOutput");
    }

    // Asynchronous output: wait (bounded) until the printer object is idle.
    Pump(5000, [&] { return printer.Number(L"State") == OPOS_S_IDLE; });
    printer.Call(L"TransactionPrint", {Value(PTR_S_RECEIPT), Value(PTR_TP_NORMAL)}, "2, end of transaction");
    Pump(3000, [&] { return printer.events.outputCompletes > 0 && printer.Number(L"State") == OPOS_S_IDLE; });
    printer.Put(L"AsyncMode", Value(0), "false");
    std::printf("    OutputCompleteEvents: %d\n", printer.events.outputCompletes);
    return !aborted;
}

// Opens the drawer and follows its state for a while: the drawer reports
// through the printer's status, so the printer stays enabled meanwhile.
void OpenDrawer(Device& drawer, const std::wstring& ldn, int waitMs) {
    if (!Start(drawer, ldn)) return;
    std::printf("    DrawerOpened before: %s\n", drawer.Number(L"DrawerOpened") ? "true" : "false");
    const auto kicked = Clock::now();
    drawer.Call(L"OpenDrawer");
    if (waitMs > 0) {
        // The drawer reports each change with a StatusUpdateEvent
        // (CASH_SUE_DRAWEROPEN 1, CASH_SUE_DRAWERCLOSED 0); its state is DrawerOpened.
        auto reported = [&](long status) {
            const auto& seen = drawer.events.statusUpdates;
            return std::find(seen.begin(), seen.end(), status) != seen.end();
        };
        if (Pump(waitMs, [&] { return reported(1); })) {
            std::printf("    DrawerOpened: %s after %.1f s\n", drawer.Number(L"DrawerOpened") ? "true" : "false",
                        Seconds(kicked));
            if (Pump(waitMs * 2, [&] { return reported(0); }))
                std::printf("    DrawerOpened: %s after %.1f s (the cashier closed it)\n",
                            drawer.Number(L"DrawerOpened") ? "true" : "false", Seconds(kicked));
            else
                std::printf("    DrawerOpened: still %s after %.1f s\n",
                            drawer.Number(L"DrawerOpened") ? "true" : "false", Seconds(kicked));
        } else {
            std::printf("    DrawerOpened: %s after %.1f s (no drawer sensor reported it open)\n",
                        drawer.Number(L"DrawerOpened") ? "true" : "false", Seconds(kicked));
        }
    } else {
        std::printf("    DrawerOpened: %s\n", drawer.Number(L"DrawerOpened") ? "true" : "false");
    }
    Stop(drawer);
}

std::string Summary() {
    std::map<long, std::vector<std::string>> byCode;
    for (const Outcome& o : g_outcomes) {
        const std::string method = o.call.substr(0, o.call.find_first_of("( "));
        auto& calls = byCode[o.rc];
        const std::string shown = o.checked ? method : method + " not checked";
        if (o.rc == 0) calls.push_back(shown);
        else if (std::find(calls.begin(), calls.end(), shown) == calls.end()) calls.push_back(shown);
    }
    std::string text = std::to_string(g_outcomes.size()) + " calls, result codes";
    const char* separator = ": ";
    for (const auto& entry : byCode) {
        text += separator + std::to_string(entry.first) + " (";
        separator = "; ";
        if (entry.first == 0) {
            text += std::to_string(entry.second.size()) + " calls)";
            continue;
        }
        for (size_t i = 0; i < entry.second.size(); ++i) text += (i ? ", " : "") + entry.second[i];
        text += ")";
    }
    return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    std::wstring printerLdn = L"DemoPrinter", drawerLdn = L"DemoDrawer", logo = L"logo.bmp";
    int drawerWait = 3000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring option = argv[i];
        if (option == L"--printer") printerLdn = argv[i + 1];
        else if (option == L"--drawer") drawerLdn = argv[i + 1];
        else if (option == L"--logo") logo = argv[i + 1];
        else if (option == L"--drawer-wait") drawerWait = _wtoi(argv[i + 1]);
    }
    wchar_t full[MAX_PATH];
    if (GetFullPathNameW(logo.c_str(), MAX_PATH, full, nullptr) > 0) logo = full;
    if (!demo::WriteLogo(logo)) {
        std::printf("cannot write the logo %s\n", Narrow(logo).c_str());
        return 2;
    }
    std::printf("logo: %s\n", Narrow(logo).c_str());

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int status = 0;
    {
        Device printer(L"OPOS.POSPrinter", "POSPrinter");
        Device drawer(L"OPOS.CashDrawer", "CashDrawer");
        if (!printer || !drawer) {
            status = 2;
        } else {
            std::printf("POSPrinter \"%s\":\n", Narrow(printerLdn).c_str());
            if (Start(printer, printerLdn)) {
                PrintReceipt(printer, logo);
                std::printf("CashDrawer \"%s\":\n", Narrow(drawerLdn).c_str());
                OpenDrawer(drawer, drawerLdn, drawerWait);
            }
            std::printf("POSPrinter:\n");
            Stop(printer);
            status = 0;
            for (const Outcome& o : g_outcomes) {
                if (o.rc != 0 && o.checked) status = 1;
            }
        }
    }
    CoUninitialize();
    std::printf("RESULT %s; %.1f s in all\n", Summary().c_str(), Seconds());
    return status;
}
