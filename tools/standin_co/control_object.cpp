/*
 * Implements a COM automation Control Object whose behaviour comes from a ControlClass table.
 * Invoke finds the DISPID in the member table and routes it. Properties go to the service object's
 * GetProperty/SetProperty methods, methods are converted and forwarded through CallService, and SO
 * callbacks become events on the connected sinks. Open locates the service object through the
 * registry, resolves its method DISPIDs in table order, calls OpenService passing this object, and
 * checks the version. A non-null m_service means open, and Close or FailOpen undo the open.
 * Callbacks from other threads are carried to the creating thread through a message-only window.
 * Two environment variables can force refusals or a fixed State.
 */
#include "control_object.h"

#include <cstring>
#include <cwchar>
#include <mutex>

#include "svcobj/com/com_object.h"
#include "svcobj/foundation/opos_standard.h"

namespace standin {
namespace {

// Positions in both SO name lists.
constexpr int kGetPropertyNumber = 1;
constexpr int kSetPropertyNumber = 2;
constexpr int kGetPropertyString = 3;
constexpr int kSetPropertyString = 4;
constexpr int kOpenService = 5;
// Reported as the Control Object version. Split as Open splits versions (value / 1000000 and
// (value / 1000) % 1000), it is major 1, minor 14.
constexpr long kControlObjectVersion = 1014000;

// A private message number in the WM_APP range, handled only by WindowProc.
constexpr UINT kEventMessage = WM_APP + 1;

// Built on the sending thread's stack. It remains valid because SendMessageW does not return until
// WindowProc has fired the event.
struct EventCall {
    ControlObject* object;
    DISPID eventId;
    DISPPARAMS* params;
};

// Finds the DLL that holds this code from the address of one of its functions, without adding a
// load reference.
HMODULE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

// A caller on another thread may still wait in here when the application
// lets the object go and ends COM on its thread, which unloads this DLL: the
// caller would return into unmapped code. From the first such call on, the
// DLL stays loaded for the rest of the process.
void KeepModuleLoaded() {
    static std::once_flag once;
    // Pinning cannot be undone, so it is done at most once per process.
    std::call_once(once, [] {
        HMODULE module = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&KeepModuleLoaded), &module);
    });
}

// Runs on the thread that owns the window, which is the Control Object's thread. A cross-thread
// SendMessageW to it completes only when that thread retrieves messages.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kEventMessage) {
        auto* call = reinterpret_cast<EventCall*>(lParam);
        call->object->FireEvent(call->eventId, call->params);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Registration happens once per process, and the cached result is returned afterwards. A class
// that already exists counts as success.
bool RegisterWindowClass() {
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = ThisModule();
        wc.lpszClassName = kWindowClass;
        registered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    });
    return registered;
}

// Asks for the size first, then reads into a buffer one wchar_t larger, so a value stored without
// a terminator still ends in one. The text is then cut at the first NUL. Only REG_SZ is accepted.
// A null name reads the key's default value.
bool ReadString(HKEY key, const wchar_t* name, std::wstring& out) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &size) != ERROR_SUCCESS) {
        return false;
    }
    text.resize(wcsnlen(text.c_str(), text.size()));
    out = text;
    return true;
}

// Accepts a null result, for callers that discard the return value.
void SetLong(VARIANT* result, long value) {
    if (result == nullptr) return;
    VariantInit(result);
    V_VT(result) = VT_I4;
    V_I4(result) = value;
}

