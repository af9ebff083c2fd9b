#include "svcobj/service/output_queue.h"

#include <utility>

OutputQueue::OutputQueue(Hooks hooks, std::atomic<long>& state, std::chrono::milliseconds pause)
    : m_hooks(std::move(hooks)), m_state(state), m_pause(pause) {}

OutputQueue::~OutputQueue() { Stop(); }

long OutputQueue::Submit(std::string bytes, bool withId) {
    std::lock_guard<std::mutex> lock(m_lock);
    long id = 0;
    if (withId) {
        // Unique among outstanding requests; it wraps long after any queue empties.
        if (++m_lastId <= 0) m_lastId = 1;
        id = m_lastId;
    }
    m_waiting.push_back({id, std::move(bytes)});
    m_stop = false;
    // Started with the first request, so an object that never prints
    // asynchronously has no thread.
    if (!m_thread.joinable()) m_thread = std::thread(&OutputQueue::Run, this);
    UpdateStateLocked();
    m_wake.notify_all();
    return id;
}

void OutputQueue::Respond(long response) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_errorPending) return;
    m_response = response == kClear ? kClear : kRetry;
    if (m_response == kClear) m_waiting.clear();
    m_wake.notify_all();
}

void OutputQueue::Clear() {
    bool nowIdle = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_waiting.clear();
        if (m_errorPending) {
            // The failed requests are dropped now; the thread, woken, only
            // lets go of them (and of nothing queued after this call).
            m_response = kClear;
            m_errorPending = false;
            m_inFlight = false;
        } else if (m_inFlight) {
            m_inFlightCleared = true;
        }
        nowIdle = !OutstandingLocked();
        UpdateStateLocked();
        m_wake.notify_all();
    }
    if (nowIdle && m_hooks.idle) m_hooks.idle();
}

bool OutputQueue::Outstanding() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return OutstandingLocked();
}

void OutputQueue::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_waiting.clear();
        m_stop = true;
        if (m_errorPending) m_response = kClear;
        m_inFlightCleared = m_inFlight;
        m_wake.notify_all();
    }
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    std::lock_guard<std::mutex> lock(m_lock);
    UpdateStateLocked();
}

void OutputQueue::UpdateStateLocked() {
    // A closed device keeps its State; the queue only speaks for an open one.
    const long now = m_state.load();
    if (now != kIdle && now != kBusy && now != kError) return;
    m_state = m_errorPending ? kError : OutstandingLocked() ? kBusy : kIdle;
}

void OutputQueue::Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_waiting.empty(); });
        if (m_stop) return;
        // Everything waiting goes out in one send.
        std::vector<Request> batch(std::make_move_iterator(m_waiting.begin()), std::make_move_iterator(m_waiting.end()));
        m_waiting.clear();
        m_inFlight = true;
        m_inFlightCleared = false;
        std::string bytes;
        for (const Request& request : batch) bytes += request.bytes;

        bool sent = false;
        for (;;) {
            lock.unlock();
            const Result result = m_hooks.send(bytes);
            if (result.resultCode == 0) {
                // The printer's time to print what it got, once a send.
                std::this_thread::sleep_for(m_pause);
                lock.lock();
                sent = true;
                break;
            }
            lock.lock();
            if (m_stop || m_inFlightCleared) break;
            m_errorPending = true;
            m_response = 0;
            UpdateStateLocked();
            lock.unlock();
            m_hooks.failed(result);
            lock.lock();
            m_wake.wait(lock, [this] { return m_stop || m_response != 0; });
            m_errorPending = false;
            if (m_stop || m_response == kClear) break;  // Respond, Clear or Stop emptied the queue
            UpdateStateLocked();  // retry: busy again
        }
        const bool report = sent && !m_inFlightCleared && !m_stop;
        m_inFlight = false;
        m_inFlightCleared = false;
        if (report) {
            lock.unlock();
            for (const Request& request : batch)
                if (request.id != 0) m_hooks.completed(request.id);
            lock.lock();
        }
        UpdateStateLocked();
        const bool nowIdle = !OutstandingLocked();
        if (nowIdle && m_hooks.idle) {
            lock.unlock();
            m_hooks.idle();
            lock.lock();
        }
        if (m_stop) return;
    }
}
