/*
 * CDevice holds the state shared by the printer and drawer service objects: a named claim mutex,
 * an atomic flag word, an event queue and one link to the physical printer. Registry reading
 * (ReadPrinterConfig or ReadDrawerConfig, then ReadInterfaceSettings and one GetReg*Settings)
 * fills the connection fields. ConnectReportChannel then uses those fields to open the channel
 * that matches IOTypeIdx. SendCommands and QueryChannel go through Channel(), which connects first
 * when the channel has no record. Property setters, freezing and power notes change m_flags and
 * then push the resulting set of enabled events into m_eventQueue.
 */
#include "svcobj/service/device.h"

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/log.h"
#include "svcobj/foundation/log_folder_win.h"
#include "svcobj/foundation/numtext.h"
#include "svcobj/foundation/opos_codes.h"
#include "svcobj/foundation/opos_properties.h"
#include "svcobj/foundation/registry_values.h"
#include "svcobj/foundation/service_registry_win.h"
#include "svcobj/escpos/binary_conversion.h"
#include "svcobj/escpos/cmd.h"
#include "svcobj/transport/direct_connection.h"
#include "svcobj/transport/printer_channel.h"

#include <windows.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

const char* const kSource = "CDevice";

const LogSource kLog(kSource);

const char* const kServiceObjectDescription = "ZV OPOS Service Object";
// The BinaryConversion setter clears all three of these bits together, so at most one mode bit is
// left set.
constexpr std::uint32_t kBinaryConversionBits = DEVFLAG_BC_NONE | DEVFLAG_BC_NIBBLE | DEVFLAG_BC_DECIMAL;

// The serial, USB and LPT readers all log this same warning when their registry values cannot be
// read.
const char* const kSerialWarning =
    "Warning: GetRegSettings: missing settings for Serial Port; will use default values";

}  // namespace

// The command buffer made here is what the argument-less SendCommands() sends.
CDevice::CDevice() : m_pCmd(std::make_unique<EscCmd>()) {}

CDevice::~CDevice() {
    // The queue must not deliver into a half-destroyed object.
    m_eventQueue.Stop(CEventQueue::kStopTimeoutMs);
    // A drawer beside may go on with the device's channel; the next send
    // re-opens it.
    CloseChannel();
    // The mutex is owned only while DEVFLAG_CLAIMED is set. Releasing it before closing the handle
    // lets a waiting claim in another process succeed.
    if (m_hClaimMutex != nullptr) {
        if (HasFlag(DEVFLAG_CLAIMED)) ReleaseMutex(m_hClaimMutex);
        CloseHandle(m_hClaimMutex);
    }
}

// Logs which kind of channel is about to be created, then connects it. The connect result is
// handed back unchanged.
int CDevice::CreateReportChannel() {
    LogReportChannel();
    return ConnectReportChannel();
}

void CDevice::LogReportChannel() const {
    static const char* const kLines[] = {
        "    | Creating  Report Channel (client sockets)...", "    | Creating  Report Channel (USB port)...",
        "    | Creating  Report Channel (LPT port)...", "    | Creating  Report Channel (serial port)..."};
    // Indices 0 to 2 pick the network, USB and LPT lines. Any other value logs the serial line,
    // matching the default branch of ConnectReportChannel.
    g_fileLog.Log(LOG_FUNCTION_DATA, m_logSource, kLines[IOTypeIdx >= 0 && IOTypeIdx <= 2 ? IOTypeIdx : 3]);
}

// The link is acquired on first use and kept in m_link, so every later Channel() and
// CloseChannel() call reaches the same link.
DeviceLink& CDevice::Link() {
    if (!m_link) m_link = AcquireDeviceLink("");
    return *m_link;
}

// When the channel reports no record, it connects first. The connect result is not checked here,
// so the Send or Query that follows still runs.
PrinterChannel& CDevice::Channel() {
    PrinterChannel& channel = Link().channel;
    if (!channel.HasRecord()) ConnectReportChannel();
    return channel;
}

