#pragma once
// The per-object queue of OPOS events and its delivery thread. Platform-free:
// the service object receives each event through CEventTarget on the
// delivery thread, never while the queue's lock is held.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>


enum OposEventType : int {
    EVENT_AUTO_DISABLE = -1,  // never queued: tells the target to disable the device
    EVENT_DATA = 1,
    EVENT_RESERVED = 2,
    EVENT_ERROR = 4,
    EVENT_OUTPUT_COMPLETE = 8,
    EVENT_STATUS_UPDATE = 16,
};

struct OposEvent {
    int type = 0;
    int value1 = 0;
    int value2 = 0;
    int value3 = 0;
    std::string text;
};

class CEventTarget {
public:
    virtual ~CEventTarget() = default;
    // Runs on the delivery thread, outside every lock of the queue.
    virtual void ProcessEvent(const OposEvent& event) = 0;
};

// Enabled event types for a flags word: nothing while frozen by the property
// or by the Control Object; else error and (reserved) while open, data with
// DataEventEnabled, output complete with AsyncMode, status update while
// enabled.
int EnabledEventsForFlags(std::uint32_t flags);

class CEventQueue {
public:
    CEventQueue();
    // Stops the delivery thread. A thread that does not come back within the
    // time limit (blocked inside a call into the Control Object, waiting for
    // the thread that runs this destructor) is left to end by itself; it
    // touches neither this object nor the target again.
    ~CEventQueue();
    CEventQueue(const CEventQueue&) = delete;
    CEventQueue& operator=(const CEventQueue&) = delete;

    void SetTarget(CEventTarget* target);

    void SetAllowableEvents(int mask);
    int GetAllowableEvents() const;
    void SetEnabledEvents(int mask);
    int GetEnabledEvents() const;
    // Clears, then sets bits of the enabled mask in one step, so that two
    // threads changing different types do not undo each other.
    void UpdateEnabledEvents(int clearMask, int setMask);

    void QueueEvent(const OposEvent& event);
    int GetEventCount(int type) const;
    void PurgeEvents(int type);
    void ClearEvents();
    void SetAutoDisable(bool on);

    // Ends delivery for good and waits up to timeoutMs for the delivery thread
    // to end; true when it did. Only the first call waits: later ones and
    // the destructor only look.
    bool Stop(int timeoutMs);

    // Delivery threads of this process still running, including abandoned
    // ones: the module must stay loaded while there are any.
    static int LiveDeliveryThreads();

    // Test hook: runs on the delivery thread, without the lock, each time a
    // pass found nothing deliverable and before it waits again.
    void SetIdleHookForTest(std::function<void()> hook);

    static constexpr int kStopTimeoutMs = 1000;

private:
    struct Shared;
    static void DeliveryLoop(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    std::atomic<bool> m_waitedForStop{false};
};
