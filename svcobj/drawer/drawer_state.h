#pragma once
// What a cash drawer reports, from the kicks it sent and the sensor
// readings its polls brought: the DrawerOpened property and the status
// events. Platform-free; the caller gives the time in milliseconds.
//
// Rules, as applications rely on them:
// - after a successful kick DrawerOpened reads true at once, and stays true
//   until a reading sees the drawer closed after it had been seen open; a
//   drawer that is still shut kOpenWaitMs after the kick never sprang open,
//   and from then on the sensor decides;
// - one CASH_SUE_DRAWEROPEN per opening the sensor saw, and
//   CASH_SUE_DRAWERCLOSED only for a drawer that was open: never for one
//   that did not open, nor at enable for one that is shut.
#include <cstdint>

class DrawerState {
public:
    // Time a kicked drawer may take to spring open before a closed
    // reading counts: the pulse, the spring, and a poll or two.
    static constexpr std::uint64_t kOpenWaitMs = 2000;
    static constexpr int kNoEvent = -1;

    // Enable: nothing reported yet, no kick outstanding.
    void Reset();
    // A kick reached the printer at `nowMs`.
    void Kicked(std::uint64_t nowMs);
    // One sensor reading; returns the status event to queue
    // (CASH_SUE_DRAWEROPEN 1, CASH_SUE_DRAWERCLOSED 0) or kNoEvent.
    int Reading(bool open, std::uint64_t nowMs);
    // The DrawerOpened property.
    bool Opened() const { return m_opened; }
    // The drawer counts as closed for WaitForDrawerClose: not open, and no
    // kick still waiting for it to spring open.
    bool Closed() const { return !m_opened; }

private:
    enum class Seen { Nothing, Open, Closed };
    Seen m_reported = Seen::Nothing;
    bool m_opened = false;
    bool m_kickPending = false;
    std::uint64_t m_kickTime = 0;
};

// WaitForDrawerClose's loop, apart from the device: it reads the sensor
// through `Port` until the drawer is closed and beeps once it has been open
// longer than the beep timeout.
class DrawerWaitPort {
public:
    virtual ~DrawerWaitPort() = default;
    virtual std::uint64_t NowMs() = 0;
    virtual void SleepMs(unsigned ms) = 0;
    // 1 open, 0 closed, -1 no answer from the printer.
    virtual int ReadSensor() = 0;
    // Sounds the terminal's beeper; returns when the tone has ended.
    virtual void Beep(long frequency, long durationMs) = 0;
    // An event the reading brought (see DrawerState::Reading).
    virtual void QueueStatus(int status) = 0;
};

struct DrawerWaitResult {
    long resultCode;  // OPOS_SUCCESS, or OPOS_E_TIMEOUT when the printer stopped answering
    int beeps;
};

// Reads every kPollMs (faster than the object's own poll); gives up with
// OPOS_E_TIMEOUT once the printer has not answered for kNoAnswerLimitMs.
// Beeping starts beepTimeout ms after the call began (negative: never),
// tones of beepDuration ms (at least 1) with beepDelay ms between them.
DrawerWaitResult WaitUntilDrawerClosed(DrawerState& state, DrawerWaitPort& port, long beepTimeout,
                                       long beepFrequency, long beepDuration, long beepDelay);

constexpr unsigned kDrawerWaitPollMs = 100;
constexpr std::uint64_t kDrawerWaitNoAnswerLimitMs = 5000;
