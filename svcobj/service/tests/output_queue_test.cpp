// Asynchronous output with a fake printer: order, one send for what waits
// together, the failure and its two answers, and State along the way.
#include "svcobj/service/output_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A printer whose sends the test can hold, fail and inspect.
class FakePrinter {
public:
    // Each hook takes the fake's own lock and notifies m_wake, so every WaitFor re-checks its
    // condition after any send, completion, failure or idle. The send hook counts the send as
    // entered before it blocks on hold and counts it in sends only after it is released. A send
    // that fails keeps its bytes in failedSends and leaves paper unchanged.
    OutputQueue::Hooks Hooks() {
        OutputQueue::Hooks hooks;
        hooks.send = [this](const std::string& bytes) {
            std::unique_lock<std::mutex> lock(m_lock);
            ++entered;
            m_wake.notify_all();
            // The queue releases its own lock before calling send, so while this waits the test
            // can still Submit, Clear or Stop.
            m_wake.wait(lock, [this] { return !hold; });
            ++sends;
            if (failWith != 0) {
                failedSends.push_back(bytes);
                return OutputQueue::Result{failWith, 203};
            }
            paper += bytes;
            return OutputQueue::Result{};
        };
        hooks.completed = [this](long id) {
            std::lock_guard<std::mutex> lock(m_lock);
            completed.push_back(id);
            m_wake.notify_all();
        };
        hooks.failed = [this](const OutputQueue::Result& failure) {
            std::lock_guard<std::mutex> lock(m_lock);
            failures.push_back(failure.resultCode);
            m_wake.notify_all();
        };
        hooks.idle = [this] {
            std::lock_guard<std::mutex> lock(m_lock);
            ++idles;
            m_wake.notify_all();
        };
        return hooks;
    }
    // Hold and failure code change together under the lock, and the notify wakes a send held at
    // the wait above.
    void Set(bool holdSends, long failCode) {
        std::lock_guard<std::mutex> lock(m_lock);
        hold = holdSends;
        failWith = failCode;
        m_wake.notify_all();
    }
    // Waits (generously) until the condition holds under the lock.
    template <class Condition>
    bool WaitFor(Condition condition) {
        std::unique_lock<std::mutex> lock(m_lock);
        // With a predicate, wait_for returns the condition's value, so a state never reached fails
        // the caller's ASSERT after ten seconds instead of hanging the test.
        return m_wake.wait_for(lock, 10s, condition);
    }
    std::string Paper() {
        std::lock_guard<std::mutex> lock(m_lock);
        return paper;
    }

    bool hold = false;
    long failWith = 0;
    int entered = 0;  // sends begun, held or not
    int sends = 0;
    int idles = 0;
    std::string paper;
    std::vector<long> completed;
    std::vector<long> failures;
    std::vector<std::string> failedSends;

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
};

// The first Submit starts the queue's thread. Its first send takes whatever is waiting when the
// thread wakes and is then held, so everything after it goes out in one later send: at most two
// sends in all.
TEST(OutputQueue, RequestsWaitingTogetherGoOutInOneSendAndCompleteInOrder) {
    FakePrinter printer;
    std::atomic<long> state{OutputQueue::kIdle};
    OutputQueue queue(printer.Hooks(), state, 0ms);
    printer.Set(true, 0);  // the first send is held: the rest wait behind it
    std::vector<long> ids;
    for (const char* line : {"a", "b", "c", "d"}) ids.push_back(queue.Submit(line, true));
    EXPECT_EQ(queue.Submit("-", false), 0) << "no id, no completion";
    // Submit updates State before returning, so busy shows at once, before any send has run.
    EXPECT_EQ(state.load(), OutputQueue::kBusy);
    EXPECT_TRUE(queue.Outstanding());
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_NE(ids[i], ids[i - 1]);
    printer.Set(false, 0);
    // idle fires only after a batch when nothing is left outstanding. Here that is once, after the
    // last send.
    ASSERT_TRUE(printer.WaitFor([&] { return printer.idles == 1; }));
    EXPECT_EQ(printer.paper, "abcd-");
    EXPECT_LE(printer.sends, 2) << "what waited together went out together";
    EXPECT_EQ(printer.completed, ids);
    EXPECT_EQ(state.load(), OutputQueue::kIdle);
    EXPECT_FALSE(queue.Outstanding());
}