// Converts the application's arguments (last first in rgvarg) into the SO's
// argument list (first first); by-reference arguments stay references.
HRESULT ConvertArguments(const char* letters, DISPPARAMS* params, std::vector<VARIANT>& out, UINT* argErr) {
    // The argument count must equal the number of letters exactly; optional arguments are not
    // supported.
    const size_t count = strlen(letters);
    if (params->cArgs != count) return DISP_E_BADPARAMCOUNT;
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        VARIANT& dst = out[i];
        VariantInit(&dst);
        // Reverses the order: with count 3, out[0] comes from rgvarg[2] and out[2] from rgvarg[0].
        VARIANT* src = &params->rgvarg[count - 1 - i];
        // Unwraps one level of VARIANT reference, the form in which script clients pass
        // by-reference arguments.
        if (V_VT(src) == (VT_BYREF | VT_VARIANT)) src = V_VARIANTREF(src);
        HRESULT hr = S_OK;
        switch (letters[i]) {
        case 'L': hr = VariantChangeType(&dst, src, 0, VT_I4); break;
        case 'S': hr = VariantChangeType(&dst, src, 0, VT_BSTR); break;
        case 'l':
            // A plain VT_I4 becomes a reference to the storage inside params, so what the SO
            // writes lands in the caller's own argument array. Nothing is copied or owned, so
            // ClearArguments leaves these alone.
            if (V_VT(src) == (VT_BYREF | VT_I4)) dst = *src;
            else if (V_VT(src) == VT_I4) { V_VT(&dst) = VT_BYREF | VT_I4; V_I4REF(&dst) = &V_I4(src); }
            else hr = DISP_E_TYPEMISMATCH;
            break;
        case 's':
            if (V_VT(src) == (VT_BYREF | VT_BSTR)) dst = *src;
            else if (V_VT(src) == VT_BSTR) { V_VT(&dst) = VT_BYREF | VT_BSTR; V_BSTRREF(&dst) = &V_BSTR(src); }
            else hr = DISP_E_TYPEMISMATCH;
            break;
        }
        // Any conversion failure is reported as DISP_E_TYPEMISMATCH. argErr gets the position in
        // rgvarg order, and the copies converted so far are freed. A letter other than the four
        // leaves dst VT_EMPTY and succeeds.
        if (FAILED(hr)) {
            if (argErr != nullptr) *argErr = static_cast<UINT>(count - 1 - i);
            for (size_t j = 0; j < i; ++j) VariantClear(&out[j]);
            return DISP_E_TYPEMISMATCH;
        }
    }
    return S_OK;
}

// Only 'L' and 'S' entries own converted copies. 'l' and 's' entries point into the application's
// variants and must not be cleared.
void ClearArguments(const char* letters, std::vector<VARIANT>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (letters[i] == 'L' || letters[i] == 'S') VariantClear(&args[i]);
    }
}

}  // namespace

void UnregisterWindowClass(HINSTANCE module) { UnregisterClassW(kWindowClass, module); }

// Records the creating thread for InvokeCallback and holds a module lock until the destructor.
// ZV_STANDIN_REFUSE is read as "NAME COUNT": "ClaimDevice 2" makes the next two ClaimDevice calls
// fail, and both fields must parse. A nonzero ZV_STANDIN_STATE is reported as State while the
// service is open.
ControlObject::ControlObject(const ControlClass& cls) : m_class(cls), m_thread(GetCurrentThreadId()) {
    zvcom::ModuleLock();
    wchar_t refuse[128] = L"";
    if (GetEnvironmentVariableW(L"ZV_STANDIN_REFUSE", refuse, 128) > 0) {
        wchar_t name[64] = L"";
        if (swscanf(refuse, L"%63ls %ld", name, &m_refuseCount) == 2) m_refuseName = name;
    }
    wchar_t state[16] = L"";
    if (GetEnvironmentVariableW(L"ZV_STANDIN_STATE", state, 16) > 0) m_stuckState = wcstol(state, nullptr, 10);
}

// Compares against the primary SO name at that position, never the fallback, and uses up one
// refusal per match.
bool ControlObject::Refused(int soMethod) {
    if (m_refuseCount <= 0 || m_refuseName != m_class.soNames[soMethod].name) return false;
    --m_refuseCount;
    return true;
}

// Drops the service object before releasing the sinks and destroying the window. The module lock
// goes last, so the DLL stays locked while this runs.
ControlObject::~ControlObject() {
    ReleaseService();
    for (Sink& sink : m_sinks) sink.dispatch->Release();
    if (m_window != nullptr) DestroyWindow(m_window);
    zvcom::ModuleUnlock();
}

HRESULT ControlObject::FinalConstruct() {
    // The window that carries SO... calls from other threads to ours.
    if (!RegisterWindowClass()) return HRESULT_FROM_WIN32(GetLastError());
    // The window is message-only (HWND_MESSAGE) and belongs to the thread that runs
    // FinalConstruct. If it cannot be created, construction fails with the Win32 error.
    m_window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(), nullptr);
    if (m_window == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    return S_OK;
}

