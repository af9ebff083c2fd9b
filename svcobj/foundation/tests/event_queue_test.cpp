// The event queue as a service object uses it: which events reach the
// Control Object, in which order, and when they have to wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "svcobj/foundation/device_flags.h"
#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/event_queue.h"

namespace {

using namespace std::chrono_literals;
// Upper bound for every wait below, so a queue that never delivers fails the test instead of
// hanging it.
constexpr auto kPatience = 5s;  // only reached when something is broken

// Sets only type and value1; the other fields keep OposEvent's defaults.
OposEvent Event(int type, int value = 0) {
    OposEvent e;
    e.type = type;
    e.value1 = value;
    return e;
}

// Records what the delivery thread hands over; `react` runs inside the
// delivery, as a service object's handler would.
class Recorder : public CEventTarget {
public:
    // react runs before the event is stored, so WaitFor returns only after the handler's own calls
    // into the queue have finished. It runs outside m_lock, so those calls never wait on the
    // recorder.
    void ProcessEvent(const OposEvent& event) override {
        if (react) react(event);
        std::lock_guard<std::mutex> guard(m_lock);
        m_seen.push_back(event);
        m_changed.notify_all();
    }
    // Returns false once kPatience passes without count events; callers wrap it in ASSERT_TRUE.
    bool WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, kPatience, [&] { return m_seen.size() >= count; });
    }
    // Returns a copy taken under the lock, so later deliveries do not change what the caller
    // reads.
    std::vector<OposEvent> Seen() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_seen;
    }
    std::vector<int> Types() {
        std::vector<int> types;
        for (const OposEvent& e : Seen()) types.push_back(e.type);
        return types;
    }
    std::function<void(const OposEvent&)> react;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<OposEvent> m_seen;
};

template <typename F>
void ExpectQueueError(F call, const char* text) {
    // Passes only when the call throws OposQueueError with exactly this text. Any other exception
    // leaves the try, and gtest reports it.
    try {
        call();
        ADD_FAILURE() << "no OposQueueError, expected \"" << text << '"';
    } catch (const OposQueueError& e) {
        EXPECT_STREQ(e.what(), text);
    }
}

// target is declared before queue, so the queue is destroyed first and its thread never outlives
// the target. Allowable 31 admits all five types, while the enabled mask is left to each test.
struct QueueFixture : ::testing::Test {
    Recorder target;
    CEventQueue queue;
    QueueFixture() {
        queue.SetTarget(&target);
        queue.SetAllowableEvents(31);
    }
    // Stops delivery before the members go, bounded by kStopTimeoutMs.
    ~QueueFixture() override { queue.Stop(CEventQueue::kStopTimeoutMs); }
};

TEST_F(QueueFixture, DataEventWaitsWhileOnlyStatusUpdatesAreEnabled) {
    queue.SetEnabledEvents(EVENT_STATUS_UPDATE);
    queue.QueueEvent(Event(EVENT_DATA, 7));
    queue.QueueEvent(Event(EVENT_STATUS_UPDATE, 2001));
    ASSERT_TRUE(target.WaitFor(1));
    // Gives the delivery thread time to deliver the data event wrongly before the checks run.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(target.Types(), std::vector<int>{EVENT_STATUS_UPDATE}) << "status update overtakes the data event";
    EXPECT_EQ(queue.GetEventCount(EVENT_DATA), 1);
    EXPECT_EQ(queue.GetEventCount(EVENT_STATUS_UPDATE), 0);

    // Adding DATA to the mask releases the held event with no new producer.
    queue.SetEnabledEvents(EVENT_STATUS_UPDATE | EVENT_DATA);
    ASSERT_TRUE(target.WaitFor(2));
    EXPECT_EQ(target.Seen()[1].type, EVENT_DATA);
    EXPECT_EQ(target.Seen()[1].value1, 7);
    EXPECT_EQ(queue.GetEventCount(EVENT_DATA), 0);
}

