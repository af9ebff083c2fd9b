#pragma once
// What every Windows program of ours that drives a Control Object as an
// application needs: VT_I4 arguments, a message pump (timers and events
// arrive as window messages on the calling thread) and an event sink.
// Free of the test framework, so benchmarks use it too.
#include <windows.h>
#include <oleauto.h>

#include <chrono>
#include <initializer_list>
#include <vector>

namespace dispatch_client {

inline VARIANT Long(long value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}

// What CallMethod answers when the method gave no long result.
constexpr long kNoResult = -12345;

// A method by DISPID with its arguments in call order (IDispatch wants them
// last first); the retval the Control Object returns to the application.
inline long CallMethod(IDispatch* co, DISPID id, std::vector<VARIANT> args = {}, HRESULT* hr = nullptr) {
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    VARIANT answer;
    VariantInit(&answer);
    const HRESULT result =
        co->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &answer, nullptr, nullptr);
    if (hr != nullptr) *hr = result;
    const long rc = V_VT(&answer) == VT_I4 ? V_I4(&answer) : kNoResult;
    VariantClear(&answer);
    return rc;
}

// A method whose one argument is a text, such as Open(DeviceName).
inline long CallWithText(IDispatch* co, DISPID id, const wchar_t* text, HRESULT* hr = nullptr) {
    VARIANT arg;
    VariantInit(&arg);
    V_VT(&arg) = VT_BSTR;
    V_BSTR(&arg) = SysAllocString(text);
    const long rc = CallMethod(co, id, {arg}, hr);
    VariantClear(&arg);
    return rc;
}

// Runs the thread's messages for at most ms, or until done() holds.
template <class Done>
bool Pump(int ms, Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    return true;
}
inline void Pump(int ms) { Pump(ms, [] { return false; }); }

// What the thread's message loop saw over ms: the longest single message
// and the time spent in messages, as an application feels a driver's waits.
struct PumpReport {
    long longestMs = 0;
    long busyMs = 0;
    long totalMs = 0;
    double BusyShare() const { return totalMs > 0 ? static_cast<double>(busyMs) / totalMs : 0; }
};

inline PumpReport TimedPump(int ms) {
    using Clock = std::chrono::steady_clock;
    const auto toMs = [](Clock::duration d) {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    PumpReport report;
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            const auto before = Clock::now();
            DispatchMessageW(&msg);
            const long took = toMs(Clock::now() - before);
            report.busyMs += took;
            if (took > report.longestMs) report.longestMs = took;
        }
    }
    report.totalMs = toMs(Clock::now() - start);
    return report;
}

// An application's sink for the listed event interfaces. It lives as long
// as the test or program that owns it, so it counts no references.
class EventSink : public IDispatch {
public:
    explicit EventSink(std::initializer_list<const IID*> events) : m_events(events) {}
    virtual ~EventSink() = default;

    // Every event the Control Object fires; rgvarg holds the last argument first.
    virtual void OnEvent(DISPID id, DISPPARAMS* params) = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        bool known = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch);
        for (const IID* events : m_events) known = known || IsEqualIID(riid, *events);
        *ppv = known ? static_cast<IDispatch*>(this) : nullptr;
        return known ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        if (params != nullptr) OnEvent(id, params);
        return S_OK;
    }

private:
    std::vector<const IID*> m_events;
};

}  // namespace dispatch_client