HRESULT ControlObject::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    // The class's own dispatch IID is answered with the same IDispatch, so clients that bind by
    // IID and by late binding reach the same Invoke.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, *m_class.dispatchIid)) {
        *ppv = static_cast<IDispatch*>(this);
    } else if (IsEqualIID(riid, IID_IConnectionPointContainer)) {
        *ppv = static_cast<IConnectionPointContainer*>(this);
    } else if (IsEqualIID(riid, IID_IProvideClassInfo) || IsEqualIID(riid, IID_IProvideClassInfo2)) {
        *ppv = static_cast<IProvideClassInfo2*>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG ControlObject::AddRef() { return ++m_ref; }

// The object deletes itself when the count reaches zero. The destructor then releases the service
// object and sinks.
ULONG ControlObject::Release() {
    const ULONG left = --m_ref;
    if (left == 0) delete this;
    return left;
}

HRESULT ControlObject::GetTypeInfoCount(UINT* count) {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT ControlObject::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    // The single type info comes from the module's type library, selected by the class's dispatch
    // IID.
    if (index != 0) return DISP_E_BADINDEX;
    return zvcom::GetModuleTypeInfo(*m_class.dispatchIid, info);
}

HRESULT ControlObject::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* info = nullptr;
    HRESULT hr = zvcom::GetModuleTypeInfo(*m_class.dispatchIid, &info);
    if (FAILED(hr)) return hr;
    // Names resolve through the type library, not the member table. A name the library knows but
    // the table lacks resolves here yet fails in Invoke with DISP_E_MEMBERNOTFOUND.
    hr = DispGetIDsOfNames(info, names, count, ids);
    info->Release();
    return hr;
}

const Member* ControlObject::FindMember(DISPID id) const {
    for (size_t i = 0; i < m_class.memberCount; ++i) {
        if (m_class.members[i].id == id) return &m_class.members[i];
    }
    return nullptr;
}