int CDevice::ConnectReportChannel() {
    PrinterChannel& channel = Link().channel;
    int result = 0;
    switch (IOTypeIdx) {
    case 0:
        // The port text is parsed in base 10, so "9100" gives 9100. Text that does not start with
        // digits gives 0.
        result = channel.ConnectNet(m_clientIP.c_str(), static_cast<int>(std::strtol(m_clientPort.c_str(), nullptr, 10)));
        break;
    case 1: result = channel.ConnectUsb(m_usbPort.c_str()); break;
    case 2: result = channel.ConnectLpt(m_lptPort.c_str()); break;
    default: {
        ComParams params{m_baudRate, m_byteSizes, m_parity, m_stopBits, m_flowControl};
        result = channel.ConnectCom2(m_comPort.c_str(), &params);
        break;
    }
    }
    // A failed connect is only logged. The caller gets the code, but nothing here stops the open
    // or claim that follows.
    if (result != 0) {
        g_fileLog.Log(LOG_WARNINGS, m_logSource,
                      "Warning: the printer did not answer the connect (" + NumToString(result) +
                          "); its channel tries it again at every send");
    }
    // Printers need a moment after the port opens before they take commands.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return result;
}

const StringProperty<CDevice>* CDevice::FindCommonStringProperty(long index) {
    using D = CDevice;
    // Every row has a null setter, so all four common string properties are read-only.
    static const StringProperty<CDevice> kTable[] = {
        {PIDX_CheckHealthText, [](const D& d) { return d.m_checkHealthText; }, nullptr},
        {PIDX_DeviceDescription, [](const D& d) { return d.m_deviceDescription; }, nullptr},
        {PIDX_DeviceName, [](const D& d) { return d.m_deviceName; }, nullptr},
        {PIDX_ServiceObjectDescription, [](const D&) { return std::string(kServiceObjectDescription); }, nullptr},
    };
    return FindPropertyRow(kTable, index);
}

const NumberProperty<CDevice>* CDevice::FindCommonNumberProperty(long index) {
    using D = CDevice;
    using R = ClaimRule;
    // Turns one flag bit into the 1 or 0 that OPOS boolean properties return.
    static constexpr auto flag = [](D& d, std::uint32_t bit) -> long { return d.HasFlag(bit) ? 1 : 0; };
    static const NumberProperty<CDevice> kTable[] = {
        {PIDX_Claimed, "Claimed", R::None, nullptr, nullptr, [](D& d) { return flag(d, DEVFLAG_CLAIMED); }, nullptr},
        {PIDX_DataEventEnabled, "DataEventEnabled", R::None, nullptr, nullptr,
         [](D& d) { return flag(d, DEVFLAG_DATA_EVENT_ENABLED); },
         [](D& d, long n) -> long {
             d.DataEventEnable(n != 0);
             return OPOS_SUCCESS;
         }},
        {PIDX_FreezeEvents, "FreezeEvents", R::None, nullptr, nullptr,
         [](D& d) { return flag(d, DEVFLAG_FREEZE_EVENTS); },
         [](D& d, long n) -> long {
             // The flag must be stored before FreezeEvents runs, because FreezeEvents recomputes
             // the enabled events from m_flags.
             d.SetFlag(DEVFLAG_FREEZE_EVENTS, n != 0);
             d.FreezeEvents();
             return OPOS_SUCCESS;
         }},
        // ResultCode and ResultCodeExtended are answered before the table.
        {PIDX_ServiceObjectVersion, "ServiceObjectVersion", R::None, nullptr, nullptr,
         [](D& d) -> long { return d.m_serviceObjectVersion; }, nullptr},
        {PIDX_State, "State", R::None, nullptr, nullptr, [](D& d) -> long { return d.State.load(); }, nullptr},
        {PIDX_AutoDisable, "AutoDisable", R::None, nullptr, nullptr,
         [](D& d) { return flag(d, DEVFLAG_AUTO_DISABLE); },
         [](D& d, long n) -> long {
             d.SetFlag(DEVFLAG_AUTO_DISABLE, n != 0);
             // The queue keeps its own copy of AutoDisable, so the flag and the queue are updated
             // together.
             d.m_eventQueue.SetAutoDisable(n != 0);
             return OPOS_SUCCESS;
         }},
        {PIDX_BinaryConversion, "BinaryConversion", R::None, nullptr, nullptr,
         [](D& d) -> long {
             const std::uint32_t f = d.m_flags.load();
             // The bits are tested in the order none, nibble, decimal. A word with none of them
             // set reads as BC_NONE.
             if (f & DEVFLAG_BC_NONE) return BC_NONE;
             if (f & DEVFLAG_BC_NIBBLE) return BC_NIBBLE;
             if (f & DEVFLAG_BC_DECIMAL) return BC_DECIMAL;
             return BC_NONE;
         },
         [](D& d, long n) -> long {
             // Any value other than the three known modes maps to 0, which clears all three mode
             // bits.
             const std::uint32_t bit = n == BC_NONE      ? DEVFLAG_BC_NONE
                                       : n == BC_NIBBLE  ? DEVFLAG_BC_NIBBLE
                                       : n == BC_DECIMAL ? DEVFLAG_BC_DECIMAL
                                                         : 0;
             std::uint32_t flags = d.m_flags.load();
             // The compare-exchange loop changes only the three conversion bits. Other flag bits
             // set by other threads between the load and the store are not lost.
             while (!d.m_flags.compare_exchange_weak(flags, (flags & ~kBinaryConversionBits) | bit)) {
             }
             return OPOS_SUCCESS;
         }},
        {PIDX_DataCount, "DataCount", R::None, nullptr, nullptr,
         [](D& d) -> long { return d.m_eventQueue.GetEventCount(EVENT_DATA); }, nullptr},
        // Power reporting (beyond the original driver), both devices alike.
        {PIDX_PowerState, "PowerState", R::None, nullptr, nullptr, [](D& d) -> long { return d.m_powerState; },
         nullptr},
        {PIDX_CapPowerReporting, "CapPowerReporting", R::None, nullptr, nullptr,
         [](D&) -> long { return OPOS_PR_STANDARD; }, nullptr},
        // Nothing is counted: the statistics methods are refused, not faked.
        {PIDX_CapStatisticsReporting, "CapStatisticsReporting", R::None, nullptr, nullptr,
         [](D&) -> long { return 0; }, nullptr},
        {PIDX_CapUpdateStatistics, "CapUpdateStatistics", R::None, nullptr, nullptr, [](D&) -> long { return 0; },
         nullptr},
    };
    return FindPropertyRow(kTable, index);
}

