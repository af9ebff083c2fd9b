/*
 * Cash drawer service object that reaches its drawer through a printer's channel and shared
 * status. OpenService reads the drawer's configuration, makes the per-device claim mutex and joins
 * the printer's device link; ClaimDevice takes the claim, DeviceEnable starts two window timers,
 * and CloseService undoes it all. On each tick OnReadTimeout gets a status reading, from the
 * enabled printer object of this process or from the printer itself, and DrawerState turns changes
 * into status update events that the queue delivers through ProcessEvent to the event sink.
 * OpenDrawer sends the kick pulse, and WaitForDrawerClose polls the sensor on the caller's thread
 * until the drawer closes. Number properties come from a drawer table first and then the common
 * one.
 */
#include "svcobj/drawer/drawer_service.h"

#include <functional>
#include <new>

#include "svcobj/com/bstr_text.h"
#include "svcobj/foundation/device_flags.h"
#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/log.h"
#include "svcobj/foundation/numtext.h"
#include "svcobj/foundation/opos_properties.h"
#include "svcobj/escpos/binary_conversion.h"
#include "svcobj/escpos/cmd.h"
#include "svcobj/escpos/printer_status.h"

namespace {

// Both the log source and m_logSource, so the object's own lines and the guarded calls' lines
// carry the same name.
const char* const kSource = "CCashDrawer";
const char* const kDeviceDescription = "Zevere Korvane/2xxx Single-Cable Printer/CashDrawer";
const char* const kDeviceName = "Zevere Printer/CashDrawer";
// Base of the machine-wide claim mutex name; ClaimMutexName adds the device name, so each logical
// device gets its own mutex.
const char* const kClaimMutexName = "VantelixOposCashDrawer";
const wchar_t kWindowClass[] = L"ZVCashDrawerWindow";
const wchar_t kWindowText[] = L"CCashDrawerWindow";
const char* const kInvalidProperty = "Warning: Invalid property number specified.";

// Every event kind the queue may accept; made allowable on enable and set back to 0 on disable and
// release.
constexpr int kAllEvents = EVENT_DATA | EVENT_RESERVED | EVENT_ERROR | EVENT_OUTPUT_COMPLETE | EVENT_STATUS_UPDATE;

const LogSource kLog(kSource);

using zvcom::AnsiFromBstr;
using zvcom::BstrFromAnsi;

// Bytes as upper-case hex pairs joined by spaces: the bytes 0x12 and 0x0A give "12 0A".
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty()) out += ' ';
        // High nibble first, then low: 0x1A gives '1' then 'A'.
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

}  // namespace

// Sets the identity strings and points the event queue at this object as its delivery target.
CCashDrawer::CCashDrawer() {
    m_logSource = kSource;
    m_serviceObjectVersion = kServiceObjectVersion;
    m_deviceDescription = kDeviceDescription;
    m_deviceName = kDeviceName;
    m_eventQueue.SetTarget(this);
}

CCashDrawer::~CCashDrawer() {
    // Nothing may be delivered into the object while its parts go away.
    m_eventQueue.Stop(CEventQueue::kStopTimeoutMs);
    m_window.Destroy();
}

// The window is made once, at construction; its handle carries the poll timers, and DeviceEnable
// starts no timers when Handle() is null.
HRESULT CCashDrawer::FinalConstruct() { return m_window.Create(kWindowClass, kWindowText, this); }

// Only the two poll timers do work; the drawer's data and error messages count as handled, and any
// other message returns false.
bool CCashDrawer::OnWindowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    result = 0;
    if (message == WM_TIMER && (wParam == kPollTimer || wParam == kSecondTimer)) {
        try {
            OnReadTimeout(wParam);
        } catch (...) {
            // A tick never ends the message loop; the next one tries again.
        }
        return true;
    }
    // The drawer queues no data or error events; their messages need no work.
    return message == WM_SO_DATA || message == WM_SO_ERROR;
}

// ---------------------------------------------------------------- lifecycle