TEST_F(QueueFixture, EnabledEventsKeepTheirQueueOrderAndCarryTheirFields) {
    OposEvent data = Event(EVENT_DATA, 3);
    // Text with an embedded zero byte, length 4, checks that the whole text travels with the
    // event.
    data.text = std::string("ab\0c", 4);
    OposEvent error = Event(EVENT_ERROR, 111);
    error.value2 = 201;
    error.value3 = 2;
    queue.QueueEvent(Event(EVENT_OUTPUT_COMPLETE, 1));
    queue.QueueEvent(data);
    queue.QueueEvent(error);
    queue.QueueEvent(Event(EVENT_STATUS_UPDATE, 11));
    queue.SetEnabledEvents(31);
    ASSERT_TRUE(target.WaitFor(4));
    const auto seen = target.Seen();
    // Types 8, 1, 4 and 16 are OUTPUT_COMPLETE, DATA, ERROR and STATUS_UPDATE, in the order they
    // were queued.
    EXPECT_EQ(target.Types(), (std::vector<int>{8, 1, 4, 16}));
    EXPECT_EQ(seen[1].text, data.text);
    EXPECT_EQ(seen[2].value1, 111);
    EXPECT_EQ(seen[2].value2, 201);
    EXPECT_EQ(seen[2].value3, 2);
}

TEST_F(QueueFixture, AutoDisableComesBeforeTheDataEventWhichWaitsForReEnable) {
    queue.SetAutoDisable(true);
    queue.SetEnabledEvents(EVENT_DATA | EVENT_STATUS_UPDATE);
    // The object's disable, run by the auto-disable marker, takes data events
    // out of the enabled set (as DataEventEnable(FALSE) does).
    target.react = [this](const OposEvent& e) {
        // Removing DATA here, inside the marker's delivery, is what keeps the data event queued
        // afterwards.
        if (e.type == EVENT_AUTO_DISABLE) queue.UpdateEnabledEvents(EVENT_DATA, 0);
    };
    queue.QueueEvent(Event(EVENT_DATA, 5));
    ASSERT_TRUE(target.WaitFor(1));
    std::this_thread::sleep_for(100ms);
    const auto seen = target.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, EVENT_AUTO_DISABLE);
    // The marker carries no value or text of its own.
    EXPECT_EQ(seen[0].value1, 0);
    EXPECT_EQ(seen[0].text, "");
    EXPECT_EQ(queue.GetEventCount(EVENT_DATA), 1);

    // Called as (remove, add) throughout: here nothing is removed and DATA is added, which
    // releases the held event.
    queue.UpdateEnabledEvents(0, EVENT_DATA);
    ASSERT_TRUE(target.WaitFor(2));
    EXPECT_EQ(target.Types(), (std::vector<int>{EVENT_AUTO_DISABLE, EVENT_DATA}));
}

TEST_F(QueueFixture, AHandlerThatDisablesDataEventsGetsOneDataEventPerEnable) {
    queue.SetEnabledEvents(EVENT_DATA);
    target.react = [this](const OposEvent& e) {
        // A queue that held its own lock across delivery would deadlock on this call, and
        // WaitFor(1) would time out.
        if (e.type == EVENT_DATA) queue.UpdateEnabledEvents(EVENT_DATA, 0);  // calls back into the queue
    };
    queue.QueueEvent(Event(EVENT_DATA, 1));
    queue.QueueEvent(Event(EVENT_DATA, 2));
    ASSERT_TRUE(target.WaitFor(1));
    std::this_thread::sleep_for(100ms);
    // Two data events were queued and one was delivered; the second stays counted until DATA is
    // enabled again.
    EXPECT_EQ(target.Seen().size(), 1u);
    EXPECT_EQ(queue.GetEventCount(EVENT_DATA), 1);
    queue.UpdateEnabledEvents(0, EVENT_DATA);
    ASSERT_TRUE(target.WaitFor(2));
    EXPECT_EQ(target.Seen()[1].value1, 2);
}

// The fixture enables nothing, so all four events are still counted when purged.
TEST_F(QueueFixture, PurgeAndClearDropQueuedEventsAndCounts) {
    queue.QueueEvent(Event(EVENT_DATA));
    queue.QueueEvent(Event(EVENT_ERROR));
    queue.QueueEvent(Event(EVENT_DATA));
    queue.QueueEvent(Event(EVENT_STATUS_UPDATE));
    EXPECT_EQ(queue.GetEventCount(EVENT_DATA), 2);
    // PurgeEvents drops one type (both DATA events here), and ClearEvents drops the rest.
    queue.PurgeEvents(EVENT_DATA);
    EXPECT_EQ(queue.GetEventCount(EVENT_DATA), 0);
    EXPECT_EQ(queue.GetEventCount(EVENT_ERROR), 1);
    queue.ClearEvents();
    for (int type : {1, 2, 4, 8, 16}) EXPECT_EQ(queue.GetEventCount(type), 0);
    queue.SetEnabledEvents(31);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(target.Seen().empty());
}

