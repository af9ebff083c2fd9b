/*
 * Hosts an OPOS Control Object in process. Create makes the control and keeps its IDispatch. It
 * activates the control in place against a ControlSite bound to an invisible STATIC child, and
 * connects an EventSink to the control's default source interface so status events reach the
 * page's handler. Every property read, property write and method call goes through Invoke, which
 * reverses and clears the argument VARIANTs built by Long and Text and turns a failed HRESULT into
 * a DispatchError. Destroy undoes Create and runs both at the start of Create and in the
 * destructor.
 */
#include "sotest/opos_control.h"

#include <ocidl.h>
#include <olectl.h>

#include <new>

namespace sotest {
namespace {

// EventSink::Invoke compares incoming dispatch ids with this one; events with any other id are
// acknowledged and dropped.
constexpr DISPID kStatusUpdateEvent = 5;
// A dispatch error's description is shown up to this many characters.
constexpr std::size_t kDescriptionLimit = 256;

// Converts to the ANSI code page for std::runtime_error. With a length of -1 the first call counts
// the terminator, so the string gets size-1 characters. A failed call returns 0 and gives an empty
// string, and an empty input returns 1 and skips the second call.
std::string Narrow(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

// The container side of one hosted control: client site, in-place site and
// frame, control site, and the ambient properties (UserMode is TRUE, so the
// control runs, not designs). The control is invisible, so most of it only
// has to answer politely.
class ControlSite final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame,
                    public IOleControlSite, public IDispatch {
public:
    // window_ is the invisible child the control is placed in; GetWindow and GetWindowContext
    // answer with it.
    explicit ControlSite(HWND window) : window_(window) {}

    // One object serves all five interfaces. IOleWindow maps to the in-place site and
    // IOleInPlaceUIWindow maps to the frame, so each query gets the vtable that has the requested
    // methods. Only a successful query adds a reference.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
            *ppv = static_cast<IOleClientSite*>(this);
        else if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceSite))
            *ppv = static_cast<IOleInPlaceSite*>(this);
        else if (IsEqualIID(riid, IID_IOleInPlaceFrame) || IsEqualIID(riid, IID_IOleInPlaceUIWindow))
            *ppv = static_cast<IOleInPlaceFrame*>(this);
        else if (IsEqualIID(riid, IID_IOleControlSite))
            *ppv = static_cast<IOleControlSite*>(this);
        else if (IsEqualIID(riid, IID_IDispatch))
            *ppv = static_cast<IDispatch*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // The object deletes itself when the last reference goes; the returned count is a copy, so it
    // never reads freed memory.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    // There is no container object: the out pointer is set to null and E_NOINTERFACE says so.
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
        if (container != nullptr) *container = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (in-place site and frame alike)
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (window == nullptr) return E_POINTER;
        *window = window_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    // The site hands itself out as the frame with an added reference, which the caller releases.
    // There is no document window. Position and clip are both the client area of the 1x1 child
    // window. The frame window reported is that child's root ancestor, with no accelerators.
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                               LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
        if (frame != nullptr) {
            *frame = this;
            AddRef();
        }
        if (document != nullptr) *document = nullptr;
        RECT area{};
        GetClientRect(window_, &area);
        if (position != nullptr) *position = area;
        if (clip != nullptr) *clip = area;
        if (info != nullptr) {
            info->fMDIApp = FALSE;
            info->hwndFrame = GetAncestor(window_, GA_ROOT);
            info->haccel = nullptr;
            info->cAccelEntries = 0;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceFrame
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE means the keystroke was not handled here.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IOleControlSite
    HRESULT STDMETHODCALLTYPE OnControlInfoChanged() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockInPlaceActive(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetExtendedControl(IDispatch** control) override {
        if (control != nullptr) *control = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnFocus(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ShowPropertyFrame() override { return E_NOTIMPL; }

    // IDispatch: the ambient properties
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count != nullptr) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Only the UserMode ambient is answered, with VARIANT_TRUE. Every other ambient id, and a call
    // without a result VARIANT, gets DISP_E_MEMBERNOTFOUND.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                     UINT*) override {
        if (id != DISPID_AMBIENT_USERMODE || result == nullptr) return DISP_E_MEMBERNOTFOUND;
        VariantInit(result);
        V_VT(result) = VT_BOOL;
        V_BOOL(result) = VARIANT_TRUE;
        return S_OK;
    }

private:
    // Starts at 1 for the creator, which must Release that reference; Create hands it to site_.
    ULONG refs_ = 1;
    HWND window_;
};

// Receives the control's events; only StatusUpdateEvent is of interest.
class EventSink final : public IDispatch {
public:
    // events_ is the control's source interface id, kept so that QueryInterface can answer for it.
    EventSink(const IID& events, OposControl::StatusHandler handler) : events_(events), handler_(std::move(handler)) {}

    // IUnknown, IDispatch and the control's event interface all get the same IDispatch vtable, so
    // a query for the event interface succeeds.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch) && !IsEqualIID(riid, events_))
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count != nullptr) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        // Ignored events still return S_OK. Only calls with the status dispid and exactly one
        // argument go on to the handler.
        if (id != kStatusUpdateEvent || params == nullptr || params->cArgs != 1) return S_OK;
        VARIANT data;
        VariantInit(&data);
        VARIANT* source = &params->rgvarg[0];
        // The status value may arrive by reference as VT_BYREF|VT_VARIANT, so one level is
        // unwrapped before conversion.
        if (V_VT(source) == (VT_BYREF | VT_VARIANT)) source = V_VARIANTREF(source);
        // The value is coerced to a long. A value that does not convert, or a page that passed an
        // empty handler, means the event is dropped.
        if (SUCCEEDED(VariantChangeType(&data, source, 0, VT_I4)) && handler_) {
            // An event must not throw back into the control.
            try {
                handler_(V_I4(&data));
            } catch (...) {
            }
        }
        return S_OK;
    }

private:
    ULONG refs_ = 1;
    IID events_;
    OposControl::StatusHandler handler_;
};

// Does nothing on success. With DISP_E_EXCEPTION and a description from the control, that text is
// used. Otherwise the text is built from the code, so DISP_E_MEMBERNOTFOUND becomes "Dispatch
// error 0x80020003".
void ThrowOnFailure(HRESULT hr, const EXCEPINFO& error) {
    if (SUCCEEDED(hr)) return;
    std::wstring description;
    if (hr == DISP_E_EXCEPTION && error.bstrDescription != nullptr) description = error.bstrDescription;
    if (description.empty()) {
        wchar_t text[64];
        wsprintfW(text, L"Dispatch error 0x%08lX", static_cast<unsigned long>(hr));
        description = text;
    }
    // A 300-character description keeps its first 256 characters.
    if (description.size() > kDescriptionLimit) description.resize(kDescriptionLimit);
    // The EXCEPINFO strings are freed before throwing. SysFreeString ignores null, so fields the
    // control left unset in the zeroed EXCEPINFO cause no harm.
    SysFreeString(error.bstrDescription);
    SysFreeString(error.bstrSource);
    SysFreeString(error.bstrHelpFile);
    throw DispatchError(description);
}

}  // namespace

