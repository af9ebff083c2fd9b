/*
 * Implements the Windows printer service object: a COM dispatch object that answers its numeric
 * and string properties from static tables of getter and setter lambdas. Events travel through a
 * queue and a hidden message window to the Control Object's sink, and status comes from a
 * timer-driven poll of the printer. OpenService reads the registry configuration and sets
 * defaults; ClaimDevice checks the hardware, connects the report channel and takes a machine-wide
 * mutex; enabling starts the poll and trace timers. Each poll answer is decoded into status
 * changes, which update properties, queue status events and publish drawer and power state into a
 * record shared with a drawer object. Calls run in OPOS order: open, claim, enable, then property
 * and print work; release and close undo them in reverse.
 */
#include "svcobj/printer/printer_service_win.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "svcobj/com/bstr_text.h"
#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/log.h"
#include "svcobj/foundation/numtext.h"
#include "svcobj/foundation/opos_properties.h"
#include "svcobj/foundation/service_registry_win.h"
#include "svcobj/escpos/binary_conversion.h"
#include "svcobj/escpos/cmd.h"
#include "svcobj/printer/character_sets.h"
#include "svcobj/printer/config_packet.h"
#include "svcobj/printer/line_metrics.h"
#include "svcobj/printer/to_dots.h"
#include "svcobj/foundation/opos_ptr.h"
#include "svcobj/printer/stored_bitmaps.h"
#include "svcobj/transport/discovery.h"

namespace {

// The name under which this class's guard and log lines appear.
const char* const kSource = "ZevereCOposPrinter";
// The prefix from which ClaimMutexName builds the per-device claim mutex name in OpenService.
const char* const kMutexName = "TALVERO_OposPrinter";
// The window class of the hidden window that receives the timers and the WM_SO_* messages.
const wchar_t kWindowClass[] = L"ZVPrinterServiceWindow";
// The shared warning logged when a claimed-only property is read while the device is not claimed.
const char* const kNotClaimedWarning = "Warning: Cannot check the device enabled property before it has been claimed.";
const char* const kInvalidWrite = "Warning: An invalid property number was specified.";
// The fixed answer for the journal and slip LineCharsList properties; the receipt list is computed
// from the paper width instead.
const char* const kLineCharsList = "71,70,69,68,67,66,65,64,63,62,61,60,59,58,57,56,55";

// The logger tagged with kSource, used throughout the file.
const LogSource kLog(kSource);

using zvcom::AnsiFromBstr;
using zvcom::BstrFromAnsi;

// Whether this system converts text to the code page (858 through 850).
bool Convertible(int codePage) {
    // Code page 858 also counts when the system has only 850, since InputText then prepares the
    // text and converts it through 850.
    if (IsValidCodePage(static_cast<UINT>(codePage))) return true;
    return codePage == kCodePage858 && IsValidCodePage(kCodePage850);
}

// Blocks the calling thread; DeviceEnable calls it while holding m_enableLock, so a concurrent
// enable or disable waits as well.
void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }


}  // namespace

// ---------------------------------------------------------------------------
// Numeric properties: one row per index the printer answers.