// Masks must fit the five bits 1 to 16 (31). GetEventCount takes exactly one bit, so 3 and 0 are
// refused.
TEST_F(QueueFixture, InvalidMasksAndTypesAreRefused) {
    ExpectQueueError([&] { queue.SetEnabledEvents(32); }, "Invalid event type passed to SetEnabledEvents.");
    ExpectQueueError([&] { queue.SetEnabledEvents(-1); }, "Invalid event type passed to SetEnabledEvents.");
    ExpectQueueError([&] { queue.SetAllowableEvents(32); }, "Invalid event type passed to SetAllowableEvents.");
    ExpectQueueError([&] { queue.GetEventCount(3); }, "Invalid Event Type.");
    ExpectQueueError([&] { queue.GetEventCount(0); }, "Invalid Event Type.");
    // Types with no count of their own would corrupt the counts.
    ExpectQueueError([&] { queue.QueueEvent(Event(3)); }, "Unable to queue the specified event type.");
    ExpectQueueError([&] { queue.QueueEvent(Event(EVENT_AUTO_DISABLE)); }, "Unable to queue the specified event type.");
    queue.SetAllowableEvents(0);  // a disabled device queues nothing
    ExpectQueueError([&] { queue.QueueEvent(Event(EVENT_STATUS_UPDATE)); }, "Unable to queue the specified event type.");
    // Allowable events narrow what QueueEvent accepts: with only ERROR allowed, DATA is refused
    // and nothing is counted.
    queue.SetAllowableEvents(EVENT_ERROR);
    ExpectQueueError([&] { queue.QueueEvent(Event(EVENT_DATA)); }, "Unable to queue the specified event type.");
    EXPECT_EQ(queue.GetAllowableEvents(), EVENT_ERROR);
    EXPECT_EQ(queue.GetEventCount(EVENT_DATA), 0);
}

TEST(EventQueue, SettingTheCurrentEnabledMaskDoesNotWakeTheThread) {
    Recorder target;
    CEventQueue queue;
    std::atomic<int> idlePasses{0};
    // The hook runs each time the delivery thread ends a pass without finding work, so counting
    // its calls shows when the thread woke.
    queue.SetIdleHookForTest([&] { ++idlePasses; });
    queue.SetTarget(&target);
    const auto waitPasses = [&](int n) {
        for (auto until = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < until;)
            if (idlePasses.load() >= n) return true; else std::this_thread::sleep_for(1ms);
        return false;
    };
    ASSERT_TRUE(waitPasses(1));  // the pass SetTarget asked for
    const int before = idlePasses.load();
    // 0 is the mask already in force, so no pass follows; changing to EVENT_DATA does cause one.
    queue.SetEnabledEvents(0);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(idlePasses.load(), before);
    queue.SetEnabledEvents(EVENT_DATA);
    EXPECT_TRUE(waitPasses(before + 1));
    EXPECT_EQ(queue.GetEnabledEvents(), EVENT_DATA);
}

TEST(EventQueue, AnEventQueuedJustAfterAnEmptyScanIsNotLost) {
    // The delivery thread has found nothing and is about to wait again: a
    // producer queues exactly then. A reset of the wake-up signal after the
    // scan would swallow this event until the next producer came.
    Recorder target;
    CEventQueue queue;
    queue.SetAllowableEvents(31);
    queue.SetEnabledEvents(EVENT_STATUS_UPDATE);
    std::atomic<bool> produced{false};
    // Runs on the delivery thread after its first empty scan. exchange lets only that first pass
    // produce, and join ensures the event is queued before the thread goes back to waiting.
    queue.SetIdleHookForTest([&] {
        if (produced.exchange(true)) return;
        std::thread producer([&] { queue.QueueEvent(Event(EVENT_STATUS_UPDATE, 42)); });
        producer.join();
    });
    queue.SetTarget(&target);
    ASSERT_TRUE(target.WaitFor(1)) << "the event queued between scan and wait was never delivered";
    EXPECT_EQ(target.Seen()[0].value1, 42);
    queue.Stop(CEventQueue::kStopTimeoutMs);
}

