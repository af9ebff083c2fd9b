#pragma once
// An application holding the stand-in POSPrinter Control Object, for the
// Windows tests of the printer service object: device entries in the
// registry, a message pump, the Control Object's methods and properties by
// DISPID, and the events it forwards.
#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "standin_co_h.h"
#include "svcobj/com/tests/com_test_support.h"
#include "tests/support/dispatch_client.h"
#include "tests/support/vprinter_control.h"

namespace standin {

inline const std::wstring kServiceOpos = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\";
inline const std::wstring kShared = L"SOFTWARE\\OLEforRetail\\ServiceInfo\\TALVERO";

// Standard POSPrinter Control Object DISPIDs the stand-in serves.
namespace dispid {
constexpr DISPID AsyncMode = 50, BinaryConversion = 11, CheckHealthText = 13, Claimed = 14, DeviceEnabled = 17,
                 FreezeEvents = 18, OutputID = 19, PowerNotify = 20, ResultCode = 22, ResultCodeExtended = 23,
                 State = 24, DeviceName = 28, CheckHealth = 31, Claim = 32, Close = 35, DirectIO = 36, Open = 37,
                 Release = 38, CompareFirmwareVersion = 42, UpdateFirmware = 43, CharacterSet = 100,
                 CoverOpen = 102, ErrorLevel = 103, ErrorStation = 104, ErrorString = 105, FlagWhenIdle = 106,
                 MapMode = 116, RecEmpty = 118, RecLineWidth = 125, RecNearEnd = 126, PrintImmediate = 167,
                 PageModePrintArea = 200, PageModePrintDirection = 201;
}  // namespace dispid
// Event DISPIDs of _IOPOSPOSPrinterEvents.
constexpr DISPID kErrorEvent = 3, kOutputCompleteEvent = 4, kStatusUpdateEvent = 5;

inline std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string hex;
    char item[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(item, sizeof item, "%02X", b);
        hex += item;
    }
    return hex;
}

inline void WriteDword(const std::wstring& path, const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// A printer LDN served by our service object, with the given REG_SZ values.
inline void WriteDevice(const std::wstring& name, std::vector<std::pair<const wchar_t*, std::wstring>> values) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kServiceOpos + name).c_str());
    comtest::WriteValue(HKEY_LOCAL_MACHINE, kServiceOpos + name, nullptr, L"TALVERO.Opos.Printer");
    for (const auto& value : values) comtest::WriteValue(HKEY_LOCAL_MACHINE, kServiceOpos + name, value.first, value.second);
}

using dispatch_client::Pump;

// The application's event sink: records what the Control Object fires.
class Application : public dispatch_client::EventSink {
public:
    Application() : EventSink({&DIID__IOPOSPOSPrinterEvents}) {}
    struct Error {
        long resultCode, resultCodeExtended, errorLocus, presetResponse;
    };
    std::vector<long> statusUpdates;
    std::vector<long> outputCompletes;
    std::vector<Error> errors;
    long errorResponse = 0;  // the answer to the next error events; 0 keeps the preset one

    void OnEvent(DISPID id, DISPPARAMS* params) override {
        if (params->cArgs < 1) return;
        const long value = V_I4(&params->rgvarg[params->cArgs - 1]);
        if (id == kStatusUpdateEvent) statusUpdates.push_back(value);
        if (id == kOutputCompleteEvent) outputCompletes.push_back(value);
        if (id == kErrorEvent && params->cArgs == 4 && V_VT(&params->rgvarg[0]) == (VT_BYREF | VT_I4)) {
            long* response = V_I4REF(&params->rgvarg[0]);
            errors.push_back({value, V_I4(&params->rgvarg[2]), V_I4(&params->rgvarg[1]), *response});
            if (errorResponse != 0) *response = errorResponse;
        }
    }
};

