// Events reach the Control Object through its own IDispatch, found by name.
// The stand-in below records what a Control Object would receive.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/event_queue.h"
#include "svcobj/foundation/event_sink_win.h"

namespace {

// One Invoke as the recorder saw it. For arguments it keeps only the type and lVal of rgvarg[0],
// and the no* flags record whether the caller passed null for the result, EXCEPINFO and
// argument-error pointers.
struct Call {
    DISPID id;
    bool nullIid;
    LCID locale;
    WORD flags;
    UINT args;
    UINT namedArgs;
    VARTYPE vt;
    LONG value;
    bool noResult, noExcepInfo, noArgErr;
};

// Answers name lookups from names and records every lookup and Invoke. Release only decrements
// refs and never frees, so the object can live on the test's stack while refs shows whether a
// caller's AddRef and Release calls balance.
class RecordingControlObject : public IDispatch {
public:
    // Tests edit this map before binding to change which callbacks can be found.
    std::map<std::wstring, DISPID> names{{L"SOData", 11},
                                          {L"SODirectIO", 12},
                                          {L"SOError", 13},
                                          {L"SOStatusUpdate", 14},
                                          {L"SOOutputComplete", 15}};
    // Lookups are recorded without the lock, because binding runs on the test's own thread.
    std::vector<std::wstring> lookedUp;
    std::vector<LCID> lookupLocales;
    std::vector<Call> calls;
    // Returned by every Invoke, so a test can make each fire fail.
    HRESULT invokeResult = S_OK;
    LONG refs = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* list, UINT count, LCID locale,
                                            DISPID* ids) override {
        // Each name is looked up in a call of its own with IID_NULL; any other form is refused
        // before anything is recorded.
        if (riid != IID_NULL || count != 1) return E_INVALIDARG;
        lookedUp.push_back(list[0]);
        lookupLocales.push_back(locale);
        auto it = names.find(list[0]);
        if (it == names.end()) {
            ids[0] = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        ids[0] = it->second;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* excep, UINT* argErr) override {
        // lVal is read only when there is at least one argument, and whatever the argument type
        // is.
        Call c{id, riid == IID_NULL, locale, flags, params->cArgs, params->cNamedArgs, VT_EMPTY, 0,
               result == nullptr, excep == nullptr, argErr == nullptr};
        if (params->cArgs > 0) {
            c.vt = params->rgvarg[0].vt;
            c.value = params->rgvarg[0].lVal;
        }
        // Invoke may run on the queue's delivery thread, so calls is changed under the lock and
        // waiters are woken.
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(c);
        changed.notify_all();
        return invokeResult;
    }
    // Waits at most 5 seconds for n recorded calls and returns false if they do not arrive in
    // time.
    bool WaitForCalls(std::size_t n) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5), [&] { return calls.size() >= n; });
    }
    std::mutex lock;
    std::condition_variable changed;
};

TEST(EventSink, BindingLooksUpTheFiveCallbacksInOrder) {
    RecordingControlObject co;
    CEventSink sink;
    sink.BindSink(&co);
    EXPECT_EQ(co.lookedUp, (std::vector<std::wstring>{L"SOData", L"SODirectIO", L"SOError", L"SOStatusUpdate",
                                                      L"SOOutputComplete"}));
    // Every lookup passes locale 2048, while each Invoke passes 1024, as the next test shows.
    for (LCID locale : co.lookupLocales) EXPECT_EQ(locale, 2048u);
    EXPECT_EQ(sink.DispId(CEventSink::SO_DATA), 11);
    EXPECT_EQ(sink.DispId(CEventSink::SO_OUTPUT_COMPLETE), 15);
    // refs starts at 1, so a net AddRef kept by the sink would leave 2.
    EXPECT_EQ(co.refs, 1) << "the sink holds no reference";
}

// The three fires map to DISPIDs 11, 14 and 15, and each passes its value unchanged, including -7,
// as a single positional VT_I4.
TEST(EventSink, EachFireIsOneMethodCallWithOneLongArgument) {
    RecordingControlObject co;
    CEventSink sink;
    sink.BindSink(&co);
    sink.FireDataEvent(3);
    sink.FireStatusUpdateEvent(2001);
    sink.FireOutputCompleteEvent(-7);
    ASSERT_EQ(co.calls.size(), 3u);
    const DISPID expectedIds[] = {11, 14, 15};
    const LONG expectedValues[] = {3, 2001, -7};
    for (int i = 0; i < 3; ++i) {
        const Call& c = co.calls[i];
        EXPECT_EQ(c.id, expectedIds[i]);
        EXPECT_EQ(c.value, expectedValues[i]);
        EXPECT_TRUE(c.nullIid);
        EXPECT_EQ(c.locale, 1024u);
        EXPECT_EQ(c.flags, DISPATCH_METHOD);
        EXPECT_EQ(c.args, 1u);
        EXPECT_EQ(c.namedArgs, 0u);
        EXPECT_EQ(c.vt, VT_I4);
        EXPECT_TRUE(c.noResult && c.noExcepInfo && c.noArgErr);
    }
}

