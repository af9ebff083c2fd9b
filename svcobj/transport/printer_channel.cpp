// A channel to one printer: the connect functions test that the printer can
// be reached and record how; sends and queries go through the channel object
// that record describes.
#include "svcobj/transport/printer_channel.h"

#include "svcobj/transport/discovery.h"

#include <ws2tcpip.h>
#include <winspool.h>

#include <cstring>

namespace {

// Upper bound of ConnectNet's reachability test; a printer that accepts a connection later than
// this counts as unreachable.
constexpr DWORD kConnectTestMs = 1000;

// Copies name into out, without one trailing colon; false when it is
// empty or longer than limit.
bool PortName(const char* name, std::size_t limit, char* out) {
    if (name == nullptr) return false;
    // strnlen stops at limit+2, just enough to see a trailing colon after limit characters. At
    // limit 4, "LPT1:" is accepted as LPT1 while "LPT12" fails.
    std::size_t length = strnlen(name, limit + 2);
    if (length > 0 && name[length - 1] == ':') --length;
    if (length == 0 || length > limit) return false;
    std::memcpy(out, name, length);
    out[length] = '\0';
    return true;
}

bool CopyPath(const char* name, char* out) {
    if (name == nullptr) return false;
    // A name of exactly DEVICE_PATH_MAX characters fits, so out must hold DEVICE_PATH_MAX+1 bytes.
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
    // Opened exclusive and overlapped, like ComDevice::open, so a port another program holds fails
    // here just as it would on the first send.
    HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return handle;
    SetupComm(handle, 4096, 4096);
    COMMTIMEOUTS timeouts = {50, 0, 0, 0, 0};
    SetCommTimeouts(handle, &timeouts);
    SetCommMask(handle, EV_RXCHAR | EV_ERR);
    return handle;
}

int TestUsbPath(const char* path) {
    // An empty path, left when discovery found no printer, fails without any system call.
    if (path[0] == '\0') return USB_OPEN_FAILED;
    // The device is opened shared and closed at once, so success means only that the path can be
    // opened right now.
    HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return USB_OPEN_FAILED;
    CloseHandle(handle);
    return CHANNEL_OK;
}

// Non-blocking connect, at most kConnectTestMs; a refused connection counts
// as a failure even where the system reports the socket writable.
bool CanConnect(const sockaddr_in& address) {
    SOCKET test = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (test == INVALID_SOCKET) return false;
    const bool connected = ConnectWithin(test, address, kConnectTestMs);
    closesocket(test);
    return connected;
}

// The DCB of ComConnect2's settings (applied when the first send or query
// opens the port).
DCB SerialParams(const ComParams& params) {
    // Starts from BuildDcb's defaults for the baud rate, then sets byte size, parity and stop bits
    // as given. Flow control 1 is CTS with DTR on, 2 is XON/XOFF in both directions, and any other
    // value is none.
    DCB dcb = BuildDcb(static_cast<DWORD>(params.baud));
    dcb.ByteSize = static_cast<BYTE>(params.dataBits);
    dcb.Parity = static_cast<BYTE>(params.parity);
    dcb.StopBits = static_cast<BYTE>(params.stopBits);
    switch (params.flowControl) {
    case 1:
        dcb.fOutxCtsFlow = TRUE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        break;
    case 2:
        dcb.fOutX = TRUE;
        dcb.fInX = TRUE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        break;
    default:
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        break;
    }
    return dcb;
}

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

PrinterChannel::~PrinterChannel() { DropDevice(); }

// Destroys the channel object, if any, but keeps the record, from which Send and Query build a new
// one.
void PrinterChannel::DropDevice() {
    DeviceFactory::destory(m_device);
    m_device = nullptr;
}

// Steps common to every connect: the old channel goes, the record is
// cleared, so a failed test leaves the channel not connected (Forget).
void PrinterChannel::BeginConnect() {
    // The old device is dropped first so that no port it holds open exclusively makes the connect
    // test fail.
    DropDevice();
    std::memset(&m_config, 0, sizeof m_config);
}

int PrinterChannel::SetRecord(int type, const char* name, void* params) {
    // A null name is recorded as empty. The function always returns CHANNEL_OK, which the connect
    // functions pass on as their result.
    std::strcpy(m_config.name, name != nullptr ? name : "");
    m_config.params = params;
    m_config.type = type;
    return CHANNEL_OK;
}

int PrinterChannel::Failed(int code, int type, const char* name, void* params) {
    if (m_onFailure == OnFailure::Keep) SetRecord(type, name, params);
    return code;
}

int PrinterChannel::ConnectUsb(const char* path) {
    const Guard guard(m_lock);
    char name[DEVICE_PATH_MAX + 1] = "";
    bool usable = true;
    // Without a path, discovery supplies a USB printer path. A given path too long for name is
    // refused only after the old channel is dropped.
    if (path == nullptr || path[0] == '\0') {
        getZorvikUSBPrinter(name);
    } else {
        usable = CopyPath(path, name);
    }
    BeginConnect();
    if (!usable) return USB_OPEN_FAILED;
    const int rc = TestUsbPath(name);
    // When discovery found nothing the name is empty and there is nothing to keep, so even under
    // Keep the record stays cleared.
    if (rc != CHANNEL_OK) return name[0] != '\0' ? Failed(rc, CHANNEL_USB, name, nullptr) : rc;
    return SetRecord(CHANNEL_USB, name, nullptr);
}

int PrinterChannel::ConnectUsbWithPidVid(int pid, int vid) {
    const Guard guard(m_lock);
    char name[DEVICE_PATH_MAX + 1] = "";
    // name stays empty unless discovery writes a matching path; the test and failure rules then
    // follow ConnectUsb.
    getUSBPrinterByPidVid(name, pid, vid);
    BeginConnect();
    const int rc = TestUsbPath(name);
    if (rc != CHANNEL_OK) return name[0] != '\0' ? Failed(rc, CHANNEL_USB, name, nullptr) : rc;
    return SetRecord(CHANNEL_USB, name, nullptr);
}

int PrinterChannel::ConnectCom(const char* port, int baud) {
    const Guard guard(m_lock);
    char name[32];
    const bool usable = PortName(port, SERIAL_NAME_MAX, name);
    BeginConnect();
    // The parameters are zeroed as well, since the record points at them, and a failed call must
    // not leave the previous port's DCB behind.
    std::memset(&m_serialParams, 0, sizeof m_serialParams);
    if (!usable) return SERIAL_OPEN_FAILED;
    // Only the baud rate is given here. Everything else is BuildDcb's default: 8 data bits, no
    // parity, one stop bit and no handshake.
    const DCB params = BuildDcb(static_cast<DWORD>(baud));
    HANDLE handle = OpenSerialForTest(name);
    if (handle == INVALID_HANDLE_VALUE) {
        // Under Keep the parameters are filled before Failed, because the record it sets points at
        // m_serialParams.
        if (m_onFailure == OnFailure::Keep) m_serialParams = params;
        return Failed(SERIAL_OPEN_FAILED, CHANNEL_SERIAL, name, &m_serialParams);
    }
    m_serialParams = params;
    // Unlike ConnectCom2, this test also applies the DCB, so a rate the driver refuses is reported
    // now. SERIAL_PARAMS_REJECTED leaves the record cleared even under Keep.
    PurgeComm(handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    const BOOL applied = SetCommState(handle, &m_serialParams);
    CloseHandle(handle);
    if (!applied) return SERIAL_PARAMS_REJECTED;
    return SetRecord(CHANNEL_SERIAL, name, &m_serialParams);
}

int PrinterChannel::ConnectCom2(const char* port, const ComParams* params) {
    const Guard guard(m_lock);
    char name[32];
    const bool usable = PortName(port, SERIAL_NAME_MAX, name);
    BeginConnect();
    std::memset(&m_serialParams, 0, sizeof m_serialParams);
    if (!usable) return SERIAL_OPEN_FAILED;
    HANDLE handle = OpenSerialForTest(name);
    if (handle == INVALID_HANDLE_VALUE) {
        // A failed open with no parameters leaves the record cleared in both modes.
        if (m_onFailure == OnFailure::Keep && params != nullptr) {
            m_serialParams = SerialParams(*params);
            SetRecord(CHANNEL_SERIAL, name, &m_serialParams);
        }
        return SERIAL_OPEN_FAILED;
    }
    CloseHandle(handle);
    // The port opened but no parameters were given, so nothing is recorded, since ComDevice::open
    // needs a DCB behind the record.
    if (params == nullptr) return SERIAL_NO_PARAMS;
    m_serialParams = SerialParams(*params);
    return SetRecord(CHANNEL_SERIAL, name, &m_serialParams);
}

int PrinterChannel::ConnectLpt(const char* port) {
    const Guard guard(m_lock);
    char name[PARALLEL_NAME_MAX + 1];
    const bool usable = PortName(port, PARALLEL_NAME_MAX, name);
    BeginConnect();
    if (!usable) return PARALLEL_OPEN_FAILED;
    // Opened exclusively and closed at once; LPTDevice::open opens it the same way at the first
    // send.
    HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Failed(PARALLEL_OPEN_FAILED, CHANNEL_PARALLEL, name, nullptr);
    CloseHandle(handle);
    return SetRecord(CHANNEL_PARALLEL, name, nullptr);
}

int PrinterChannel::ConnectNet(const char* ip, int port) {
    const Guard guard(m_lock);
    BeginConnect();
    std::memset(&m_netParams, 0, sizeof m_netParams);
    // The IP must fit m_netParams.ip with its zero, and the port must be 1 to 65535. These
    // failures leave the record cleared in both modes.
    if (ip == nullptr || port <= 0 || port > 0xFFFF || strnlen(ip, sizeof m_netParams.ip) >= sizeof m_netParams.ip)
        return NET_CONNECT_FAILED;
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    WSADATA data;
    // Winsock is started only for the test and cleaned up on every path once the start succeeds.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return NET_CONNECT_FAILED;
    // Only dotted IPv4 text passes inet_pton. Host names fail and are refused even under Keep.
    const bool valid = inet_pton(AF_INET, ip, &address.sin_addr) == 1;
    const bool reachable = valid && CanConnect(address);
    WSACleanup();
    if (!valid) return NET_CONNECT_FAILED;
    // Under Keep a valid but unreachable address is still recorded and the failure still returned,
    // so later sends try it again.
    if (!reachable && m_onFailure == OnFailure::Forget) return NET_CONNECT_FAILED;
    std::strcpy(m_netParams.ip, ip);
    m_netParams.port = static_cast<unsigned short>(port);
    // The network record carries no name; the address lives in m_netParams, which the record
    // points at.
    SetRecord(CHANNEL_NETWORK, "", &m_netParams);
    return reachable ? CHANNEL_OK : NET_CONNECT_FAILED;
}

int PrinterChannel::ConnectDrv(const char* name) {
    const Guard guard(m_lock);
    char printer[DEVICE_PATH_MAX + 1];
    // An empty printer name is refused like one that is too long.
    const bool usable = CopyPath(name, printer) && printer[0] != '\0';
    BeginConnect();
    if (!usable) return SPOOLER_OPEN_FAILED;
    // The test opens with PRINTER_ALL_ACCESS, so it needs the rights that mask asks for as well as
    // an existing printer.
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE handle = nullptr;
    if (!OpenPrinterA(printer, &handle, &defaults) || handle == nullptr)
        return Failed(SPOOLER_OPEN_FAILED, CHANNEL_SPOOLER, printer, nullptr);
    ClosePrinter(handle);
    return SetRecord(CHANNEL_SPOOLER, printer, nullptr);
}

int PrinterChannel::Send(const unsigned char* data, int length) {
    const Guard guard(m_lock);
    // The channel object is built from the record on the first send or query after a connect or
    // Close, so the port is really opened here, not in the connect.
    if (m_device == nullptr) m_device = DeviceFactory::create(&m_config);
    if (m_device == nullptr) return CHANNEL_NOT_CONNECTED;
    // A zero or negative length becomes 0, which the serial and parallel writes treat as nothing
    // to send and report OK.
    int rc = m_device->write(data, length > 0 ? static_cast<unsigned int>(length) : 0u);
    // One TCP connection per send: the printer sees each job end, and a
    // job it reset part-way is not reported as sent.
    if (m_config.type == CHANNEL_NETWORK) {
        // The cast holds because the factory builds an ENetDevice for every network record.
        // finish's error replaces a successful write's result, while a failed write keeps its own
        // code.
        const int finished = static_cast<ENetDevice*>(m_device)->finish();
        if (rc == CHANNEL_OK) rc = finished;
        // The next send builds and connects a fresh network device from the record.
        DropDevice();
    }
    return rc;
}

int PrinterChannel::Query(const unsigned char* command, int commandLength, unsigned char* reply,
                          unsigned int* replyLength) {
    const Guard guard(m_lock);
    if (m_device == nullptr) m_device = DeviceFactory::create(&m_config);
    if (m_device == nullptr) return CHANNEL_NOT_CONNECTED;
    // Same length clamp as Send. The whole command-and-reply exchange runs under the lock, so a
    // send from another thread waits for it to finish.
    return m_device->read(command, commandLength > 0 ? static_cast<unsigned int>(commandLength) : 0u, reply,
                          replyLength);
}

bool PrinterChannel::HasRecord() {
    const Guard guard(m_lock);
    return m_config.type != CHANNEL_NONE;
}

void PrinterChannel::Close() {
    const Guard guard(m_lock);
    DropDevice();
}
