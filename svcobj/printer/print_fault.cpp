/*
 * Turns what the printer or its channel reported into an OPOS result code, an extended code and a
 * short name. FaultFromStatus reads the decoded status answers, FaultFromChannel handles a status
 * query that never got an answer, and FaultName turns either outcome into text for ErrorString and
 * CheckHealthText.
 */
#include "svcobj/printer/print_fault.h"

#include "svcobj/escpos/printer_status.h"
#include "svcobj/foundation/opos_ptr.h"
#include "svcobj/transport/channel_codes.h"

// Cover and paper are tested before the off-line bit, and the cover before the paper. A status
// with the off-line bit set and the cover open therefore gives OPOS_E_EXTENDED with
// OPOS_EPTR_COVER_OPEN rather than OPOS_E_OFFLINE.
PrintFault FaultFromStatus(int printerStatus, bool coverOpen, bool recEmpty) {
    if (coverOpen) return {OPOS_E_EXTENDED, OPOS_EPTR_COVER_OPEN};
    if (recEmpty) return {OPOS_E_EXTENDED, OPOS_EPTR_REC_EMPTY};
    if (printerStatus & STATUS_OFFLINE_BIT) return {OPOS_E_OFFLINE, 0};
    // No cause was found, so the struct's defaults apply: OPOS_SUCCESS with extended 0.
    return {};
}

const char* FaultName(const PrintFault& fault) {
    switch (fault.resultCode) {
    case OPOS_SUCCESS: return "Successful";
    case OPOS_E_EXTENDED:
        if (fault.extended == OPOS_EPTR_COVER_OPEN) return "Cover Open";
        if (fault.extended == OPOS_EPTR_REC_EMPTY) return "Paper Empty";
        // Any other extended code under OPOS_E_EXTENDED falls back to this generic name.
        return "Printer Error";
    case OPOS_E_OFFLINE: return "Off-line";
    case OPOS_E_TIMEOUT: return "Not Responding";
    case OPOS_E_NOHARDWARE: return "Not Reachable";
    default: return "Failure";
    }
}

long FaultFromChannel(int channelCode) {
    switch (channelCode) {
    case CHANNEL_NOT_CONNECTED:
    case SERIAL_OPEN_FAILED:
    case PARALLEL_OPEN_FAILED:
    case NET_CONNECT_FAILED:
    case USB_OPEN_FAILED:
    case SPOOLER_OPEN_FAILED:
        return OPOS_E_NOHARDWARE;
    case SERIAL_READ_FAILED:
    case PARALLEL_READ_FAILED:
    case NET_RECEIVE_FAILED:
    case USB_READ_FAILED:
    case USB_READ_TIMEOUT:
    case USB_READ_REST_TIMEOUT:
    case SERIAL_READ_TIMEOUT:
    case SERIAL_READ_REST_TIMEOUT:
    case SERIAL_WRITE_TIMEOUT:
    // An earlier request is still waiting for its answer.
    case USB_READ_PENDING:
    case SERIAL_WRITE_WHILE_READ_PENDING:
    case SERIAL_READ_WHILE_READ_PENDING:
        return OPOS_E_TIMEOUT;
    // Any channel code not listed above reads as a general failure.
    default:
        return OPOS_E_FAILURE;
    }
}