// The printer's own rows; the common ones are CDevice's.
const NumberProperty<ZevereCOposPrinter>* ZevereCOposPrinter::FindNumberProperty(long index) {
    using P = ZevereCOposPrinter;
    using R = ClaimRule;
    // Each row gives the index, its log name, the claim rule applied to reads, an optional warning
    // and warning source, a getter, and an optional setter (nullptr means read-only); the table is
    // a function-local static, built once on first use.
    static const NumberProperty<ZevereCOposPrinter> kTable[] = {
        {PIDX_DeviceEnabled, "DeviceEnabled", R::Refuse106, kNotClaimedWarning, nullptr,
         [](P& p) -> long { return p.HasFlag(DEVFLAG_ENABLED); },
         [](P& p, long n) -> long {
             // Enabling requires a claim, and this check comes before the reconnect timer is
             // touched, so an unclaimed write changes nothing.
             if (!p.HasFlag(DEVFLAG_CLAIMED)) {
                 kLog.Warn("Warning: The device must be claimed before it can be enabled.");
                 return OPOS_E_NOTCLAIMED;
             }
             // Any pending reconnect timer is stopped first; the write then reports whatever
             // DeviceEnable left in ResultCode, which DeviceEnable sets to success on entry.
             KillTimer(p.m_window.Handle(), kReconnectTimer);
             p.DeviceEnable(n != 0);
             return p.ResultCode.load();
         }},
        {PIDX_OutputID, "OutputID", R::None, nullptr, nullptr,
         [](P& p) -> long {
             kLog.Warn("Get Output ID" + NumToString(p.OutputID));
             return p.OutputID;
         },
         nullptr},
        // Power reporting (beyond the original driver): the printer is online
        // while it answers its polls and off or offline while it does not.
        {PIDX_PowerNotify, "PowerNotify", R::None, nullptr, nullptr, [](P& p) -> long { return p.PowerNotify; },
         [](P& p, long n) -> long {
             // Power reporting is chosen before enabling, never during it.
             if (p.HasFlag(DEVFLAG_ENABLED)) {
                 kLog.Warn("Warning: PowerNotify can only be set while the device is disabled.");
                 return OPOS_E_ILLEGAL;
             }
             // Values other than the two OPOS_PN_* constants are ignored yet still answer success;
             // disabling also clears the remembered power state through ForgetPowerState.
             if (n == OPOS_PN_DISABLED || n == OPOS_PN_ENABLED) p.PowerNotify = n;
             if (n == OPOS_PN_DISABLED) p.ForgetPowerState();
             return OPOS_SUCCESS;
         }},
        {PIDXPtr_AsyncMode, "AsyncMode", R::None, nullptr, nullptr,
         [](P& p) -> long { return p.HasFlag(DEVFLAG_ASYNC_MODE); },
         [](P& p, long n) -> long {
             // AsyncMode is a flag bit, and any nonzero value turns it on.
             p.SetFlag(DEVFLAG_ASYNC_MODE, n != 0);
             // Output-complete events are delivered by AsyncMode, also
             // after a FreezeEvents cycle recomputed the mask without them.
             p.RecomputeEnabledEvents();
             return OPOS_SUCCESS;
         }},
        {PIDXPtr_CharacterSet, "CharacterSet", R::None, nullptr, nullptr,
         [](P& p) -> long { return p.CharacterSet; },
         [](P& p, long n) -> long { return p.SendCharacterSet(n); }},
        {PIDXPtr_CoverOpen, "CoverOpen", R::Refuse103, nullptr, nullptr, [](P& p) -> long { return p.CoverOpen; },
         nullptr},
        {PIDXPtr_FlagWhenIdle, "FlagWhenIdle", R::None, nullptr, nullptr,
         [](P& p) -> long { return p.FlagWhenIdle; },
         [](P& p, long n) -> long {
             // The value is normalised to 0 or 1; setting it while the device is already idle
             // sends the idle status event at once through ReportIdleIfFlagged.
             p.FlagWhenIdle = n != 0 ? 1 : 0;
             p.ReportIdleIfFlagged();
             return OPOS_SUCCESS;
         }},
        {PIDXPtr_MapMode, "MapMode", R::None, nullptr, nullptr, [](P& p) -> long { return p.MapMode; },
         [](P& p, long n) -> long { p.MapMode = n; return OPOS_SUCCESS; }},
        {PIDXPtr_RecEmpty, "RecEmpty", R::Refuse103, nullptr, nullptr, [](P& p) -> long { return p.RecEmpty; },
         nullptr},
        {PIDXPtr_RecLineChars, "RecLineChars", R::Refuse103,
         "Warning RecLineChars: Cannot check the device enabled property before it has been claimed.", nullptr,
         [](P& p) -> long { return p.RecLineChars; },
         [](P& p, long n) -> long {
             // The font with the largest characters that fits n on a line;
             // its height and spacing come with it.
             const std::optional<LineMetrics> metrics = MetricsForLineChars(PaperWidthDots(p.m_paperType), n);
             // No metrics means n fits no font on this paper width, and no property or printer
             // setting changes.
             if (!metrics) {
                 kLog.Warn("Warning: RecLineChars " + NumToString(n) + " is not 1 to the longest of RecLineCharsList");
                 return OPOS_E_ILLEGAL;
             }
             // The derived line properties change first; then the printer is told the font with
             // one command.
             p.ApplyLineMetrics(*metrics);
             EscCmd font;
             font.SelectFont(metrics->font);
             p.SendCommands(font);
             return OPOS_SUCCESS;
         }},
        {PIDXPtr_RecLineHeight, "RecLineHeight", R::Refuse103,
         "Warning RecLineHeight: Cannot check the device enabled property before it has been claimed.", nullptr,
         [](P& p) -> long { return p.DotsInMapMode(p.RecLineHeight); }, nullptr},
        {PIDXPtr_RecLineSpacing, "RecLineSpacing", R::Refuse103,
         "Warning RecLineSpacing: Cannot check the device enabled property before it has been claimed.", nullptr,
         [](P& p) -> long { return p.DotsInMapMode(p.RecLineSpacing); },
         [](P& p, long n) -> long {
             // Negative spacing is refused. n is in MapMode units and is converted to dots, then
             // clamped to 1..kMaxLineSpacingDots, so 0 becomes 1 dot.
             if (n < 0) return OPOS_E_ILLEGAL;
             // The closest the printer takes; every later print job sets it.
             const long dots = std::clamp<long>(ToDots(static_cast<int>(p.MapMode), static_cast<int>(n)), 1, kMaxLineSpacingDots);
             p.RecLineSpacing = dots;
             // The cut distance and the sideways line count both depend on the spacing, so they
             // are recomputed with it.
             p.RecLinesToPaperCut = LinesToPaperCut(static_cast<int>(dots));
             p.RecSidewaysMaxLines = SidewaysMaxLines(PaperWidthDots(p.m_paperType), static_cast<int>(dots));
             return OPOS_SUCCESS;
         }},
        {PIDXPtr_RecLinesToPaperCut, "RecLinesToPaperCut", R::Refuse103,
         "Warning RecLinesToPaperCut: Cannot check the device enabled property before it has been claimed.", nullptr,
         [](P& p) -> long { return p.RecLinesToPaperCut; }, nullptr},
        {PIDXPtr_RecLineWidth, "RecLineWidth", R::None, nullptr, nullptr,
         [](P& p) -> long { return p.DotsInMapMode(p.RecLineWidth); }, nullptr},
        {PIDXPtr_RecNearEnd, "RecNearEnd", R::Refuse103,
         "Warning RecNearEnd: Cannot check the device enabled property before it has been claimed.", nullptr,
         [](P& p) -> long { return p.RecNearEnd; }, nullptr},
        {PIDXPtr_RecSidewaysMaxChars, "RecSidewaysMaxChars", R::Refuse103,
         "Warning RecSidewaysMaxChars: Cannot check the device enabled property before it has been claimed.",
         nullptr, [](P& p) -> long { return p.RecSidewaysMaxChars; }, nullptr},
        {PIDXPtr_RecSidewaysMaxLines, "RecSidewaysMaxLines", R::Refuse103, kNotClaimedWarning,
         "ZevereCOposPrinter RecSidewaysMaxLines", [](P& p) -> long { return p.RecSidewaysMaxLines; }, nullptr},
        {PIDXPtr_ErrorLevel, "ErrorLevel", R::None, nullptr, nullptr, [](P& p) -> long { return p.ErrorLevel; },
         nullptr},
        {PIDXPtr_ErrorStation, "ErrorStation", R::None, nullptr, nullptr,
         [](P& p) -> long { return p.ErrorStation; }, nullptr},
        {PIDXPtr_RotateSpecial, "RotateSpecial", R::None, nullptr, nullptr,
         [](P& p) -> long { return p.RotateSpecial; },
         [](P& p, long n) -> long {
             // The rotations of RecBarCodeRotationList; PrintBarCode turns the symbol.
             if (n != PTR_RP_NORMAL && n != PTR_RP_RIGHT90 && n != PTR_RP_LEFT90 && n != PTR_RP_ROTATE180) {
                 kLog.Warn("Warning: RotateSpecial " + NumToString(n) + " is not a rotation of RecBarCodeRotationList");
                 return OPOS_E_ILLEGAL;
             }
             // Only a rotation that passed the check above is stored; a refused value leaves the
             // previous rotation.
             p.RotateSpecial = n;
             return OPOS_SUCCESS;
         }},
        {PIDXPtr_JrnCartridgeState, "JrnCartridgeState", R::None, nullptr, nullptr,
         [](P& p) -> long { return p.JrnCartridgeState; }, nullptr},
        {PIDXPtr_SlpCurrentCartridge, "SlpCurrentCartridge", R::Refuse106, kNotClaimedWarning,
         "ZevereCOposPrinter SlpCurrentCartridge", [](P& p) -> long { return p.SlpCurrentCartridge; }, nullptr},
        {PIDXPtr_MapCharacterSet, "MapCharacterSet", R::None, nullptr, nullptr,
         [](P& p) -> long { return p.MapCharacterSet; }, nullptr},
        {PIDXPtr_PageModeHorizontalPosition, "PageModeHorizontalPosition", R::None, nullptr, nullptr,
         [](P& p) -> long { return p.PageModeHorizontalPosition; },
         [](P& p, long n) -> long { p.PageModeHorizontalPosition = n; return OPOS_SUCCESS; }},
        {PIDXPtr_PageModePrintDirection, "PageModePrintDirection", R::None, nullptr, nullptr,
         [](P& p) -> long { return p.PageModePrintDirection; },
         [](P& p, long n) -> long { p.PageModePrintDirection = n; return OPOS_SUCCESS; }},
        {PIDXPtr_PageModeStation, "PageModeStation", R::None, nullptr, nullptr,
         [](P& p) -> long { return p.PageModeStation; },
         [](P& p, long n) -> long {
             // Only the receipt or slip station is kept; any other value resets the station to 0
             // and still succeeds. Choosing a station when no direction is set yet makes it
             // left-to-right.
             if (n == PTR_S_RECEIPT || n == PTR_S_SLIP) {
                 p.PageModeStation = n;
                 if (p.PageModePrintDirection == 0) p.PageModePrintDirection = PTR_PD_LEFT_TO_RIGHT;
             } else {
                 p.PageModeStation = 0;
             }
             return OPOS_SUCCESS;
         }},
        {PIDXPtr_PageModeVerticalPosition, "PageModeVerticalPosition", R::None, nullptr, nullptr,
         [](P& p) -> long { return p.PageModeVerticalPosition; },
         [](P& p, long n) -> long { p.PageModeVerticalPosition = n; return OPOS_SUCCESS; }},
        {PIDXPtr_CapCoverSensor, "CapCoverSensor", R::None, nullptr, nullptr, [](P&) -> long { return 1; }, nullptr},
        {PIDXPtr_CapRecBarCode, "CapRecBarCode", R::None, nullptr, nullptr, [](P&) -> long { return 1; }, nullptr},
        {PIDXPtr_CapRecBitmap, "CapRecBitmap", R::None, nullptr, nullptr, [](P&) -> long { return 1; }, nullptr},
        // Bold and underline are served (ESC|bC, ESC|uC). What an application
        // writes here is kept apart: it is the state TransactionPrint restores.
        {PIDXPtr_CapRecBold, "CapRecBold", R::None, nullptr, nullptr, [](P&) -> long { return 1; },
         [](P& p, long n) -> long {
             // The capability still reads 1 afterwards; only the stored restore state changes.
             p.m_restoreBold = n;
             g_fileLog.Log(LOG_WARNINGS, "ZVCOposPrinter", "PIDXPtr_CapRecBold.");
             return OPOS_SUCCESS;
         }},
        {PIDXPtr_CapRecDhigh, "CapRecDhigh", R::None, nullptr, nullptr, [](P&) -> long { return 1; }, nullptr},
        {PIDXPtr_CapRecDwide, "CapRecDwide", R::None, nullptr, nullptr, [](P&) -> long { return 1; }, nullptr},
        {PIDXPtr_CapRecDwideDhigh, "CapRecDwideDhigh", R::None, nullptr, nullptr, [](P&) -> long { return 1; },
         nullptr},
        {PIDXPtr_CapRecEmptySensor, "CapRecEmptySensor", R::None, nullptr, nullptr, [](P&) -> long { return 1; },
         nullptr},
        {PIDXPtr_CapRecLeft90, "CapRecLeft90", R::None, nullptr, nullptr, [](P&) -> long { return 1; }, nullptr},
        {PIDXPtr_CapRecNearEndSensor, "CapRecNearEndSensor", R::None, nullptr, nullptr,
         [](P&) -> long { return 1; }, nullptr},
        {PIDXPtr_CapRecPapercut, "CapRecPapercut", R::None, nullptr, nullptr, [](P&) -> long { return 1; }, nullptr},
        {PIDXPtr_CapRecPresent, "CapRecPresent", R::None, nullptr, nullptr, [](P&) -> long { return 1; }, nullptr},
        {PIDXPtr_CapRecRight90, "CapRecRight90", R::None, nullptr, nullptr, [](P&) -> long { return 1; }, nullptr},
        {PIDXPtr_CapRecRotate180, "CapRecRotate180", R::None, nullptr, nullptr, [](P&) -> long { return 1; },
         nullptr},
        {PIDXPtr_CapRecUnderline, "CapRecUnderline", R::None, nullptr, nullptr, [](P&) -> long { return 1; },
         [](P& p, long n) -> long {
             p.m_restoreUnderline = n;
             g_fileLog.Log(LOG_WARNINGS, "ZVCOposPrinter", "PIDXPtr_CapRecUnderline.");
             return OPOS_SUCCESS;
         }},
        // What the printer does not have reads false, so that applications
        // never send a sequence that would be dropped. MarkFeed feeds to the cutter.
        {PIDXPtr_CapRec2Color, "CapRec2Color", R::None, nullptr, nullptr, [](P&) -> long { return 0; }, nullptr},
        {PIDXPtr_CapRecItalic, "CapRecItalic", R::None, nullptr, nullptr, [](P&) -> long { return 0; }, nullptr},
        {PIDXPtr_CapRecStamp, "CapRecStamp", R::None, nullptr, nullptr, [](P&) -> long { return 0; }, nullptr},
        {PIDXPtr_CapRecCartridgeSensor, "CapRecCartridgeSensor", R::None, nullptr, nullptr,
         [](P&) -> long { return 0; }, nullptr},
        {PIDXPtr_CapRecMarkFeed, "CapRecMarkFeed", R::None, nullptr, nullptr,
         [](P&) -> long { return PTR_MF_TO_CUTTER; }, nullptr},
        {PIDXPtr_CapRecRuledLine, "CapRecRuledLine", R::None, nullptr, nullptr, [](P&) -> long { return 0; },
         nullptr},
        {PIDXPtr_CapCharacterSet, "CapCharacterSet", R::None, nullptr, nullptr, [](P&) -> long { return PTR_CCS_KANJI; },
         nullptr},
        {PIDXPtr_CapTransaction, "CapTransaction", R::None, nullptr, nullptr, [](P&) -> long { return 1; }, nullptr},
        {PIDXPtr_CapRecColor, "CapRecColor", R::None, nullptr, nullptr, [](P&) -> long { return 1; }, nullptr},
        {PIDXPtr_CapMapCharacterSet, "CapMapCharacterSet", R::None, nullptr, nullptr, [](P&) -> long { return 1; },
         nullptr},
        {PIDXPtr_CapRecPageMode, "CapRecPageMode", R::None, nullptr, nullptr, [](P&) -> long { return 1; },
         nullptr},
    };
    // A null return means the index has no printer row, and the caller then tries the common
    // table.
    return FindPropertyRow(kTable, index);
}