void CDevice::CreateClaimMutex(const char* name) {
    // A named mutex is shared across processes, so every object that uses the same name contends
    // for one claim. The handle is created once and reused on later claims.
    if (m_hClaimMutex == nullptr) m_hClaimMutex = CreateMutexA(nullptr, FALSE, name);
    if (m_hClaimMutex == nullptr)
        throw ZVError("CreateMutex failed: " + NumToString(static_cast<unsigned long>(GetLastError())));
}

// Builds prefix, "_", then the device name upper-cased and cut to 200 characters. For example,
// prefix "P" and name "Kit\\a" give "P_KIT_A", so names that differ only in case share one claim.
std::string CDevice::ClaimMutexName(const char* prefix, const std::string& deviceName) {
    std::string name = std::string(prefix) + "_";
    for (char c : deviceName.substr(0, 200)) {
        // A backslash would name a kernel object namespace.
        name += c == '\\' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

long CDevice::TakeClaim(long timeout, int connectResult) {
    long rc = OPOS_SUCCESS;
    // With OPOS_FOREVER (-1), the DWORD cast gives INFINITE. A timeout of 0 tries once without
    // waiting.
    const DWORD wait = WaitForSingleObject(m_hClaimMutex, static_cast<DWORD>(timeout));
    // WAIT_ABANDONED means the previous owner exited while holding the mutex. This thread now owns
    // it, so it counts as a successful claim.
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
        m_flags.fetch_or(DEVFLAG_CLAIMED);
    } else {
        g_fileLog.Log(LOG_WARNINGS, m_logSource,
                      "Warning: ClaimDevice: The device has already been claimed by another application.");
        rc = OPOS_E_CLAIMED;
    }
    // A failed connect does not fail the claim. The claim stays valid whether or not the printer
    // answered.
    if (connectResult != 0) g_fileLog.Log(LOG_WARNINGS, m_logSource, "Connect fail.");
    return rc;
}

void CDevice::CheckClaimTimeout(long timeout) {
    // Only non-negative values and OPOS_FOREVER are accepted. Any other negative timeout throws
    // before the mutex is touched.
    if (timeout < 0 && timeout != OPOS_FOREVER) throw OposError("ClaimDevice: invalid Timeout " + NumToString(timeout));
}

void CDevice::ReleaseClaimMutex() {
    // ReleaseMutex fails when this thread does not own the mutex. The claimed flag is cleared
    // either way.
    if (m_hClaimMutex != nullptr && ReleaseMutex(m_hClaimMutex))
        g_fileLog.Log(LOG_FUNCTION_DATA, m_logSource, "    | Released the mutex that grants exclusive access.");
    m_flags.fetch_and(~DEVFLAG_CLAIMED);
}

void CDevice::CloseClaimMutex() {
    if (m_hClaimMutex != nullptr) CloseHandle(m_hClaimMutex);
    m_hClaimMutex = nullptr;
    m_flags.fetch_and(~DEVFLAG_OPEN);
    // Closing resets the handle, the open flag and State together, so a later open starts from
    // CreateClaimMutex again.
    State = OPOS_S_CLOSED;
}

long CDevice::FreezeEventsForControlObject(long freeze) {
    g_fileLog.Log(LOG_FUNCTION_DATA, m_logSource, "    | Freeze: " + NumToString(freeze));
    // This freeze uses its own bit, separate from the FreezeEvents property. Events are enabled
    // only when neither bit is set, as DataEventEnable shows.
    SetFlag(DEVFLAG_CO_FROZEN, freeze != 0);
    FreezeEvents();
    return OPOS_SUCCESS;
}

// Nothing is counted, so every statistics call logs its argument and is refused with
// OPOS_E_ILLEGAL. This matches CapStatisticsReporting and CapUpdateStatistics returning 0.
long CDevice::Statistics(StatisticsCall call, const std::string& buffer, bool bufferLine, bool stringLine) {
    if (bufferLine) g_fileLog.Log(LOG_FUNCTION_DATA, m_logSource, "    | statisticsBuffer = " + buffer);
    if (stringLine) g_fileLog.Log(LOG_FUNCTION_DATA, m_logSource, "    | String: " + buffer);
    (void)call;
    ResultCodeExtended = 0;
    return OPOS_E_ILLEGAL;
}

// Data and error events are the ones produced by input, so both are purged and other queued events
// stay.
void CDevice::PurgeInputEvents() {
    m_eventQueue.PurgeEvents(EVENT_DATA);
    m_eventQueue.PurgeEvents(EVENT_ERROR);
}

int CDevice::BinaryConversionMode() const {
    const std::uint32_t flags = m_flags.load();
    // Unlike the property getter, a word with neither the none nor the nibble bit set gives
    // BC_DECIMAL here.
    if (flags & DEVFLAG_BC_NONE) return BC_NONE;
    if (flags & DEVFLAG_BC_NIBBLE) return BC_NIBBLE;
    return BC_DECIMAL;
}

long CDevice::RunCheckHealth(long level) {
    static const char* const kComplete[] = {"Internal HCheck: Complete", "External HCheck: Complete",
                                            "Interactive HCheck: Complete"};
    // Levels 1 to 3 select a text. For example, level 2 sets "External HCheck: Complete". Any
    // other level sets "[Error]" and is refused.
    if (level >= 1 && level <= 3) {
        m_checkHealthText = kComplete[level - 1];
        return OPOS_SUCCESS;
    }
    g_fileLog.Log(LOG_WARNINGS, m_logSource, "Warning: Invalid CheckHealth level specified.");
    m_checkHealthText = "[Error]";
    return OPOS_E_ILLEGAL;
}

int CDevice::SendCommands() { return SendCommands(*m_pCmd); }

int CDevice::SendCommands(const Cmd& command) {
    // The command is logged before it is sent. Data() and Length() describe the whole buffer built
    // so far.
    dumpCmd(command);
    return Channel().Send(command.Data(), command.Length());
}

int CDevice::QueryChannel(const std::uint8_t* request, int requestLength, std::uint8_t* answer,
                          unsigned int* answerLength) {
    return Channel().Query(request, requestLength, answer, answerLength);
}

int CDevice::QueryChannel(const Cmd& request, std::uint8_t* answer, unsigned int* answerLength) {
    return QueryChannel(request.Data(), request.Length(), answer, answerLength);
}

void CDevice::CloseChannel() {
    if (m_link) m_link->channel.Close();
}

void CDevice::NotePollAnswered(bool answered, HWND window, UINT_PTR timer) {
    // Each failed poll in a row lengthens the period: index 0 is the normal period, 1 is 2000 ms
    // and 2 is 4000 ms.
    static constexpr UINT kPeriods[] = {kPollPeriodMs, 2000, 4000};
    const int before = m_failedPolls;
    m_failedPolls = answered ? 0 : before + 1;
    // The timer is reset only when the count changes and is still 2 or less. After two misses it
    // rests at 4000 ms, and one answer brings it back to kPollPeriodMs.
    if (m_failedPolls != before && m_failedPolls <= 2) SetTimer(window, timer, kPeriods[m_failedPolls], nullptr);
}

void CDevice::NotePower(bool answered, long powerNotify) {
    // Power is reported only while PowerNotify is enabled. An event is queued only when the state
    // changes, so repeated answers of the same kind are silent.
    if (powerNotify != OPOS_PN_ENABLED) return;
    const long state = answered ? OPOS_PS_ONLINE : OPOS_PS_OFF_OFFLINE;
    if (state == m_powerState) return;
    m_powerState = state;
    OposEvent event;
    event.type = EVENT_STATUS_UPDATE;
    event.value1 = answered ? OPOS_SUE_POWER_ONLINE : OPOS_SUE_POWER_OFF_OFFLINE;
    try {
        m_eventQueue.QueueEvent(event);
    } catch (const ZVError& error) {
        kLog.Critical(std::string("NotePower: ") + error.what());
    }
}

int CDevice::ReadNumber(const CServiceRegistry& registry, const std::string& valueName, bool shared) {
    try {
        // shared selects the key common to all devices, and otherwise the device's own key. A read
        // failure is rethrown naming the full key and value.
        return shared ? registry.GetSharedNumber(valueName) : registry.GetNumber(valueName);
    } catch (const StringError&) {
        const std::string& key = shared ? registry.SharedKey() : registry.DeviceKey();
        throw OposRegistryError("Error retrieving " + key + "\\" + valueName);
    }
}

int CDevice::GetRegETHSettings(const std::string& deviceClass, const std::string& deviceName) {
    kLog.Trace(">>> GetRegETHSettings");
    // Only EthIPAddr comes from the registry. The port always stays at the default 9100, and the
    // address falls back to 127.0.0.1.
    m_clientIP = "127.0.0.1";
    m_clientPort = "9100";
    const auto clientLine = [this] { return "    | Client IP:   " + m_clientIP + ", Port: " + m_clientPort; };
    kLog.Data("    | OPOS Default Settings:");
    kLog.Data(clientLine());
    try {
        CServiceRegistry registry(deviceClass, deviceName);
        m_clientIP = registry.GetString("EthIPAddr");
    } catch (const ZVError&) {
        kLog.Warn("Warning: GetRegSettings: missing settings for ServerIP/ClientIP; will use default values");
    }
    kLog.Data("    | OPOS Current Settings:");
    kLog.Data(clientLine());
    kLog.Trace("<<< GetRegSettings");
    return 0;
}

int CDevice::GetRegComSettings(const std::string& deviceClass, const std::string& deviceName) {
    kLog.Trace(">>> GetRegComSettings");
    kLog.Data("    | OPOS Default Settings:");
    try {
        // The values are read in order, so a failure keeps the ones read so far and leaves the
        // later ones at their previous values. The method still returns 0.
        CServiceRegistry registry(deviceClass, deviceName);
        m_comPort = registry.GetString("Serial Port");
        m_baudRate = ReadNumber(registry, "BaudRate", false);
        m_byteSizes = ReadNumber(registry, "ByteSize", false);
        m_parity = ReadNumber(registry, "Parity", false);
        m_stopBits = ReadNumber(registry, "StopBits", false);
        m_flowControl = ReadNumber(registry, "FlowControl", false);
        kLog.Data("    | Com:   " + m_comPort + ", m_baudRate: " + NumToString(m_baudRate));
        kLog.Data("    | m_byteSizes:   " + NumToString(m_byteSizes) + ", m_parity: " + NumToString(m_parity));
        kLog.Data("    | m_stopBits:   " + NumToString(m_stopBits) + ", m_flowControl: " + NumToString(m_flowControl));
    } catch (const ZVError&) {
        kLog.Warn(kSerialWarning);
    }
    kLog.Data("    | OPOS Current Settings:");
    kLog.Trace("<<< GetRegSettings");
    return 0;
}

int CDevice::GetRegUSBSettings(const std::string& deviceClass, const std::string& deviceName) {
    kLog.Trace(">>> GetRegUSBSettings");
    kLog.Data("    | OPOS Default Settings:");
    try {
        CServiceRegistry registry(deviceClass, deviceName);
        // A missing USBPort leaves m_usbPort as it was and logs the shared warning.
        m_usbPort = registry.GetString("USBPort");
        kLog.Data("    | USB:   " + m_usbPort);
    } catch (const ZVError&) {
        kLog.Warn(kSerialWarning);
    }
    kLog.Data("    | OPOS Current Settings:");
    kLog.Trace("<<< GetRegUSBSettings");
    return 0;
}

int CDevice::GetRegLPTSettings(const std::string& deviceClass, const std::string& deviceName) {
    kLog.Trace(">>> GetRegLPTSettings");
    kLog.Data("    | OPOS Default Settings:");
    try {
        CServiceRegistry registry(deviceClass, deviceName);
        // A missing LPTPort leaves m_lptPort as it was and logs the shared warning.
        m_lptPort = registry.GetString("LPTPort");
        kLog.Data("    | LPT:   " + m_lptPort);
    } catch (const ZVError&) {
        kLog.Warn(kSerialWarning);
    }
    kLog.Data("    | OPOS Current Settings:");
    kLog.Trace("<<< GetRegLPTSettings");
    return 0;
}

void CDevice::ReadInterfaceSettings(const std::string& deviceClass, const std::string& deviceName,
                                    const std::string& logSource) {
    try {
        m_ioType = CServiceRegistry(deviceClass, deviceName).GetString("IOType");
        // The current IOTypeIdx is passed to IOTypeIndex along with the text. A missing IOType
        // falls back to the serial line, index 3.
        IOTypeIdx = IOTypeIndex(m_ioType, IOTypeIdx);
    } catch (const ZVError&) {
        m_ioType = "COM";
        IOTypeIdx = 3;
    }
    switch (IOTypeIdx) {
    case 0:
        g_fileLog.Log(LOG_FUNCTION_DATA, logSource, "    | Ethernet");
        GetRegETHSettings(deviceClass, deviceName);
        break;
    case 1:
        g_fileLog.Log(LOG_FUNCTION_DATA, logSource, "    | USB");
        GetRegUSBSettings(deviceClass, deviceName);
        break;
    case 2:
        g_fileLog.Log(LOG_FUNCTION_DATA, logSource, "    | LPT");
        GetRegLPTSettings(deviceClass, deviceName);
        break;
    default:
        g_fileLog.Log(LOG_FUNCTION_DATA, logSource, "    | : SerialPrinter");
        GetRegComSettings(deviceClass, deviceName);
        break;
    }
}

bool CDevice::ApplyLogSettings(const CServiceRegistry& registry) {
    // Each value on its own: a missing LogLocation (the configuration tool
    // writes it only once its log dialog is confirmed) must not cost the
    // level, nor the code page and paper width read after it.
    bool complete = true;
    const auto read = [&](const char* name) {
        try {
            // A missing value gives 0 and marks the settings as incomplete, and the next value is
            // still read.
            return ReadNumber(registry, name, true);
        } catch (const ZVError&) {
            complete = false;
            return 0;
        }
    };
    const int verbosity = read("LogVerbosity");
    const int location = read("LogLocation");
    // Optional: the size in KB at which the log is rotated (see CFileLog).
    try {
        const int maxKb = ReadNumber(registry, "LogMaxSizeKB", true);
        // A missing value, or one of 0 or less, keeps the current limit. For example, 512 gives
        // 524288 bytes.
        if (maxKb > 0) g_fileLog.SetMaxFileBytes(static_cast<std::uint64_t>(maxKb) * 1024);
    } catch (const ZVError&) {
    }
    // The opener, fallback path and level are all set before the file is opened, so the opened log
    // uses them.
    g_fileLog.SetFileOpener(&OpenSecureLogFile);
    g_fileLog.SetFallbackPath(SharedLogFallbackPath());
    g_fileLog.SetLogLevel(verbosity);
    g_fileLog.OpenLogFile(location);
    return complete;
}

bool CDevice::ReadPrinterConfig(const std::string& deviceClass, const std::string& deviceName,
                                const std::string& logSource, int& codePage, int& paperType) {
    // The registry is opened outside any try block, so a missing device key throws to the caller.
    // The same holds for a missing Model.
    CServiceRegistry registry(deviceClass, deviceName);
    const bool logSettingsRead = ApplyLogSettings(registry);
    // A missing value keeps the caller's default and says so.
    const auto read = [&](const char* name, int& value) {
        try {
            value = ReadNumber(registry, name, false);
        } catch (const ZVError&) {
            g_fileLog.Log(LOG_WARNINGS, logSource,
                          std::string("Warning: GetRegSettings: missing setting ") + name + "; will use the default value");
        }
    };
    read("CodePage", codePage);
    read("PaperType", paperType);
    m_model = registry.GetString("Model");
    g_fileLog.Log(LOG_FUNCTION_DATA, logSource, "    | ModelNumber: " + m_model);
    // Reads the connection settings last, after the code page, paper width and model.
    ReadInterfaceSettings(deviceClass, deviceName, logSource);
    // The return value reports only whether both log settings were found. Code page and paper
    // width fall back to defaults without affecting it.
    return logSettingsRead;
}

void CDevice::ReadDrawerConfig(const std::string& deviceClass, const std::string& deviceName,
                               const std::string& logSource, std::string& uses, int& connectPin, int& pulseOffTime,
                               int& pulseOnTime) {
    CServiceRegistry registry(deviceClass, deviceName);
    // Every drawer value is required: a missing one throws without catching.
    uses = registry.GetString("Uses");
    connectPin = ReadNumber(registry, "ConnectPin", false);
    pulseOffTime = ReadNumber(registry, "PulseOffTime", false);
    pulseOnTime = ReadNumber(registry, "PulseOnTime", false);
    // The connection settings come from the POSPrinter named by Uses, so the drawer talks to the
    // line of the printer it sits beside.
    ReadInterfaceSettings("POSPrinter", uses, logSource);
}

void CDevice::FreezeEvents() {
    kLog.Trace(">>> FreezeEvents");
    RecomputeEnabledEvents();
    kLog.Trace("<<< FreezeEvents");
}

// Derives the whole enabled set from the current flag word, so both freeze bits and the data-event
// bit take effect together.
void CDevice::RecomputeEnabledEvents() { m_eventQueue.SetEnabledEvents(EnabledEventsForFlags(m_flags.load())); }

void CDevice::DataEventEnable(bool enable) {
    kLog.Trace(">>> DataEventEnable");
    kLog.Data(enable ? "    | Enable: True" : "    | Enable: False");
    if (enable) {
        // fetch_or returns the old word, so the bit is ORed in again to test the new one. Data
        // events start flowing only when neither freeze bit is set.
        const std::uint32_t flags = m_flags.fetch_or(DEVFLAG_DATA_EVENT_ENABLED) | DEVFLAG_DATA_EVENT_ENABLED;
        if (!(flags & (DEVFLAG_FREEZE_EVENTS | DEVFLAG_CO_FROZEN))) m_eventQueue.UpdateEnabledEvents(0, EVENT_DATA);
    } else {
        m_flags.fetch_and(~DEVFLAG_DATA_EVENT_ENABLED);
        // Disabling removes data events at once, whatever the freeze bits are.
        m_eventQueue.UpdateEnabledEvents(EVENT_DATA, 0);
    }
    ResultCode = 0;
    kLog.Trace("<<< DataEventEnable");
}
