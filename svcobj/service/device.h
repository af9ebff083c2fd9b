#pragma once
// Common base of the two service objects: the settings read from the
// registry, the common OPOS state, the event queue and the Control Object's
// callbacks.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <windows.h>

#include "svcobj/foundation/device_flags.h"
#include "svcobj/foundation/event_queue.h"
#include "svcobj/foundation/event_sink_win.h"
#include "svcobj/foundation/opos_codes.h"
#include "svcobj/service/device_link.h"

class CServiceRegistry;
class Cmd;
class EscCmd;

// Who may read a numeric property before ClaimDevice.
enum class ClaimRule { None, Refuse103, Refuse106 };

// One numeric property of a device: index, name (for the log), the claim
// rule with the warning it logs (null: none) and its source (null: the
// object's), what a read answers and what a write does (null: read-only;
// returns the result code).
template <class Device>
struct NumberProperty {
    long index;
    const char* name;
    ClaimRule claim;
    const char* warning;
    const char* warningSource;
    long (*get)(Device&);
    long (*set)(Device&, long);
};

// One string property of a device: index, what a read answers and what a
// write does (null: read-only).
template <class Device>
struct StringProperty {
    long index;
    std::string (*get)(const Device&);
    void (*set)(Device&, const std::string&);
};

// The row of a property table with the given index, or null.
template <class Row, std::size_t N>
const Row* FindPropertyRow(const Row (&table)[N], long index) {
    for (const Row& row : table) {
        if (row.index == index) return &row;
    }
    return nullptr;
}

class CDevice {
public:
    CDevice();
    // A derived object must stop the event queue (m_eventQueue.Stop) at the
    // start of its own destructor, before its parts are gone.
    virtual ~CDevice();
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    // Interface values of one device key; a missing or unreadable value
    // leaves the default and logs a warning. Always 0.
    int GetRegETHSettings(const std::string& deviceClass, const std::string& deviceName);
    int GetRegComSettings(const std::string& deviceClass, const std::string& deviceName);
    int GetRegUSBSettings(const std::string& deviceClass, const std::string& deviceName);
    int GetRegLPTSettings(const std::string& deviceClass, const std::string& deviceName);

    // OpenService steps shared by both objects (logSource: the object's class
    // name). IOType of the given printer key (missing: "COM", index 3), the
    // interface line and that interface's values.
    void ReadInterfaceSettings(const std::string& deviceClass, const std::string& deviceName,
                               const std::string& logSource);
    // LogVerbosity and LogLocation of the shared key, each 0 when missing or
    // unreadable, applied to the log. True when both were read.
    static bool ApplyLogSettings(const CServiceRegistry& registry);
    // Printer: the log settings, then CodePage and PaperType (each keeps the
    // caller's default when missing, with a warning), then Model (throws
    // ZVError when missing), then the interface. True when both log settings
    // were read.
    bool ReadPrinterConfig(const std::string& deviceClass, const std::string& deviceName,
                           const std::string& logSource, int& codePage, int& paperType);
    // Drawer: Uses, ConnectPin, PulseOffTime, PulseOnTime (any missing or
    // unreadable throws ZVError), then the interface of the printer named by Uses.
    void ReadDrawerConfig(const std::string& deviceClass, const std::string& deviceName,
                          const std::string& logSource, std::string& uses, int& connectPin, int& pulseOffTime,
                          int& pulseOnTime);

    // Recompute the enabled event types after FreezeEvents or COFreezeEvents;
    // thawing an enabled device delivers the status updates it held.
    void FreezeEvents();
    // The enabled event types for the flags as they are now.
    void RecomputeEnabledEvents();
    void DataEventEnable(bool enable);

    // Connection settings (registry).
    int IOTypeIdx = 3;
    int m_baudRate = 19200;
    int m_byteSizes = 0;
    int m_parity = 0;
    int m_stopBits = 0;
    int m_flowControl = 0;
    void* m_hClaimMutex = nullptr;  // named claim mutex (HANDLE)
    std::string m_ioType;
    std::string m_model;
    std::string m_comPort;
    std::string m_usbPort;
    std::string m_lptPort;
    std::string m_clientIP = "127.0.0.1";
    std::string m_clientPort = "9100";