// Builds the name used in log suffixes: first the two result codes, which have no table rows, then
// this class's rows, then the common rows, and otherwise "Unknown".
const char* ZevereCOposPrinter::NumberPropertyName(long index) {
    if (index == PIDX_ResultCode) return "ResultCode";
    if (index == PIDX_ResultCodeExtended) return "ResultCodeExtended";
    if (const auto* row = FindNumberProperty(index)) return row->name;
    if (const auto* row = FindCommonNumberProperty(index)) return row->name;
    return "Unknown";
}

// Sets every receipt line property from one metrics record; the lines to the paper cut and the
// sideways counts are derived from the spacing and paper width, so they stay consistent with them.
void ZevereCOposPrinter::ApplyLineMetrics(const LineMetrics& metrics) {
    RecLineChars = metrics.lineChars;
    RecLineWidth = metrics.lineWidth;
    RecLineHeight = metrics.lineHeight;
    RecLineSpacing = metrics.lineSpacing;
    RecLinesToPaperCut = LinesToPaperCut(metrics.lineSpacing);
    RecSidewaysMaxChars = SidewaysMaxChars();
    RecSidewaysMaxLines = SidewaysMaxLines(PaperWidthDots(m_paperType), metrics.lineSpacing);
}

// Converts a dot count to the current MapMode at 0.125 mm per dot. For 24 dots, which is 3 mm:
// metric gives 300 (hundredths of a mm), English gives 118 (from 118.1), and twips gives 170 (from
// 170.08), each truncated.
long ZevereCOposPrinter::DotsInMapMode(long dots) const {
    if (MapMode == PTR_MM_DOTS) return dots;
    const double millimetres = dots * 0.125;
    switch (MapMode) {
    case PTR_MM_TWIPS: return static_cast<long>(millimetres / 25.4 * 1440);
    case PTR_MM_ENGLISH: return static_cast<long>(millimetres / 25.4 * 1000);
    default: return static_cast<long>(millimetres * 100);  // PTR_MM_METRIC and anything else
    }
}

// Resolves the OPOS character set against the system ANSI code page; on failure nothing changes
// and the method returns false.
bool ZevereCOposPrinter::ChooseCharacterSet(long characterSet) {
    const std::optional<CharacterSetChoice> choice = ResolveCharacterSet(characterSet, static_cast<int>(GetACP()));
    if (!choice) return false;
    CharacterSet = characterSet;
    m_codeTable = choice->table;
    // A code page this system cannot convert to leaves the ANSI conversion.
    m_codePage = choice->codePage != 0 && Convertible(choice->codePage) ? choice->codePage : 0;
    return true;
}