// A VARIANT argument that frees what it holds.
class Arg {
public:
    Arg(long value) {
        VariantInit(&m_v);
        V_VT(&m_v) = VT_I4;
        V_I4(&m_v) = value;
    }
    Arg(int value) : Arg(static_cast<long>(value)) {}
    Arg(const wchar_t* text) {
        VariantInit(&m_v);
        V_VT(&m_v) = VT_BSTR;
        V_BSTR(&m_v) = SysAllocString(text);
    }
    Arg(const std::wstring& text) {
        VariantInit(&m_v);
        V_VT(&m_v) = VT_BSTR;
        V_BSTR(&m_v) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    // Narrow bytes, one character each (0x00-0xFF), as BinaryConversion NONE passes them.
    static Arg Bytes(const std::string& bytes) {
        std::wstring wide;
        for (unsigned char c : bytes) wide += static_cast<wchar_t>(c);
        return Arg(wide);
    }
    Arg(const Arg& other) {
        VariantInit(&m_v);
        VariantCopy(&m_v, const_cast<VARIANT*>(&other.m_v));
    }
    Arg& operator=(const Arg&) = delete;
    ~Arg() { VariantClear(&m_v); }
    const VARIANT& Get() const { return m_v; }

private:
    VARIANT m_v;
};

// The cash drawer's Control Object, beside the printers in the same
// application (the CashDrawer's DISPIDs for these are the printer's).
class DrawerApp {
public:
    DrawerApp() {
        EXPECT_EQ(CoCreateInstance(CLSID_OPOSCashDrawer, nullptr, CLSCTX_ALL, IID_IDispatch,
                                   reinterpret_cast<void**>(&co)),
                  S_OK);
    }
    ~DrawerApp() {
        if (co == nullptr) return;
        Method(dispid::Close);
        co->Release();
    }
    DrawerApp(const DrawerApp&) = delete;
    DrawerApp& operator=(const DrawerApp&) = delete;
    long Method(DISPID id, std::vector<VARIANT> args = {}) { return dispatch_client::CallMethod(co, id, args); }
    long Open(const wchar_t* name) { return dispatch_client::CallWithText(co, dispid::Open, name); }
    long Claim(long timeout) { return Method(dispid::Claim, {dispatch_client::Long(timeout)}); }
    // DeviceEnabled = TRUE; the property as read back.
    long Enable() {
        VARIANT value = dispatch_client::Long(1);
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &named, 1, 1};
        co->Invoke(dispid::DeviceEnabled, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                   nullptr, nullptr);
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VariantInit(&value);
        co->Invoke(dispid::DeviceEnabled, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                   nullptr);
        VariantChangeType(&value, &value, 0, VT_I4);
        return V_I4(&value) != 0 ? 1 : 0;
    }
    IDispatch* co = nullptr;
};

// An application holding one Control Object.
class PrinterApp {
public:
    PrinterApp() {
        EXPECT_EQ(CoCreateInstance(CLSID_OPOSPOSPrinter, nullptr, CLSCTX_ALL, IID_IDispatch,
                                   reinterpret_cast<void**>(&co)),
                  S_OK);
        IConnectionPointContainer* container = nullptr;
        if (co && SUCCEEDED(co->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
            container->FindConnectionPoint(DIID__IOPOSPOSPrinterEvents, &point);
            container->Release();
            if (point) point->Advise(&events, &cookie);
        }
    }
    ~PrinterApp() {
        if (point) {
            point->Unadvise(cookie);
            point->Release();
        }
        if (co) co->Release();
    }
    PrinterApp(const PrinterApp&) = delete;
    PrinterApp& operator=(const PrinterApp&) = delete;

    // A method by DISPID; the result the Control Object returns to the application.
    long Method(DISPID id, const std::vector<Arg>& args = {}) {
        std::vector<VARIANT> values;  // views of args, which keep owning them
        for (const Arg& arg : args) values.push_back(arg.Get());
        HRESULT hr = E_FAIL;
        const long rc = dispatch_client::CallMethod(co, id, values, &hr);
        EXPECT_EQ(hr, S_OK);
        return rc;
    }
    // A method by name, through the Control Object's own type information.
    long Call(const wchar_t* name, const std::vector<Arg>& args = {}) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(co->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        return Method(id, args);
    }
    long Open(const wchar_t* name) { return Method(dispid::Open, {Arg(name)}); }
    // PrintNormal on the receipt station; *ms, when given, the call's wall time.
    long PrintNormal(const std::string& bytes, long* ms = nullptr) {
        constexpr DISPID kPrintNormal = 168;
        constexpr long kReceipt = 2;
        const auto start = std::chrono::steady_clock::now();
        const long rc = Method(kPrintNormal, {Arg(kReceipt), Arg::Bytes(bytes)});
        if (ms != nullptr)
            *ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
        return rc;
    }
    long Claim(long timeout) { return Method(dispid::Claim, {Arg(timeout)}); }
    long Get(DISPID id) {
        VARIANT answer = GetVariant(id);
        VariantChangeType(&answer, &answer, 0, VT_I4);
        return V_I4(&answer);
    }
    std::string GetText(DISPID id) {
        VARIANT answer = GetVariant(id);
        std::string text;
        if (V_VT(&answer) == VT_BSTR && V_BSTR(&answer))
            for (const wchar_t* c = V_BSTR(&answer); *c; ++c) text += static_cast<char>(*c);
        VariantClear(&answer);
        return text;
    }
    // Property write; returns ResultCode as the application reads it next.
    long Put(DISPID id, const Arg& value) {
        VARIANT arg = value.Get();
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&arg, &named, 1, 1};
        EXPECT_EQ(co->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                             nullptr),
                  S_OK);
        return Get(dispid::ResultCode);
    }
    static VARIANT Long(long value) { return dispatch_client::Long(value); }

    IDispatch* co = nullptr;
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
    Application events;