// what() carries the ANSI form of the text for std::exception handlers, and Description keeps the
// wide original.
DispatchError::DispatchError(std::wstring description)
    : std::runtime_error(Narrow(description)), description_(std::move(description)) {}

// A VT_I4 argument owns nothing, so clearing it in Invoke frees nothing.
VARIANT Long(long value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}

// The copy uses an explicit length, so embedded null characters survive. A failed allocation
// throws bad_alloc rather than passing a null BSTR. The VARIANT owns the string until Invoke
// clears it.
VARIANT Text(const std::wstring& text) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (V_BSTR(&v) == nullptr) throw std::bad_alloc();
    return v;
}

OposControl::~OposControl() { Destroy(); }

// Unadvise comes first, while the control is still alive. Close and SetClientSite(nullptr) then
// make the control drop its hold on the site before the page's own site reference is released.
// Each pointer is nulled, so running Destroy again from Create or the destructor does nothing
// twice.
void OposControl::Destroy() {
    if (point_ != nullptr) {
        point_->Unadvise(cookie_);
        point_->Release();
        point_ = nullptr;
    }
    if (oleObject_ != nullptr) {
        oleObject_->Close(OLECLOSE_NOSAVE);
        oleObject_->SetClientSite(nullptr);
        oleObject_->Release();
        oleObject_ = nullptr;
    }
    if (dispatch_ != nullptr) {
        dispatch_->Release();
        dispatch_ = nullptr;
    }
    if (site_ != nullptr) {
        site_->Release();
        site_ = nullptr;
    }
}

