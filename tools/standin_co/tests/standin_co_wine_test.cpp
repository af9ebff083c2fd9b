// An application's view of the stand-in Control Objects in front of our
// service objects: Open finds the device entry in the registry, creates the
// service object by its ProgID, checks its names and version, forwards calls
// with the SO's result, and the SO's callbacks reach the application as
// events on its own thread.
#include <windows.h>
#include <cguid.h>
#include <initguid.h>
#include <ole2.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "standin_co_h.h"
#include "svcobj/com/tests/com_test_support.h"
#include "tests/support/dispatch_client.h"

namespace {

const std::wstring kServiceOpos = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\";

// Device names of this test only, so parallel tests never share an entry.
const std::wstring kPrinterName = L"StandInTestPrinter";
const std::wstring kDrawerName = L"StandInTestDrawer";

class EventSink : public dispatch_client::EventSink {
public:
    EventSink() : dispatch_client::EventSink({&DIID__IOPOSPOSPrinterEvents, &DIID__IOPOSCashDrawerEvents}) {}
    struct Event {
        DISPID id;
        long data;
        DWORD thread;
    };
    std::vector<Event> events;
    long errorResponse = 0;

    void OnEvent(DISPID id, DISPPARAMS* params) override {
        if (params->cArgs == 0) return;
        // The first argument of every event is a long (rgvarg holds it last).
        const VARIANT& first = params->rgvarg[params->cArgs - 1];
        events.push_back({id, V_VT(&first) == VT_I4 ? V_I4(&first) : -1, GetCurrentThreadId()});
        if (id == 3 && params->cArgs == 4 && V_VT(&params->rgvarg[0]) == (VT_BYREF | VT_I4)) {
            *V_I4REF(&params->rgvarg[0]) = errorResponse;  // ErrorEvent's pErrorResponse
        }
    }
};

class StandInTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        comtest::WriteValue(HKEY_LOCAL_MACHINE, kServiceOpos + L"POSPrinter\\" + kPrinterName, nullptr,
                            L"TALVERO.Opos.Printer");
        // The printer service object opens only a configured printer (a
        // network one here; nothing connects before ClaimDevice).
        for (const auto& value : {std::make_pair(L"Model", L"StandIn"), std::make_pair(L"CodePage", L"437"),
                                  std::make_pair(L"PaperType", L"80"), std::make_pair(L"IOType", L"ENet"),
                                  std::make_pair(L"EthIPAddr", L"127.0.0.1")}) {
            comtest::WriteValue(HKEY_LOCAL_MACHINE, kServiceOpos + L"POSPrinter\\" + kPrinterName, value.first,
                                value.second);
        }
        comtest::WriteValue(HKEY_LOCAL_MACHINE, kServiceOpos + L"POSPrinter", L"StandInTestAlias", kPrinterName);
        comtest::WriteValue(HKEY_LOCAL_MACHINE, kServiceOpos + L"POSPrinter\\StandInTestNoClass", nullptr,
                            L"TALVERO.Opos.NoSuchClass");
        // A drawer SO named as a printer: it lacks the printer's names.
        comtest::WriteValue(HKEY_LOCAL_MACHINE, kServiceOpos + L"POSPrinter\\StandInTestWrongClass", nullptr,
                            L"TALVERO.OPOS.CashDrawer");
        for (const wchar_t* value : {L"ConnectPin", L"PulseOnTime", L"PulseOffTime"})
            comtest::WriteValue(HKEY_LOCAL_MACHINE, kServiceOpos + L"POSPrinter\\StandInTestWrongClass", value, L"2");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, kServiceOpos + L"POSPrinter\\StandInTestWrongClass", L"Uses",
                            kPrinterName);
        comtest::WriteValue(HKEY_LOCAL_MACHINE, kServiceOpos + L"CashDrawer\\" + kDrawerName, nullptr,
                            L"TALVERO.OPOS.CashDrawer");
        // The drawer names its printer; no printer listens there (never claimed).
        for (const wchar_t* value : {L"ConnectPin", L"PulseOnTime", L"PulseOffTime"})
            comtest::WriteValue(HKEY_LOCAL_MACHINE, kServiceOpos + L"CashDrawer\\" + kDrawerName, value, L"2");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, kServiceOpos + L"CashDrawer\\" + kDrawerName, L"Uses", kPrinterName);
    }
    void TearDown() override {
        if (co) co->Release();
        CoUninitialize();
    }

    void Create(const wchar_t* progId, const CLSID& expected) {
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, expected));
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&co)), S_OK);
    }

    long Method(DISPID id, std::vector<VARIANT> args = {}) {
        HRESULT hr = E_FAIL;
        const long rc = dispatch_client::CallMethod(co, id, args, &hr);
        EXPECT_EQ(hr, S_OK);
        return rc;
    }
    long Open(const wchar_t* name) {
        HRESULT hr = E_FAIL;
        const long rc = dispatch_client::CallWithText(co, 37, name, &hr);
        EXPECT_EQ(hr, S_OK);
        return rc;
    }
    long Get(DISPID id) {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT answer;
        VariantInit(&answer);
        EXPECT_EQ(co->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &answer, nullptr, nullptr),
                  S_OK);
        VariantChangeType(&answer, &answer, 0, VT_I4);
        return V_I4(&answer);
    }
    static VARIANT Long(long value) { return dispatch_client::Long(value); }
    DISPID Id(const wchar_t* name) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR text = const_cast<LPOLESTR>(name);
        co->GetIDsOfNames(IID_NULL, &text, 1, LOCALE_SYSTEM_DEFAULT, &id);
        return id;
    }

    IDispatch* co = nullptr;
};

