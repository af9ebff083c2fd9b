// The parts every channel shares: the record it was made from, the handle,
// and the owned buffer and OVERLAPPED of reads that may outlive their call.
#include "svcobj/transport/device.h"

#include <cstring>
#include <string>

#include "svcobj/foundation/log.h"

namespace {
// A read still running this long after it started is given up by the next
// call. A printer answers a status query within milliseconds and the query
// itself waited 1000 ms, so a reply that has not come by then is stale; a
// printer switched off mid-query never sends it, and must not keep the
// channel refusing every later call. Below the bound the later calls still
// answer busy, as before: a reply that is merely late is collected. The
// status poll, backed off to 2 s once a poll failed, finds the read past the
// bound, so the first poll after the printer is back gets its answer.
constexpr DWORD kPendingReadLimitMs = 2000;
}  // namespace

Device::Device(const char* name)
    : m_name(name), m_handle(INVALID_HANDLE_VALUE), m_config(nullptr), m_pending(0), m_count(0) {
    std::memset(&m_overlapped, 0, sizeof m_overlapped);
}

Device::Device(const Device& other)
    : m_name(other.m_name), m_handle(INVALID_HANDLE_VALUE), m_config(other.m_config), m_pending(0), m_count(0) {
    std::memset(&m_overlapped, 0, sizeof m_overlapped);
}

Device& Device::operator=(const Device& other) {
    if (this != &other) {
        m_name = other.m_name;
        m_config = other.m_config;
        m_pending = 0;
        m_count = 0;
    }
    return *this;
}

Device::~Device() {
    if (m_overlapped.hEvent != nullptr) CloseHandle(m_overlapped.hEvent);
}

void Device::SetConfigState(_t_CONFIG_STATE* state) { m_config = state; }

_t_CONFIG_STATE* Device::GetConfigState() const { return m_config; }

void Device::CopyFileHandleFrom(const Device& other) {
    m_handle = INVALID_HANDLE_VALUE;
    if (!other.HandleIsOpen()) return;
    HANDLE copy = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), other.m_handle, GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS))
        m_handle = copy;
}

void Device::AbandonPendingRead() {
    if (m_pending && HandleIsOpen()) {
        DWORD ignored = 0;
        CancelIoEx(m_handle, &m_overlapped);
        GetOverlappedResult(m_handle, &m_overlapped, &ignored, TRUE);
    }
    m_pending = 0;
}

FileDevice::FileDevice(const char* name) : Device(name) {}

FileDevice::FileDevice(const FileDevice& other) : Device(other) { CopyFileHandleFrom(other); }

FileDevice& FileDevice::operator=(const FileDevice& other) {
    if (this != &other) {
        close();
        Device::operator=(other);
        CopyFileHandleFrom(other);
    }
    return *this;
}

FileDevice::~FileDevice() { close(); }

int FileDevice::isOpen() { return HandleIsOpen() ? 1 : 0; }

int FileDevice::CollectPendingRead(int busyCode, int failCode, DWORD* received) {
    *received = 0;
    if (!m_pending) return CHANNEL_OK;
    const DWORD error = FinishRead(0, received);
    if (error == ERROR_IO_INCOMPLETE) {
        const DWORD age = GetTickCount() - m_readStarted;
        if (age < kPendingReadLimitMs) return busyCode;
        AbandonPendingRead();
        *received = 0;
        m_count = 0;
        const bool usb = m_config != nullptr && m_config->type == CHANNEL_USB;
        try {
            LogSource(usb ? "USBDevice" : "ComDevice")
                .Warn(std::string("Warning: ") + (m_name != nullptr ? m_name : "") + ": no answer for " +
                      std::to_string(age) + " ms; the pending read is given up");
        } catch (...) {
            // The channel returns codes only; it goes on without its log line.
        }
        return CHANNEL_OK;
    }
    m_pending = 0;
    if (error != ERROR_SUCCESS) {
        close();
        return failCode;
    }
    return CHANNEL_OK;
}

void FileDevice::close() {
    AbandonPendingRead();
    if (HandleIsOpen()) CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
}

DWORD Device::StartRead(unsigned int offset, unsigned int length) {
    if (m_receive.size() < static_cast<std::size_t>(offset) + length) m_receive.resize(static_cast<std::size_t>(offset) + length);
    if (m_overlapped.hEvent == nullptr) m_overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (m_overlapped.hEvent == nullptr) return GetLastError();
    HANDLE event = m_overlapped.hEvent;
    std::memset(&m_overlapped, 0, sizeof m_overlapped);
    m_overlapped.hEvent = event;
    ResetEvent(event);
    m_readStarted = GetTickCount();
    if (ReadFile(m_handle, m_receive.data() + offset, length, nullptr, &m_overlapped)) return ERROR_SUCCESS;
    return GetLastError();
}

DWORD Device::FinishRead(DWORD timeoutMs, DWORD* received) {
    *received = 0;
    if (timeoutMs != 0) WaitForSingleObject(m_overlapped.hEvent, timeoutMs);
    if (GetOverlappedResult(m_handle, &m_overlapped, received, FALSE)) return ERROR_SUCCESS;
    return GetLastError();
}
