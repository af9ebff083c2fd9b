// The printer's text and paper methods: PrintNormal, PrintImmediate,
// TransactionPrint, ValidateData, CutPaper, MarkFeed, DirectIO and the
// methods of stations this printer does not have.
#include "svcobj/printer/printer_service_win.h"

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "svcobj/com/bstr_text.h"
#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/log.h"
#include "svcobj/foundation/numtext.h"
#include "svcobj/escpos/binary_conversion.h"
#include "svcobj/escpos/cmd.h"
#include "svcobj/foundation/opos_ptr.h"
#include "svcobj/printer/print_fault.h"
#include "svcobj/printer/stored_bitmaps.h"

namespace {

const char* const kSource = "ZevereCOposPrinter";

// Code that only has meaning with OPOS_E_EXTENDED, left after every print
// that went out; Control Objects read it after a successful print.
constexpr long kPrintedExtended = 201;
// A line printed through PrintNormal is given this long before the next one.
constexpr auto kPrintNormalPause = std::chrono::milliseconds(500);

const LogSource kLog(kSource);

// The pending buffer could not grow: the job is refused, what was collected stays.
long NoRoom(const char* method) {
    kLog.Critical(std::string("Error: ") + method + ": no memory for the print job");
    return OPOS_E_FAILURE;
}

std::u16string_view WideText(BSTR text) {
    if (text == nullptr) return {};
    return std::u16string_view(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

// Applications print this line (bold on, 41 blanks) to mean "nothing here";
// it must not feed a blank line.
bool IsEmptyDataLine(BSTR data) {
    static const std::string kLine = "\x1b|bc" + std::string(41, ' ') + "\n";
    const std::u16string_view text = WideText(data);
    if (text.size() != kLine.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
        if (c != static_cast<unsigned char>(kLine[i])) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The print path every print method shares: compose, check, send.

void ZevereCOposPrinter::AppendPrintPrefix(Cmd& commands, bool sendNow) const {
    const int characterSet = m_codeTable;
    if (sendNow) commands.SelectPeripheral(1);
    commands.SetJustification(0);
    commands.SetLeftMargin(0, 0);
    commands.SetUpsideDown(m_rotation.rotation == PTR_RP_ROTATE180 ? 1 : 0);
    commands.SelectCharacterMode(characterSet);
    commands.SelectCodeTable(characterSet);
    commands.SetCharacterSize(0);
    commands.SetLineSpacing(static_cast<int>(RecLineSpacing));
}

long ZevereCOposPrinter::ComposeJob(const char* method, OposDataParser& parser, const std::string& text, bool sendNow,
                                    bool newLine, int& textBytes) {
    EscCmd parsed;
    textBytes = parser.OposCmdAndDataParing(text, parsed);
    const int rc = ReplaceWhole(*m_pCmd, [&](Cmd& job) {
        AppendPrintPrefix(job, sendNow);
        job.Append(m_pCmd->Data(), m_pCmd->Length());
        job.Append(parsed.Data(), parsed.Length());
        // Data that ends its own line (or has no text) gets no second line end.
        if (newLine && parser.LineOpen()) job.NewLine();
        return OPOS_SUCCESS;
    });
    return rc == OPOS_SUCCESS ? OPOS_SUCCESS : NoRoom(method);
}

PrintFault ZevereCOposPrinter::ReadPrintFault(const char* disabledLine) {
    std::lock_guard<std::recursive_mutex> statusLock(m_statusLock);
    int channelCode = 0;
    if (!QueryPrinterStatus(&channelCode)) {
        kLog.Data("<<< QueryPrinterStatus Fail");
        return {FaultFromChannel(channelCode), 0};
    }
    const PrintFault fault = FaultFromStatus(m_statusDecoder.Previous()[0], CoverOpen != 0, RecEmpty != 0);
    if (fault.resultCode != OPOS_SUCCESS) kLog.Data(disabledLine);
    return fault;
}

long ZevereCOposPrinter::ReadyToPrintNow(const char* disabledLine) {
    const PrintFault fault = ReadPrintFault(disabledLine);
    if (fault.resultCode != OPOS_SUCCESS) ResultCodeExtended = fault.extended;
    return fault.resultCode;
}

long ZevereCOposPrinter::ReadyToPrint(const char* disabledLine) {
    if (AsyncOutput()) return OPOS_SUCCESS;
    if (m_output.Outstanding()) {
        kLog.Warn("Warning: a synchronous print while asynchronous output is outstanding");
        return OPOS_E_BUSY;
    }
    return ReadyToPrintNow(disabledLine);
}

void ZevereCOposPrinter::SignalOutputComplete() { SendMessageW(m_window.Handle(), WM_SO_OUTPUTCOMPLETE, 0, 0); }

long ZevereCOposPrinter::SendFailed(const char* method, int transportCode) {
    kLog.Critical(std::string("Error: ") + method + ": send failed, transport code " + NumToString(transportCode));
    return OPOS_E_FAILURE;
}

long ZevereCOposPrinter::SendPending(const char* method, bool signalComplete) {
    if (!AsyncOutput()) return SendPendingNow(method, signalComplete);
    std::string bytes(reinterpret_cast<const char*>(m_pCmd->Data()), static_cast<std::size_t>(m_pCmd->Length()));
    m_pCmd->Clear();
    const long id = m_output.Submit(std::move(bytes), signalComplete);
    if (signalComplete) OutputID = id;
    return OPOS_SUCCESS;
}

long ZevereCOposPrinter::SendPendingNow(const char* method, bool signalComplete) {
    const int rc = SendCommands();
    m_pCmd->Clear();
    if (rc != 0) return SendFailed(method, rc);
    // Output IDs belong to queued requests: a call sent now has none.
    if (signalComplete && !AsyncOutput()) SignalOutputComplete();
    return OPOS_SUCCESS;
}

long ZevereCOposPrinter::SendSeparate(const char* method, const Cmd& commands) {
    if (AsyncOutput()) {
        OutputID = m_output.Submit(
            std::string(reinterpret_cast<const char*>(commands.Data()), static_cast<std::size_t>(commands.Length())),
            true);
        return OPOS_SUCCESS;
    }
    const int rc = SendCommands(commands);
    if (rc != 0) return SendFailed(method, rc);
    SignalOutputComplete();
    return OPOS_SUCCESS;
}

// ---------------------------------------------------------------------------
// Text.

HRESULT ZevereCOposPrinter::PrintNormal(long Station, BSTR Data, long* pRC) {
    const char* const name = "PrintNormal";
    return Call(name, pRC, [&]() -> long {
        if (!Claimed()) return OPOS_E_NOTCLAIMED;
        if (!Enabled()) return OPOS_E_DISABLED;
        if (Station != PTR_S_RECEIPT) throw OposError("PrintZevere:Invalid Station");
        dumpData(WideText(Data));
        if (IsEmptyDataLine(Data)) {
            kLog.Trace("<<< PrintZevere EmptyData");
            return OPOS_SUCCESS;
        }
        const std::string text = InputText(Data);
        g_logoRequest = LogoRequestFlags{};
        if (kLog.LogsData()) kLog.Data(" PrintZevere" + text);
        if (Deferred()) {
            g_fileLog.Log(LOG_FUNCTION_TRACE, "ZVCOposPrinter", ">>> m_mapMode");
            m_parser.SetMapMode(static_cast<int>(MapMode));
            int textBytes = 0;
            if (ComposeJob(name, m_parser, text, false, false, textBytes) != OPOS_SUCCESS) return OPOS_E_FAILURE;
            NoteDeferredText(m_rotation, textBytes);
            kLog.Data(" PrintZevere APPend");
            return OPOS_SUCCESS;
        }
        if (const long rc = ReadyToPrint("<<< PrintZevere device disable")) return rc;
        kLog.Data(" PrintZevere Call dataParse");
        if (text.empty()) return OPOS_SUCCESS;
        OposDataParser parser(static_cast<int>(MapMode), g_storedBitmaps.Lookup());
        int textBytes = 0;
        if (ComposeJob(name, parser, text, true, true, textBytes) != OPOS_SUCCESS) return OPOS_E_FAILURE;
        if (const long rc = SendPending(name)) return rc;
        if (!AsyncOutput()) std::this_thread::sleep_for(kPrintNormalPause);
        ResultCodeExtended = kPrintedExtended;
        return OPOS_SUCCESS;
    });
}

HRESULT ZevereCOposPrinter::PrintImmediate(long Station, BSTR Data, long* pRC) {
    const char* const name = "PrintImmediate";
    return Call(name, pRC, [&]() -> long {
        // The printer is asked first, before any argument is looked at.
        if (const long rc = ReadyToPrintNow("<<< PrintZevere device disable")) return rc;
        if (!Enabled()) return OPOS_E_DISABLED;
        if (pRC == nullptr) throw OposError("PrintImmediate:pRC NULL");
        if (Station != PTR_S_RECEIPT) throw OposError("PrintImmediate:Invalid Station");
        dumpData(WideText(Data));
        const std::string text = InputText(Data);
        g_logoRequest = LogoRequestFlags{};
        if (kLog.LogsData()) kLog.Data(" PrintImmediate" + text);
        int textBytes = 0;
        if (Deferred()) {
            m_parser.SetMapMode(static_cast<int>(MapMode));
            if (ComposeJob(name, m_parser, text, false, false, textBytes) != OPOS_SUCCESS) return OPOS_E_FAILURE;
            NoteDeferredText(m_rotation, textBytes);
            return OPOS_SUCCESS;
        }
        OposDataParser parser(static_cast<int>(MapMode), g_storedBitmaps.Lookup());
        if (ComposeJob(name, parser, text, true, false, textBytes) != OPOS_SUCCESS) return OPOS_E_FAILURE;
        if (const long rc = SendPendingNow(name)) return rc;
        ResultCodeExtended = kPrintedExtended;
        return OPOS_SUCCESS;
    });
}

HRESULT ZevereCOposPrinter::TransactionPrint(long Station, long Control, long* pRC) {
    return Call("TransactionPrint", pRC, [&]() -> long {
        if (pRC == nullptr) throw OposError("TransactionPrint NULL pointer");
        if (Station != PTR_S_RECEIPT) throw OposError("TransactionPrint invalid station");
        switch (Control) {
        case PTR_TP_TRANSACTION:
            // A second start keeps what was collected; only the attributes restart.
            m_outputMode |= kOutputTransaction;
            m_parser.Setup(m_parser.MapMode());
            ResultCodeExtended = kPrintedExtended;
            return OPOS_SUCCESS;
        case PTR_TP_NORMAL: {
            // A printer that is not ready keeps the transaction open with
            // its data, for the application to try again.
            if (const long rc = ReadyToPrint("<<< TransactionPrint device disable")) return rc;
            m_outputMode &= ~kOutputTransaction;
            m_parser.Setup(m_parser.MapMode());
            m_pCmd->SetEmphasized(static_cast<int>(m_restoreBold));
            m_pCmd->SetUnderline(static_cast<int>(m_restoreUnderline));
            if (const long rc = SendPending("TransactionPrint")) return rc;
            ResultCodeExtended = kPrintedExtended;
            return OPOS_SUCCESS;
        }
        default:
            throw OposError("TransactionPrint Bad 'Control' parameter.");
        }
    });
}

HRESULT ZevereCOposPrinter::ValidateData(long Station, BSTR Data, long* pRC) {
    return Call("ValidateData", pRC, [&]() -> long {
        if (pRC == nullptr) throw OposError("ValidateData NULL pointer");
        if (Station != PTR_S_RECEIPT) throw OposError("ValidateData invalid station");
        // Unit feeds are judged in the MapMode of this call, as a print now would.
        m_parser.SetMapMode(static_cast<int>(MapMode));
        return m_parser.CheckEscapeSequences(InputText(Data));
    });
}

// ---------------------------------------------------------------------------
// Paper.

HRESULT ZevereCOposPrinter::CutPaper(long Percentage, long* pRC) {
    return Call("CutPaper", pRC, [&]() -> long {
        if (pRC == nullptr) throw OposError("CutPaper:pRC NULL");
        // 100 is a full cut, 1 to 99 the cutter's partial cut; nothing else is a cut.
        if (!CutPercentageValid(Percentage)) {
            kLog.Warn("Warning: CutPaper: percentage " + NumToString(Percentage) + " is not 1 to 100");
            return OPOS_E_ILLEGAL;
        }
        // A refused cut must not stay behind to cut a later receipt.
        if (!Deferred()) {
            if (const long fault = ReadyToPrint("<<< CutPaper device disable")) return fault;
        }
        const int rc = AppendWhole(*m_pCmd, [&](Cmd& cut) {
            AppendCut(cut, static_cast<int>(Percentage), false);
            return OPOS_SUCCESS;
        });
        if (rc != 0) return NoRoom("CutPaper");
        if (!Deferred()) {
            if (const long sent = SendPending("CutPaper")) return sent;
        }
        ResultCodeExtended = kPrintedExtended;
        return OPOS_SUCCESS;
    });
}

HRESULT ZevereCOposPrinter::MarkFeed(long Type, long* pRC) {
    return Call("MarkFeed", pRC, [&]() -> long {
        if (!Claimed()) return OPOS_E_NOTCLAIMED;
        if (!Enabled()) return OPOS_E_DISABLED;
        if (pRC == nullptr) throw OposError("MarkFeed NULL pointer");
        // Receipt paper has no marks: the feed brings the last line to the cutter.
        if (Type != PTR_MF_TO_CUTTER) throw OposError("MarkFeed type not supported by printer");
        if (!Deferred()) {
            if (const long fault = ReadyToPrint("<<< MarkFeed device disable")) return fault;
        }
        if (m_pCmd->FeedBlankLines(4) != 0) return NoRoom("MarkFeed");
        if (!Deferred()) {
            if (const long sent = SendPending("MarkFeed")) return sent;
        }
        ResultCodeExtended = kPrintedExtended;
        return OPOS_SUCCESS;
    });
}

// ---------------------------------------------------------------------------
// Raw bytes.

HRESULT ZevereCOposPrinter::DirectIO(long Command, long* pData, BSTR* pString, long* pRC) {
    // Command, pData and pString go back as they came. A successful call
    // leaves ResultCode alone (applications read the previous outcome through
    // it); the result goes to the caller through pRC.
    long outcome = OPOS_SUCCESS;
    const HRESULT hr = zvcom::OposCall(kSource, "DirectIO", outcome, pRC, [&]() -> long {
        if (pRC == nullptr) throw OposError("DirectIO:pRC NULL");
        const std::string text = zvcom::AnsiFromBstr(pString != nullptr ? *pString : nullptr);
        if (kLog.LogsData()) kLog.Data(">>> DirectIO" + text);
        const std::string bytes = DecodeBinaryConversion(text, BinaryConversionMode());
        // Whatever a deferred mode collected goes out in front of these bytes.
        if (m_pCmd->Append(bytes.data(), static_cast<int>(bytes.size())) != 0) return NoRoom("DirectIO");
        return SendPendingNow("DirectIO");
    });
    if (outcome != OPOS_SUCCESS) ResultCode = outcome;
    return hr;
}

// ---------------------------------------------------------------------------
// Stations and operations this printer does not have.

HRESULT ZevereCOposPrinter::PrintTwoNormal(long, BSTR, BSTR, long* pRC) {
    return Call("PrintTwoNormal", pRC, [&]() -> long {
        if (!Claimed()) return OPOS_E_NOTCLAIMED;
        if (!Enabled()) return OPOS_E_DISABLED;
        ResultCodeExtended = kPrintedExtended;
        return OPOS_E_ILLEGAL;
    });
}

HRESULT ZevereCOposPrinter::BeginInsertion(long, long* pRC) {
    return Call("BeginInsertion", pRC, [] { return OPOS_E_ILLEGAL; });
}
HRESULT ZevereCOposPrinter::BeginRemoval(long, long* pRC) {
    return Call("BeginRemoval", pRC, [] { return OPOS_E_ILLEGAL; });
}
HRESULT ZevereCOposPrinter::EndInsertion(long* pRC) {
    return Call("EndInsertion", pRC, [] { return OPOS_E_ILLEGAL; });
}
HRESULT ZevereCOposPrinter::EndRemoval(long* pRC) {
    return Call("EndRemoval", pRC, [] { return OPOS_E_ILLEGAL; });
}
HRESULT ZevereCOposPrinter::ChangePrintSide(long, long* pRC) {
    return Call("ChangePrintSide", pRC, [] { return OPOS_E_ILLEGAL; });
}
