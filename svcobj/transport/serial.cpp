// Serial printer channel over a COM port, overlapped, with the 1000 ms step
// limits; a read that outlives its call is collected by the next call.
#include <cstring>

#include "svcobj/transport/device.h"
#include "svcobj/transport/port_text.h"

namespace {
// Time limit for each write and each read step; a read step that runs out leaves its read pending
// for the next call.
constexpr DWORD kStepTimeoutMs = 1000;
// Pause between writing a query and starting to read, so the printer can begin its answer.
constexpr DWORD kReplyDelayMs = 40;
}  // namespace

// Baseline DCB for a baud rate: binary 8N1, DTR raised, RTS held low, no handshake. The XON/XOFF
// characters and limits are already set, so turning on fOutX and fInX, as SerialParams does, needs
// nothing more.
DCB BuildDcb(DWORD baudRate) {
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = baudRate;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    return dcb;
}

ComDevice::ComDevice(const char* name) : FileDevice(name) {}

int ComDevice::open() {
    if (m_name == nullptr) return SERIAL_OPEN_FAILED;
    char port[32];
    // Measuring stops at the 32-byte size of port. A trailing colon is dropped before the
    // SERIAL_NAME_MAX check, so "COM3:" opens COM3.
    std::size_t length = strnlen(m_name, sizeof port);
    if (length > 0 && m_name[length - 1] == ':') --length;
    if (length == 0 || length > SERIAL_NAME_MAX) return SERIAL_OPEN_FAILED;
    std::memcpy(port, m_name, length);
    port[length] = '\0';
    char path[40] = "\\\\.\\";
    std::strcat(path, port);

    // Exclusive and overlapped: no other handle may share the port, and each write and read waits
    // on an event with its own limit.
    m_handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (m_handle == INVALID_HANDLE_VALUE) return SERIAL_OPEN_FAILED;
    SetupComm(m_handle, 4096, 4096);
    // Only a 50 ms gap between bytes ends a read early. There is no total time-out, since the step
    // limit comes from waiting on the event.
    COMMTIMEOUTS timeouts = {50, 0, 0, 0, 0};
    SetCommTimeouts(m_handle, &timeouts);
    SetCommMask(m_handle, EV_RXCHAR | EV_ERR);
    // Parameters come from the record, copied as a raw DCB. A record without them closes the port
    // again, so no half-set handle stays open.
    if (m_config == nullptr || m_config->params == nullptr) {
        close();
        return SERIAL_NO_PARAMS;
    }
    DCB dcb;
    std::memcpy(&dcb, m_config->params, sizeof dcb);
    if (!SetCommState(m_handle, &dcb)) {
        close();
        return SERIAL_PARAMS_REJECTED;
    }
    return CHANNEL_OK;
}

int ComDevice::write(const unsigned char* data, unsigned int length) {
    if (data == nullptr || length == 0 || m_name == nullptr) return CHANNEL_OK;
    if (!isOpen()) {
        int rc = open();
        if (rc != CHANNEL_OK) return rc;
    }
    // A reply that came too late for its query is stale now: dropped.
    DWORD late = 0;
    // Any read left pending by an earlier time-out is dealt with first; a nonzero result ends the
    // write with that code.
    if (int rc = CollectPendingRead(SERIAL_WRITE_WHILE_READ_PENDING, USB_READ_FAILED, &late)) return rc;

    OVERLAPPED overlapped;
    std::memset(&overlapped, 0, sizeof overlapped);
    // A manual-reset event, created unsignaled for this one write and closed before return.
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr) return SERIAL_WRITE_FAILED;
    DWORD written = 0;
    int rc = CHANNEL_OK;
    if (!WriteFile(m_handle, data, length, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING) {
        rc = SERIAL_WRITE_FAILED;
    } else {
        // The wait result is not checked; GetOverlappedResult without waiting tells whether the
        // write finished within the limit.
        WaitForSingleObject(overlapped.hEvent, kStepTimeoutMs);
        if (!GetOverlappedResult(m_handle, &overlapped, &written, FALSE)) {
            // ERROR_IO_INCOMPLETE means the write is still running after the limit, reported as a
            // write time-out.
            rc = GetLastError() == ERROR_IO_INCOMPLETE ? SERIAL_WRITE_TIMEOUT : USB_READ_FAILED;
            // The caller's buffer goes away when we return: end the write first.
            CancelIoEx(m_handle, &overlapped);
            GetOverlappedResult(m_handle, &overlapped, &written, TRUE);
        } else if (written < length) {
            rc = SERIAL_WRITE_FAILED;
        }
    }
    CloseHandle(overlapped.hEvent);
    // Any failure closes the port, so the next call reopens it from the record.
    if (rc != CHANNEL_OK) close();
    return rc;
}