// Returns false only when CoCreateInstance or the IDispatch query fails. In-place activation and
// event wiring are best effort: a control without IOleObject or without events still counts as
// created.
bool OposControl::Create(HWND parent, int controlId, const CLSID& classId, StatusHandler onStatusUpdate) {
    Destroy();
    // The control's place on the page: an invisible child with the control's id.
    window_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 1, 1, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), GetModuleHandleW(nullptr), nullptr);
    // This local reference is released at the end once dispatch_ and oleObject_ hold their own; on
    // the early failure path it is released at once.
    IUnknown* control = nullptr;
    if (FAILED(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&control))))
        return false;
    const HRESULT hr = control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_));
    if (FAILED(hr)) {
        control->Release();
        return false;
    }
    // The new site starts with one reference, owned by site_. SetClientSite and DoVerb take their
    // own.
    auto* site = new ControlSite(window_);
    site_ = static_cast<IOleClientSite*>(site);
    if (SUCCEEDED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&oleObject_)))) {
        oleObject_->SetClientSite(site);
        // A 1x1 rectangle, the same size as the invisible child window.
        RECT area{0, 0, 1, 1};
        oleObject_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, window_, &area);
    }
    // Events: the default source interface named by the control's class info.
    IProvideClassInfo2* info = nullptr;
    IConnectionPointContainer* container = nullptr;
    // Stays IID_NULL when the control lacks IProvideClassInfo2 or reports no default source, and
    // then no sink is connected.
    IID events = IID_NULL;
    if (SUCCEEDED(control->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)))) {
        info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events);
        info->Release();
    }
    if (!IsEqualIID(events, IID_NULL) &&
        SUCCEEDED(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
        // point_ is kept so that Destroy can Unadvise with cookie_.
        if (SUCCEEDED(container->FindConnectionPoint(events, &point_))) {
            // The sink starts with one reference, and Advise adds the connection point's own.
            // Releasing the local reference afterwards leaves the sink alive exactly as long as
            // the connection. After a failed Advise that same release deletes it.
            auto* sink = new EventSink(events, std::move(onStatusUpdate));
            if (FAILED(point_->Advise(sink, &cookie_))) {
                point_->Release();
                point_ = nullptr;
            }
            sink->Release();
        }
        container->Release();
    }
    control->Release();
    return true;
}

// IDispatch takes arguments last to first, so a copy is reversed: PrintNormal(station, data) is
// passed as {data, station}. The copy is shallow, and ownership stays with args. A property put
// must name its one argument DISPID_PROPERTYPUT.
void OposControl::Invoke(DISPID id, WORD flags, std::vector<VARIANT>& args, VARIANT* result, bool put) {
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), put ? &named : nullptr, static_cast<UINT>(reversed.size()), put ? 1u : 0u};
    EXCEPINFO error{};
    HRESULT hr = E_POINTER;
    if (dispatch_ != nullptr)
        hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &error, nullptr);
    // The arguments are cleared whether or not the call succeeded, and before any throw, so their
    // BSTRs are always freed.
    for (VARIANT& arg : args) VariantClear(&arg);
    if (dispatch_ == nullptr) throw DispatchError(L"The OPOS Control Object is not available.");
    ThrowOnFailure(hr, error);
}