// The table is chosen locally first, so an unknown set never reaches the printer; the
// configuration packet is then built for the current IO type.
long ZevereCOposPrinter::SendCharacterSet(long characterSet) {
    if (!ChooseCharacterSet(characterSet)) {
        kLog.Warn("Warning: CharacterSet " + NumToString(characterSet) + " selects none of the printer's code tables");
        return OPOS_E_ILLEGAL;
    }
    const std::vector<std::uint8_t> packet = BuildCharacterSetPacket(IOTypeIdx, m_codeTable);
    dumpCmd(packet.data(), packet.size());
    // The printer acknowledges the frame with one byte; neither it nor the
    // result is looked at. Asking for more would wait out the transport's
    // receive time-out on every write.
    unsigned char answer[14] = {};
    // A length of 1 limits the read to the single acknowledgement byte; the larger buffer only
    // gives room.
    unsigned int answerLength = 1;
    QueryChannel(packet.data(), static_cast<int>(packet.size()), answer, &answerLength);
    g_fileLog.Log(LOG_WARNINGS, "ZVCOposPrinter", "PIDXPtr_CharacterSet." + NumToString(characterSet));
    return OPOS_SUCCESS;
}

// ---------------------------------------------------------------------------
// Object, window and events.

// The printer's time to print what one send of queued output brought.
constexpr std::chrono::milliseconds kOutputPause{500};

// m_output is built from the output hooks, the shared State and the pause between sends; this
// object becomes the event queue's target, and the parser receives the stored-bitmaps lookup once.
ZevereCOposPrinter::ZevereCOposPrinter() : m_output(OutputHooks(), State, kOutputPause) {
    m_logSource = kSource;
    m_serviceObjectVersion = kServiceObjectVersion;
    m_eventQueue.SetTarget(this);
    m_parser.SetStoredBitmaps(g_storedBitmaps.Lookup());
}

ZevereCOposPrinter::~ZevereCOposPrinter() {
    m_output.Stop();
    // Nothing may be delivered into the parts that go first.
    m_eventQueue.Stop(CEventQueue::kStopTimeoutMs);
    m_window.Destroy();
    // Released without ReleaseDevice: the drawer object must not go on
    // waiting for a poll that has stopped.
    if (HasFlag(DEVFLAG_ENABLED)) PrinterStatus().printerEnabled = 0;
    // The sink is unbound last, once no thread or window can deliver into it any more.
    m_eventSink.BindSink(nullptr);
}

// Creates the hidden window after construction, and its HRESULT becomes the object's creation
// result; the timers and the WM_SO_* messages depend on that window.
HRESULT ZevereCOposPrinter::FinalConstruct() { return m_window.Create(kWindowClass, L"CPrinterWindow", this); }

// Returns true for the messages handled here, with result set, and false for all others.
bool ZevereCOposPrinter::OnWindowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
    result = 0;
    switch (message) {
    case WM_TIMER:
        // Every WM_TIMER goes to OnReconnectTimeout, whichever timer sent it; that method acts
        // only on the status poll timer.
        result = OnReconnectTimeout(message, wParam);
        return true;
    case WM_SO_DATA: {
        // m_eventLock serialises data-event delivery with the error reset below; a ZVError from
        // the sink is logged and goes no further.
        std::lock_guard<std::mutex> lock(m_eventLock);
        try {
            m_eventSink.FireDataEvent(static_cast<int>(wParam));
        } catch (const ZVError& error) {
            kLog.Critical(std::string("Error: ") + error.what());
        }
        return true;
    }
    case WM_SO_ERROR: {
        std::lock_guard<std::mutex> lock(m_eventLock);
        // This message clears the error state rather than firing an event: ErrorLevel returns to
        // none and ErrorString is emptied.
        ErrorLevel = PTR_EL_NONE;
        m_errorString.clear();
        return true;
    }
    case WM_SO_OUTPUTCOMPLETE:
        OnOutputComplete();
        return true;
    default:
        return false;
    }
}

// Only in async mode: each completion increments OutputID under its own lock and queues an event
// carrying the new id, so the third completion since open queues id 3.
void ZevereCOposPrinter::OnOutputComplete() {
    if (!HasFlag(DEVFLAG_ASYNC_MODE)) return;
    std::lock_guard<std::mutex> lock(m_outputCompleteLock);
    ++OutputID;
    OposEvent event;
    event.type = EVENT_OUTPUT_COMPLETE;
    event.value1 = static_cast<int>(OutputID);
    try {
        m_eventQueue.QueueEvent(event);
    } catch (const ZVError& error) {
        kLog.Critical(std::string("Error: OutputComplete: ") + error.what());
    }
}

void ZevereCOposPrinter::ReportIdleIfFlagged() {
    // The application's thread and the output thread both get here: one tells.
    if (State.load() != OPOS_S_IDLE || FlagWhenIdle.exchange(0) == 0) return;
    OposEvent event;
    event.type = EVENT_STATUS_UPDATE;
    event.value1 = PTR_SUE_IDLE;
    try {
        m_eventQueue.QueueEvent(event);
    } catch (const std::exception& error) {
        // Not enabled: the flag stays for the first time it can be told.
        FlagWhenIdle = 1;
        kLog.Warn(std::string("Warning: FlagWhenIdle: ") + error.what());
    }
}

// Dispatches one queued event by type; any std::exception from a handler is logged and does not
// leave this method.
void ZevereCOposPrinter::ProcessEvent(const OposEvent& event) {
    kLog.Trace(">>> ProcessEvent" + NumToString(event.type));
    try {
        switch (event.type) {
        case EVENT_DATA: HandleDataEvent(); break;
        case EVENT_ERROR: HandleErrorEvent(event); break;
        case EVENT_OUTPUT_COMPLETE: HandleOutputCompleteEvent(event); break;
        case EVENT_STATUS_UPDATE: HandleStatusUpdateEvent(event); break;
        // An auto-disable event disables the device just as a DeviceEnabled write of 0 would.
        case EVENT_AUTO_DISABLE: DeviceEnable(false); break;
        default: break;
        }
    } catch (const std::exception& error) {
        kLog.Critical(std::string("Error: ProcessEvent: ") + error.what());
    }
    kLog.Trace("<<< ProcessEvent");
}

// DataEventEnabled is cleared before the event fires, and SendMessageW waits until the window has
// handled WM_SO_DATA.
void ZevereCOposPrinter::HandleDataEvent() {
    DataEventEnable(false);
    SendMessageW(m_window.Handle(), WM_SO_DATA, 0, 0);
}

void ZevereCOposPrinter::HandleErrorEvent(const OposEvent& event) {
    // The application answers retry or clear; the output thread waits for it.
    long response = OPOS_ER_RETRY;
    try {
        // response starts as retry, and the sink may overwrite it with the application's choice.
        m_eventSink.FireErrorEvent(event.value1, event.value2, event.value3, &response);
    } catch (const std::exception& error) {
        kLog.Critical(std::string("Error: ErrorEvent: ") + error.what());
        response = OPOS_ER_CLEAR;  // nobody to answer: retrying would never end
    }
    kLog.Data("    | ErrorResponse: " + NumToString(response));
    m_output.Respond(response);
}

void ZevereCOposPrinter::HandleStatusUpdateEvent(const OposEvent& event) {
    kLog.Trace(">>>HandleStatusUpdateEvent");
    // The event's value goes straight to the sink; an exception from it reaches ProcessEvent's
    // handler.
    m_eventSink.FireStatusUpdateEvent(event.value1);
    kLog.Trace("<<<HandleStatusUpdateEvent");
}

void ZevereCOposPrinter::HandleOutputCompleteEvent(const OposEvent& event) {
    kLog.Trace(">>> HandleOutputCompleteEvent");
    m_eventSink.FireOutputCompleteEvent(event.value1);
    kLog.Trace("<<< HandleOutputCompleteEvent");
}

// ---------------------------------------------------------------------------
// Status polling.

