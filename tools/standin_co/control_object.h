#pragma once
// A small OPOS Control Object of our own, for the tests, the demo and sotest
// where the standard Common Control Objects are not installed. It behaves as
// those do towards a service object: the Open sequence (registry, ProgID,
// method-name table, version check), results taken from the SO's retval,
// properties through Get/SetPropertyNumber/String, and the SO... callbacks
// re-posted as events on the Control Object's own thread.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <ole2.h>
#include <oleauto.h>

#include <atomic>
#include <string>
#include <vector>

namespace standin {

// How a member of the Control Object's interface reaches the service object.
enum class Route {
    Open,       // the Open sequence
    Close,      // CloseService and release
    Method,     // an SO method of the name list, same arguments, retval = result
    Property,   // Get/SetPropertyNumber or Get/SetPropertyString by index
    ResultCode, // PIDX_ResultCode; 101 while closed
    State,      // PIDX_State; OPOS_S_CLOSED while closed
    CoDescription,
    CoVersion,
    SoCallback, // SO... methods: re-posted as the application's events
};

// Argument letters: L long, S BSTR, l long by reference, s BSTR by reference.
// Property types: L long, B boolean, S string.
struct Member {
    DISPID id;
    Route route;
    int soMethod;       // index into the SO name list (Method)
    const char* args;   // Method arguments
    long propIndex;     // Property
    char propType;      // Property
    bool writable;      // Property
    DISPID eventId;     // SoCallback: the event fired to the application (0: SOProcessID)
};

struct SoName {
    const wchar_t* name;
    const wchar_t* fallback;  // older service objects' name, or null
};

// Minor release of the SO → how many names of the list it must resolve.
struct VersionNeed {
    long minorFrom;
    size_t names;
};

struct ControlClass {
    const CLSID* clsid;
    const IID* dispatchIid;
    const IID* eventsIid;
    const wchar_t* deviceClass;
    const SoName* soNames;
    size_t soNameCount;
    const VersionNeed* needs;
    size_t needCount;
    const Member* members;
    size_t memberCount;
};

// Window class of the hidden windows that carry SO... calls to the Control
// Object's thread. Unregistered when the DLL unloads: a later load would
// otherwise find the class still pointing into the old mapping.
constexpr wchar_t kWindowClass[] = L"ZVStandInControlObject";
void UnregisterWindowClass(HINSTANCE module);

extern const ControlClass kPosPrinterClass;
extern const ControlClass kCashDrawerClass;

class ControlObject : public IDispatch, public IConnectionPointContainer, public IProvideClassInfo2 {
public:
    explicit ControlObject(const ControlClass& cls);
    virtual ~ControlObject();
    ControlObject(const ControlObject&) = delete;
    ControlObject& operator=(const ControlObject&) = delete;

    HRESULT FinalConstruct();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* excepInfo, UINT* argErr) override;
    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;
    // IProvideClassInfo2
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** ppTI) override;
    HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override;

    // Runs on the Control Object's thread (window procedure).
    void FireEvent(DISPID eventId, DISPPARAMS* params);

private:
    class ConnectionPoint : public IConnectionPoint {
    public:
        explicit ConnectionPoint(ControlObject& owner) : m_owner(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
        ULONG STDMETHODCALLTYPE AddRef() override { return m_owner.AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return m_owner.Release(); }
        HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
        HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
        HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
        HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
        HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) override;

    private:
        ControlObject& m_owner;
    };
    struct Sink {
        DWORD cookie;
        IDispatch* dispatch;
    };

    const Member* FindMember(DISPID id) const;
    HRESULT InvokeMember(const Member& member, WORD flags, DISPPARAMS* params, VARIANT* result);
    HRESULT InvokeProperty(const Member& member, WORD flags, DISPPARAMS* params, VARIANT* result);
    HRESULT InvokeCallback(const Member& member, DISPPARAMS* params, VARIANT* result);
    long Open(const std::wstring& deviceName);
    long FailOpen(long result, long openResult);
    long Close();
    void ReleaseService();
    // Calls the SO by DISPID with already converted arguments (first argument
    // first); the method's OPOS result is the Invoke result.
    long CallService(DISPID id, VARIANT* args, size_t count, VARIANT* result = nullptr);
    DISPID ServiceId(const wchar_t* name);
    long GetServiceNumber(long index);

    const ControlClass& m_class;
    std::atomic<ULONG> m_ref{1};
    ConnectionPoint m_point{*this};
    std::vector<Sink> m_sinks;
    DWORD m_nextCookie = 1;
    DWORD m_thread = 0;
    HWND m_window = nullptr;

    IDispatch* m_service = nullptr;
    std::vector<DISPID> m_serviceIds;  // the SO name list, DISPID_UNKNOWN where missing
    long m_openResult = 0;
    // Tests play a service that refuses (ZV_STANDIN_REFUSE="SOMethodName N"):
    // the next N calls of that SO method answer OPOS_E_OFFLINE without
    // reaching it, and ResultCode reads so until the next call that does.
    bool Refused(int soMethod);
    std::wstring m_refuseName;
    long m_refuseCount = 0;
    long m_refused = 0;
    // And a service that stays in one state (ZV_STANDIN_STATE=N): State
    // reads N while open; 0 passes the service's own.
    long m_stuckState = 0;
};

}  // namespace standin
