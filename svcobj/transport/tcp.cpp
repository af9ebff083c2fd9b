// Network printer channel: TCP to the configured address; every query
// opens and closes its own connection. Every wait is bounded: a printer
// that hangs, goes silent or vanishes from the LAN costs the caller at most
// a second or two, never the system's connect or receive time-outs.
#include "svcobj/transport/device.h"

#include <ws2tcpip.h>

#include <cstring>

namespace {
// A job's connect, as long as the connect test allows.
constexpr DWORD kConnectMs = 1000;
// A status query is small and its caller is often a timer on the
// application's thread: a LAN printer connects and answers far sooner.
constexpr DWORD kQueryConnectMs = 500;
constexpr DWORD kReplyMs = 500;
// No byte of a job taken for this long: the printer has stopped reading.
constexpr DWORD kSendStallMs = 1000;
// How long the printer has to confirm, by closing its side, that it took the
// whole job; and the shorter grace after a query's answer.
constexpr DWORD kJobCloseMs = 1500;
constexpr DWORD kQueryCloseMs = 200;
constexpr int kDrainPiece = 128;

// The address text of the record, which may fill its whole field.
bool ParseAddress(const NetParams* params, sockaddr_in* address) {
    char ip[sizeof params->ip + 1];
    std::memcpy(ip, params->ip, sizeof params->ip);
    ip[sizeof params->ip] = '\0';
    std::memset(address, 0, sizeof *address);
    address->sin_family = AF_INET;
    address->sin_port = htons(params->port);
    return inet_pton(AF_INET, ip, &address->sin_addr) == 1;
}

// Waits up to ms for s to become readable (or writable); false on time-out
// or when the system reports the socket failed.
bool WaitReady(SOCKET s, bool forWrite, DWORD ms) {
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval limit = {static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000};
    if (select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed, &limit) <= 0) return false;
    return FD_ISSET(s, &ready) != 0;
}

// Milliseconds left until end, 0 once it has passed.
DWORD Remaining(ULONGLONG end) {
    const ULONGLONG now = GetTickCount64();
    return now >= end ? 0 : static_cast<DWORD>(end - now);
}
}  // namespace

bool ConnectWithin(SOCKET s, const sockaddr_in& address, DWORD ms) {
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return false;
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    int error = 0;
    int size = sizeof error;
    return WSAGetLastError() == WSAEWOULDBLOCK && WaitReady(s, true, ms) &&
           getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 && error == 0;
}

ENetDevice::ENetDevice(const char* name) : Device(name), m_opened(0), m_socket(INVALID_SOCKET) {}

// A copy makes its own connection when it is first used.
ENetDevice::ENetDevice(const ENetDevice& other) : Device(other), m_opened(0), m_socket(INVALID_SOCKET) {}

ENetDevice& ENetDevice::operator=(const ENetDevice& other) {
    if (this != &other) {
        close();
        Device::operator=(other);
    }
    return *this;
}

ENetDevice::~ENetDevice() { close(); }

int ENetDevice::isOpen() { return m_opened; }

int ENetDevice::open(DWORD connectMs) {
    if (m_opened) return CHANNEL_OK;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return NET_CONNECT_FAILED;
    sockaddr_in address;
    if (m_config == nullptr || m_config->params == nullptr ||
        !ParseAddress(static_cast<const NetParams*>(m_config->params), &address)) {
        WSACleanup();
        return NET_CONNECT_FAILED;
    }
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_socket == INVALID_SOCKET) {
        WSACleanup();
        return NET_CONNECT_FAILED;
    }
    // Non-blocking from here on: every wait goes through WaitReady.
    const bool connected = ConnectWithin(m_socket, address, connectMs);
    m_opened = 1;
    if (!connected) {
        abort();
        return NET_CONNECT_FAILED;
    }
    return CHANNEL_OK;
}

void ENetDevice::release() {
    m_opened = 0;
    closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    WSACleanup();
}

// After a failure: a reset, so no half-open connection to a hung printer stays behind.
void ENetDevice::abort() {
    if (!m_opened) return;
    linger hard = {1, 0};
    setsockopt(m_socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    release();
}

int ENetDevice::finishWithin(DWORD ms) {
    if (!m_opened) return CHANNEL_OK;
    int rc = NET_SEND_FAILED;
    // Let the printer see the end of the data and close its side first: a
    // clean close says it read everything, a reset says it did not. A reset
    // shows as a failed recv, or (where the socket layer ends a reset
    // connection's reads like a clean one) as POLLERR beside POLLHUP.
    if (shutdown(m_socket, SD_SEND) == 0) {
        const ULONGLONG end = GetTickCount64() + ms;
        for (;;) {
            char discard[kDrainPiece];
            int got;
            while ((got = recv(m_socket, discard, sizeof discard, 0)) > 0) {
            }
            if (got < 0 && WSAGetLastError() != WSAEWOULDBLOCK) break;
            WSAPOLLFD poll = {m_socket, POLLRDNORM, 0};
            const int ready = WSAPoll(&poll, 1, got == 0 ? 0 : static_cast<INT>(Remaining(end)));
            if (ready < 0 || (poll.revents & (POLLERR | POLLNVAL)) != 0) break;
            if (got == 0) {
                rc = CHANNEL_OK;
                break;
            }
            if (ready == 0) break;
        }
    }
    // Without the printer's confirmation the data still leaves in the
    // background: a slow printer may yet print it, so no reset here.
    release();
    return rc;
}

int ENetDevice::finish() { return finishWithin(kJobCloseMs); }

void ENetDevice::close() { finishWithin(kJobCloseMs); }

bool ENetDevice::sendAll(const unsigned char* data, unsigned int length) {
    for (unsigned int done = 0; done < length;) {
        const int sent = send(m_socket, reinterpret_cast<const char*>(data + done), static_cast<int>(length - done), 0);
        if (sent > 0) {
            done += static_cast<unsigned int>(sent);
            continue;
        }
        if (sent == 0 || WSAGetLastError() != WSAEWOULDBLOCK || !WaitReady(m_socket, true, kSendStallMs)) return false;
    }
    return true;
}

int ENetDevice::write(const unsigned char* data, unsigned int length) {
    if (data == nullptr || length == 0) return CHANNEL_OK;
    int rc = open(kConnectMs);
    if (rc != CHANNEL_OK) return rc;
    if (!sendAll(data, length)) {
        abort();
        return NET_SEND_FAILED;
    }
    return CHANNEL_OK;
}

int ENetDevice::read(const unsigned char* command, unsigned int commandLength, unsigned char* reply,
                     unsigned int* replyLength) {
    if (reply == nullptr || replyLength == nullptr || *replyLength == 0) return NET_RECEIVE_FAILED;
    int rc = open(kQueryConnectMs);
    if (rc != CHANNEL_OK) return rc;
    if (command != nullptr && commandLength != 0 && !sendAll(command, commandLength)) {
        abort();
        return NET_SEND_FAILED;
    }
    const int want = *replyLength > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(*replyLength);
    int received = 0;
    const ULONGLONG end = GetTickCount64() + kReplyMs;
    while (received < want) {
        const int got = recv(m_socket, reinterpret_cast<char*>(reply) + received, want - received, 0);
        if (got > 0) {
            received += got;
            continue;
        }
        if (got == 0 || WSAGetLastError() != WSAEWOULDBLOCK || !WaitReady(m_socket, false, Remaining(end))) break;
    }
    if (received == 0) {
        abort();
        return NET_RECEIVE_FAILED;
    }
    finishWithin(kQueryCloseMs);
    *replyLength = static_cast<unsigned int>(received);
    return CHANNEL_OK;
}
