#include "svcobj/foundation/event_queue.h"

#include <chrono>

#include "svcobj/foundation/device_flags.h"
#include "svcobj/foundation/errors.h"

namespace {

std::atomic<int> g_liveDeliveryThreads{0};

// Count slot of a single event type, or -1 for anything else.
int CountSlot(int type) {
    switch (type) {
    case EVENT_DATA: return 0;
    case EVENT_RESERVED: return 1;
    case EVENT_ERROR: return 2;
    case EVENT_OUTPUT_COMPLETE: return 3;
    case EVENT_STATUS_UPDATE: return 4;
    default: return -1;
    }
}

}  // namespace

int EnabledEventsForFlags(std::uint32_t flags) {
    if (flags & (DEVFLAG_FREEZE_EVENTS | DEVFLAG_CO_FROZEN)) return 0;
    int mask = 0;
    if (flags & DEVFLAG_OPEN) mask |= EVENT_RESERVED | EVENT_ERROR;
    if (flags & DEVFLAG_DATA_EVENT_ENABLED) mask |= EVENT_DATA;
    if (flags & DEVFLAG_ASYNC_MODE) mask |= EVENT_OUTPUT_COMPLETE;
    // Status updates held by a freeze of an enabled device go out once it
    // thaws, not only after the next enable.
    if (flags & DEVFLAG_ENABLED) mask |= EVENT_STATUS_UPDATE;
    return mask;
}

// Everything the delivery thread touches lives here, shared with it, so that
// a thread abandoned by the destructor never reaches freed memory.
struct CEventQueue::Shared {
    mutable std::mutex lock;
    std::condition_variable wake;
    std::condition_variable ended;
    std::deque<OposEvent> queue;
    int counts[5] = {0, 0, 0, 0, 0};
    std::atomic<int> allowable{0};
    int enabled = 0;
    bool work = false;  // something may be deliverable
    bool stop = false;
    bool finished = false;
    std::atomic<bool> autoDisable{false};
    std::atomic<bool> autoDisablePending{false};
    CEventTarget* target = nullptr;
    std::function<void()> idleHook;
};

CEventQueue::CEventQueue() : m_shared(std::make_shared<Shared>()) {
    g_liveDeliveryThreads.fetch_add(1);
    m_thread = std::thread(DeliveryLoop, m_shared);
}

CEventQueue::~CEventQueue() {
    if (m_thread.get_id() == std::this_thread::get_id()) {
        // Destroyed from inside a delivery: the loop ends when the call returns.
        Stop(0);
        m_thread.detach();
        return;
    }
    // A thread that did not end within one wait is blocked: waiting again
    // would only delay the caller.
    if (Stop(m_waitedForStop.load() ? 0 : kStopTimeoutMs))
        m_thread.join();
    else
        m_thread.detach();
}

void CEventQueue::DeliveryLoop(std::shared_ptr<Shared> s) {
    std::unique_lock<std::mutex> lock(s->lock);
    for (;;) {
        s->wake.wait(lock, [&] { return s->stop || s->work; });
        if (s->stop) break;
        // The signal is consumed before the scan and under the same lock: a
        // producer that comes after the scan raises it again, so no wake-up
        // can be lost between "nothing found" and the next wait.
        s->work = false;
        CEventTarget* target = s->target;
        if (target == nullptr) continue;  // events wait for their receiver

        OposEvent event;
        bool found = false;
        if (s->autoDisablePending.exchange(false)) {
            // The device is disabled before any data event reaches the application.
            event.type = EVENT_AUTO_DISABLE;
            found = true;
        } else {
            for (auto it = s->queue.begin(); it != s->queue.end(); ++it) {
                if (it->type & s->enabled) {
                    event = std::move(*it);
                    s->queue.erase(it);
                    --s->counts[CountSlot(event.type)];
                    found = true;
                    break;
                }
            }
        }
        if (found) {
            s->work = true;  // one event per pass; look again afterwards
            lock.unlock();
            try {
                target->ProcessEvent(event);
            } catch (...) {
                // The target logs its own failures; the queue goes on.
            }
            lock.lock();
        } else if (s->idleHook) {
            auto hook = s->idleHook;
            lock.unlock();
            hook();
            lock.lock();
        }
    }
    s->finished = true;
    s->ended.notify_all();
    lock.unlock();
    g_liveDeliveryThreads.fetch_sub(1);
}