private:
    VARIANT GetVariant(DISPID id) {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT answer;
        VariantInit(&answer);
        EXPECT_EQ(co->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &answer, nullptr, nullptr),
                  S_OK);
        return answer;
    }
};

// The printer of a whole test suite, opened, claimed and enabled once
// (enabling a network printer takes four seconds). Ready() tells whether
// all three succeeded; the destructor disables and closes it.
class SuitePrinter {
public:
    explicit SuitePrinter(const wchar_t* name) {
        vprinter::Control("status cover=0 paper=ok drawer=0 online=1 error=0");
        m_ready = app.Open(name) == 0 && app.Claim(1000) == 0 && app.Put(dispid::DeviceEnabled, 1) == 0;
    }
    ~SuitePrinter() {
        app.Put(dispid::DeviceEnabled, 0);
        app.Method(dispid::Close);
    }
    bool Ready() const { return m_ready; }

    PrinterApp app;

private:
    bool m_ready = false;
};

// A test suite sharing one SuitePrinter. The suite writes its device entries
// and calls OpenSuite from its SetUpTestSuite; each test starts with the
// printer ready and the virtual printer healthy and empty.
class SuitePrinterTest : public testing::Test {
protected:
    static void OpenSuite(const wchar_t* name) {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        printer = new SuitePrinter(name);
        app = &printer->app;
    }
    // The suite's network printer at the virtual printer, an 80 mm TM80 on
    // code page 437, with the log at FunctionData on C:.
    static void OpenNetworkSuite(const wchar_t* name) {
        comtest::WriteValue(HKEY_LOCAL_MACHINE, kShared, L"LogVerbosity", L"5");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, kShared, L"LogLocation", L"0");
        WriteDevice(name, {{L"Model", L"TM80"},
                           {L"CodePage", L"437"},
                           {L"PaperType", L"80"},
                           {L"IOType", L"ENet"},
                           {L"EthIPAddr", Widen(vprinter::Address())}});
        OpenSuite(name);
    }
    static void TearDownTestSuite() {
        delete printer;
        printer = nullptr;
        app = nullptr;
        CoUninitialize();
    }
    void SetUp() override {
        ASSERT_TRUE(printer->Ready()) << "open, claim and enable";
        ASSERT_EQ(vprinter::Control("status cover=0 paper=ok drawer=0 online=1 error=0"), "OK");
        ASSERT_EQ(vprinter::Control("clear"), "OK");
    }

    static inline SuitePrinter* printer = nullptr;
    static inline PrinterApp* app = nullptr;
};

// True when one line of the log holds every part.
inline bool LogHasLine(const std::vector<std::string>& parts) {
    const std::string log = comtest::ReadLog();
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        bool all = true;
        for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
        if (all) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace standin