LRESULT ZevereCOposPrinter::OnReconnectTimeout(UINT message, UINT_PTR timerId) {
    kLog.Trace(">>> OnReconnectTimeout" + NumToString(message));
    // Polls only on the status poll timer while the device is both enabled and claimed; other
    // timers, such as the trace timer, return without work.
    if (timerId == kStatusPollTimer && HasFlag(DEVFLAG_ENABLED) && HasFlag(DEVFLAG_CLAIMED)) {
        const bool answered = QueryPrinterStatus();
        if (!answered) kLog.Data("<<< QueryPrinterStatus Fail");
        // The poll's outcome is recorded three ways: for the poll timer on this window, in the
        // shared record the drawer reads, and for power reporting under the current PowerNotify.
        NotePollAnswered(answered, m_window.Handle(), kStatusPollTimer);
        // The drawer beside this printer reports the same power state.
        PrinterStatus().printerAnswering = answered ? 1 : 0;
        NotePower(answered, PowerNotify);
    }
    return 0;
}

bool ZevereCOposPrinter::QueryPrinterStatus(int* channelCode) {
    // m_statusLock keeps status queries on the channel one at a time.
    std::lock_guard<std::recursive_mutex> statusLock(m_statusLock);
    kLog.Trace(">>> QueryPrinterStatus");
    EscCmd request;
    request.RequestPrinterStatus();
    request.RequestOfflineStatus();
    request.RequestPaperStatus();  // the near-end sensor
    unsigned char answer[4] = {0, 0, 0, 0};
    // Three status requests go out as one command, and up to three answer bytes are read; the
    // fourth byte stays zero, so the buffer is always terminated for the string built below.
    unsigned int answerLength = 3;
    const int rc = QueryChannel(request, answer, &answerLength);
    // A nonzero channel code means no answer: it is passed back through channelCode when one is
    // given, and the poll counts as unanswered.
    if (rc != 0) {
        kLog.Trace("OfflineStatusCmd fail: " + NumToString(rc));
        if (channelCode != nullptr) *channelCode = rc;
        return false;
    }
    // Up to the first zero byte: a zero answer byte is no status.
    std::string bytes(reinterpret_cast<const char*>(answer));
    ProcessCommData(bytes);
    kLog.Trace("<<< QueryPrinterStatus");
    return true;
}

// Fewer than two bytes is no usable status, and nothing changes, not even the last-status record.
void ZevereCOposPrinter::ProcessCommData(std::string& bytes) {
    g_fileLog.Log(LOG_FUNCTION_TRACE, "ProcessCommData", "data size" + NumToString(bytes.size()));
    if (bytes.size() < 2) return;
    const char* const drawerSource = "ZevereCOposPrinter ProcessCommData";
    // queuing turns false at the first refused event; later changes in the same answer still
    // update their properties but are only forgotten by the decoder.
    bool queuing = true;
    for (const StatusChange& change : m_statusDecoder.Decode(bytes)) {
        if (change.kind == StatusChange::Drawer) {
            // The drawer state is published even after a failed queuing: the
            // cash drawer object reads it, not the event queue.
            g_fileLog.Log(LOG_FUNCTION_TRACE, drawerSource,
                          change.value == 1 ? "CASH_SUE_DRAWEROPEN" : "CASH_SUE_DRAWERCLOSED");
            PrinterStatus().drawerState = change.value;
            continue;
        }
        // The properties follow the printer even when the event cannot be
        // queued (a poll while disabled); the decoder then forgets that state,
        // so the first poll once enabled reports it as an event.
        if (change.kind == StatusChange::Cover) {
            CoverOpen = change.value;
        } else {
            RecNearEnd = change.nearEnd;
            RecEmpty = change.value;
        }
        // One bit per change kind in m_unqueuedKinds remembers which kinds were refused, so a
        // refusal is logged once until that kind is queued again.
        const unsigned kindBit = 1u << change.kind;
        if (queuing) {
            const bool refusedBefore = (m_unqueuedKinds & kindBit) != 0;
            try {
                OposEvent event;
                event.type = EVENT_STATUS_UPDATE;
                event.value1 = change.statusUpdate;
                m_eventQueue.QueueEvent(event);
            } catch (const OposQueueError& error) {
                if (!refusedBefore) kLog.Critical(std::string("ProcessCommData: qErr ") + error.what());
                queuing = false;
            } catch (const OposEventError& error) {
                if (!refusedBefore) kLog.Critical(std::string("ProcessCommData: E ") + error.what());
                queuing = false;
            }
        }
        if (!queuing) {
            m_statusDecoder.Forget(change.kind);
            m_unqueuedKinds |= kindBit;
            continue;
        }
        // A successful queue clears the kind's bit, so a later refusal gets logged again.
        m_unqueuedKinds &= ~kindBit;
        if (change.statusUpdate == PTR_SUE_REC_PAPEROK) {
            g_fileLog.Log(LOG_FUNCTION_TRACE, drawerSource, "<<< m_IsZVPrinter = TRUE");
        }
    }
    // The raw answer is stored as the last status, and the decoder's four previous values are
    // logged.
    Link().lastStatus.SetLastStatus(bytes);
    const std::int32_t* previous = m_statusDecoder.Previous();
    kLog.Data("    | ProcessCommData: " + NumToString(previous[0]) + " " + NumToString(previous[1]) + " " +
         NumToString(previous[2]) + " " + NumToString(previous[3]));
}

// ---------------------------------------------------------------------------
// Enabling.

bool ZevereCOposPrinter::DeviceCommEnable(bool enable) {
    // Logs the requested state and reports success.
    kLog.Trace(">>> DeviceCommEnable");
    kLog.Data(std::string("    | Enable: ") + (enable ? "1" : "0"));
    kLog.Trace("<<< DeviceCommEnable");
    return true;
}

// m_enableLock serialises enabling and disabling. ResultCode is reset to success first and is the
// only place the outcome is reported. Enabling an enabled device, or disabling a disabled one,
// only logs.
void ZevereCOposPrinter::DeviceEnable(bool enable) {
    std::lock_guard<std::mutex> lock(m_enableLock);
    kLog.Trace(">>> DeviceEnable");
    ResultCode = OPOS_SUCCESS;
    kLog.Data("    | Enable:       " + NumToString(enable ? 1 : 0));
    kLog.Data("    | IOTypeIdx: " + NumToString(IOTypeIdx));
    kLog.Data("    | ModelNumber:  " + m_model);
    const bool enabled = HasFlag(DEVFLAG_ENABLED);
    if (enable && !enabled) {
        if (IOTypeIdx == 0) {
            // A network printer still busy with another application's
            // connection needs this long before it answers ours.
            kLog.Data("    | Waiting for device to be released by other applications...");
            SleepMs(4000);
        }
        // Allowed events are set before the enabled ones. With events frozen, none are enabled;
        // otherwise error, output-complete and status-update events are, plus data events when
        // DataEventEnabled was set.
        m_eventQueue.SetAllowableEvents(EVENT_DATA | EVENT_RESERVED | EVENT_ERROR | EVENT_OUTPUT_COMPLETE |
                                        EVENT_STATUS_UPDATE);
        // A freeze set before the enable holds the first poll's events too.
        const bool frozen = HasFlag(DEVFLAG_FREEZE_EVENTS) || HasFlag(DEVFLAG_CO_FROZEN);
        m_eventQueue.SetEnabledEvents(frozen ? 0 : EVENT_ERROR | EVENT_OUTPUT_COMPLETE | EVENT_STATUS_UPDATE);
        if (!frozen && HasFlag(DEVFLAG_DATA_EVENT_ENABLED)) {
            m_eventQueue.SetEnabledEvents(m_eventQueue.GetEnabledEvents() | EVENT_DATA);
        }
        if (DeviceCommEnable(true)) {
            // The flag and the shared record change only after the channel is enabled; the poll
            // period is reset before the poll timer starts, and the trace timer ticks every
            // second.
            m_flags.fetch_or(DEVFLAG_ENABLED);
            PrinterStatus().printerEnabled = 1;
            PrinterStatus().printerAnswering = 1;
            ResetPollPeriod();
            SetTimer(m_window.Handle(), kStatusPollTimer, kPollPeriodMs, nullptr);
            SetTimer(m_window.Handle(), kTraceTimer, 1000, nullptr);
            ReportIdleIfFlagged();  // set while disabled: told now
        } else {
            ResultCode = OPOS_E_FAILURE;
            // On failure both event masks are cleared, so the device neither delivers nor queues
            // events.
            m_eventQueue.SetAllowableEvents(0);
            m_eventQueue.SetEnabledEvents(0);
        }
    } else if (!enable && enabled) {
        // Disabling runs in this order: drop pending output and forbid events, clear the flag,
        // stop both timers so no poll runs on a disabled device, then wait a second with the lock
        // held.
        m_output.Clear();  // nothing prints on a disabled device
        m_eventQueue.SetAllowableEvents(0);
        if (DeviceCommEnable(false)) m_flags.fetch_and(~DEVFLAG_ENABLED);
        KillTimer(m_window.Handle(), kStatusPollTimer);
        KillTimer(m_window.Handle(), kTraceTimer);
        ForgetPowerState();  // no more polls tell
        kLog.Data("    | Waiting for device to be claimed by other applications...");
        SleepMs(1000);
    }
    kLog.Trace("<<< DeviceEnable");
}