    // Common OPOS state. Words the delivery thread writes too (an event
    // handler disables data events, an error event sets State) are atomic.
    std::atomic<std::uint32_t> m_flags{0};
    bool HasFlag(std::uint32_t bit) const { return (m_flags.load() & bit) != 0; }
    void SetFlag(std::uint32_t bit, bool on) {
        if (on) m_flags.fetch_or(bit);
        else m_flags.fetch_and(~bit);
    }
    std::atomic<long> State{OPOS_S_CLOSED};
    std::atomic<long> ResultCode{OPOS_E_CLOSED};
    std::atomic<long> ResultCodeExtended{0};

    CEventQueue m_eventQueue;
    CEventSink m_eventSink;

    // The printer logical device this object reaches (the printer's own
    // name, or the one a drawer's Uses names): its channel and status record,
    // shared with the other objects of the process on that device. Taken at
    // OpenService, let go at CloseService.
    void UseDeviceLink(const std::string& printerName) { m_link = AcquireDeviceLink(printerName); }
    void LeaveDeviceLink() { m_link.reset(); }
    // The object's link; a private one when none was taken.
    DeviceLink& Link();
    // The status record of the object's printer.
    SharedPrinterStatus& PrinterStatus() { return Link().status; }

    // Connects the device's channel for IOTypeIdx with the settings read
    // at OpenService, then waits 150 ms; 0 or the connect test's code. The
    // channel keeps the settings also when the printer does not answer the
    // test, and tries it again at every send and query.
    // The printer checks that the port is present between the log line of
    // the channel and the connect, so the two steps can be taken apart.
    int CreateReportChannel();
    void LogReportChannel() const;
    int ConnectReportChannel();
    // The device's channel, connected with the settings read at OpenService
    // when no claim has connected it yet (a character-set frame before the
    // claim, a drawer's status poll): made on first use.
    PrinterChannel& Channel();
    // Dump to the log, then send through the device's channel. Returns the transport's code (0 when
    // the bytes went out) so that a lost receipt is never reported as printed.
    // The caller clears the buffer afterwards.
    int SendCommands();
    int SendCommands(const Cmd& command);
    // Sends a request and reads up to *answerLength bytes of the answer
    // (set to what came); the transport's code. Nothing is logged: the
    // callers dump what they asked for where it tells the story.
    int QueryChannel(const std::uint8_t* request, int requestLength, std::uint8_t* answer,
                     unsigned int* answerLength);
    int QueryChannel(const Cmd& request, std::uint8_t* answer, unsigned int* answerLength);
    // Closes the device's channel object; the next send re-opens it.
    void CloseChannel();
    // Status polls run on the application's thread, and each one the printer
    // leaves unanswered holds it for a bounded wait: after a failed poll the
    // timer is spaced out (2 s, then 4 s), back to 500 ms once one succeeds.
    static constexpr UINT kPollPeriodMs = 500;
    void NotePollAnswered(bool answered, HWND window, UINT_PTR timer);
    void ResetPollPeriod() { m_failedPolls = 0; }
    // Power reporting: with PowerNotify enabled the device is online while
    // its printer answers and off or offline while it does not; each change
    // queues one status update and sets PowerState.
    void NotePower(bool answered, long powerNotify);
    // PowerState unknown again (PowerNotify off, a new session).
    void ForgetPowerState() { m_powerState = OPOS_PS_UNKNOWN; }

    // Pending commands of the print methods; held while a deferred mode is on.
    std::unique_ptr<EscCmd> m_pCmd;

    // CheckHealth of both objects: levels 1 to 3 complete at once (the
    // printer has no self-test to run); any other level is 106.
    long RunCheckHealth(long level);
    std::string m_checkHealthText;