HRESULT ControlObject::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO*, UINT* argErr) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (params == nullptr) return E_INVALIDARG;
    const Member* member = FindMember(id);
    if (member == nullptr) return DISP_E_MEMBERNOTFOUND;

    switch (member->route) {
    case Route::Property:
    case Route::ResultCode:
    case Route::State:
    case Route::CoDescription:
    case Route::CoVersion:
        return InvokeProperty(*member, flags, params, result);
    case Route::SoCallback:
        return InvokeCallback(*member, params, result);
    case Route::Open: {
        // Open's single argument is converted to BSTR. An empty string may arrive as a null BSTR
        // and is passed on as L"". The OPOS result goes into result, and the HRESULT is S_OK even
        // when opening fails.
        if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        VARIANT name;
        VariantInit(&name);
        VARIANT* src = &params->rgvarg[0];
        if (V_VT(src) == (VT_BYREF | VT_VARIANT)) src = V_VARIANTREF(src);
        if (FAILED(VariantChangeType(&name, src, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
        const long rc = Open(V_BSTR(&name) != nullptr ? V_BSTR(&name) : L"");
        VariantClear(&name);
        SetLong(result, rc);
        return S_OK;
    }
    case Route::Close:
        if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        SetLong(result, Close());
        return S_OK;
    case Route::Method: {
        std::vector<VARIANT> args;
        const HRESULT hr = ConvertArguments(member->args, params, args, argErr);
        if (FAILED(hr)) return hr;
        // Stays OPOS_E_CLOSED when no service is open. A refusal stores OPOS_E_OFFLINE in
        // m_refused, which ResultCode reports until a later method reaches the SO and resets it. A
        // name Open never resolved stays DISPID_UNKNOWN and yields OPOS_E_NOSERVICE.
        long rc = OPOS_E_CLOSED;
        if (m_service != nullptr && Refused(member->soMethod)) {
            rc = m_refused = OPOS_E_OFFLINE;
        } else if (m_service != nullptr) {
            m_refused = 0;
            const DISPID target = m_serviceIds[member->soMethod];
            rc = target == DISPID_UNKNOWN ? OPOS_E_NOSERVICE : CallService(target, args.data(), args.size());
        }
        ClearArguments(member->args, args);
        SetLong(result, rc);
        return S_OK;
    }
    }
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT ControlObject::InvokeProperty(const Member& member, WORD flags, DISPPARAMS* params, VARIANT* result) {
    // Either put flag counts as a put; anything else is read as a get.
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    if (!put) {
        if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        if (result == nullptr) return S_OK;
        VariantInit(result);
        switch (member.route) {
        case Route::ResultCode:
            // An open object reports a pending refusal before the SO's own ResultCode; a closed
            // one reports OPOS_E_CLOSED.
            if (m_service != nullptr && m_refused != 0) SetLong(result, m_refused);
            else SetLong(result, m_service != nullptr ? GetServiceNumber(PIDX_ResultCode) : OPOS_E_CLOSED);
            return S_OK;
        case Route::State:
            if (m_service == nullptr) SetLong(result, OPOS_S_CLOSED);
            else SetLong(result, m_stuckState != 0 ? m_stuckState : GetServiceNumber(PIDX_State));
            return S_OK;
        case Route::CoVersion:
            SetLong(result, kControlObjectVersion);
            return S_OK;
        case Route::CoDescription: {
            const std::wstring text = std::wstring(L"OPOS ") + m_class.deviceClass + L" Control (stand-in)";
            V_VT(result) = VT_BSTR;
            V_BSTR(result) = SysAllocString(text.c_str());
            return S_OK;
        }
        default:
            break;
        }
        // The result starts as a null BSTR. It takes over the SO's returned string when that
        // string is a BSTR; anything else is cleared. If the result is still null, an empty string
        // is allocated, so the caller always receives a valid BSTR.
        if (member.propType == 'S') {
            V_VT(result) = VT_BSTR;
            V_BSTR(result) = nullptr;
            if (m_service != nullptr && m_serviceIds[kGetPropertyString] != DISPID_UNKNOWN) {
                VARIANT index;
                VariantInit(&index);
                V_VT(&index) = VT_I4;
                V_I4(&index) = member.propIndex;
                VARIANT text;
                VariantInit(&text);
                CallService(m_serviceIds[kGetPropertyString], &index, 1, &text);
                if (V_VT(&text) == VT_BSTR) *result = text;
                else VariantClear(&text);
            }
            if (V_BSTR(result) == nullptr) V_BSTR(result) = SysAllocString(L"");
            return S_OK;
        }
        // A closed object reads every numeric property as 0. 'B' properties are reported as
        // VARIANT_TRUE or VARIANT_FALSE, not as the SO's number.
        const long value = m_service != nullptr ? GetServiceNumber(member.propIndex) : 0;
        if (member.propType == 'B') {
            V_VT(result) = VT_BOOL;
            V_BOOL(result) = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        } else {
            SetLong(result, value);
        }
        return S_OK;
    }

    // Only writable table properties accept puts. A put while closed succeeds without doing
    // anything, and the SO's answer to a put is ignored.
    if (member.route != Route::Property || !member.writable) return DISP_E_MEMBERNOTFOUND;
    if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    if (m_service == nullptr) return S_OK;
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    V_VT(&args[0]) = VT_I4;
    V_I4(&args[0]) = member.propIndex;
    VARIANT* src = &params->rgvarg[0];
    if (V_VT(src) == (VT_BYREF | VT_VARIANT)) src = V_VARIANTREF(src);
    if (member.propType == 'S') {
        if (FAILED(VariantChangeType(&args[1], src, 0, VT_BSTR))) return DISP_E_TYPEMISMATCH;
        if (m_serviceIds[kSetPropertyString] != DISPID_UNKNOWN) CallService(m_serviceIds[kSetPropertyString], args, 2);
    } else {
        if (FAILED(VariantChangeType(&args[1], src, 0, VT_I4))) return DISP_E_TYPEMISMATCH;
        // Booleans reach the service object as 1 and 0, never as -1.
        if (member.propType == 'B') V_I4(&args[1]) = V_I4(&args[1]) != 0 ? 1 : 0;
        if (m_serviceIds[kSetPropertyNumber] != DISPID_UNKNOWN) CallService(m_serviceIds[kSetPropertyNumber], args, 2);
    }
    // args[0] holds a plain long, so only the converted value needs freeing.
    VariantClear(&args[1]);
    return S_OK;
}

HRESULT ControlObject::InvokeCallback(const Member& member, DISPPARAMS* params, VARIANT* result) {
    // eventId 0 marks the process ID request, answered directly without firing an event.
    if (member.eventId == 0) {  // SOProcessID
        SetLong(result, static_cast<long>(GetCurrentProcessId()));
        return S_OK;
    }
    // Events reach the application on the Control Object's thread; a caller
    // on another thread (the SO's delivery thread) waits until they are
    // fired, so by-reference answers (error response, DirectIO data) return.
    if (GetCurrentThreadId() == m_thread || m_window == nullptr) {
        FireEvent(member.eventId, params);
    } else {
        KeepModuleLoaded();
        EventCall call{this, member.eventId, params};
        SendMessageW(m_window, kEventMessage, 0, reinterpret_cast<LPARAM>(&call));
    }
    // The callback always returns an empty result.
    if (result != nullptr) VariantInit(result);
    return S_OK;
}

void ControlObject::FireEvent(DISPID eventId, DISPPARAMS* params) {
    // A sink may unadvise from inside its handler: fire to a copy.
    std::vector<IDispatch*> sinks;
    // Each sink in the copy holds its own reference, so an Unadvise during firing cannot free one
    // that is still to be called.
    for (const Sink& sink : m_sinks) {
        sink.dispatch->AddRef();
        sinks.push_back(sink.dispatch);
    }
    // Holds the object alive in case a handler releases the application's last reference.
    AddRef();
    for (IDispatch* sink : sinks) {
        // params is passed through unchanged, so by-reference values a handler writes reach the
        // SO. Sink HRESULTs are ignored.
        sink->Invoke(eventId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params, nullptr, nullptr, nullptr);
        sink->Release();
    }
    Release();
}

DISPID ControlObject::ServiceId(const wchar_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR text = const_cast<LPOLESTR>(name);
    // Any lookup failure leaves DISPID_UNKNOWN, which callers treat as a missing method.
    if (FAILED(m_service->GetIDsOfNames(IID_NULL, &text, 1, LOCALE_SYSTEM_DEFAULT, &id))) id = DISPID_UNKNOWN;
    return id;
}

long ControlObject::CallService(DISPID id, VARIANT* args, size_t count, VARIANT* result) {
    // Arguments arrive first-first and are reversed into DISPPARAMS order: with count 3, args[0]
    // becomes reversed[2]. The VARIANT structs are copied shallowly, so the caller keeps ownership
    // of their contents.
    std::vector<VARIANT> reversed(count);
    for (size_t i = 0; i < count; ++i) reversed[count - 1 - i] = args[i];
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(count), 0};
    VARIANT answer;
    VariantInit(&answer);
    EXCEPINFO excep = {};
    UINT argErr = 0;
    const HRESULT hr = m_service->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, &answer,
                                         &excep, &argErr);
    // The three EXCEPINFO strings are freed because the SO may have filled them.
    if (FAILED(hr)) {
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
        // A signature that does not match is a missing service, as for the
        // standard Control Objects.
        return OPOS_E_NOSERVICE;
    }
    if (result != nullptr) {
        *result = answer;
        return OPOS_SUCCESS;
    }
    // No retval (VT_EMPTY) reads as success, as the standard ones do.
    long rc = OPOS_SUCCESS;
    // An answer that cannot convert to a long is freed and reported as success.
    if (V_VT(&answer) != VT_EMPTY && SUCCEEDED(VariantChangeType(&answer, &answer, 0, VT_I4))) rc = V_I4(&answer);
    VariantClear(&answer);
    return rc;
}

long ControlObject::GetServiceNumber(long index) {
    // Without a GetPropertyNumber method every number reads as 0.
    if (m_serviceIds[kGetPropertyNumber] == DISPID_UNKNOWN) return 0;
    VARIANT arg;
    VariantInit(&arg);
    V_VT(&arg) = VT_I4;
    V_I4(&arg) = index;
    return CallService(m_serviceIds[kGetPropertyNumber], &arg, 1);
}

long ControlObject::FailOpen(long result, long openResult) {
    // Used by every failing path of Open to drop any service object and record the open result.
    ReleaseService();
    m_openResult = openResult;
    return result;
}

void ControlObject::ReleaseService() {
    if (m_service != nullptr) m_service->Release();
    m_service = nullptr;
    m_serviceIds.clear();
}

long ControlObject::Open(const std::wstring& deviceName) {
    // A second Open leaves the current service open and reports OPOS_OR_ALREADYOPEN.
    if (m_service != nullptr) {
        m_openResult = OPOS_OR_ALREADYOPEN;
        return OPOS_E_ILLEGAL;
    }
    // 1. The device key, through an alias value of the class key if there is one.
    const std::wstring classPath = std::wstring(L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\") + m_class.deviceClass;
    HKEY classKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, classPath.c_str(), 0, KEY_READ, &classKey) != ERROR_SUCCESS) {
        return FailOpen(OPOS_E_NOEXIST, OPOS_OR_REGBADNAME);
    }
    std::wstring keyName = deviceName;
    std::wstring alias;
    // A string value under the class key named after the device redirects to another subkey, and
    // that key name is also what OpenService receives. An empty device name never opens a key.
    if (!deviceName.empty() && ReadString(classKey, deviceName.c_str(), alias)) keyName = alias;
    HKEY deviceKey = nullptr;
    const bool found = !keyName.empty() && RegOpenKeyExW(classKey, keyName.c_str(), 0, KEY_READ, &deviceKey) == ERROR_SUCCESS;
    RegCloseKey(classKey);
    if (!found) return FailOpen(OPOS_E_NOEXIST, OPOS_OR_REGBADNAME);

    // 2. The service object by the ProgID in the key's default value.
    std::wstring progId;
    const bool haveProgId = ReadString(deviceKey, nullptr, progId);
    RegCloseKey(deviceKey);
    CLSID clsid;
    if (!haveProgId || FAILED(CLSIDFromProgID(progId.c_str(), &clsid))) {
        return FailOpen(OPOS_E_NOSERVICE, OPOS_OR_REGPROGID);
    }
    IUnknown* unknown = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown)))) {
        return FailOpen(OPOS_E_NOSERVICE, OPOS_OR_CREATE);
    }
    // m_service is reset to null on failure because FailOpen releases anything that is not null.
    const HRESULT qi = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&m_service));
    unknown->Release();
    if (FAILED(qi)) {
        m_service = nullptr;
        return FailOpen(OPOS_E_NOSERVICE, OPOS_OR_BADIF);
    }

    // 3. The method names, in order, up to the first one that is missing.
    m_serviceIds.assign(m_class.soNameCount, DISPID_UNKNOWN);
    size_t resolved = 0;
    for (; resolved < m_class.soNameCount; ++resolved) {
        const SoName& name = m_class.soNames[resolved];
        DISPID id = ServiceId(name.name);
        if (id == DISPID_UNKNOWN && name.fallback != nullptr) id = ServiceId(name.fallback);
        if (id == DISPID_UNKNOWN) break;
        m_serviceIds[resolved] = id;
    }
    // resolved at or below 5 means OpenService or an earlier required method is missing.
    if (resolved <= kOpenService) return FailOpen(OPOS_E_NOSERVICE, OPOS_OR_BADIF);

    // 4. OpenService with the class, the device key's name and ourselves.
    VARIANT args[3];
    for (VARIANT& arg : args) VariantInit(&arg);
    V_VT(&args[0]) = VT_BSTR;
    V_BSTR(&args[0]) = SysAllocString(m_class.deviceClass);
    V_VT(&args[1]) = VT_BSTR;
    V_BSTR(&args[1]) = SysAllocString(keyName.c_str());
    V_VT(&args[2]) = VT_DISPATCH;
    // Passed without AddRef and deliberately not cleared, since no reference was added. The SO
    // later calls back through this pointer with the SO... members.
    V_DISPATCH(&args[2]) = static_cast<IDispatch*>(this);
    const long opened = CallService(m_serviceIds[kOpenService], args, 3);
    VariantClear(&args[0]);
    VariantClear(&args[1]);
    if (opened != OPOS_SUCCESS) {
        // GetOpenResult is optional, and a success from it does not replace OPOS_OR_FAILEDOPEN.
        long openResult = OPOS_OR_FAILEDOPEN;
        const DISPID getOpenResult = ServiceId(L"GetOpenResult");
        if (getOpenResult != DISPID_UNKNOWN) {
            const long reported = CallService(getOpenResult, nullptr, 0);
            if (reported != OPOS_SUCCESS) openResult = reported;
        }
        return FailOpen(opened, openResult);
    }

    // 5. The version: major 1, and enough names for its minor release.
    const long version = GetServiceNumber(PIDX_ServiceObjectVersion);
    // For example, 1014003 gives major 1, minor 14. For the printer the last need with minorFrom
    // at or below 14 is {13, 38}, so all 38 names must have resolved.
    const long major = version / 1000000;
    const long minor = (version / 1000) % 1000;
    size_t needed = m_class.soNameCount;
    for (size_t i = 0; i < m_class.needCount; ++i) {
        if (minor >= m_class.needs[i].minorFrom) needed = m_class.needs[i].names;
    }
    if (major != 1 || resolved < needed) {
        // The service opened successfully, so it is closed before being released.
        const DISPID closeService = ServiceId(L"CloseService");
        if (closeService != DISPID_UNKNOWN) CallService(closeService, nullptr, 0);
        return FailOpen(OPOS_E_NOSERVICE, OPOS_OR_BADVERSION);
    }
    m_openResult = OPOS_SUCCESS;
    return OPOS_SUCCESS;
}