TEST(EventQueue, EveryEventFromConcurrentProducersArrivesOnceInProducerOrder) {
    Recorder target;
    CEventQueue queue;
    queue.SetTarget(&target);
    queue.SetAllowableEvents(31);
    constexpr int kPerProducer = 1500;
    // One producer queues status updates, one output completes; a third
    // thread keeps switching the enabled set, as FreezeEvents would.
    std::atomic<bool> done{false};
    // Cycles the enabled mask through none, status only and output only while both producers run.
    std::thread toggler([&] {
        for (int i = 0; !done.load(); ++i) {
            queue.SetEnabledEvents(i % 3 == 0 ? 0 : (i % 3 == 1 ? EVENT_STATUS_UPDATE : EVENT_OUTPUT_COMPLETE));
            std::this_thread::yield();
        }
    });
    std::thread a([&] { for (int i = 0; i < kPerProducer; ++i) queue.QueueEvent(Event(EVENT_STATUS_UPDATE, i)); });
    std::thread b([&] { for (int i = 0; i < kPerProducer; ++i) queue.QueueEvent(Event(EVENT_OUTPUT_COMPLETE, i)); });
    a.join();
    b.join();
    done = true;
    toggler.join();
    queue.SetEnabledEvents(EVENT_STATUS_UPDATE | EVENT_OUTPUT_COMPLETE);
    // After the final enable every event must arrive. value1 counts 0, 1, 2 and so on per type, so
    // a lost, doubled or reordered event breaks the sequence.
    ASSERT_TRUE(target.WaitFor(2 * kPerProducer));
    int nextStatus = 0, nextOutput = 0;
    for (const OposEvent& e : target.Seen()) {
        if (e.type == EVENT_STATUS_UPDATE) EXPECT_EQ(e.value1, nextStatus++);
        else EXPECT_EQ(e.value1, nextOutput++);
    }
    EXPECT_EQ(nextStatus, kPerProducer);
    EXPECT_EQ(nextOutput, kPerProducer);
    EXPECT_EQ(queue.GetEventCount(EVENT_STATUS_UPDATE), 0);
}

TEST(EventQueue, EventsQueuedBeforeTheTargetIsKnownWaitForIt) {
    Recorder target;
    CEventQueue queue;
    queue.SetAllowableEvents(31);
    queue.SetEnabledEvents(31);
    queue.QueueEvent(Event(EVENT_ERROR, 111));
    // The delivery thread runs with no target for a while; the event must stay queued until
    // SetTarget.
    std::this_thread::sleep_for(50ms);
    queue.SetTarget(&target);
    ASSERT_TRUE(target.WaitFor(1));
    EXPECT_EQ(target.Seen()[0].value1, 111);
}

