// The service objects as a Control Object meets them: created by ProgID,
// every method name of the Control Objects' lists found, calls through
// IDispatch::Invoke with the result in the retval, and no failure ever
// leaving a call as an HRESULT.
#include <windows.h>
#include <cguid.h>
#include <initguid.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "svcobj/com/svcobj_h.h"
#include "svcobj/com/tests/com_test_support.h"

namespace {

// The Control Objects' name lists, in their order.
const wchar_t* const kPrinterNames[] = {
    L"COFreezeEvents", L"GetPropertyNumber", L"SetPropertyNumber", L"GetPropertyString", L"SetPropertyString",
    L"OpenService", L"CheckHealth", L"ClaimDevice", L"ClearOutput", L"CloseService", L"DirectIO",
    L"ReleaseDevice", L"BeginInsertion", L"BeginRemoval", L"CutPaper", L"EndInsertion", L"EndRemoval",
    L"PrintBarCode", L"PrintBitmap", L"PrintImmediate", L"PrintNormal", L"PrintTwoNormal", L"RotatePrint",
    L"SetBitmap", L"SetLogo", L"TransactionPrint", L"ValidateData", L"ChangePrintSide", L"MarkFeed",
    L"ResetStatistics", L"RetrieveStatistics", L"UpdateStatistics", L"CompareFirmwareVersion",
    L"UpdateFirmware", L"ClearPrintArea", L"PageModePrint", L"PrintMemoryBitmap", L"DrawRuledLine",
};
// The drawer's list holds no print methods. Each name must still resolve through GetIDsOfNames.
const wchar_t* const kDrawerNames[] = {
    L"COFreezeEvents", L"GetPropertyNumber", L"SetPropertyNumber", L"GetPropertyString", L"SetPropertyString",
    L"OpenService", L"CheckHealth", L"ClaimDevice", L"CloseService", L"DirectIO", L"ReleaseDevice",
    L"OpenDrawer", L"WaitForDrawerClose", L"ResetStatistics", L"RetrieveStatistics", L"UpdateStatistics",
};

// Each test runs in a single-threaded apartment. object is the one IDispatch a test works with,
// and TearDown releases it, so a test that releases it earlier must set it to null.
class ComTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override {
        if (object) object->Release();
        CoUninitialize();
    }

    // Creation goes from ProgID to CLSID through the registry, then to IUnknown and on to
    // IDispatch. An ASSERT inside this void helper ends only the helper, so after a failure object
    // stays null.
    void Create(const wchar_t* progId) {
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        IUnknown* unknown = nullptr;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown)),
                  S_OK);
        ASSERT_EQ(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
        unknown->Release();
    }

    DISPID Id(const wchar_t* name) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR text = const_cast<LPOLESTR>(name);
        // A name that does not resolve gives DISPID_UNKNOWN, which the tests compare against.
        if (FAILED(object->GetIDsOfNames(IID_NULL, &text, 1, LOCALE_SYSTEM_DEFAULT, &id))) return DISPID_UNKNOWN;
        return id;
    }

    // Invokes a method with long arguments (first first); the retval as long.
    HRESULT Call(const wchar_t* name, std::vector<long> args, long* result) {
        // IDispatch takes arguments last-first, so args[0] goes into the last slot; for example,
        // {5, 7} is passed as {7, 5}.
        std::vector<VARIANT> reversed(args.size());
        for (size_t i = 0; i < args.size(); ++i) {
            VariantInit(&reversed[args.size() - 1 - i]);
            V_VT(&reversed[args.size() - 1 - i]) = VT_I4;
            V_I4(&reversed[args.size() - 1 - i]) = args[i];
        }
        // There are no named arguments: the named-argument array is null and its count is 0.
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(args.size()), 0};
        VARIANT answer;
        VariantInit(&answer);
        // The retval is read as VT_I4, and any other type is reported as -12345.
        const HRESULT hr = object->Invoke(Id(name), IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params,
                                          &answer, nullptr, nullptr);
        *result = V_VT(&answer) == VT_I4 ? V_I4(&answer) : -12345;
        VariantClear(&answer);
        return hr;
    }

    // Reads a numeric property by index through Invoke and returns the retval, or -12345 when the
    // retval is not a long.
    long Number(long index) {
        long value = -1;
        EXPECT_EQ(Call(L"GetPropertyNumber", {index}, &value), S_OK);
        return value;
    }

    IDispatch* object = nullptr;
};

