// CheckHealth of the printer: the internal check asks the printer for its
// state, the external one prints a short test receipt as well. The text
// says what was found; a printer that is not ready never reads as success.
#include "svcobj/printer/printer_service_win.h"

#include <string>

#include "svcobj/escpos/cmd.h"
#include "svcobj/foundation/log.h"
#include "svcobj/foundation/numtext.h"

namespace {
const LogSource kLog("ZevereCOposPrinter");

void AppendLine(Cmd& commands, const std::string& text) {
    commands.Append(text.data(), static_cast<int>(text.size()));
    commands.NewLine();
}
}  // namespace

long ZevereCOposPrinter::CheckPrinterHealth(long level) {
    if (level != OPOS_CH_INTERNAL && level != OPOS_CH_EXTERNAL) return RunCheckHealth(level);
    const std::string name = level == OPOS_CH_INTERNAL ? "Internal HCheck: " : "External HCheck: ";
    // The check reaches the printer through the claimed device's channel.
    if (!Claimed()) return OPOS_E_NOTCLAIMED;
    if (!Enabled()) return OPOS_E_DISABLED;
    if (level == OPOS_CH_EXTERNAL && m_output.Outstanding()) return OPOS_E_BUSY;
    const PrintFault fault = ReadPrintFault("<<< CheckHealth device disable");
    if (fault.resultCode != OPOS_SUCCESS) {
        m_checkHealthText = name + FaultName(fault);
        if (fault.resultCode == OPOS_E_EXTENDED) ResultCodeExtended = fault.extended;
        kLog.Warn("Warning: CheckHealth: " + m_checkHealthText);
        return fault.resultCode;
    }
    if (level == OPOS_CH_EXTERNAL) {
        EscCmd receipt;
        receipt.SelectPeripheral(1);
        receipt.SetJustification(1);
        AppendLine(receipt, "*** CheckHealth test receipt ***");
        AppendLine(receipt, m_deviceDescription);
        AppendLine(receipt, "Printer status: OK");
        receipt.SetJustification(0);
        receipt.FeedBlankLines(4);
        receipt.PartialCut();
        const int rc = SendCommands(receipt);
        if (rc != 0) {
            m_checkHealthText = name + "Send Failed";
            return SendFailed("CheckHealth", rc);
        }
    }
    m_checkHealthText = name + "Complete";
    return OPOS_SUCCESS;
}