long ControlObject::Close() {
    if (m_service == nullptr) return OPOS_E_CLOSED;
    const DISPID closeService = ServiceId(L"CloseService");
    // Tries CloseService first, then Close.
    DISPID id = closeService != DISPID_UNKNOWN ? closeService : ServiceId(L"Close");
    const long rc = id != DISPID_UNKNOWN ? CallService(id, nullptr, 0) : OPOS_E_NOSERVICE;
    // The SO is released whatever Close returned, so the object is closed afterwards in every
    // case.
    ReleaseService();
    return rc;
}

HRESULT ControlObject::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    // Enumeration is not offered; clients must ask FindConnectionPoint for the events IID.
    if (ppEnum != nullptr) *ppEnum = nullptr;
    return E_NOTIMPL;
}

HRESULT ControlObject::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (ppCP == nullptr) return E_POINTER;
    *ppCP = nullptr;
    // Only the class's own events IID has a connection point, the embedded m_point.
    if (!IsEqualIID(riid, *m_class.eventsIid)) return CONNECT_E_NOCONNECTION;
    *ppCP = &m_point;
    m_point.AddRef();
    return S_OK;
}

HRESULT ControlObject::GetClassInfo(ITypeInfo** ppTI) {
    if (ppTI == nullptr) return E_POINTER;
    return zvcom::GetModuleTypeInfo(*m_class.clsid, ppTI);
}