    // The numeric properties every OPOS device answers alike; a device
    // looks in its own rows first.
    static const NumberProperty<CDevice>* FindCommonNumberProperty(long index);
    // A write through the device's own row, else the common one: true with
    // its result code, false when no row of the index takes a write.
    template <class Device>
    static bool WriteNumberProperty(Device& device, const NumberProperty<Device>* own, long index, long number,
                                    long& rc) {
        if (own != nullptr && own->set != nullptr) {
            rc = own->set(device, number);
            return true;
        }
        const NumberProperty<CDevice>* common = FindCommonNumberProperty(index);
        if (common == nullptr || common->set == nullptr) return false;
        rc = common->set(device, number);
        return true;
    }
    // The string properties every device answers alike (CheckHealthText,
    // DeviceDescription, DeviceName, ServiceObjectDescription), read-only.
    static const StringProperty<CDevice>* FindCommonStringProperty(long index);
    // A read through the common rows, else the device's own: true with the
    // text, false when no row has the index.
    template <class Device>
    static bool ReadStringProperty(const Device& device, const StringProperty<Device>* own, long index,
                                   std::string& text) {
        if (const StringProperty<CDevice>* common = FindCommonStringProperty(index)) {
            text = common->get(device);
            return true;
        }
        if (own == nullptr) return false;
        text = own->get(device);
        return true;
    }
    long m_serviceObjectVersion = 0;
    std::string m_deviceDescription;
    std::string m_deviceName;

    // The claim's named mutex, shared by every object of one device class:
    // created at OpenService (throws ZVError when it cannot be).
    void CreateClaimMutex(const char* name);
    // The mutex name of a logical device: prefix and the device's name
    // (case folded), so that the claim is one per logical device.
    static std::string ClaimMutexName(const char* prefix, const std::string& deviceName);
    // Waits for the mutex (an abandoned one is ours: its holder ended
    // without releasing it) and marks the object claimed; 0, or 102 with a
    // warning when another application holds it. A connectResult other
    // than 0 (the printer did not answer the connect test) is logged only:
    // the claim is the application's exclusive right to the device, and the
    // channel reaches the printer once it answers.
    long TakeClaim(long timeout, int connectResult);
    // ClaimDevice's Timeout: OPOS_FOREVER (-1) or not negative; any other
    // value would become a wait of about 49 days. Throws OposError.
    static void CheckClaimTimeout(long timeout);
    // Releases a held claim mutex and clears the claim.
    void ReleaseClaimMutex();
    // CloseService's end: the mutex goes, the object is closed.
    void CloseClaimMutex();
    // COFreezeEvents of both objects: the Control Object's freeze bit.
    long FreezeEventsForControlObject(long freeze);

    // The statistics methods of both objects. Nothing is counted
    // (CapStatisticsReporting and CapUpdateStatistics are 0), so all three
    // are 106 and the buffer goes back as it came. The buffer is logged as
    // each object always has: "statisticsBuffer = ..." and/or "String: ...".
    enum class StatisticsCall { Reset, Retrieve, Update };
    long Statistics(StatisticsCall call, const std::string& buffer, bool bufferLine, bool stringLine);

    // ClearInput of both objects: queued data and error events are dropped.
    void PurgeInputEvents();
    // The BinaryConversion bits of m_flags as a binary_conversion.h mode:
    // none, else nibble, else decimal (also when no bit is set).
    int BinaryConversionMode() const;

protected:
    // Source of the lines CDevice writes for the object (its class name).
    std::string m_logSource = "CDevice";

private:
    std::shared_ptr<DeviceLink> m_link;
    // Status polls in a row the printer left unanswered.
    int m_failedPolls = 0;
    // OPOS_PS_UNKNOWN until a poll with PowerNotify enabled tells.
    long m_powerState = OPOS_PS_UNKNOWN;

    // A number value without digits counts as unreadable (a ZVError), like a
    // missing one, so the guarded steps fall back and OpenService fails cleanly.
    static int ReadNumber(const CServiceRegistry& registry, const std::string& valueName, bool shared);
};
