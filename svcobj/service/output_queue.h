#pragma once
// Asynchronous output of one printer. The print methods hand over the bytes
// of a request and return; one thread of the queue's own sends the requests
// in order. Requests that wait while a send is under way go out together in
// the next send, followed by one pause (the printer's time to print), so an
// application that prints line by line is not held up by a pause a line.
//
// A send that fails is reported once through failed(); the queue then waits
// for Respond(): retry sends the same requests again, clear drops them and
// everything queued behind them. While it waits, nothing else is sent.
//
// The queue keeps the device's State: busy while requests are outstanding,
// error while a failure waits for its answer, idle otherwise.
//
// Hooks run on the queue's thread (send, completed, failed) or on the
// thread that emptied the queue (idle); none is called with the queue's lock
// held, so a hook may call back into the queue.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class OutputQueue {
public:
    struct Result {
        long resultCode = 0;  // 0: sent
        long extended = 0;
    };
    struct Hooks {
        std::function<Result(const std::string& bytes)> send;
        std::function<void(long outputId)> completed;  // in order, for requests with an id
        std::function<void(const Result& failure)> failed;
        std::function<void()> idle;  // nothing outstanding any more
    };
    // Answers to a failure, as the standard's error responses.
    static constexpr long kRetry = 11;
    static constexpr long kClear = 12;
    // The standard's State values.
    static constexpr long kIdle = 2, kBusy = 3, kError = 4;

    OutputQueue(Hooks hooks, std::atomic<long>& state, std::chrono::milliseconds pause);
    ~OutputQueue();
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    // Queues one request. withId: it gets an output id (returned, never 0)
    // and its completion is reported; otherwise 0 and no report.
    long Submit(std::string bytes, bool withId);
    // The application's answer to the failure reported last.
    void Respond(long response);
    // Drops every request not yet sent; a failure waiting for its answer
    // ends as if answered clear (State leaves error at once), and a send
    // under way reports no completion.
    void Clear();
    // Requests queued, being sent, or waiting for an answer to their failure.
    bool Outstanding() const;
    // Clears and ends the thread (waits for a send under way, which the
    // channel bounds).
    void Stop();

private:
    struct Request {
        long id;
        std::string bytes;
    };
    void Run();
    // Under the lock: State from what is outstanding.
    void UpdateStateLocked();
    bool OutstandingLocked() const { return !m_waiting.empty() || m_inFlight || m_errorPending; }

    const Hooks m_hooks;
    std::atomic<long>& m_state;
    const std::chrono::milliseconds m_pause;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Request> m_waiting;
    bool m_inFlight = false;
    bool m_inFlightCleared = false;
    bool m_errorPending = false;
    long m_response = 0;
    bool m_stop = false;
    long m_lastId = 0;
    std::thread m_thread;
};