// Reads the property and coerces it in place to VT_I4. A value that does not convert reads as 0,
// and a dispatch failure throws from Invoke.
long OposControl::GetLong(DISPID id) {
    std::vector<VARIANT> none;
    VARIANT value;
    VariantInit(&value);
    Invoke(id, DISPATCH_PROPERTYGET, none, &value);
    const HRESULT hr = VariantChangeType(&value, &value, 0, VT_I4);
    const long result = SUCCEEDED(hr) ? V_I4(&value) : 0;
    VariantClear(&value);
    return result;
}

// Any nonzero value is true, so VARIANT_TRUE (-1) reads as true.
bool OposControl::GetBool(DISPID id) { return GetLong(id) != 0; }

// Any type that converts comes back as text. A failed conversion or a null BSTR gives an empty
// string.
std::wstring OposControl::GetString(DISPID id) {
    std::vector<VARIANT> none;
    VARIANT value;
    VariantInit(&value);
    Invoke(id, DISPATCH_PROPERTYGET, none, &value);
    std::wstring text;
    if (SUCCEEDED(VariantChangeType(&value, &value, 0, VT_BSTR)) && V_BSTR(&value) != nullptr)
        text.assign(V_BSTR(&value), SysStringLen(V_BSTR(&value)));
    VariantClear(&value);
    return text;
}

void OposControl::PutLong(DISPID id, long value) {
    std::vector<VARIANT> args{Long(value)};
    Invoke(id, DISPATCH_PROPERTYPUT, args, nullptr, true);
}

// VT_BOOL needs VARIANT_TRUE (-1) for true, not 1.
void OposControl::PutBool(DISPID id, bool value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = value ? VARIANT_TRUE : VARIANT_FALSE;
    std::vector<VARIANT> args{v};
    Invoke(id, DISPATCH_PROPERTYPUT, args, nullptr, true);
}

void OposControl::PutString(DISPID id, const std::wstring& value) {
    std::vector<VARIANT> args{Text(value)};
    Invoke(id, DISPATCH_PROPERTYPUT, args, nullptr, true);
}

// args is taken by value, so callers' braced lists move in and Invoke clears them. The method's
// return value is coerced to a long, and 0 is returned when it does not convert.
long OposControl::Call(DISPID id, std::vector<VARIANT> args) {
    VARIANT value;
    VariantInit(&value);
    Invoke(id, DISPATCH_METHOD, args, &value);
    const long result = SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4)) ? V_I4(&value) : 0;
    VariantClear(&value);
    return result;
}

// Both by-reference VARIANTs point at locals and own nothing, so VariantClear in Invoke leaves
// data and string untouched. The control writes through them. Whatever BSTR string holds after the
// call is copied into text and freed.
long OposControl::DirectIO(DISPID id, long command, long& data, std::wstring& text) {
    BSTR string = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (string == nullptr) throw std::bad_alloc();
    VARIANT dataRef;
    VariantInit(&dataRef);
    V_VT(&dataRef) = VT_BYREF | VT_I4;
    V_I4REF(&dataRef) = &data;
    VARIANT stringRef;
    VariantInit(&stringRef);
    V_VT(&stringRef) = VT_BYREF | VT_BSTR;
    V_BSTRREF(&stringRef) = &string;
    std::vector<VARIANT> args{Long(command), dataRef, stringRef};
    long result = 0;
    try {
        result = Call(id, std::move(args));
    } catch (...) {
        SysFreeString(string);
        throw;
    }
    // A null BSTR after the call reads as empty text.
    text.assign(string != nullptr ? string : L"", string != nullptr ? SysStringLen(string) : 0);
    SysFreeString(string);
    return result;
}

}  // namespace sotest
