// The printer's asynchronous output: what its output queue (output_queue.h)
// does to send, to report a completion and to report a failure. The print
// methods only compose their bytes and hand them over (SendPending).
#include "svcobj/printer/printer_service_win.h"

#include <string>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/log.h"
#include "svcobj/foundation/numtext.h"
#include "svcobj/foundation/opos_ptr.h"

namespace {
const LogSource kLog("ZevereCOposPrinter");

}  // namespace

OutputQueue::Hooks ZevereCOposPrinter::OutputHooks() {
    OutputQueue::Hooks hooks;
    hooks.send = [this](const std::string& bytes) { return SendQueued(bytes); };
    hooks.completed = [this](long outputId) { QueueOutputComplete(outputId); };
    hooks.failed = [this](const OutputQueue::Result& failure) { ReportOutputError(failure); };
    hooks.idle = [this] { ReportIdleIfFlagged(); };
    return hooks;
}

OutputQueue::Result ZevereCOposPrinter::SendQueued(const std::string& bytes) {
    const PrintFault fault = ReadPrintFault("<<< AsyncOutput device disable");
    if (fault.resultCode != OPOS_SUCCESS) return {fault.resultCode, fault.extended};
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    dumpCmd(data, bytes.size());
    const int rc = Channel().Send(data, static_cast<int>(bytes.size()));
    if (rc != 0) return {SendFailed("AsyncOutput", rc), 0};
    kLog.Data("    | AsyncOutput sent " + NumToString(static_cast<long>(bytes.size())) + " bytes");
    return {};
}

void ZevereCOposPrinter::QueueOutputComplete(long outputId) {
    OposEvent event;
    event.type = EVENT_OUTPUT_COMPLETE;
    event.value1 = static_cast<int>(outputId);
    try {
        m_eventQueue.QueueEvent(event);
    } catch (const std::exception& error) {
        kLog.Critical(std::string("Error: OutputComplete: ") + error.what());
    }
}

void ZevereCOposPrinter::ReportOutputError(const OutputQueue::Result& failure) {
    // Set before the event, for the application's handler to read.
    ErrorStation = PTR_S_RECEIPT;
    ErrorLevel = failure.resultCode == OPOS_E_EXTENDED ? PTR_EL_RECOVERABLE : PTR_EL_FATAL;
    m_errorString = FaultName({failure.resultCode, failure.extended});
    kLog.Warn("Warning: AsyncOutput: " + m_errorString + " (" + NumToString(failure.resultCode) + ", " +
              NumToString(failure.extended) + ")");
    OposEvent event;
    event.type = EVENT_ERROR;
    event.value1 = static_cast<int>(failure.resultCode);
    event.value2 = static_cast<int>(failure.extended);
    event.value3 = static_cast<int>(OPOS_EL_OUTPUT);
    try {
        m_eventQueue.QueueEvent(event);
    } catch (const std::exception& error) {
        // Nobody can answer (the device is being disabled): the output goes.
        kLog.Critical(std::string("Error: ErrorEvent: ") + error.what());
        m_output.Respond(OutputQueue::kClear);
    }
}