HRESULT CCashDrawer::OpenService(BSTR DeviceClass, BSTR DeviceName, IDispatch* pDispatch, long* pRC) {
    // A session starts with the separator, as the printer's does.
    zvcom::GuardLog(LOG_FUNCTION_TRACE, kSource, std::string(60, '-').c_str(), "");
    // All three configuration steps run before any member changes, so a ZVError in any of them
    // leaves the previous uses, pin and pulse times in place and the result OPOS_ORS_CONFIG.
    return Call("OpenService", pRC, [&]() -> long {
        const std::string deviceClass = AnsiFromBstr(DeviceClass);
        const std::string deviceName = AnsiFromBstr(DeviceName);
        kLog.Data("    | DeviceClass: " + deviceClass);
        kLog.Data("    | DeviceName: " + deviceName);
        try {
            std::string uses;
            int connectPin = 0, pulseOffTime = 0, pulseOnTime = 0;
            ReadDrawerConfig(deviceClass, deviceName, kSource, uses, connectPin, pulseOffTime, pulseOnTime);
            // The claim is one per logical device, machine-wide.
            CreateClaimMutex(ClaimMutexName(kClaimMutexName, deviceName).c_str());
            // The channel and status record of the printer Uses names: its
            // printer object's when this process has it open.
            UseDeviceLink(uses);
            // Stored only once reading the configuration, making the mutex and joining the link
            // have all succeeded.
            m_uses = uses;
            m_connectPin = connectPin;
            m_pulseOffTime = pulseOffTime;
            m_pulseOnTime = pulseOnTime;
        } catch (const ZVError& error) {
            kLog.Critical(std::string("Error: OpenService: ") + error.what());
            m_openResult = OPOS_ORS_CONFIG;
            return OPOS_ORS_CONFIG;
        }
        // Assignment, not OR: flags left from an earlier session, such as claimed or enabled, are
        // dropped.
        m_eventSink.BindSink(pDispatch);
        m_flags = DEVFLAG_OPEN | DEVFLAG_BC_NONE;
        State = OPOS_S_IDLE;
        m_drawerState.Reset();
        m_checkHealthText.clear();
        m_openResult = OPOS_SUCCESS;
        return OPOS_SUCCESS;
    });
}

HRESULT CCashDrawer::ClaimDevice(long Timeout, long* pRC) {
    return Call("ClaimDevice", pRC, [&]() -> long {
        kLog.Data("    | Timeout: " + NumToString(Timeout));
        CheckClaimTimeout(Timeout);
        // A second claim by the holder succeeds without connecting again; no mutex means
        // OpenService never succeeded.
        if (HasFlag(DEVFLAG_CLAIMED)) return OPOS_SUCCESS;
        if (m_hClaimMutex == nullptr) return OPOS_E_CLOSED;
        // Beside an enabled printer object of this process the channel is
        // already that printer's; connecting again would only disturb it.
        const int connect = PrinterStatus().printerEnabled.load() != 0 ? 0 : CreateReportChannel();
        // A printer that does not answer yet is reached once it does: the
        // channel keeps its settings, and the claim is the application's.
        return TakeClaim(Timeout, connect);
    });
}

// Disables first, so the timers stop before the queue is emptied and no poll can queue an event
// afterwards.
HRESULT CCashDrawer::ReleaseDevice(long* pRC) {
    return Call("ReleaseDevice", pRC, [&]() -> long {
        if (!HasFlag(DEVFLAG_CLAIMED)) {
            kLog.Warn("Warning: ReleaseDevice: Cannot release a device that has not been claimed.");
            return OPOS_E_NOTCLAIMED;
        }
        if (HasFlag(DEVFLAG_ENABLED)) DeviceEnable(false);
        m_eventQueue.SetAllowableEvents(0);
        m_eventQueue.SetEnabledEvents(0);
        // Events already queued but not yet delivered are dropped with the claim.
        m_eventQueue.ClearEvents();
        ReleaseClaimMutex();
        return OPOS_SUCCESS;
    });
}

HRESULT CCashDrawer::CloseService(long* pRC) {
    return Call("CloseService", pRC, [&]() -> long {
        if (HasFlag(DEVFLAG_CLAIMED)) {
            // Released through the COM method; its code is ignored and the close goes on
            // regardless.
            long released = 0;
            ReleaseDevice(&released);
        }
        // A drawer enabled without a claim would otherwise keep polling
        // after it is closed.
        if (HasFlag(DEVFLAG_ENABLED)) DeviceEnable(false);
        CloseClaimMutex();
        LeaveDeviceLink();
        return OPOS_SUCCESS;
    });
}