bool CEventQueue::Stop(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_shared->lock);
    m_shared->stop = true;
    m_shared->target = nullptr;
    m_shared->wake.notify_all();
    if (m_thread.get_id() == std::this_thread::get_id()) return false;
    // A delivery blocked in the Control Object costs one bounded wait, not
    // one per destructor that stops the queue (the object's, then CDevice's).
    if (m_waitedForStop.exchange(true)) timeoutMs = 0;
    return m_shared->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_shared->finished; });
}

int CEventQueue::LiveDeliveryThreads() { return g_liveDeliveryThreads.load(); }

void CEventQueue::SetTarget(CEventTarget* target) {
    std::lock_guard<std::mutex> guard(m_shared->lock);
    if (m_shared->stop) return;
    m_shared->target = target;
    m_shared->work = true;  // events queued before the target was known
    m_shared->wake.notify_all();
}

void CEventQueue::SetIdleHookForTest(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->idleHook = std::move(hook);
}

void CEventQueue::SetAllowableEvents(int mask) {
    if (mask < 0 || mask >= 32) throw OposQueueError("Invalid event type passed to SetAllowableEvents.");
    m_shared->allowable.store(mask);
}

int CEventQueue::GetAllowableEvents() const { return m_shared->allowable.load(); }

void CEventQueue::SetEnabledEvents(int mask) {
    if (mask < 0 || mask >= 32) throw OposQueueError("Invalid event type passed to SetEnabledEvents.");
    std::lock_guard<std::mutex> guard(m_shared->lock);
    if (mask == m_shared->enabled) return;
    m_shared->enabled = mask;
    m_shared->work = true;
    m_shared->wake.notify_all();
}

int CEventQueue::GetEnabledEvents() const {
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->enabled;
}

void CEventQueue::UpdateEnabledEvents(int clearMask, int setMask) {
    std::lock_guard<std::mutex> guard(m_shared->lock);
    const int mask = ((m_shared->enabled & ~clearMask) | setMask) & 31;
    if (mask == m_shared->enabled) return;
    m_shared->enabled = mask;
    m_shared->work = true;
    m_shared->wake.notify_all();
}

void CEventQueue::QueueEvent(const OposEvent& event) {
    const int slot = CountSlot(event.type);
    // A type that is not exactly one of the five has no count to keep.
    if (slot < 0 || (event.type & m_shared->allowable.load()) == 0)
        throw OposQueueError("Unable to queue the specified event type.");
    std::lock_guard<std::mutex> guard(m_shared->lock);
    if (event.type == EVENT_DATA && m_shared->autoDisable.load()) m_shared->autoDisablePending.store(true);
    m_shared->queue.push_back(event);
    ++m_shared->counts[slot];
    m_shared->work = true;
    m_shared->wake.notify_all();
}

int CEventQueue::GetEventCount(int type) const {
    const int slot = CountSlot(type);
    if (slot < 0) throw OposQueueError("Invalid Event Type.");
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->counts[slot];
}

void CEventQueue::PurgeEvents(int type) {
    const int slot = CountSlot(type);
    if (slot < 0) throw OposQueueError("Invalid Event Type.");
    std::lock_guard<std::mutex> guard(m_shared->lock);
    auto& q = m_shared->queue;
    for (auto it = q.begin(); it != q.end();) {
        if (it->type == type) {
            it = q.erase(it);
            --m_shared->counts[slot];
        } else {
            ++it;
        }
    }
}

void CEventQueue::ClearEvents() {
    std::lock_guard<std::mutex> guard(m_shared->lock);
    m_shared->queue.clear();
    for (int& count : m_shared->counts) count = 0;
}

void CEventQueue::SetAutoDisable(bool on) { m_shared->autoDisable.store(on); }
