/*
 * Binds a Control Object's dispatch interface and calls its event methods by DISPID. BindSink
 * looks up the five callback names before taking the lock, then stores the pointer and IDs
 * together under it. Each fire copies that pair under the lock and calls Invoke outside it. Data,
 * StatusUpdate and OutputComplete pass one VT_I4 argument, and Error passes four, the first by
 * reference. An unbound sink or a failed call raises OposEventError.
 */
#include "svcobj/foundation/event_sink_win.h"

#include <windows.h>
#include <oleauto.h>

#include "svcobj/foundation/errors.h"

namespace {
// Indexed by Callback, so this order must match the enum's.
const wchar_t* const kCallbackNames[CEventSink::CALLBACK_COUNT] = {
    L"SOData", L"SODirectIO", L"SOError", L"SOStatusUpdate", L"SOOutputComplete"};
}

void CEventSink::BindSink(IDispatch* dispatch) {
    long ids[CALLBACK_COUNT] = {0, 0, 0, 0, 0};
    if (dispatch != nullptr) {
        for (int i = 0; i < CALLBACK_COUNT; ++i) {
            LPOLESTR name = const_cast<LPOLESTR>(kCallbackNames[i]);
            DISPID id = 0;
            // A name the object lacks leaves DISPID 0, which Fire still invokes.
            if (FAILED(dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_SYSTEM_DEFAULT, &id))) id = 0;
            ids[i] = id;
        }
    }
    // Pointer and IDs change together, so a concurrent Fire never pairs a new pointer with old
    // IDs.
    std::lock_guard<std::mutex> guard(m_lock);
    m_dispatch = dispatch;
    for (int i = 0; i < CALLBACK_COUNT; ++i) m_dispIds[i] = ids[i];
}

long CEventSink::DispId(Callback which) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_dispIds[which];
}

void CEventSink::Fire(Callback which, int value, const char* failure) {
    IDispatch* dispatch;
    DISPID id;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        dispatch = m_dispatch;
        id = m_dispIds[which];
    }
    if (dispatch == nullptr) throw OposEventError(failure);
    VARIANTARG argument;
    VariantInit(&argument);
    argument.vt = VT_I4;
    argument.lVal = value;
    // One positional argument and no named ones. No result, exception info or argument error is
    // requested.
    DISPPARAMS params = {&argument, nullptr, 1, 0};
    const HRESULT hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                                        nullptr, nullptr);
    if (FAILED(hr)) throw OposEventError(failure);
}

void CEventSink::FireDataEvent(int status) { Fire(SO_DATA, status, "Error firing Data event."); }

void CEventSink::FireStatusUpdateEvent(int status) {
    Fire(SO_STATUS_UPDATE, status, "Error firing StatusUpdate event.");
}

void CEventSink::FireOutputCompleteEvent(int outputId) {
    Fire(SO_OUTPUT_COMPLETE, outputId, "Error firing OutputComplete event.");
}

void CEventSink::FireErrorEvent(long resultCode, long resultCodeExtended, long errorLocus, long* response) {
    IDispatch* dispatch;
    DISPID id;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        dispatch = m_dispatch;
        id = m_dispIds[SO_ERROR];
    }
    // A null response is refused before any call, since the callee writes through it.
    if (dispatch == nullptr || response == nullptr) throw OposEventError("Error firing Error event.");
    // Arguments last first, as IDispatch wants them.
    VARIANTARG arguments[4];
    for (VARIANTARG& argument : arguments) VariantInit(&argument);
    // arguments[0] holds the last parameter, so response is passed by reference and the
    // application's answer lands in *response.
    arguments[0].vt = VT_BYREF | VT_I4;
    arguments[0].plVal = response;
    arguments[1].vt = VT_I4;
    arguments[1].lVal = errorLocus;
    arguments[2].vt = VT_I4;
    arguments[2].lVal = resultCodeExtended;
    arguments[3].vt = VT_I4;
    arguments[3].lVal = resultCode;
    DISPPARAMS params = {arguments, nullptr, 4, 0};
    const HRESULT hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                                        nullptr, nullptr);
    if (FAILED(hr)) throw OposEventError("Error firing Error event.");
}