int ComDevice::readStep(unsigned char* reply, unsigned int have, unsigned int want, int timeoutCode,
                        unsigned int* kept) {
    *kept = 0;
    // Bytes land in m_receive and are filtered into reply afterwards; a start the system rejects
    // closes the port.
    DWORD error = StartRead(0, want);
    if (error != ERROR_SUCCESS && error != ERROR_IO_PENDING) {
        close();
        return SERIAL_READ_FAILED;
    }
    DWORD received = 0;
    error = FinishRead(kStepTimeoutMs, &received);
    // Not done within the step limit: the read stays outstanding, m_pending marks it for the next
    // call to collect, and the caller gets timeoutCode.
    if (error == ERROR_IO_INCOMPLETE) {
        m_pending = 1;
        return timeoutCode;
    }
    if (error != ERROR_SUCCESS) {
        m_pending = 0;
        close();
        return SERIAL_READ_FAILED;
    }
    // m_count keeps the raw byte count before filtering, so read can tell a reply of only XON/XOFF
    // bytes (kept 0, m_count nonzero) from no reply at all.
    m_count = static_cast<int>(received);
    *kept = static_cast<unsigned int>(StripFlowControlBytes(m_receive.data(), received, reply + have));
    return CHANNEL_OK;
}

int ComDevice::read(const unsigned char* command, unsigned int commandLength, unsigned char* reply,
                    unsigned int* replyLength) {
    // A zero-sized reply buffer is refused before the port is touched.
    if (reply == nullptr || replyLength == nullptr || *replyLength == 0) return SERIAL_READ_FAILED;
    if (!isOpen()) {
        int rc = open();
        if (rc != CHANNEL_OK) return rc;
    }
    DWORD late = 0;
    if (int rc = CollectPendingRead(SERIAL_READ_WHILE_READ_PENDING, SERIAL_READ_FAILED, &late)) return rc;
    m_count = 0;
    m_pending = 0;
    // The answer is what follows the command: bytes already queued (the late
    // reply to a query given up, anything the printer sent unasked) are not it.
    PurgeComm(m_handle, PURGE_RXCLEAR);
    int rc = write(command, commandLength);
    if (rc != CHANNEL_OK) return rc;
    if (!isOpen()) {  // nothing was written, so nothing opened the port yet
        rc = open();
        if (rc != CHANNEL_OK) return rc;
    }
    Sleep(kReplyDelayMs);

    const unsigned int want = *replyLength;
    unsigned int kept = 0;
    // First step: with a 16-byte reply buffer it asks for up to 16 bytes.
    rc = readStep(reply, 0, want, SERIAL_READ_TIMEOUT, &kept);
    if (rc != CHANNEL_OK) return rc;
    // Zero raw bytes after the first step means no answer at all, reported as a read failure
    // rather than a time-out.
    if (m_count == 0) {
        close();
        return SERIAL_READ_FAILED;
    }
    // A reply cut short by the 50 ms gap gets one more step for the rest. If the first step kept
    // 10 of 16 bytes, the second asks for 6 and writes them from reply+10.
    if (kept < want) {
        unsigned int more = 0;
        rc = readStep(reply, kept, want - kept, SERIAL_READ_REST_TIMEOUT, &more);
        if (rc != CHANNEL_OK) return rc;
        kept += more;
    }
    *replyLength = kept;
    return CHANNEL_OK;
}
