#pragma once
// The Control Object's callbacks, bound by name and fired through its
// dispatch interface. The pointer is not reference-counted: the Control
// Object owns the service object, not the other way round.
#include <mutex>


struct IDispatch;

// Messages the delivery thread sends to a service object's hidden window, so
// that data and error events reach the Control Object on the object's thread
// (WM_USER + 101, + 102, + 104).
constexpr unsigned WM_SO_DATA = 0x0400 + 101;
constexpr unsigned WM_SO_ERROR = 0x0400 + 102;
constexpr unsigned WM_SO_OUTPUTCOMPLETE = 0x0400 + 104;

class CEventSink {
public:
    enum Callback { SO_DATA, SO_DIRECT_IO, SO_ERROR, SO_STATUS_UPDATE, SO_OUTPUT_COMPLETE, CALLBACK_COUNT };

    // Looks up the five callback names; a name the Control Object lacks
    // keeps DISPID 0. A null pointer unbinds.
    void BindSink(IDispatch* dispatch);

    // Throw OposEventError when the call fails or nothing is bound.
    void FireDataEvent(int status);
    void FireStatusUpdateEvent(int status);
    void FireOutputCompleteEvent(int outputId);
    // *response goes in as the preset answer and comes back as the
    // application's (by reference, as the Control Object passes it on).
    void FireErrorEvent(long resultCode, long resultCodeExtended, long errorLocus, long* response);

    long DispId(Callback which) const;

private:
    void Fire(Callback which, int value, const char* failure);

    // Binding happens on the object's thread, firing also on the delivery
    // thread: the pair is read under the lock, the call made outside it.
    mutable std::mutex m_lock;
    IDispatch* m_dispatch = nullptr;
    long m_dispIds[CALLBACK_COUNT] = {0, 0, 0, 0, 0};
};