// ---------------------------------------------------------------------------
// Lifecycle.

HRESULT ZevereCOposPrinter::OpenService(BSTR DeviceClass, BSTR DeviceName, IDispatch* pDispatch, long* pRC) {
    // The device class and name pick the registry entry used both for the log settings here and
    // for ReadPrinterConfig inside the guard.
    const std::string deviceClass = AnsiFromBstr(DeviceClass);
    const std::string deviceName = AnsiFromBstr(DeviceName);
    // The log settings come first, so that this call's own lines follow them.
    ApplyLogSettings(CServiceRegistry(deviceClass, deviceName));
    // A separator line of 60 dashes marks the start of each open in the log.
    zvcom::GuardLog(LOG_FUNCTION_TRACE, kSource, std::string(60, '-').c_str(), "");
    return Call("OpenService", pRC, [&]() -> long {
        kLog.Data("    | DeviceClass: " + deviceClass);
        kLog.Data("    | DeviceName:  " + deviceName);
        try {
            // The current CharacterSet and paper type serve as defaults that ReadPrinterConfig
            // overwrites from the configuration.
            int codePage = CharacterSet;
            int paperType = m_paperType;
            ReadPrinterConfig(deviceClass, deviceName, kSource, codePage, paperType);
            m_deviceName = "Zevere " + m_model + " Printer";
            m_deviceDescription = "Zevere " + m_model + " POS Printer";
            // Defaults are set once the model is known but before the new paper type is stored, so
            // the line metrics are applied again below.
            SetPropertyDefaults();
            if (!ChooseCharacterSet(codePage)) {
                // Kept as configured: the printer gets the low byte, as before.
                kLog.Warn("Warning: CodePage " + NumToString(codePage) + " selects none of the printer's code tables");
                CharacterSet = codePage;
                // For example, a configured 1000 (0x3E8) sends table 0xE8, which is 232.
                m_codeTable = codePage & 0xFF;
                m_codePage = 0;
            }
            // The paper type is stored only now, after a successful configuration read, and the
            // line metrics are recomputed for it.
            m_paperType = paperType;
            ApplyLineMetrics(DefaultLineMetrics(PaperWidthDots(m_paperType)));
            // The claim is one per logical device, machine-wide.
            CreateClaimMutex(ClaimMutexName(kMutexName, deviceName).c_str());
            // The channel and status record of this logical device, shared
            // with a drawer of this process whose Uses names it.
            UseDeviceLink(deviceName);
            m_eventSink.BindSink(pDispatch);
        } catch (const ZVError& error) {
            kLog.Critical(std::string("Error: OpenService: ") + error.what());
            m_openResult = OPOS_ORS_CONFIG;
            return OPOS_ORS_CONFIG;
        } catch (const StringError& error) {
            kLog.Critical(std::string("Error: OpenService: ") + error.what());
            m_openResult = OPOS_ORS_CONFIG;
            return OPOS_ORS_CONFIG;
        }
        // Whatever an earlier session of this object left behind is cleared: no claim, no enable,
        // no data events, no auto-disable and no async mode.
        m_flags.fetch_and(~(DEVFLAG_CLAIMED | DEVFLAG_ENABLED | DEVFLAG_DATA_EVENT_ENABLED | DEVFLAG_AUTO_DISABLE |
                            DEVFLAG_ASYNC_MODE));
        m_flags.fetch_or(DEVFLAG_OPEN | DEVFLAG_BC_NONE);
        PrinterStatus().Clear();
        m_outputMode = 0;
        // No rotation or page-mode state carries over from an earlier session.
        m_rotation = RotationState{};
        m_pageModeControl = PTR_PM_NORMAL;
        // Idle and success are recorded last, only after every earlier step has succeeded.
        State = OPOS_S_IDLE;
        m_openResult = OPOS_SUCCESS;
        return OPOS_SUCCESS;
    });
}

// Resets the application-visible properties and the remembered state; MapMode returns to dots, so
// DotsInMapMode passes raw dots through until an application changes it.
void ZevereCOposPrinter::SetPropertyDefaults() {
    OutputID = 0;
    CoverOpen = 0;
    FlagWhenIdle = 0;
    MapMode = PTR_MM_DOTS;
    RecEmpty = 0;
    // OpenService applies them again for the paper it has just read.
    ApplyLineMetrics(DefaultLineMetrics(PaperWidthDots(m_paperType)));
    RecNearEnd = 0;
    ErrorLevel = PTR_EL_NONE;
    RotateSpecial = PTR_RP_NORMAL;
    JrnCartridgeState = PTR_CART_UNKNOWN;
    SlpCurrentCartridge = 0;
    MapCharacterSet = 1;
    PageModeHorizontalPosition = 0;
    PageModePrintDirection = 0;
    PageModeStation = 0;
    PageModeVerticalPosition = 0;
    m_restoreBold = 0;
    m_restoreUnderline = 0;
    PowerNotify = 0;
    ForgetPowerState();
    m_checkHealthText.clear();
    m_errorString.clear();
    m_pageModeArea.clear();
    m_pageModePrintArea.clear();
    // The decoder forgets the previous status, so the first poll of the session reports each state
    // as a change.
    m_statusDecoder.Reset();
}

// The port counts as present when the port check finds it, or when a device-map entry matches
// m_comPort after one trailing colon is stripped, so "COM3:" matches "COM3".
bool ZevereCOposPrinter::SerialPortPresent() const {
    if (IsSerialPortPresent(m_comPort.c_str())) return true;
    // Virtual and some USB serial drivers (and Wine) list their ports only
    // in the device map, not as port interfaces; such a port is usable.
    SSerInfo* list = nullptr;
    EnumSerialsFromReg(&list);
    bool present = false;
    for (SSerInfo* info = list; info != nullptr && !present; info = info->next) {
        std::string name = info->portName;
        if (!name.empty() && name.back() == ':') name.pop_back();
        present = name == m_comPort;
    }
    ReleaseSSerInfo(list);
    return present;
}

