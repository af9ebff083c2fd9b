// The one printer connection of the process: its record, its serial and
// network parameters and its channel object. The service objects and the
// configuration tool reach the printer only through these functions.
#include "svcobj/transport/direct_connection.h"

#include "svcobj/transport/device.h"
#include "svcobj/transport/discovery.h"

#include <ws2tcpip.h>
#include <winspool.h>

#include <cstring>
#include <mutex>

namespace {

_t_CONFIG_STATE g_config;
DCB g_serialParams;
NetParams g_netParams;
Device* g_device = nullptr;

constexpr DWORD kConnectTestMs = 1000;

// Printer and drawer objects of one process may live on two threads (two
// apartments); the record and the channel object are theirs together.
std::recursive_mutex& ChannelLock() {
    static std::recursive_mutex lock;
    return lock;
}

void DropDevice() {
    DeviceFactory::destory(g_device);
    g_device = nullptr;
}

// Steps common to every connect: the old channel goes, the record is
// cleared, so a failed test leaves the process not connected.
void BeginConnect() {
    DropDevice();
    std::memset(&g_config, 0, sizeof g_config);
}

// Copies name into out, without one trailing colon; false when it is
// empty or longer than limit.
bool PortName(const char* name, std::size_t limit, char* out) {
    if (name == nullptr) return false;
    std::size_t length = strnlen(name, limit + 2);
    if (length > 0 && name[length - 1] == ':') --length;
    if (length == 0 || length > limit) return false;
    std::memcpy(out, name, length);
    out[length] = '\0';
    return true;
}

bool CopyPath(const char* name, char* out) {
    if (name == nullptr) return false;
    std::size_t length = strnlen(name, DEVICE_PATH_MAX + 1);
    if (length > DEVICE_PATH_MAX) return false;
    std::memcpy(out, name, length);
    out[length] = '\0';
    return true;
}

// Opens a serial port as the channel does and sets its queues and time-outs.
HANDLE OpenSerialForTest(const char* port) {
    char path[40] = "\\\\.\\";
    std::strcat(path, port);
    HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return handle;
    SetupComm(handle, 4096, 4096);
    COMMTIMEOUTS timeouts = {50, 0, 0, 0, 0};
    SetCommTimeouts(handle, &timeouts);
    SetCommMask(handle, EV_RXCHAR | EV_ERR);
    return handle;
}

int TestUsbPath(const char* path) {
    if (path[0] == '\0') return USB_OPEN_FAILED;
    HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return USB_OPEN_FAILED;
    CloseHandle(handle);
    return CHANNEL_OK;
}

int ConnectUsb(const char* path) {
    std::strcpy(g_config.name, path);
    g_config.params = nullptr;
    g_config.type = CHANNEL_USB;
    return CHANNEL_OK;
}

// Non-blocking connect, at most kConnectTestMs; a refused connection counts
// as a failure even where the system reports the socket writable.
bool CanConnect(const sockaddr_in& address) {
    SOCKET test = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (test == INVALID_SOCKET) return false;
    bool connected = false;
    u_long nonBlocking = 1;
    if (ioctlsocket(test, FIONBIO, &nonBlocking) == 0) {
        if (connect(test, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            connected = true;
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            fd_set writable;
            fd_set failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(test, &writable);
            FD_SET(test, &failed);
            timeval limit = {0, static_cast<long>(kConnectTestMs * 1000)};
            if (select(0, nullptr, &writable, &failed, &limit) > 0 && FD_ISSET(test, &writable)) {
                int error = 0;
                int size = sizeof error;
                connected = getsockopt(test, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 && error == 0;
            }
        }
    }
    closesocket(test);
    return connected;
}

}  // namespace

extern "C" {

int JPOS_UsbConnect(const char* path) {
    const std::lock_guard<std::recursive_mutex> guard(ChannelLock());
    char name[DEVICE_PATH_MAX + 1] = "";
    bool usable = true;
    if (path == nullptr || path[0] == '\0') {
        getZorvikUSBPrinter(name);
    } else {
        usable = CopyPath(path, name);
    }
    BeginConnect();
    if (!usable) return USB_OPEN_FAILED;
    int rc = TestUsbPath(name);
    if (rc != CHANNEL_OK) return rc;
    return ConnectUsb(name);
}

int JPOS_UsbConnectWithPidVid(int pid, int vid) {
    const std::lock_guard<std::recursive_mutex> guard(ChannelLock());
    char name[DEVICE_PATH_MAX + 1] = "";
    getUSBPrinterByPidVid(name, pid, vid);
    BeginConnect();
    int rc = TestUsbPath(name);
    if (rc != CHANNEL_OK) return rc;
    return ConnectUsb(name);
}

int JPOS_ComConnect(const char* port, int baud) {
    const std::lock_guard<std::recursive_mutex> guard(ChannelLock());
    char name[32];
    bool usable = PortName(port, SERIAL_NAME_MAX, name);
    BeginConnect();
    std::memset(&g_serialParams, 0, sizeof g_serialParams);
    if (!usable) return SERIAL_OPEN_FAILED;
    HANDLE handle = OpenSerialForTest(name);
    if (handle == INVALID_HANDLE_VALUE) return SERIAL_OPEN_FAILED;
    g_serialParams = BuildDcb(static_cast<DWORD>(baud));
    PurgeComm(handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    BOOL applied = SetCommState(handle, &g_serialParams);
    CloseHandle(handle);
    if (!applied) return SERIAL_PARAMS_REJECTED;
    std::strcpy(g_config.name, name);
    g_config.params = &g_serialParams;
    g_config.type = CHANNEL_SERIAL;
    return CHANNEL_OK;
}

int JPOS_ComConnect2(const char* port, ComParams* params) {
    const std::lock_guard<std::recursive_mutex> guard(ChannelLock());
    char name[32];
    bool usable = PortName(port, SERIAL_NAME_MAX, name);
    BeginConnect();
    std::memset(&g_serialParams, 0, sizeof g_serialParams);
    if (!usable) return SERIAL_OPEN_FAILED;
    HANDLE handle = OpenSerialForTest(name);
    if (handle == INVALID_HANDLE_VALUE) return SERIAL_OPEN_FAILED;
    CloseHandle(handle);
    if (params == nullptr) return SERIAL_NO_PARAMS;
    // Applied when the first send or query opens the port.
    g_serialParams = BuildDcb(static_cast<DWORD>(params->baud));
    g_serialParams.ByteSize = static_cast<BYTE>(params->dataBits);
    g_serialParams.Parity = static_cast<BYTE>(params->parity);
    g_serialParams.StopBits = static_cast<BYTE>(params->stopBits);
    switch (params->flowControl) {
    case 1:
        g_serialParams.fOutxCtsFlow = TRUE;
        g_serialParams.fDtrControl = DTR_CONTROL_ENABLE;
        g_serialParams.fOutX = FALSE;
        g_serialParams.fInX = FALSE;
        break;
    case 2:
        g_serialParams.fOutX = TRUE;
        g_serialParams.fInX = TRUE;
        g_serialParams.fOutxCtsFlow = FALSE;
        g_serialParams.fDtrControl = DTR_CONTROL_DISABLE;
        break;
    default:
        g_serialParams.fOutxCtsFlow = FALSE;
        g_serialParams.fOutX = FALSE;
        g_serialParams.fInX = FALSE;
        g_serialParams.fDtrControl = DTR_CONTROL_DISABLE;
        break;
    }
    std::strcpy(g_config.name, name);
    g_config.params = &g_serialParams;
    g_config.type = CHANNEL_SERIAL;
    return CHANNEL_OK;
}

int JPOS_LptConnect(const char* port) {
    const std::lock_guard<std::recursive_mutex> guard(ChannelLock());
    char name[PARALLEL_NAME_MAX + 1];
    bool usable = PortName(port, PARALLEL_NAME_MAX, name);
    BeginConnect();
    if (!usable) return PARALLEL_OPEN_FAILED;
    HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return PARALLEL_OPEN_FAILED;
    CloseHandle(handle);
    std::strcpy(g_config.name, name);
    g_config.params = nullptr;
    g_config.type = CHANNEL_PARALLEL;
    return CHANNEL_OK;
}

int JPOS_NetConnect(const char* ip, int port) {
    const std::lock_guard<std::recursive_mutex> guard(ChannelLock());
    BeginConnect();
    std::memset(&g_netParams, 0, sizeof g_netParams);
    if (ip == nullptr || port <= 0 || port > 0xFFFF || strnlen(ip, sizeof g_netParams.ip) >= sizeof g_netParams.ip)
        return NET_CONNECT_FAILED;
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return NET_CONNECT_FAILED;
    bool reachable = inet_pton(AF_INET, ip, &address.sin_addr) == 1 && CanConnect(address);
    WSACleanup();
    if (!reachable) return NET_CONNECT_FAILED;
    std::strcpy(g_netParams.ip, ip);
    g_netParams.port = static_cast<unsigned short>(port);
    g_config.params = &g_netParams;
    g_config.type = CHANNEL_NETWORK;
    return CHANNEL_OK;
}

int JPOS_DrvConnect(const char* name) {
    const std::lock_guard<std::recursive_mutex> guard(ChannelLock());
    char printer[DEVICE_PATH_MAX + 1];
    bool usable = CopyPath(name, printer) && printer[0] != '\0';
    BeginConnect();
    if (!usable) return SPOOLER_OPEN_FAILED;
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE handle = nullptr;
    if (!OpenPrinterA(printer, &handle, &defaults) || handle == nullptr) return SPOOLER_OPEN_FAILED;
    ClosePrinter(handle);
    std::strcpy(g_config.name, printer);
    g_config.params = nullptr;
    g_config.type = CHANNEL_SPOOLER;
    return CHANNEL_OK;
}

int JPOS_SendCmd(const unsigned char* data, int length) {
    const std::lock_guard<std::recursive_mutex> guard(ChannelLock());
    if (g_device == nullptr) g_device = DeviceFactory::create(&g_config);
    if (g_device == nullptr) return CHANNEL_NOT_CONNECTED;
    int rc = g_device->write(data, length > 0 ? static_cast<unsigned int>(length) : 0u);
    // One TCP connection per send: the printer sees each job end, and a
    // job it reset part-way is not reported as sent.
    if (g_config.type == CHANNEL_NETWORK) {
        const int finished = static_cast<ENetDevice*>(g_device)->finish();
        if (rc == CHANNEL_OK) rc = finished;
        DropDevice();
    }
    return rc;
}

int JPOS_QueryCmd(const unsigned char* command, int commandLength, unsigned char* reply, unsigned int* replyLength) {
    const std::lock_guard<std::recursive_mutex> guard(ChannelLock());
    if (g_device == nullptr) g_device = DeviceFactory::create(&g_config);
    if (g_device == nullptr) return CHANNEL_NOT_CONNECTED;
    return g_device->read(command, commandLength > 0 ? static_cast<unsigned int>(commandLength) : 0u, reply,
                          replyLength);
}

int JPOS_ComClose(void) {
    const std::lock_guard<std::recursive_mutex> guard(ChannelLock());
    DropDevice();
    return CHANNEL_OK;
}

int ZV_UsbConnect(const char* path) { return JPOS_UsbConnect(path); }
int ZV_ComConnect(const char* port, int baud) { return JPOS_ComConnect(port, baud); }
int ZV_ComConnect2(const char* port, ComParams* params) { return JPOS_ComConnect2(port, params); }
int ZV_LptConnect(const char* port) { return JPOS_LptConnect(port); }
int ZV_NetConnect(const char* ip, int port) { return JPOS_NetConnect(ip, port); }
int ZV_DrvConnect(const char* name) { return JPOS_DrvConnect(name); }
int ZV_SendCmd(const unsigned char* data, int length) { return JPOS_SendCmd(data, length); }
int ZV_QueryCmd(const unsigned char* command, int commandLength, unsigned char* reply, unsigned int* replyLength) {
    return JPOS_QueryCmd(command, commandLength, reply, replyLength);
}
int ZV_ComClose(void) { return JPOS_ComClose(); }

}  // extern "C"
