// The drawer's state and events from kicks and sensor readings, and the
// WaitForDrawerClose loop on a simulated clock: what an application that
// kicks, then waits or watches DrawerOpened, gets.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "svcobj/drawer/drawer_state.h"
#include "svcobj/foundation/opos_codes.h"

namespace {

// Reading returns one of these per sensor sample: OPEN or CLOSED when it raises an event, NONE
// when it raises nothing.
constexpr int OPEN = 1, CLOSED = 0, NONE = DrawerState::kNoEvent;

TEST(DrawerState, AKickedDrawerReadsOpenAtOnceAndClosesOnceItWasSeenOpen) {
    DrawerState drawer;
    drawer.Reset();
    EXPECT_EQ(drawer.Reading(false, 0), NONE) << "a shut drawer at enable raises no close";
    drawer.Kicked(100);
    EXPECT_TRUE(drawer.Opened());
    // The kick at 100 marks the drawer open before the sensor agrees; a shut reading at 150 is not
    // a close, because the drawer has not yet been seen open.
    EXPECT_EQ(drawer.Reading(false, 150), NONE) << "not sprung open yet: no false close";
    EXPECT_TRUE(drawer.Opened());
    EXPECT_EQ(drawer.Reading(true, 600), OPEN);
    EXPECT_EQ(drawer.Reading(true, 1100), NONE) << "one open event per opening";
    EXPECT_TRUE(drawer.Opened());
    EXPECT_EQ(drawer.Reading(false, 1600), CLOSED);
    EXPECT_FALSE(drawer.Opened());
    EXPECT_EQ(drawer.Reading(false, 2100), NONE);
}

TEST(DrawerState, ADrawerThatNeverOpensFollowsTheSensorAfterTheWaitWithoutEvents) {
    DrawerState drawer;
    drawer.Reset();
    drawer.Kicked(0);
    // One millisecond short of kOpenWaitMs after a kick at 0, a shut sensor still leaves Opened
    // true.
    EXPECT_EQ(drawer.Reading(false, DrawerState::kOpenWaitMs - 1), NONE);
    EXPECT_TRUE(drawer.Opened());
    // At exactly kOpenWaitMs, Opened drops to the sensor's value silently: no CLOSED, because no
    // opening was ever seen.
    EXPECT_EQ(drawer.Reading(false, DrawerState::kOpenWaitMs), NONE);
    EXPECT_FALSE(drawer.Opened());
}

TEST(DrawerState, ADrawerOpenAtEnableIsReportedOnceAndItsCloseToo) {
    DrawerState drawer;
    drawer.Reset();
    EXPECT_EQ(drawer.Reading(true, 0), OPEN);
    // A kick while it is open: no new opening, and the close still counts.
    drawer.Kicked(200);
    EXPECT_EQ(drawer.Reading(true, 500), NONE);
    EXPECT_EQ(drawer.Reading(false, 900), CLOSED);
}

// A drawer whose sensor follows a script on a simulated clock.
class SimulatedDrawer : public DrawerWaitPort {
public:
    // open from `opensAt` until `closesAt` (ms); the printer answers until `silentFrom`.
    std::uint64_t opensAt = 0, closesAt = 0, silentFrom = UINT64_MAX;
    // Simulated milliseconds; only SleepMs and Beep move it forward.
    std::uint64_t now = 0;
    // The clock value at the start of each tone.
    std::vector<std::uint64_t> beepTimes;
    // Each status the wait queues, in order, to compare with OPEN and CLOSED.
    std::vector<int> events;
    int reads = 0;