HRESULT ControlObject::GetGUID(DWORD kind, GUID* guid) {
    if (guid == nullptr) return E_POINTER;
    // Only the default source dispatch interface is reported: the class's events IID.
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
    *guid = *m_class.eventsIid;
    return S_OK;
}

HRESULT ControlObject::ConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT ControlObject::ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (iid == nullptr) return E_POINTER;
    *iid = *m_owner.m_class.eventsIid;
    return S_OK;
}

HRESULT ControlObject::ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (ppCPC == nullptr) return E_POINTER;
    *ppCPC = &m_owner;
    m_owner.AddRef();
    return S_OK;
}

HRESULT ControlObject::ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (sink == nullptr || cookie == nullptr) return E_POINTER;
    IDispatch* dispatch = nullptr;
    // The class's events IID is preferred, with plain IDispatch as the fallback. The reference
    // from QueryInterface is kept until Unadvise or destruction.
    if (FAILED(sink->QueryInterface(*m_owner.m_class.eventsIid, reinterpret_cast<void**>(&dispatch))) &&
        FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
        return CONNECT_E_CANNOTCONNECT;
    }
    *cookie = m_owner.m_nextCookie++;
    m_owner.m_sinks.push_back({*cookie, dispatch});
    return S_OK;
}

HRESULT ControlObject::ConnectionPoint::Unadvise(DWORD cookie) {
    // Removes only the first sink with that cookie, releasing it.
    for (auto it = m_owner.m_sinks.begin(); it != m_owner.m_sinks.end(); ++it) {
        if (it->cookie == cookie) {
            it->dispatch->Release();
            m_owner.m_sinks.erase(it);
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT ControlObject::ConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
    // Enumerating connections is not offered; the pointer is nulled so callers see no enumerator.
    if (ppEnum != nullptr) *ppEnum = nullptr;
    return E_NOTIMPL;
}

}  // namespace standin