TEST_F(StandInTest, OpenReachesThePrinterServiceObjectAndItsVersion) {
    Create(L"OPOS.POSPrinter", CLSID_OPOSPOSPrinter);
    EXPECT_EQ(Get(22), 101) << "ResultCode while closed";
    ASSERT_EQ(Open(kPrinterName.c_str()), 0);
    EXPECT_EQ(Get(30), 1014001) << "ServiceObjectVersion from the SO";
    EXPECT_EQ(Get(22), 0) << "ResultCode from the SO";
    // Methods take their result from the SO's retval (not claimed: 103).
    EXPECT_EQ(Method(176, {Long(2)}), 103);  // MarkFeed
    VARIANT text;
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(L"Hello");
    EXPECT_EQ(Method(168, {Long(2), text}), 103);  // PrintNormal
    SysFreeString(V_BSTR(&text));
    EXPECT_EQ(Get(22), 103);
    EXPECT_EQ(Method(35), 0);  // Close
    EXPECT_EQ(Get(22), 101);
}

TEST_F(StandInTest, OpenOutcomesFollowTheStandardControlObjects) {
    Create(L"OPOS.POSPrinter", CLSID_OPOSPOSPrinter);
    struct Case {
        const wchar_t* name;
        long result;
    } cases[] = {
        {L"StandInTestAlias", 0},          // an alias value names the device key
        {L"StandInTestUnknown", 109},      // no such device: OPOS_E_NOEXIST
        {L"StandInTestNoClass", 104},      // ProgID of no class: OPOS_E_NOSERVICE
        {L"StandInTestWrongClass", 104},   // names missing for the version: OPOS_E_NOSERVICE
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
        EXPECT_EQ(Open(c.name), c.result);
        if (c.result == 0) {
            EXPECT_EQ(Open(c.name), 106) << "already open";
            EXPECT_EQ(Method(35), 0);
        } else {
            EXPECT_EQ(Get(22), 101) << "closed after a failed Open";
        }
    }
}

TEST_F(StandInTest, OpenReachesTheDrawerServiceObject) {
    Create(L"OPOS.CashDrawer", CLSID_OPOSCashDrawer);
    ASSERT_EQ(Open(kDrawerName.c_str()), 0);
    EXPECT_EQ(Get(30), 1008003);
    EXPECT_EQ(Method(60), 105);  // OpenDrawer while not enabled
    EXPECT_EQ(Method(35), 0);
}

TEST_F(StandInTest, StatusUpdatesFromTheServiceSideBecomeEventsOnTheApplicationsThread) {
    Create(L"OPOS.POSPrinter", CLSID_OPOSPOSPrinter);
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(co->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
    IConnectionPoint* point = nullptr;
    ASSERT_EQ(container->FindConnectionPoint(DIID__IOPOSPOSPrinterEvents, &point), S_OK);
    container->Release();
    EventSink sink;
    sink.errorResponse = 12;
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    ASSERT_EQ(Open(kPrinterName.c_str()), 0);

    // The names a service object looks up on the pointer it was given.
    const DISPID statusUpdate = Id(L"SOStatusUpdate");
    const DISPID error = Id(L"SOError");
    ASSERT_NE(statusUpdate, DISPID_UNKNOWN);
    ASSERT_NE(error, DISPID_UNKNOWN);
    EXPECT_EQ(Id(L"SOData"), DISPID_UNKNOWN) << "the printer Control Object calls it SODataDummy";

    // From the application's own thread: fired at once.
    Method(statusUpdate, {Long(2001)});
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].id, 5);
    EXPECT_EQ(sink.events[0].data, 2001);

    // From a delivery thread: the call waits until the application's thread
    // has fired the event; by-reference answers come back to the caller.
    long response = 0;
    IDispatch* raw = co;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
        VARIANT args[4];
        for (VARIANT& a : args) VariantInit(&a);
        V_VT(&args[3]) = VT_I4; V_I4(&args[3]) = 2002;  // SOStatusUpdate(Data)
        DISPPARAMS one{&args[3], nullptr, 1, 0};
        raw->Invoke(statusUpdate, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr);
        // SOError(ResultCode, ResultCodeExtended, ErrorLocus, pErrorResponse), last first.
        V_VT(&args[0]) = VT_BYREF | VT_I4; V_I4REF(&args[0]) = &response;
        V_VT(&args[1]) = VT_I4; V_I4(&args[1]) = 2;       // OPOS_EL_OUTPUT
        V_VT(&args[2]) = VT_I4; V_I4(&args[2]) = 0;
        V_VT(&args[3]) = VT_I4; V_I4(&args[3]) = 111;
        DISPPARAMS four{args, nullptr, 4, 0};
        raw->Invoke(error, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &four, nullptr, nullptr, nullptr);
        SetEvent(done);
    });
    while (MsgWaitForMultipleObjects(1, &done, FALSE, 5000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    worker.join();
    CloseHandle(done);

    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_EQ(sink.events[1].id, 5);
    EXPECT_EQ(sink.events[1].data, 2002);
    EXPECT_EQ(sink.events[1].thread, GetCurrentThreadId());
    EXPECT_EQ(sink.events[2].id, 3);
    EXPECT_EQ(sink.events[2].data, 111);
    EXPECT_EQ(response, 12);

    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    point->Release();
    EXPECT_EQ(Method(35), 0);
}

}  // namespace