// Acts only on a change: enabling an enabled device or disabling a disabled one just logs and
// leaves ResultCode at success.
void CCashDrawer::DeviceEnable(bool enable) {
    kLog.Data("    | Enable: " + NumToString(enable ? 1 : 0));
    ResultCode = OPOS_SUCCESS;
    const bool enabled = HasFlag(DEVFLAG_ENABLED);
    if (enable && !enabled) {
        m_eventQueue.SetAllowableEvents(kAllEvents);
        kLog.Trace(">>> DeviceCommEnable");
        kLog.Trace("<<< DeviceCommEnable");
        // The state starts fresh, so the first reading after enabling is compared against it, not
        // against the last session.
        m_drawerState.Reset();
        m_flags.fetch_or(DEVFLAG_ENABLED);
        // Nothing goes out while a freeze holds it.
        m_eventQueue.SetEnabledEvents(EnabledEventsForFlags(m_flags.load()));
        // Both timers tick at kTimerPeriodMs; without a window the device is enabled but never
        // polled.
        if (m_window.Handle() != nullptr) {
            ResetPollPeriod();
            SetTimer(m_window.Handle(), kPollTimer, kTimerPeriodMs, nullptr);
            SetTimer(m_window.Handle(), kSecondTimer, kTimerPeriodMs, nullptr);
        }
    } else if (!enable && enabled) {
        m_eventQueue.SetAllowableEvents(0);
        m_flags.fetch_and(~DEVFLAG_ENABLED);
        m_eventQueue.SetEnabledEvents(0);
        if (m_window.Handle() != nullptr) {
            KillTimer(m_window.Handle(), kPollTimer);
            KillTimer(m_window.Handle(), kSecondTimer);
        }
        ForgetPowerState();  // no more polls tell
        kLog.Data("    | Waiting for device to be claimed by other applications...");
    }
}

// ---------------------------------------------------------------- status

void CCashDrawer::QueueStatusUpdate(int status) {
    // The status travels in value1 until HandleStatusUpdateEvent fires it to the sink.
    OposEvent event;
    event.type = EVENT_STATUS_UPDATE;
    event.value1 = status;
    m_eventQueue.QueueEvent(event);
}

// While this process's printer object is enabled, both timers feed the drawer reading from the
// printer's shared status, and only the poll timer also reports answering and power. Otherwise
// only the poll timer acts: enabled, it asks the printer; not enabled, it reuses the link's last
// status.
void CCashDrawer::OnReadTimeout(UINT_PTR timer) {
    kLog.Trace(">>> OnReadTimeout");
    SharedPrinterStatus& printer = PrinterStatus();
    if (printer.printerEnabled.load() != 0) {
        // The printer polls: follow what its status decoding last saw.
        if (timer == kPollTimer) {
            NotePollAnswered(true, m_window.Handle(), kPollTimer);
            NotePower(printer.printerAnswering.load() != 0, m_powerNotify);
        }
        try {
            NoteReading(printer.drawerState.load() != 0);
        } catch (const ZVError& error) {
            kLog.Critical(std::string("OnReadTimeout: qErr ") + error.what());
        }
    } else if (timer == kPollTimer) {
        // The drawer is sharable: enabled without a claim it asks its
        // printer itself, as a claimed one does.
        if (HasFlag(DEVFLAG_ENABLED)) {
            const int answer = QueryStatusByte();
            NotePollAnswered(answer >= 0, m_window.Handle(), kPollTimer);
            NotePower(answer >= 0, m_powerNotify);
            // A failed or empty answer is skipped; the next tick asks again.
            if (answer >= 0) {
                // Four bytes with the answer first; ProcessCommData reads byte 0 only, so an
                // answer of 0x16 logs as "16 00 00 00".
                std::string status(4, '\0');
                status[0] = static_cast<char>(answer);
                ProcessCommData(status);
            }
        } else {
            // With no stored status this is empty and ProcessCommData returns at once.
            std::string last = Link().lastStatus.GetLastStatus();
            ProcessCommData(last);
        }
    }
    kLog.Trace("<<< OnReadTimeout");
}

// Any event other than CASH_SUE_DRAWEROPEN is logged as closed.
void CCashDrawer::QueueDrawerEvent(int event) {
    QueueStatusUpdate(event);
    kLog.Data(event == CASH_SUE_DRAWEROPEN ? "CASH_SUE_DRAWEROPEN" : "CASH_SUE_DRAWERCLOSED");
}

void CCashDrawer::NoteReading(bool open) {
    // DrawerState compares the reading with what it last knew; kNoEvent means nothing changed, so
    // nothing is queued.
    const int event = m_drawerState.Reading(open, GetTickCount64());
    if (event != DrawerState::kNoEvent) QueueDrawerEvent(event);
}