TEST_F(ComTest, PrinterResolvesEveryNameOfTheControlObjectsList) {
    Create(L"TALVERO.Opos.Printer");
    for (const wchar_t* name : kPrinterNames) {
        EXPECT_NE(Id(name), DISPID_UNKNOWN) << std::string(name, name + wcslen(name));
    }
    // The standard print names, where the Control Object looks for them.
    EXPECT_EQ(Id(L"PrintNormal"), 18);
    EXPECT_EQ(Id(L"PrintTwoNormal"), 19);
    // A name missing from the type library is refused rather than mapped to some id.
    EXPECT_EQ(Id(L"PrintZevere"), DISPID_UNKNOWN);
}

TEST_F(ComTest, DrawerResolvesEveryNameItsVersionNeeds) {
    Create(L"TALVERO.OPOS.CashDrawer");
    for (const wchar_t* name : kDrawerNames) {
        EXPECT_NE(Id(name), DISPID_UNKNOWN) << std::string(name, name + wcslen(name));
    }
}

TEST_F(ComTest, VersionsAreThoseTheControlObjectsCheck) {
    Create(L"TALVERO.Opos.Printer");
    EXPECT_EQ(Number(8), 1014001);
    // The printer is released and object cleared before the drawer is created, so TearDown
    // releases only the drawer.
    object->Release();
    object = nullptr;
    Create(L"TALVERO.OPOS.CashDrawer");
    EXPECT_EQ(Number(8), 1008003);
}

TEST_F(ComTest, ResultCodesArriveInTheRetvalAndInResultCode) {
    Create(L"TALVERO.Opos.Printer");
    long rc = -1;
    // Refused (not claimed): the code in both places, still S_OK to COM.
    EXPECT_EQ(Call(L"MarkFeed", {2}, &rc), S_OK);
    // The refused call's code shows in the retval and again through GetPropertyNumber(6).
    EXPECT_EQ(rc, 103);
    EXPECT_EQ(Number(6), 103);
    EXPECT_EQ(Number(6), 103) << "reading ResultCode leaves it";
    EXPECT_EQ(Number(7), 0);
    EXPECT_EQ(Number(6), 103) << "reading ResultCodeExtended leaves it";
    // ChangePrintSide takes its Side argument; another count is a COM error.
    EXPECT_EQ(Call(L"ChangePrintSide", {1}, &rc), S_OK);
    // With no arguments the call never reaches the method. DispInvoke checks the count against the
    // type information and returns DISP_E_BADPARAMCOUNT as the HRESULT itself.
    EXPECT_EQ(Call(L"ChangePrintSide", {}, &rc), static_cast<HRESULT>(DISP_E_BADPARAMCOUNT));
}