// The order is: validate the timeout, succeed at once when already claimed, check the hardware for
// IOType 1 (USB) and 3 (serial), connect the report channel, then take the claim with the
// connection's result.
HRESULT ZevereCOposPrinter::ClaimDevice(long Timeout, long* pRC) {
    return Call("ClaimDevice", pRC, [&]() -> long {
        kLog.Data("    | Timeout: " + NumToString(Timeout));
        kLog.Data("    | Mutex:   " + NumToString(reinterpret_cast<std::uintptr_t>(m_hClaimMutex)));
        CheckClaimTimeout(Timeout);
        if (HasFlag(DEVFLAG_CLAIMED)) {
            kLog.Data("    | Device claimed already by this app.");
            return OPOS_SUCCESS;
        }
        LogReportChannel();
        // Absent hardware answers OPOS_E_NOHARDWARE before any channel is connected.
        if (IOTypeIdx == 1 && !IsUsbPrinterPresent(m_usbPort.c_str())) return OPOS_E_NOHARDWARE;
        if (IOTypeIdx == 3 && !SerialPortPresent()) return OPOS_E_NOHARDWARE;
        const int connectResult = ConnectReportChannel();
        // A null claim mutex means OpenService never created one; the exception becomes the
        // guard's error.
        if (m_hClaimMutex == nullptr) throw OposError("ClaimDevice: the service is not open");
        return TakeClaim(Timeout, connectResult);
    });
}

// Shared by ReleaseDevice and CloseService: it disables the device if enabled, forbids and drops
// queued events, then releases the mutex. The channel and status record are closed and cleared
// even when the device is not claimed, which then reports OPOS_E_NOTCLAIMED.
long ZevereCOposPrinter::ReleaseClaim() {
    kLog.Data("    | Mutex:   " + NumToString(reinterpret_cast<std::uintptr_t>(m_hClaimMutex)));
    long rc = OPOS_SUCCESS;
    if (HasFlag(DEVFLAG_CLAIMED)) {
        KillTimer(m_window.Handle(), kReconnectTimer);
        if (HasFlag(DEVFLAG_ENABLED)) DeviceEnable(false);
        m_eventQueue.SetAllowableEvents(0);
        m_eventQueue.ClearEvents();
        ReleaseClaimMutex();
    } else {
        kLog.Warn("Warning: ReleaseDevice: Cannot release a device that has not been claimed.");
        rc = OPOS_E_NOTCLAIMED;
    }
    CloseChannel();
    PrinterStatus().Clear();
    return rc;
}

HRESULT ZevereCOposPrinter::ReleaseDevice(long* pRC) {
    return Call("ReleaseDevice", pRC, [&]() -> long { return ReleaseClaim(); });
}

HRESULT ZevereCOposPrinter::CloseService(long* pRC) {
    return Call("CloseService", pRC, [&]() -> long {
        // Claim and mutex work happen only for an open service; the output, stored bitmaps,
        // channel, status record, device link and sink are torn down either way, so a second close
        // still returns success.
        if (HasFlag(DEVFLAG_OPEN)) {
            if (HasFlag(DEVFLAG_CLAIMED)) ReleaseClaim();
            CloseClaimMutex();
        }
        m_output.Stop();
        g_storedBitmaps.Clear();
        CloseChannel();
        PrinterStatus().Clear();
        LeaveDeviceLink();
        m_eventSink.BindSink(nullptr);
        return OPOS_SUCCESS;
    });
}

HRESULT ZevereCOposPrinter::CheckHealth(long Level, long* pRC) {
    return Call("CheckHealth", pRC, [&]() -> long { return CheckPrinterHealth(Level); });
}

HRESULT ZevereCOposPrinter::ClearOutput(long* pRC) {
    return Call("ClearOutput", pRC, [&]() -> long {
        // Whatever a transaction, rotation or page mode collected is dropped,
        // and a transaction ends: the next receipt prints on its own.
        if (m_pCmd != nullptr) m_pCmd->Clear();
        // Pending queued output is dropped along with the command buffer.
        m_output.Clear();
        // An error event still held (events frozen) speaks of cleared output.
        m_eventQueue.PurgeEvents(EVENT_ERROR);
        // Leaving a transaction resets the parser with its current map mode, dropping any state
        // the transaction set.
        if (m_outputMode & kOutputTransaction) {
            m_outputMode &= ~kOutputTransaction;
            m_parser.Setup(m_parser.MapMode());
        }
        // Clearing can leave the device idle, so a pending FlagWhenIdle is reported here.
        ReportIdleIfFlagged();
        return OPOS_SUCCESS;
    });
}

// Firmware is not offered (the capabilities are unsupported indexes): an
// application must not read a retval of 0 as a comparison or update done.
HRESULT ZevereCOposPrinter::CompareFirmwareVersion(BSTR, long*, long* pRC) {
    return Call("CompareFirmwareVersion", pRC, [] { return OPOS_E_ILLEGAL; });
}
HRESULT ZevereCOposPrinter::UpdateFirmware(BSTR, long* pRC) {
    return Call("UpdateFirmware", pRC, [] { return OPOS_E_ILLEGAL; });
}

// ---------------------------------------------------------------------------
// Properties.

long ZevereCOposPrinter::ClaimedNumber() const { return HasFlag(DEVFLAG_CLAIMED) ? 1 : 0; }

// Converts application text to printer bytes using the chosen code page: 0 uses ANSI, 858 without
// system support goes through 850 after PrepareTextFor858Through850, and anything else converts
// directly. Binary conversion is decoded last.
std::string ZevereCOposPrinter::InputText(BSTR text) const {
    std::string converted;
    if (m_codePage == 0) {
        converted = AnsiFromBstr(text);
    } else if (m_codePage == kCodePage858 && !IsValidCodePage(kCodePage858)) {
        // A null BSTR is treated as an empty string of length 0.
        std::u16string wide(reinterpret_cast<const char16_t*>(text != nullptr ? text : L""),
                            text != nullptr ? SysStringLen(text) : 0);
        PrepareTextFor858Through850(wide);
        converted = zvcom::TextFromWide(reinterpret_cast<const wchar_t*>(wide.data()), static_cast<int>(wide.size()),
                                        kCodePage850);
    } else {
        converted = zvcom::TextFromBstr(text, static_cast<unsigned>(m_codePage));
    }
    return DecodeBinaryConversion(converted, BinaryConversionMode());
}

