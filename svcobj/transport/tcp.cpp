// Network printer channel: TCP to the configured address; every query
// opens and closes its own connection.
#include "svcobj/transport/device.h"

#include <ws2tcpip.h>

#include <cstring>

namespace {
constexpr DWORD kReceiveTimeoutMs = 15000;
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
}  // namespace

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

int ENetDevice::open() {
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
    DWORD timeout = kReceiveTimeoutMs;
    if (setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout) != 0 ||
        connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        closesocket(m_socket);
        m_socket = INVALID_SOCKET;
        WSACleanup();
        return NET_CONNECT_FAILED;
    }
    m_opened = 1;
    return CHANNEL_OK;
}

void ENetDevice::close() {
    if (!m_opened) return;
    m_opened = 0;
    // Let the printer see the end of the data and close its side first, so
    // nothing we sent is dropped by a reset.
    if (shutdown(m_socket, SD_SEND) == 0) {
        char discard[kDrainPiece];
        while (recv(m_socket, discard, sizeof discard, 0) > 0) {
        }
    }
    closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    WSACleanup();
}

int ENetDevice::write(const unsigned char* data, unsigned int length) {
    if (data == nullptr || length == 0) return CHANNEL_OK;
    int rc = open();
    if (rc != CHANNEL_OK) return rc;
    for (unsigned int done = 0; done < length;) {
        int sent = send(m_socket, reinterpret_cast<const char*>(data + done), static_cast<int>(length - done), 0);
        if (sent == SOCKET_ERROR || sent == 0) {
            close();
            return NET_SEND_FAILED;
        }
        done += static_cast<unsigned int>(sent);
    }
    return CHANNEL_OK;
}

int ENetDevice::read(const unsigned char* command, unsigned int commandLength, unsigned char* reply,
                     unsigned int* replyLength) {
    if (reply == nullptr || replyLength == nullptr || *replyLength == 0) return NET_RECEIVE_FAILED;
    int rc = open();
    if (rc != CHANNEL_OK) return rc;
    if (write(command, commandLength) != CHANNEL_OK) {
        close();
        return NET_SEND_FAILED;
    }
    const int want = *replyLength > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(*replyLength);
    int received = recv(m_socket, reinterpret_cast<char*>(reply), want, 0);
    if (received <= 0) {
        close();
        return NET_RECEIVE_FAILED;
    }
    if (received < want) {
        int more = recv(m_socket, reinterpret_cast<char*>(reply) + received, want - received, 0);
        if (more > 0) received += more;
    }
    close();
    *replyLength = static_cast<unsigned int>(received);
    return CHANNEL_OK;
}