    std::uint64_t NowMs() override { return now; }
    void SleepMs(unsigned ms) override { now += ms; }
    // Reports -1 once the printer is silent, otherwise 1 only inside the half-open span [opensAt,
    // closesAt).
    int ReadSensor() override {
        ++reads;
        if (now >= silentFrom) return -1;
        return now >= opensAt && now < closesAt ? 1 : 0;
    }
    // The tone's length is added to the clock, so beeping uses up waiting time just as sleeping
    // does.
    void Beep(long, long durationMs) override {
        beepTimes.push_back(now);
        now += static_cast<std::uint64_t>(durationMs);
    }
    void QueueStatus(int status) override { events.push_back(status); }
};

TEST(DrawerWait, TheClassicSaleReturnsWhenTheDrawerClosesWithoutBeepingBeforeTheTimeout) {
    SimulatedDrawer sim;
    sim.opensAt = 100;
    sim.closesAt = 1500;
    DrawerState drawer;
    drawer.Reset();
    drawer.Kicked(0);
    // The beep timeout of 10000 ms is far beyond the close at 1500, so the wait ends before any
    // tone is due.
    const auto result = WaitUntilDrawerClosed(drawer, sim, 10000, 1000, 100, 100);
    EXPECT_EQ(result.resultCode, OPOS_SUCCESS);
    EXPECT_EQ(result.beeps, 0);
    EXPECT_GE(sim.now, 1500u);
    EXPECT_LT(sim.now, 1500u + 2 * kDrawerWaitPollMs) << "returns within a poll of the close";
    EXPECT_EQ(sim.events, (std::vector<int>{OPEN, CLOSED}));
    EXPECT_FALSE(drawer.Opened());
}

TEST(DrawerWait, ADrawerAlreadyClosedReturnsAtOnce) {
    SimulatedDrawer sim;
    DrawerState drawer;
    drawer.Reset();
    // The sensor reads 0 at once, so a single read ends the wait even though the beep timeout is
    // 0.
    const auto result = WaitUntilDrawerClosed(drawer, sim, 0, 1000, 100, 100);
    EXPECT_EQ(result.resultCode, OPOS_SUCCESS);
    EXPECT_EQ(sim.reads, 1);
    EXPECT_EQ(result.beeps, 0);
}

TEST(DrawerWait, AKickedDrawerThatNeverOpensEndsTheWaitAfterTheOpenWait) {
    SimulatedDrawer sim;
    // Both bounds at UINT64_MAX keep the sensor shut for the whole run.
    sim.opensAt = sim.closesAt = UINT64_MAX;
    DrawerState drawer;
    drawer.Reset();
    drawer.Kicked(0);
    const auto result = WaitUntilDrawerClosed(drawer, sim, 10000, 1000, 100, 100);
    EXPECT_EQ(result.resultCode, OPOS_SUCCESS);
    EXPECT_GE(sim.now, DrawerState::kOpenWaitMs);
    EXPECT_LT(sim.now, DrawerState::kOpenWaitMs + 2 * kDrawerWaitPollMs);
    EXPECT_TRUE(sim.events.empty());
}

TEST(DrawerWait, BeepsFollowTheirScheduleUntilTheDrawerCloses) {
    // Open for 5 s; beeps from 2 s on: 200 ms tones, 300 ms apart.
    SimulatedDrawer sim;
    sim.opensAt = 0;
    sim.closesAt = 5000;
    DrawerState drawer;
    drawer.Reset();
    drawer.Kicked(0);
    // Each tone starts 500 ms after the last: 200 ms of tone plus 300 ms of delay.
    const auto result = WaitUntilDrawerClosed(drawer, sim, 2000, 800, 200, 300);
    EXPECT_EQ(result.resultCode, OPOS_SUCCESS);
    ASSERT_FALSE(sim.beepTimes.empty());
    EXPECT_EQ(sim.beepTimes.front(), 2000u);
    for (size_t i = 1; i < sim.beepTimes.size(); ++i) EXPECT_EQ(sim.beepTimes[i] - sim.beepTimes[i - 1], 500u);
    // Tones start at 2000 + 500·k for every start before 5000, when the sensor reads shut; that
    // gives k = 0…5, so six.
    EXPECT_EQ(result.beeps, 6) << "2.0, 2.5, 3.0, 3.5, 4.0, 4.5 s";
    EXPECT_LT(sim.now, 5000u + 2 * kDrawerWaitPollMs);
}

TEST(DrawerWait, APrinterThatStopsAnsweringEndsTheWaitWithATimeout) {
    SimulatedDrawer sim;
    sim.opensAt = 0;
    sim.closesAt = UINT64_MAX;
    sim.silentFrom = 1000;
    DrawerState drawer;
    drawer.Reset();
    drawer.Kicked(0);
    // A beep timeout of -1 with zero tone settings keeps beeping out of the way, so only the
    // silent printer can end the wait.
    const auto result = WaitUntilDrawerClosed(drawer, sim, -1, 0, 0, 0);
    EXPECT_EQ(result.resultCode, OPOS_E_TIMEOUT);
    // The bounds allow one poll of slack on either side of the moment, kDrawerWaitNoAnswerLimitMs
    // after the silence began at 1000.
    EXPECT_GE(sim.now, 1000 + kDrawerWaitNoAnswerLimitMs - kDrawerWaitPollMs);
    EXPECT_LT(sim.now, 1000 + kDrawerWaitNoAnswerLimitMs + 2 * kDrawerWaitPollMs);
    EXPECT_TRUE(drawer.Opened()) << "what is not known stays as it was";
}

}  // namespace