HRESULT ZevereCOposPrinter::GetPropertyNumber(long PropIndex, long* pNumber) {
    // Reading ResultCode or ResultCodeExtended reports the previous call's
    // outcome and leaves both as they were: an application reads the code,
    // then the extended code of OPOS_E_EXTENDED. Other reads clear them.
    const long previousResult = ResultCode.load();
    const long previousExtended = ResultCodeExtended.load();
    // Both codes are cleared before the guard so that this read records its own outcome; for the
    // two result-code reads they are restored after it.
    ResultCode = 0;
    ResultCodeExtended = 0;
    // DataCount is polled by Control Objects: its lines only at the top level.
    const int level = PropIndex == PIDX_DataCount ? LOG_FUNCTION_ALL : LOG_FUNCTION_DATA;
    const std::string suffix = std::string("\t ") + NumberPropertyName(PropIndex);
    long number = 0;
    zvcom::OposCallTraced(kSource, "GetPropertyNumber", suffix.c_str(), ResultCode, nullptr, [&]() -> long {
        kLog.Log(level, "    | PropIndex: " + NumToString(PropIndex));
        if (pNumber == nullptr) throw OposError("GetPropertyNumber NULL pointer");
        *pNumber = 0;
        long rc = OPOS_SUCCESS;
        if (PropIndex == PIDX_ResultCode) {
            *pNumber = previousResult;
        } else if (PropIndex == PIDX_ResultCodeExtended) {
            *pNumber = previousExtended;
        } else if (const auto* row = FindNumberProperty(PropIndex)) {
            // For a claimed-only row read while unclaimed, Refuse106 answers OPOS_E_ILLEGAL and
            // any other rule answers OPOS_E_NOTCLAIMED; the row's warning is logged if it has one,
            // and *pNumber stays 0.
            if (row->claim != ClaimRule::None && !HasFlag(DEVFLAG_CLAIMED)) {
                if (row->warning != nullptr) {
                    g_fileLog.Log(LOG_WARNINGS, row->warningSource ? row->warningSource : kSource, row->warning);
                }
                rc = row->claim == ClaimRule::Refuse106 ? OPOS_E_ILLEGAL : OPOS_E_NOTCLAIMED;
            } else {
                *pNumber = row->get(*this);
            }
        } else if (const auto* common = FindCommonNumberProperty(PropIndex)) {
            *pNumber = common->get(*this);
        } else {
            kLog.Warn("Warning: Invalid property number specified.");
            rc = OPOS_E_ILLEGAL;
        }
        // number keeps the value for the log lines written after the guard returns.
        number = *pNumber;
        return rc;
    });
    // Support compares logs line by line: the value read follows the exit line.
    char text[16];
    std::snprintf(text, sizeof text, "%ld", PropIndex);
    zvcom::GuardLog(level, kSource, "    | PropIndex: ", text);
    std::snprintf(text, sizeof text, "%ld", number);
    zvcom::GuardLog(level, kSource, "    | Number: ", text);
    if (PropIndex == PIDX_ResultCode || PropIndex == PIDX_ResultCodeExtended) {
        ResultCode = previousResult;
        ResultCodeExtended = previousExtended;
    }
    // Always S_OK: the outcome is held in ResultCode, not in the HRESULT.
    return S_OK;
}

HRESULT ZevereCOposPrinter::SetPropertyNumber(long PropIndex, long Number) {
    ResultCode = 0;
    ResultCodeExtended = 0;
    const int level = PropIndex == PIDX_DataCount ? LOG_FUNCTION_ALL : LOG_FUNCTION_DATA;
    const std::string suffix = std::string("\t ") + NumberPropertyName(PropIndex);
    return zvcom::OposCallTraced(kSource, "SetPropertyNumber", suffix.c_str(), ResultCode, nullptr, [&]() -> long {
        kLog.Log(level, "    | PropIndex: " + NumToString(PropIndex));
        kLog.Log(level, "    | Number: " + NumToString(Number));
        long rc = OPOS_SUCCESS;
        // A false return means this index was not written, and the write is refused as
        // OPOS_E_ILLEGAL.
        if (WriteNumberProperty(*this, FindNumberProperty(PropIndex), PropIndex, Number, rc)) return rc;
        kLog.Warn(kInvalidWrite);
        return OPOS_E_ILLEGAL;
    });
}

// Each row has an index, a getter that returns the text, and an optional setter; only the two
// page-mode area rows have a setter.
const StringProperty<ZevereCOposPrinter>* ZevereCOposPrinter::FindStringProperty(long index) {
    using P = ZevereCOposPrinter;
    // Turns a literal into a std::string, so every getter returns the same type.
    static constexpr auto fixed = [](const char* text) { return std::string(text); };
    static const StringProperty<ZevereCOposPrinter> kTable[] = {
        {PIDXPtr_CharacterSetList,
         [](const P&) {
             // The list is built for the system ANSI code page and offers only the sets whose code
             // page Convertible accepts.
             return CharacterSetListText(static_cast<int>(GetACP()),
                                         [](int codePage) { return Convertible(codePage); });
         },
         nullptr},
        {PIDXPtr_JrnLineCharsList, [](const P&) { return fixed(kLineCharsList); }, nullptr},
        {PIDXPtr_RecLineCharsList, [](const P& p) { return LineCharsListText(PaperWidthDots(p.m_paperType)); },
         nullptr},
        {PIDXPtr_SlpLineCharsList, [](const P&) { return fixed(kLineCharsList); }, nullptr},
        {PIDXPtr_ErrorString, [](const P& p) { return p.m_errorString; }, nullptr},
        {PIDXPtr_RecBarCodeRotationList, [](const P&) { return fixed("0,R90,L90,180"); }, nullptr},
        {PIDXPtr_SlpBarCodeRotationList, [](const P&) { return std::string(); }, nullptr},
        {PIDXPtr_RecBitmapRotationList, [](const P&) { return fixed("0,R90,L90,180"); }, nullptr},
        {PIDXPtr_SlpBitmapRotationList, [](const P&) { return std::string(); }, nullptr},
        {PIDXPtr_PageModeArea, [](const P& p) { return p.m_pageModeArea; },
         [](P& p, const std::string& text) { p.m_pageModeArea = text; }},
        {PIDXPtr_PageModePrintArea, [](const P& p) { return p.m_pageModePrintArea; },
         [](P& p, const std::string& text) { p.m_pageModePrintArea = text; }},
    };
    return FindPropertyRow(kTable, index);
}

HRESULT ZevereCOposPrinter::GetPropertyString(long PropIndex, BSTR* pString) {
    ResultCode = 0;
    ResultCodeExtended = 0;
    return Call("GetPropertyString", nullptr, [&]() -> long {
        kLog.Data("    | PropIndex: " + NumToString(PropIndex));
        if (pString == nullptr) throw OposError("GetPropertyString NULL pointer");
        long rc = OPOS_SUCCESS;
        std::string text;
        // An unknown index still returns text, "[Error]", together with OPOS_E_ILLEGAL.
        if (!ReadStringProperty(*this, FindStringProperty(PropIndex), PropIndex, text)) {
            kLog.Warn(kInvalidWrite);
            text = "[Error]";
            rc = OPOS_E_ILLEGAL;
        }
        // The text is binary-converted before the BSTR is built, so the application receives it in
        // its BinaryConversion form.
        text = EncodeBinaryConversion(text, BinaryConversionMode());
        BSTR result = BstrFromAnsi(text);
        // The caller's previous string is freed only after the new one has been built.
        SysFreeString(*pString);
        *pString = result;
        kLog.Data("    | String: " + NameControlCharacters(text));
        return rc;
    });
}

HRESULT ZevereCOposPrinter::SetPropertyString(long PropIndex, BSTR String) {
    ResultCode = 0;
    ResultCodeExtended = 0;
    return zvcom::OposCallTraced(kSource, "SetPropertyString", "", ResultCode, nullptr, [&]() -> long {
        const std::string text = AnsiFromBstr(String);
        kLog.Data("    | PropIndex: " + NumToString(PropIndex));
        kLog.Data("    | String: " + text);
        const StringProperty<ZevereCOposPrinter>* row = FindStringProperty(PropIndex);
        // Unknown indexes and read-only rows are refused alike; an accepted text is stored as
        // converted from ANSI, without binary conversion.
        if (row == nullptr || row->set == nullptr) {
            kLog.Warn(kInvalidWrite);
            return OPOS_E_ILLEGAL;
        }
        row->set(*this, text);
        return OPOS_SUCCESS;
    }, " SetPropertyString");
}

// ---------------------------------------------------------------------------
// What every print method shares.

HRESULT ZevereCOposPrinter::NotServedYet(const char* name, long* pRC) {
    // Answers OPOS_E_NOSERVICE through the guard for the methods that have no body in this file.
    return Call(name, pRC, [] { return OPOS_E_NOSERVICE; });
}

// Plain flag reads for callers outside the property tables.
bool ZevereCOposPrinter::Claimed() const { return HasFlag(DEVFLAG_CLAIMED); }
bool ZevereCOposPrinter::Enabled() const { return HasFlag(DEVFLAG_ENABLED); }