TEST(EventQueue, DestructionDoesNotWaitForADeliveryBlockedInTheControlObject) {
    // The Control Object keeps a call from our delivery thread waiting until
    // the application's thread pumps messages; that thread is the one
    // destroying the object here.
    const int threadsBefore = CEventQueue::LiveDeliveryThreads();
    std::mutex gate;
    std::condition_variable gateChanged;
    bool open = false, entered = false;
    std::atomic<int> deliveries{0};
    struct Blocking : CEventTarget {
        std::function<void()> body;
        void ProcessEvent(const OposEvent&) override { body(); }
    } target;
    // The first delivery blocks here until the gate opens; entered tells the test that the thread
    // is inside.
    target.body = [&] {
        ++deliveries;
        std::unique_lock<std::mutex> lock(gate);
        entered = true;
        gateChanged.notify_all();
        gateChanged.wait(lock, [&] { return open; });
    };
    {
        auto queue = std::make_unique<CEventQueue>();
        queue->SetTarget(&target);
        queue->SetAllowableEvents(31);
        queue->SetEnabledEvents(31);
        queue->QueueEvent(Event(EVENT_STATUS_UPDATE, 1));
        queue->QueueEvent(Event(EVENT_STATUS_UPDATE, 2));
        {
            std::unique_lock<std::mutex> lock(gate);
            ASSERT_TRUE(gateChanged.wait_for(lock, kPatience, [&] { return entered; }));
        }
        // As the service objects do: the object's destructor stops the
        // queue, then CDevice's, then the queue member is destroyed. One
        // bounded wait in all, on the application's thread.
        const auto start = std::chrono::steady_clock::now();
        // Stop returns false when the thread has not ended within the timeout. The second call
        // returns at once, as the elapsed-time check shows.
        EXPECT_FALSE(queue->Stop(CEventQueue::kStopTimeoutMs));
        EXPECT_FALSE(queue->Stop(CEventQueue::kStopTimeoutMs));
        queue.reset();
        // Allows one bounded wait plus 700 ms of scheduling slack.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(CEventQueue::kStopTimeoutMs + 700))
            << "the stop waited a second time";
    }
    {
        std::lock_guard<std::mutex> lock(gate);
        open = true;
    }
    gateChanged.notify_all();
    // Once the gate opens, the abandoned thread must end by itself within kPatience.
    for (auto until = std::chrono::steady_clock::now() + kPatience;
         CEventQueue::LiveDeliveryThreads() > threadsBefore && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(CEventQueue::LiveDeliveryThreads(), threadsBefore) << "the abandoned thread never ended";
    // Only the blocked delivery happened; the second status update was never handed on after the
    // queue was reset.
    EXPECT_EQ(deliveries.load(), 1) << "the second event reached a target after its queue was destroyed";
}

// In the table, either freeze flag yields 0, and without DEVFLAG_OPEN there are no RESERVED or
// ERROR bits. STATUS_UPDATE appears only in rows with both ENABLED and CLAIMED set.
TEST(EventQueue, EnabledTypesFollowTheFlagsWord) {
    struct Case {
        std::uint32_t flags;
        int mask;
    } cases[] = {
        {0, 0},
        {DEVFLAG_OPEN, EVENT_RESERVED | EVENT_ERROR},
        {DEVFLAG_OPEN | DEVFLAG_DATA_EVENT_ENABLED, EVENT_RESERVED | EVENT_ERROR | EVENT_DATA},
        {DEVFLAG_OPEN | DEVFLAG_ASYNC_MODE, EVENT_RESERVED | EVENT_ERROR | EVENT_OUTPUT_COMPLETE},
        {DEVFLAG_DATA_EVENT_ENABLED | DEVFLAG_ASYNC_MODE, EVENT_DATA | EVENT_OUTPUT_COMPLETE},
        {DEVFLAG_OPEN | DEVFLAG_DATA_EVENT_ENABLED | DEVFLAG_FREEZE_EVENTS, 0},
        {DEVFLAG_OPEN | DEVFLAG_ASYNC_MODE | DEVFLAG_CO_FROZEN, 0},
        {DEVFLAG_OPEN | DEVFLAG_ENABLED | DEVFLAG_CLAIMED, EVENT_RESERVED | EVENT_ERROR | EVENT_STATUS_UPDATE},
        {DEVFLAG_OPEN | DEVFLAG_ENABLED | DEVFLAG_CLAIMED | DEVFLAG_FREEZE_EVENTS, 0},
        {DEVFLAG_OPEN | DEVFLAG_ENABLED | DEVFLAG_CO_FROZEN, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(EnabledEventsForFlags(c.flags), c.mask) << std::hex << c.flags;
}

// FreezeEvents TRUE, then FALSE on an enabled device: what was held while
// frozen is delivered once it thaws, in order, each event once.
TEST_F(QueueFixture, StatusUpdatesHeldByAFreezeOfAnEnabledDeviceGoOutWhenItThaws) {
    const std::uint32_t enabled = DEVFLAG_OPEN | DEVFLAG_CLAIMED | DEVFLAG_ENABLED;
    // The mask of an enabled device under FreezeEvents, which the table above makes 0, so both
    // updates are held.
    queue.SetEnabledEvents(EnabledEventsForFlags(enabled | DEVFLAG_FREEZE_EVENTS));
    queue.QueueEvent(Event(EVENT_STATUS_UPDATE, 11));
    queue.QueueEvent(Event(EVENT_STATUS_UPDATE, 12));
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(target.Seen().empty()) << "delivered while frozen";
    // The same flags without the freeze enable STATUS_UPDATE and release both updates.
    queue.SetEnabledEvents(EnabledEventsForFlags(enabled));
    ASSERT_TRUE(target.WaitFor(2));
    // An extra wait, so that a third, duplicate delivery would show up in the size check.
    std::this_thread::sleep_for(50ms);
    const std::vector<OposEvent> seen = target.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].value1, 11);
    EXPECT_EQ(seen[1].value1, 12);
    EXPECT_EQ(queue.GetEventCount(EVENT_STATUS_UPDATE), 0);
}

}  // namespace