void CCashDrawer::ProcessCommData(std::string& bytes) {
    if (bytes.empty()) return;
    // Only the first byte carries the drawer bit; the rest is ignored.
    const std::uint8_t current = static_cast<std::uint8_t>(bytes[0]);
    try {
        kLog.Data("    | ProcessCommData: " + Hex(bytes));
        // Kick connector pin 3 low: the drawer is open.
        NoteReading((current & STATUS_DRAWER_CLOSED_BIT) == 0);
    } catch (const OposQueueError& error) {
        kLog.Critical(std::string("ProcessCommData: qErr ") + error.what());
    } catch (const std::exception& error) {
        kLog.Critical(std::string("ProcessCommData: E ") + error.what());
    }
}

// Runs when the queue delivers; other event types are ignored.
void CCashDrawer::ProcessEvent(const OposEvent& event) {
    if (event.type == EVENT_STATUS_UPDATE) HandleStatusUpdateEvent(event);
    // The drawer queues nothing else.
}

void CCashDrawer::HandleStatusUpdateEvent(const OposEvent& event) {
    kLog.Trace(">>>HandleStatusUpdateEvent");
    try {
        m_eventSink.FireStatusUpdateEvent(event.value1);
    } catch (const std::exception& error) {
        kLog.Critical(std::string("Error: HandleStatusUpdateEvent: ") + error.what());
    }
    kLog.Trace("<<<HandleStatusUpdateEvent");
}

// ---------------------------------------------------------------- drawer

bool CCashDrawer::ClaimedByAnother() {
    // The holder of the claim, or an object without a mutex, is never blocked by another.
    // Otherwise a zero wait probes the mutex: getting it means nobody holds it, a timeout means
    // someone else does, and a failed wait counts as not claimed.
    if (HasFlag(DEVFLAG_CLAIMED) || m_hClaimMutex == nullptr) return false;
    const DWORD wait = WaitForSingleObject(static_cast<HANDLE>(m_hClaimMutex), 0);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
        // An acquired or abandoned mutex is owned by this thread after the wait, so it is released
        // at once; keeping it would block every other claim.
        ReleaseMutex(static_cast<HANDLE>(m_hClaimMutex));
        return false;
    }
    return wait == WAIT_TIMEOUT;
}

// Result is the printer's status byte, 0 to 255, or -1 when the query fails or returns no byte.
int CCashDrawer::QueryStatusByte() {
    EscCmd command;
    command.RequestPrinterStatus();
    unsigned char answer[2] = {0, 0};
    // In, the number of bytes wanted; out, how many came back.
    unsigned int length = 1;
    const int rc = QueryChannel(command, answer, &length);
    dumpCmd(command.Data(), static_cast<size_t>(command.Length()));
    return rc == 0 && length >= 1 ? answer[0] : -1;
}

// 1 open, 0 closed, -1 no answer: a status byte with the closed bit set gives 0.
int CCashDrawer::ReadSensor() {
    const int answer = QueryStatusByte();
    if (answer < 0) return -1;
    return (answer & STATUS_DRAWER_CLOSED_BIT) == 0 ? 1 : 0;
}

HRESULT CCashDrawer::OpenDrawer(long* pRC) {
    return Call("OpenDrawer", pRC, [&]() -> long {
        // Disabled is reported before claimed by another.
        if (!HasFlag(DEVFLAG_ENABLED)) return OPOS_E_DISABLED;
        if (ClaimedByAnother()) return OPOS_E_CLAIMED;
        // Only a configured pin of 5 changes the pin argument; every other value uses the same
        // one.
        const int pin = m_connectPin == 5 ? 0x31 : 0x30;
        // The times are cut to one byte each: 300 becomes 44.
        if (m_pCmd->GeneratePulse(pin, m_pulseOnTime & 0xFF, m_pulseOffTime & 0xFF) != 0) {
            // The command buffer is emptied on every path, so a failed pulse is not sent with the
            // next command.
            m_pCmd->Clear();
            return OPOS_E_FAILURE;
        }
        const int sent = SendCommands();
        m_pCmd->Clear();
        if (sent != 0) {
            // The pulse never reached the printer: the drawer stayed shut.
            kLog.Critical("Error: OpenDrawer: sending the pulse failed with " + NumToString(sent));
            return OPOS_E_FAILURE;
        }
        // Open from now on, as far as the application is concerned; the
        // sensor confirms it (one open event) or, if the drawer never
        // springs open, takes over after a bounded wait.
        m_drawerState.Kicked(GetTickCount64());
        return OPOS_SUCCESS;
    });
}