TEST(OutputQueue, AFailureWaitsForItsAnswerThenRetryPrintsOnceOrClearDrops) {
    for (const long answer : {OutputQueue::kRetry, OutputQueue::kClear}) {
        SCOPED_TRACE(answer == OutputQueue::kRetry ? "retry" : "clear");
        FakePrinter printer;
        std::atomic<long> state{OutputQueue::kIdle};
        OutputQueue queue(printer.Hooks(), state, 0ms);
        // Any nonzero code makes the send fail.
        printer.Set(false, 114);
        const long first = queue.Submit("line1", true);
        ASSERT_TRUE(printer.WaitFor([&] { return printer.failures.size() == 1; }));
        EXPECT_EQ(state.load(), OutputQueue::kError);
        const long second = queue.Submit("line2", true);
        // Gives the thread time to send line2 if it wrongly did so while the failure waits.
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(printer.sends, 1) << "nothing is sent while the failure waits";
        printer.Set(false, 0);  // paper loaded
        queue.Respond(answer);
        // Retry resends only the failed batch (line1), and line2 follows in its own send: three
        // sends in all. Clear empties the waiting requests, so line2 is never sent and the one
        // failed send stays the only one.
        ASSERT_TRUE(printer.WaitFor([&] { return printer.idles >= 1 && printer.sends >= (answer == OutputQueue::kRetry ? 3 : 1); }));
        EXPECT_EQ(state.load(), OutputQueue::kIdle);
        if (answer == OutputQueue::kRetry) {
            EXPECT_EQ(printer.Paper(), "line1line2");
            EXPECT_EQ(printer.completed, (std::vector<long>{first, second}));
        } else {
            EXPECT_EQ(printer.Paper(), "");
            EXPECT_TRUE(printer.completed.empty());
        }
    }
}

TEST(OutputQueue, ClearDropsWhatWaitsAndStopEndsAnOpenFailure) {
    FakePrinter printer;
    std::atomic<long> state{OutputQueue::kIdle};
    OutputQueue queue(printer.Hooks(), state, 0ms);
    printer.Set(true, 0);
    queue.Submit("sent", true);
    // Waiting until the send is entered puts the first request in the batch under way, so
    // "dropped" is still waiting when Clear runs.
    ASSERT_TRUE(printer.WaitFor([&] { return printer.entered == 1; }));
    queue.Submit("dropped", true);  // waits behind the send under way
    // With a send under way, Clear only marks it cleared. The send still prints, but Run then
    // reports no completion, and idle comes from Run once the send returns.
    queue.Clear();
    printer.Set(false, 0);
    ASSERT_TRUE(printer.WaitFor([&] { return printer.idles >= 1; }));
    EXPECT_EQ(printer.Paper().find("dropped"), std::string::npos);
    EXPECT_TRUE(printer.completed.empty()) << "cleared output reports no completion";

    // A failure cleared by the application: idle at once, and what it
    // queues next is not swept away with the failed request.
    printer.Set(false, 112);
    queue.Submit("failed", true);
    ASSERT_TRUE(printer.WaitFor([&] { return printer.failures.size() == 1; }));
    // With a failure waiting, Clear answers it as clear and drops the in-flight mark at once, so
    // State is idle before the thread has woken.
    queue.Clear();
    EXPECT_EQ(state.load(), OutputQueue::kIdle);
    printer.Set(false, 0);
    const long kept = queue.Submit("kept", true);
    ASSERT_TRUE(printer.WaitFor([&] { return !printer.completed.empty(); }));
    EXPECT_EQ(printer.completed, std::vector<long>{kept});
    EXPECT_EQ(printer.Paper().find("failed"), std::string::npos);

    printer.Set(false, 112);
    queue.Submit("never", true);
    ASSERT_TRUE(printer.WaitFor([&] { return printer.failures.size() == 2; }));
    // Stop answers the open failure as clear, so the thread leaves its wait and can be joined.
    // State is updated after the join, when nothing is outstanding.
    queue.Stop();  // must not wait for an answer that will never come
    EXPECT_FALSE(queue.Outstanding());
    EXPECT_EQ(state.load(), OutputQueue::kIdle);
}

TEST(OutputQueue, AClosedDeviceKeepsItsState) {
    FakePrinter printer;
    // 1 is none of kIdle, kBusy and kError, so UpdateStateLocked leaves it unchanged throughout.
    std::atomic<long> state{1};  // closed
    OutputQueue queue(printer.Hooks(), state, 0ms);
    queue.Submit("x", true);
    ASSERT_TRUE(printer.WaitFor([&] { return printer.idles == 1; }));
    EXPECT_EQ(state.load(), 1);
}

}  // namespace
