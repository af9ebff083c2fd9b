// USB printer-class channel: overlapped I/O on the device interface path,
// writes in pieces of at most 2 MiB, 1000 ms per read step; a read that
// outlives its call is collected (and its bytes dropped) by the next call.
#include <cstring>

#include "svcobj/transport/device.h"

namespace {
// Largest single WriteFile: 5 MiB + 3 bytes goes out as 2 MiB, 2 MiB and 1 MiB + 3.
constexpr unsigned int kWritePiece = 0x200000;
// One wait step for a read, and the first wait of each write piece.
constexpr DWORD kStepTimeoutMs = 1000;
// A printer that stops taking data must not hold the caller forever.
constexpr DWORD kWritePieceLimitMs = 30000;
}  // namespace

USBDevice::USBDevice(const char* name) : FileDevice(name) {}

int USBDevice::open() {
    // strnlen stops after DEVICE_PATH_MAX + 1 characters, so an overlong or unterminated path is
    // refused without scanning past that bound.
    if (m_name == nullptr || m_name[0] == '\0' || strnlen(m_name, DEVICE_PATH_MAX + 1) > DEVICE_PATH_MAX)
        return USB_OPEN_FAILED;
    // Existing devices only: a mistyped path must not create a file.
    m_handle = CreateFileA(m_name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (m_handle == INVALID_HANDLE_VALUE) return USB_OPEN_FAILED;
    return CHANNEL_OK;
}

int USBDevice::write(const unsigned char* data, unsigned int length) {
    // Nothing to send counts as success and does not open the device.
    if (data == nullptr || length == 0 || m_name == nullptr) return CHANNEL_OK;
    if (!isOpen()) {
        int rc = open();
        if (rc != CHANNEL_OK) return rc;
    }
    DWORD late = 0;
    // A read left running by an earlier query is dealt with before any byte goes out; its nonzero
    // code is returned as is.
    if (int rc = CollectPendingRead(USB_READ_TIMEOUT, USB_READ_FAILED, &late)) return rc;
    for (unsigned int done = 0; done < length;) {
        unsigned int piece = length - done < kWritePiece ? length - done : kWritePiece;
        int rc = _write(data + done, piece);
        if (rc != CHANNEL_OK) return rc;
        done += piece;
    }
    return CHANNEL_OK;
}

int USBDevice::_write(const unsigned char* data, unsigned int length) {
    OVERLAPPED overlapped;
    std::memset(&overlapped, 0, sizeof overlapped);
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr) return USB_WRITE_FAILED;
    DWORD written = 0;
    int rc = CHANNEL_OK;
    // The count pointer is null because completion is read through GetOverlappedResult;
    // ERROR_IO_PENDING means the write started.
    if (!WriteFile(m_handle, data, length, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING) {
        rc = USB_WRITE_FAILED;
    } else if (WaitForSingleObject(overlapped.hEvent, kStepTimeoutMs) != WAIT_OBJECT_0 &&
               WaitForSingleObject(overlapped.hEvent, kWritePieceLimitMs) != WAIT_OBJECT_0) {
        CancelIoEx(m_handle, &overlapped);
        // Waits for the cancelled write to end, so the system no longer uses this stack OVERLAPPED
        // or its event once the function returns.
        GetOverlappedResult(m_handle, &overlapped, &written, TRUE);
        rc = USB_WRITE_FAILED;
    } else if (!GetOverlappedResult(m_handle, &overlapped, &written, TRUE)) {
        rc = USB_WRITE_FAILED;
    } else if (written < length) {
        rc = USB_WRITE_SHORT;
    }
    CloseHandle(overlapped.hEvent);
    // Any failure closes the device, so the next call opens it afresh.
    if (rc != CHANNEL_OK) close();
    return rc;
}

int USBDevice::readRest(unsigned int offset, unsigned int rest, unsigned int* received) {
    *received = 0;
    DWORD error = StartRead(offset, rest);
    if (error != ERROR_SUCCESS && error != ERROR_IO_PENDING) {
        close();
        return USB_READ_FAILED;
    }
    DWORD got = 0;
    error = FinishRead(kStepTimeoutMs, &got);
    if (error == ERROR_IO_INCOMPLETE) {
        // The read stays open; m_count keeps how many bytes it still expects, so the next call
        // knows how much to drain.
        m_pending = 1;
        m_count = static_cast<int>(rest);
        return USB_READ_REST_TIMEOUT;
    }
    if (error != ERROR_SUCCESS) {
        close();
        return USB_READ_FAILED;
    }
    *received = got;
    return CHANNEL_OK;
}

int USBDevice::read(const unsigned char* command, unsigned int commandLength, unsigned char* reply,
                    unsigned int* replyLength) {
    // Refused before anything is opened or sent.
    if (reply == nullptr || replyLength == nullptr || *replyLength == 0) return USB_READ_FAILED;
    if (!isOpen()) {
        int rc = open();
        if (rc != CHANNEL_OK) return rc;
    }
    if (m_pending) {
        // Collect what an earlier query left running; its bytes are stale.
        DWORD got = 0;
        if (int rc = CollectPendingRead(USB_READ_PENDING, USB_READ_FAILED, &got)) return rc;
        // A collected read that got fewer bytes than it asked for is read to its end and the bytes
        // thrown away, so they are never taken as the next answer.
        if (got < static_cast<DWORD>(m_count)) {
            unsigned int ignored = 0;
            int rc = readRest(0, static_cast<unsigned int>(m_count) - got, &ignored);
            if (rc != CHANNEL_OK) return rc;
        }
    }

    const unsigned int want = *replyLength;
    m_count = static_cast<int>(want);
    m_pending = 0;
    if (commandLength != 0) {
        int rc = write(command, commandLength);
        if (rc != CHANNEL_OK) return rc;
    }

    DWORD error = StartRead(0, want);
    if (error != ERROR_SUCCESS && error != ERROR_IO_PENDING) {
        close();
        return USB_READ_FAILED;
    }
    DWORD first = 0;
    error = FinishRead(kStepTimeoutMs, &first);
    // Timeout leaves the device open with the read pending for the next call to collect.
    if (error == ERROR_IO_INCOMPLETE) {
        m_pending = 1;
        return USB_READ_TIMEOUT;
    }
    if (error != ERROR_SUCCESS || first == 0) {
        close();
        return USB_READ_FAILED;
    }
    unsigned int total = first;
    bool lastStepEmpty = false;
    // A short first step gets exactly one more step: want 2, first 1 calls readRest(1, 1); if that
    // brings 0, the 1 byte is still copied and reported but USB_READ_FAILED is returned.
    if (total < want) {
        unsigned int more = 0;
        int rc = readRest(total, want - total, &more);
        if (rc != CHANNEL_OK) return rc;
        lastStepEmpty = more == 0;
        total += more;
    }
    std::memcpy(reply, m_receive.data(), total);
    // Every finished exchange closes the device; the next query reopens it.
    close();
    *replyLength = total;
    return lastStepEmpty ? USB_READ_FAILED : CHANNEL_OK;
}