namespace {

// The wait's view of the device: the sensor through the printer, the
// terminal's beeper, the object's event queue.
class DrawerWaitOnDevice : public DrawerWaitPort {
public:
    // Sensor reads and event queuing come from the caller; the clock and sleep use the system
    // directly.
    DrawerWaitOnDevice(std::function<int()> read, std::function<void(int)> queue)
        : m_read(std::move(read)), m_queue(std::move(queue)) {}
    std::uint64_t NowMs() override { return GetTickCount64(); }
    void SleepMs(unsigned ms) override { Sleep(ms); }
    int ReadSensor() override { return m_read(); }
    void Beep(long frequency, long durationMs) override {
        kLog.Data("    | Beep: " + NumToString(frequency) + " Hz, " + NumToString(durationMs) + " ms");
        // Beep fails without a beeper (or outside 37..32767 Hz); the
        // tone's time still passes, so the schedule holds.
        if (!::Beep(static_cast<DWORD>(frequency), static_cast<DWORD>(durationMs))) Sleep(static_cast<DWORD>(durationMs));
    }
    void QueueStatus(int status) override { m_queue(status); }

private:
    std::function<int()> m_read;
    std::function<void(int)> m_queue;
};

}  // namespace

// Blocks the calling thread until WaitUntilDrawerClosed returns; beeps are spaced by the four Beep
// arguments, which go to it unchanged.
HRESULT CCashDrawer::WaitForDrawerClose(long BeepTimeout, long BeepFrequency, long BeepDuration, long BeepDelay,
                                        long* pRC) {
    return Call("WaitForDrawerClose", pRC, [&]() -> long {
        kLog.Data("    | BeepTimeout: " + NumToString(BeepTimeout) + ", BeepFrequency: " + NumToString(BeepFrequency) +
             ", BeepDuration: " + NumToString(BeepDuration) + ", BeepDelay: " + NumToString(BeepDelay));
        if (!HasFlag(DEVFLAG_ENABLED)) return OPOS_E_DISABLED;
        if (ClaimedByAnother()) return OPOS_E_CLAIMED;
        // On the caller's thread, as the standard has it: the window's own
        // polls cannot run meanwhile, so the wait asks the sensor itself.
        DrawerWaitOnDevice port([this] { return ReadSensor(); },
                                [this](int status) {
                                    // A queue failure is logged and the wait goes on.
                                    try {
                                        QueueDrawerEvent(status);
                                    } catch (const ZVError& error) {
                                        kLog.Critical(std::string("WaitForDrawerClose: qErr ") + error.what());
                                    }
                                });
        const DrawerWaitResult result =
            WaitUntilDrawerClosed(m_drawerState, port, BeepTimeout, BeepFrequency, BeepDuration, BeepDelay);
        // Every code other than success is logged as the printer no longer answering and returned
        // as is.
        if (result.resultCode != OPOS_SUCCESS)
            kLog.Critical("Error: WaitForDrawerClose: the printer stopped answering; the drawer's state is unknown");
        return result.resultCode;
    });
}

// ---------------------------------------------------------------- common methods

HRESULT CCashDrawer::CheckHealth(long Level, long* pRC) {
    return Call("CheckHealth", pRC, [&]() -> long {
        kLog.Data("    | Level: " + NumToString(Level));
        return RunCheckHealth(Level);
    });
}

// The other arguments are ignored; every command returns OPOS_E_ILLEGAL.
HRESULT CCashDrawer::DirectIO(long Command, long*, BSTR*, long* pRC) {
    return Call("DirectIO", pRC, [&]() -> long {
        kLog.Data("    | Command: " + NumToString(Command));
        // The drawer has no vendor commands.
        return OPOS_E_ILLEGAL;
    });
}

// ---------------------------------------------------------------- properties