// The map still holds DISPID 11, but only under another name, so the lookup for SOData fails.
TEST(EventSink, APrinterControlObjectWithoutSODataLeavesDispid0) {
    // The POSPrinter Control Object names its data callback SODataDummy.
    RecordingControlObject co;
    co.names.erase(L"SOData");
    co.names[L"SODataDummy"] = 11;
    CEventSink sink;
    sink.BindSink(&co);
    // A failed lookup leaves 0, not DISPID_UNKNOWN.
    EXPECT_EQ(sink.DispId(CEventSink::SO_DATA), 0);
    EXPECT_EQ(sink.DispId(CEventSink::SO_STATUS_UPDATE), 14);
    co.invokeResult = DISP_E_MEMBERNOTFOUND;
    try {
        sink.FireDataEvent(1);
        ADD_FAILURE() << "no OposEventError";
    } catch (const OposEventError& e) {
        EXPECT_STREQ(e.what(), "Error firing Data event.");
    }
    ASSERT_EQ(co.calls.size(), 1u);
    // The fire still goes out with DISPID 0, and the error comes from the DISP_E_MEMBERNOTFOUND
    // result.
    EXPECT_EQ(co.calls[0].id, 0);
}

TEST(EventSink, FailedCallsThrowTheirOwnTexts) {
    RecordingControlObject co;
    co.invokeResult = E_FAIL;
    CEventSink sink;
    sink.BindSink(&co);
    const auto text = [](auto fire) -> std::string {
        try {
            fire();
        } catch (const OposEventError& e) {
            return e.what();
        }
        return "(nothing thrown)";
    };
    EXPECT_EQ(text([&] { sink.FireStatusUpdateEvent(1); }), "Error firing StatusUpdate event.");
    EXPECT_EQ(text([&] { sink.FireOutputCompleteEvent(1); }), "Error firing OutputComplete event.");
    EXPECT_EQ(text([&] { sink.FireDataEvent(1); }), "Error firing Data event.");
}

// Firing before any binding throws; so does firing after binding to nullptr, which resets every
// DISPID to 0.
TEST(EventSink, AnUnboundSinkRefusesToFire) {
    CEventSink sink;
    EXPECT_THROW(sink.FireStatusUpdateEvent(1), OposEventError);
    RecordingControlObject co;
    sink.BindSink(&co);
    sink.BindSink(nullptr);
    for (int i = 0; i < CEventSink::CALLBACK_COUNT; ++i) EXPECT_EQ(sink.DispId(CEventSink::Callback(i)), 0);
    EXPECT_THROW(sink.FireOutputCompleteEvent(1), OposEventError);
    // The earlier binding to co receives nothing once it is replaced.
    EXPECT_TRUE(co.calls.empty());
}

// Events go through CEventQueue to ProcessEvent, which fires on the delivery thread, so the test
// waits for the calls before it reads them.
TEST(EventSink, StatusUpdatesFiredFromTheDeliveryThreadArriveInQueueOrder) {
    RecordingControlObject co;
    CEventSink sink;
    sink.BindSink(&co);
    struct Firing : CEventTarget {
        CEventSink* sink;
        void ProcessEvent(const OposEvent& e) override {
            if (e.type == EVENT_STATUS_UPDATE) sink->FireStatusUpdateEvent(e.value1);
            if (e.type == EVENT_OUTPUT_COMPLETE) sink->FireOutputCompleteEvent(e.value1);
        }
    } target;
    target.sink = &sink;
    CEventQueue queue;
    queue.SetTarget(&target);
    queue.SetAllowableEvents(31);
    queue.SetEnabledEvents(EVENT_STATUS_UPDATE | EVENT_OUTPUT_COMPLETE);
    const int values[] = {2001, 2002, 7, 2003};
    for (int v : values) {
        OposEvent e;
        // Values below 2000 are queued as OutputComplete, so 7 goes to DISPID 15, and 2001 to 2003
        // go to 14 in between.
        e.type = v < 2000 ? EVENT_OUTPUT_COMPLETE : EVENT_STATUS_UPDATE;
        e.value1 = v;
        queue.QueueEvent(e);
    }
    ASSERT_TRUE(co.WaitForCalls(4));
    // Stopping the queue before reading calls keeps the delivery thread from appending while the
    // loop reads.
    queue.Stop(CEventQueue::kStopTimeoutMs);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(co.calls[i].value, values[i]);
        EXPECT_EQ(co.calls[i].id, values[i] < 2000 ? 15 : 14);
    }
}

}  // namespace
