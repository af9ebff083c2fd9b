// Parallel printer channel: synchronous writes; a query reads once and
// closes the port, so the next exchange starts with a fresh open.
#include <cstring>

#include "svcobj/transport/device.h"

LPTDevice::LPTDevice(const char* name) : FileDevice(name) {}

int LPTDevice::open() {
    if (m_name == nullptr) return PARALLEL_OPEN_FAILED;
    char port[PARALLEL_NAME_MAX + 1];
    std::size_t length = strnlen(m_name, PARALLEL_NAME_MAX + 2);
    if (length > 0 && m_name[length - 1] == ':') --length;
    if (length == 0 || length > PARALLEL_NAME_MAX) return PARALLEL_OPEN_FAILED;
    std::memcpy(port, m_name, length);
    port[length] = '\0';
    m_handle = CreateFileA(port, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_handle == INVALID_HANDLE_VALUE) return PARALLEL_OPEN_FAILED;
    // A port that answers nothing must not hold the caller forever; ports
    // without comm time-outs simply refuse this.
    COMMTIMEOUTS timeouts = {50, 0, 1000, 0, 0};
    SetCommTimeouts(m_handle, &timeouts);
    return CHANNEL_OK;
}

int LPTDevice::write(const unsigned char* data, unsigned int length) {
    if (data == nullptr || length == 0 || m_name == nullptr) return CHANNEL_OK;
    if (!isOpen()) {
        int rc = open();
        if (rc != CHANNEL_OK) return rc;
    }
    DWORD written = 0;
    if (!WriteFile(m_handle, data, length, &written, nullptr)) {
        close();
        return PARALLEL_WRITE_FAILED;
    }
    return CHANNEL_OK;
}

int LPTDevice::read(const unsigned char* command, unsigned int commandLength, unsigned char* reply,
                    unsigned int* replyLength) {
    if (reply == nullptr || replyLength == nullptr || *replyLength == 0) return PARALLEL_READ_FAILED;
    int rc = write(command, commandLength);
    if (rc != CHANNEL_OK) return rc;
    if (!isOpen()) {
        rc = open();
        if (rc != CHANNEL_OK) return rc;
    }
    DWORD received = 0;
    BOOL ok = ReadFile(m_handle, reply, *replyLength, &received, nullptr);
    close();
    if (!ok) return PARALLEL_READ_FAILED;
    *replyLength = received;
    return CHANNEL_OK;
}
