/*
 * Tracks the drawer's open or closed state from kicks and sensor readings, and runs the
 * wait-for-close loop over a port. Kicked marks the drawer open and starts a grace window. Reading
 * turns each reading into at most one status event. WaitUntilDrawerClosed polls the port and
 * passes each answer through Reading, queuing any event. It stops once the state counts as closed
 * or the printer stops answering, and beeps on its schedule.
 */
#include "svcobj/drawer/drawer_state.h"

#include <algorithm>

#include "svcobj/foundation/opos_codes.h"

namespace {
constexpr int kDrawerClosed = 0;  // CASH_SUE_DRAWERCLOSED
constexpr int kDrawerOpen = 1;    // CASH_SUE_DRAWEROPEN
}  // namespace

void DrawerState::Reset() {
    m_reported = Seen::Nothing;
    m_opened = false;
    m_kickPending = false;
    m_kickTime = 0;
}

void DrawerState::Kicked(std::uint64_t nowMs) {
    m_opened = true;
    m_kickPending = true;
    m_kickTime = nowMs;
}

int DrawerState::Reading(bool open, std::uint64_t nowMs) {
    if (open) {
        m_kickPending = false;
        m_opened = true;
        if (m_reported == Seen::Open) return kNoEvent;
        m_reported = Seen::Open;
        return kDrawerOpen;
    }
    // Shut, but kicked a moment ago: it has not sprung open yet.
    if (m_kickPending && nowMs - m_kickTime < kOpenWaitMs) return kNoEvent;
    m_kickPending = false;
    m_opened = false;
    // Clearing the reported state at Reset means a shut drawer at enable yields no CLOSED event.
    const bool wasOpen = m_reported == Seen::Open;
    m_reported = Seen::Closed;
    return wasOpen ? kDrawerClosed : kNoEvent;
}

DrawerWaitResult WaitUntilDrawerClosed(DrawerState& state, DrawerWaitPort& port, long beepTimeout,
                                       long beepFrequency, long beepDuration, long beepDelay) {
    DrawerWaitResult result{OPOS_SUCCESS, 0};
    const std::uint64_t start = port.NowMs();
    std::uint64_t lastAnswer = start;
    // A negative timeout never beeps.
    std::uint64_t nextBeep = beepTimeout < 0 ? UINT64_MAX : start + static_cast<std::uint64_t>(beepTimeout);
    const long duration = std::max(1L, beepDuration);
    const long delay = std::max(0L, beepDelay);
    for (;;) {
        const std::uint64_t now = port.NowMs();
        const int sensor = port.ReadSensor();
        if (sensor < 0) {
            // lastAnswer starts at the call's start, so a printer silent from the outset fails
            // after 5000 ms.
            if (now - lastAnswer >= kDrawerWaitNoAnswerLimitMs) {
                result.resultCode = OPOS_E_TIMEOUT;
                return result;
            }
        } else {
            lastAnswer = now;
            const int event = state.Reading(sensor == 1, now);
            if (event != DrawerState::kNoEvent) port.QueueStatus(event);
            if (state.Closed()) return result;
        }
        if (port.NowMs() >= nextBeep) {
            port.Beep(beepFrequency, duration);
            ++result.beeps;
            nextBeep = port.NowMs() + static_cast<std::uint64_t>(delay);
            continue;  // read again before the next tone or pause
        }
        const std::uint64_t after = port.NowMs();
        std::uint64_t pause = kDrawerWaitPollMs;
        // Sleep no longer than the time left to the next beep; once it is due, don't sleep.
        if (nextBeep > after) pause = std::min<std::uint64_t>(pause, nextBeep - after);
        else pause = 0;
        if (pause > 0) port.SleepMs(static_cast<unsigned>(pause));
    }
}