TEST_F(ComTest, AnArgumentErrorEndsTheCallWithIllegalAndAnErrorLine) {
    Create(L"TALVERO.Opos.Printer");
    IOposPrinter* printer = nullptr;
    // The rest of the test calls the interface's v-table directly instead of going through Invoke.
    ASSERT_EQ(object->QueryInterface(IID_IOposPrinter, reinterpret_cast<void**>(&printer)), S_OK);
    // OpenService applies the log settings before it looks for the device.
    comtest::WriteValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OLEforRetail\\ServiceInfo\\TALVERO", L"LogVerbosity", L"5");
    comtest::WriteValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OLEforRetail\\ServiceInfo\\TALVERO", L"LogLocation", L"0");
    BSTR deviceClass = SysAllocString(L"POSPrinter");
    BSTR deviceName = SysAllocString(L"ZVDispatchTestNoSuchPrinter");
    long opened = -1;
    // OpenService returns S_OK to COM whatever its outcome, and opened receives its result code.
    EXPECT_EQ(printer->OpenService(deviceClass, deviceName, nullptr, &opened), S_OK);
    SysFreeString(deviceClass);
    SysFreeString(deviceName);
    // A caller that passes no out pointer meets the argument check.
    EXPECT_EQ(printer->GetPropertyNumber(8, nullptr), S_OK);
    long value = -1;
    EXPECT_EQ(printer->GetPropertyNumber(6, &value), S_OK);
    // 106 is what the guard stores when the null out pointer raises an OposError, so ResultCode
    // now shows the previous call's result.
    EXPECT_EQ(value, 106);
    long rc = -1;
    EXPECT_EQ(printer->MarkFeed(2, &rc), S_OK);
    // Only a nonzero code is required here.
    EXPECT_NE(rc, 0);
    printer->Release();

    // The log is written by another thread, so the wait ends only once MarkFeed's exit line is in
    // the file. The pRC and exit lines are then searched for in order after the last entry line.
    const std::string log = comtest::WaitForLog("<<< MarkFeed");
    EXPECT_NE(log.find("ZevereCOposPrinter Error: GetPropertyNumber: GetPropertyNumber NULL pointer"),
              std::string::npos);
    // rfind takes the last entry, so lines from earlier runs in the same log file do not match.
    const size_t entry = log.rfind("ZevereCOposPrinter >>> MarkFeed");
    ASSERT_NE(entry, std::string::npos);
    const size_t result = log.find("ZevereCOposPrinter     | pRC: " + std::to_string(rc), entry);
    EXPECT_NE(result, std::string::npos);
    EXPECT_NE(log.find("ZevereCOposPrinter <<< MarkFeed", result), std::string::npos);
}

TEST_F(ComTest, ObjectsAreCountedForUnloading) {
    using CanUnload = HRESULT(STDAPICALLTYPE*)();
    Create(L"TALVERO.OPOS.CashDrawer");
    HMODULE svcobj = GetModuleHandleW(L"svcobj.dll");
    ASSERT_NE(svcobj, nullptr);
    auto canUnload = reinterpret_cast<CanUnload>(GetProcAddress(svcobj, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    // While the drawer object lives the module count is nonzero, so DllCanUnloadNow answers
    // S_FALSE. Releasing the only object brings the count back to zero.
    EXPECT_EQ(canUnload(), S_FALSE);
    object->Release();
    object = nullptr;
    EXPECT_EQ(canUnload(), S_OK);
}

// A minimal aggregating object: its own IUnknown, everything else from the
// aggregated service object.
class Outer : public IUnknown {
public:
    // inner holds the aggregated object's inner IUnknown. refs starts at 1 for this stack
    // instance, and Release never deletes, so the count can still be checked afterwards.
    IUnknown* inner = nullptr;
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        // Every other interface is asked of the inner object, which hands out interfaces whose
        // IUnknown methods go back to this outer object.
        return inner->QueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
};

TEST_F(ComTest, ServiceObjectsCanBeAggregated) {
    for (const wchar_t* progId : {L"TALVERO.Opos.Printer", L"TALVERO.OPOS.CashDrawer"}) {
        SCOPED_TRACE(testing::Message() << std::string(progId, progId + wcslen(progId)));
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        Outer outer;
        IDispatch* refused = nullptr;
        // During aggregation the class factory refuses any request other than IID_IUnknown.
        EXPECT_EQ(CoCreateInstance(clsid, &outer, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&refused)),
                  static_cast<HRESULT>(CLASS_E_NOAGGREGATION)) << "only the inner IUnknown may be asked for";
        ASSERT_EQ(CoCreateInstance(clsid, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&outer.inner)),
                  S_OK);
        ASSERT_EQ(outer.QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
        IUnknown* identity = nullptr;
        // QueryInterface on the aggregated IDispatch goes to the outer object, so asking for
        // IUnknown returns &outer.
        ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        EXPECT_EQ(identity, static_cast<IUnknown*>(&outer)) << "the outer object's identity";
        identity->Release();
        EXPECT_GT(Number(8), 1000000);
        object->Release();
        object = nullptr;
        // refs back at 1 shows that the AddRef and Release calls made through the inner object's
        // interfaces were counted on outer and were balanced.
        EXPECT_EQ(outer.refs, 1u) << "references through the aggregate count on the outer object";
        // Releasing the inner IUnknown drops its creation reference to 0, which destroys the
        // service object.
        EXPECT_EQ(outer.inner->Release(), 0u);
    }
}

}  // namespace