// The drawer's own rows; the common ones are CDevice's.
const NumberProperty<CCashDrawer>* CCashDrawer::FindNumberProperty(long index) {
    using D = CCashDrawer;
    using R = ClaimRule;
    // Built once, on first use; rows with a null setter are read-only.
    static const NumberProperty<CCashDrawer> kTable[] = {
        {PIDX_DeviceEnabled, "DeviceEnabled", R::None, nullptr, nullptr,
         [](D& d) -> long { return d.HasFlag(DEVFLAG_ENABLED) ? 1 : 0; },
         [](D& d, long n) -> long {
             d.DeviceEnable(n != 0);
             return OPOS_SUCCESS;
         }},
        {PIDX_PowerNotify, "PowerNotify", R::None, nullptr, nullptr, [](D& d) -> long { return d.m_powerNotify; },
         [](D& d, long n) -> long {
             // Only 0 and 1 are accepted: 2 returns OPOS_E_ILLEGAL and leaves the setting
             // unchanged.
             if (n != 0 && n != 1) {
                 kLog.Warn(kInvalidProperty);
                 return OPOS_E_ILLEGAL;
             }
             d.m_powerNotify = n;
             // Turning notification off drops the remembered power state.
             if (n == OPOS_PN_DISABLED) d.ForgetPowerState();
             return OPOS_SUCCESS;
         }},
        {PIDXCash_DrawerOpened, "DrawerOpened", R::None, nullptr, nullptr,
         [](D& d) -> long { return d.m_drawerState.Opened() ? 1 : 0; }, nullptr},
        {PIDXCash_CapStatus, "CapStatus", R::None, nullptr, nullptr, [](D&) -> long { return 1; }, nullptr},
        {PIDXCash_CapStatusMultiDrawerDetect, "CapStatusMultiDrawerDetect", R::None, nullptr, nullptr,
         [](D&) -> long { return 1; }, nullptr},
    };
    // Null for an index not in this table; callers then try the common rows.
    return FindPropertyRow(kTable, index);
}

// Both are read before Call runs, so the values returned are the ones the previous call left.
HRESULT CCashDrawer::GetPropertyNumber(long PropIndex, long* pNumber) {
    // Reading ResultCode reports the previous call's outcome and clears it.
    const long previousResult = ResultCode.load();
    const long previousExtended = ResultCodeExtended.load();
    ResultCodeExtended = 0;
    return Call("GetPropertyNumber", nullptr, [&]() -> long {
        if (pNumber == nullptr) throw OposError("GetPropertyNumber NULL pointer");
        if (PropIndex == PIDX_ResultCode) {
            *pNumber = previousResult;
        } else if (PropIndex == PIDX_ResultCodeExtended) {
            *pNumber = previousExtended;
        } else if (const auto* row = FindNumberProperty(PropIndex)) {
            *pNumber = row->get(*this);
        } else if (const auto* common = FindCommonNumberProperty(PropIndex)) {
            *pNumber = common->get(*this);
        } else {
            // An unknown index still writes 0 to the output.
            kLog.Warn(kInvalidProperty);
            *pNumber = 0;
            return OPOS_E_ILLEGAL;
        }
        return OPOS_SUCCESS;
    });
}

HRESULT CCashDrawer::SetPropertyNumber(long PropIndex, long Number) {
    ResultCodeExtended = 0;
    return Call("SetPropertyNumber", nullptr, [&]() -> long {
        kLog.Data("    | PropIndex: " + NumToString(PropIndex));
        kLog.Data("    | Number: " + NumToString(Number));
        long rc = OPOS_SUCCESS;
        // rc carries the setter's own code when the index is handled; otherwise the index is
        // logged as invalid.
        if (WriteNumberProperty(*this, FindNumberProperty(PropIndex), PropIndex, Number, rc)) return rc;
        kLog.Warn(kInvalidProperty);
        return OPOS_E_ILLEGAL;
    });
}

HRESULT CCashDrawer::GetPropertyString(long PropIndex, BSTR* pString) {
    return Call("GetPropertyString", nullptr, [&]() -> long {
        if (pString == nullptr) throw OposError("GetPropertyString NULL pointer");
        std::string text;
        long rc = OPOS_SUCCESS;
        // The drawer has no string rows of its own (null table); an unknown index still returns an
        // empty string with OPOS_E_ILLEGAL.
        if (!ReadStringProperty<CDevice>(*this, nullptr, PropIndex, text)) {
            kLog.Warn(kInvalidProperty);
            rc = OPOS_E_ILLEGAL;
        }
        // Encoded for the current binary conversion mode before the caller's old string is freed
        // and replaced.
        BSTR result = BstrFromAnsi(EncodeBinaryConversion(text, BinaryConversionMode()));
        SysFreeString(*pString);
        *pString = result;
        return rc;
    });
}

// The value is ignored; every string property is read-only here.
HRESULT CCashDrawer::SetPropertyString(long PropIndex, BSTR) {
    return Call("SetPropertyString", nullptr, [&]() -> long {
        kLog.Data("    | PropIndex: " + NumToString(PropIndex));
        kLog.Warn(kInvalidProperty);
        return OPOS_E_ILLEGAL;
    });
}
