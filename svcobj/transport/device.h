#pragma once
// The printer channels: one class per transport behind the abstract Device,
// built by DeviceFactory from a _t_CONFIG_STATE. These classes and the record
// are part of svcobj.dll's export interface; names and layouts are fixed.
#include <winsock2.h>
#include <windows.h>

#include <vector>

#include "svcobj/foundation/exports.h"
#include "svcobj/transport/channel_codes.h"

enum ChannelType : int {
    CHANNEL_NONE = 0,
    CHANNEL_SERIAL = 1,
    CHANNEL_PARALLEL = 2,
    CHANNEL_NETWORK = 3,
    CHANNEL_USB = 4,
    CHANNEL_SPOOLER = 5,
};

struct NetParams {
    char reserved[64];
    char ip[192];
    unsigned short port;
};

// How to reach the printer. params: a DCB for serial, a NetParams for network.
struct _t_CONFIG_STATE {
    int type;
    char name[260];
    void* params;
};

// The serial parameters the direct connection applies: 8N1, no flow control.
DCB BuildDcb(DWORD baudRate);

class ZV_EXPORT Device {
public:
    explicit Device(const char* name);
    Device(const Device& other);
    Device& operator=(const Device& other);
    virtual ~Device();

    virtual int write(const unsigned char* data, unsigned int length) = 0;
    virtual int read(const unsigned char* command, unsigned int commandLength, unsigned char* reply,
                     unsigned int* replyLength) = 0;

    void SetConfigState(_t_CONFIG_STATE* state);
    _t_CONFIG_STATE* GetConfigState() const;

protected:
    bool HandleIsOpen() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    // Copies take their own duplicate of an open file handle, so closing one
    // never pulls the channel away from the other.
    void CopyFileHandleFrom(const Device& other);
    // Ends an overlapped read that is still running and waits until the
    // system no longer touches the receive buffer.
    void AbandonPendingRead();
    // Starts an overlapped read of length bytes into the owned buffer at
    // offset; returns ERROR_SUCCESS, ERROR_IO_PENDING or the failure.
    DWORD StartRead(unsigned int offset, unsigned int length);
    // Waits up to timeoutMs for the read, then collects it without waiting:
    // ERROR_SUCCESS with *received, ERROR_IO_INCOMPLETE while it still runs.
    DWORD FinishRead(DWORD timeoutMs, DWORD* received);

    const char* m_name;
    HANDLE m_handle;
    _t_CONFIG_STATE* m_config;
    int m_pending;
    int m_count;
    OVERLAPPED m_overlapped;
    // Receive buffer owned by the device: a read left pending may still
    // complete into it after the call that started it has returned.
    std::vector<unsigned char> m_receive;
    unsigned int m_pendingOffset = 0;
    // When the last read was started (GetTickCount): a read left pending
    // longer than a bound is given up by the next call.
    DWORD m_readStarted = 0;
};

// The channels that own a file handle (serial, parallel, USB). A copy takes
// its own duplicate of an open handle; closing first ends a pending read.
class ZV_EXPORT FileDevice : public Device {
public:
    explicit FileDevice(const char* name);
    FileDevice(const FileDevice& other);
    FileDevice& operator=(const FileDevice& other);
    ~FileDevice() override;

protected:
    int isOpen();
    void close();
    // Collects a read that an earlier query left running (its bytes are
    // stale): CHANNEL_OK when there is none or it has ended, busyCode while
    // it still runs, failCode (the channel closed) when it failed. A read
    // running past the bound is given up (logged) and counts as ended, with
    // nothing received and nothing more awaited (m_count 0).
    // *received: the bytes it got.
    int CollectPendingRead(int busyCode, int failCode, DWORD* received);
};

class ZV_EXPORT ComDevice : public FileDevice {
public:
    explicit ComDevice(const char* name);

    int write(const unsigned char* data, unsigned int length) override;
    int read(const unsigned char* command, unsigned int commandLength, unsigned char* reply,
             unsigned int* replyLength) override;

private:
    int open();
    // One read step of the query: 0 with *kept bytes appended to reply, or a code.
    int readStep(unsigned char* reply, unsigned int have, unsigned int want, int timeoutCode, unsigned int* kept);
};

class ZV_EXPORT LPTDevice : public FileDevice {
public:
    explicit LPTDevice(const char* name);

    int write(const unsigned char* data, unsigned int length) override;
    int read(const unsigned char* command, unsigned int commandLength, unsigned char* reply,
             unsigned int* replyLength) override;

private:
    int open();
};

class ZV_EXPORT USBDevice : public FileDevice {
public:
    explicit USBDevice(const char* name);

    int write(const unsigned char* data, unsigned int length) override;
    int read(const unsigned char* command, unsigned int commandLength, unsigned char* reply,
             unsigned int* replyLength) override;

private:
    int open();
    int _write(const unsigned char* data, unsigned int length);
    // Second part of a short read: 0, or the code of the failure.
    int readRest(unsigned int offset, unsigned int rest, unsigned int* received);
};

class ZV_EXPORT ENetDevice : public Device {
public:
    explicit ENetDevice(const char* name);
    ENetDevice(const ENetDevice& other);
    ENetDevice& operator=(const ENetDevice& other);
    ~ENetDevice() override;

    int write(const unsigned char* data, unsigned int length) override;
    int read(const unsigned char* command, unsigned int commandLength, unsigned char* reply,
             unsigned int* replyLength) override;
    // Ends the job's connection: 0 once the printer has confirmed, by a
    // clean close, that it took every byte; NET_SEND_FAILED after a reset
    // or no confirmation within a bounded time.
    int finish();

private:
    int open(DWORD connectMs);
    int isOpen();
    void close();
    int finishWithin(DWORD ms);
    void abort();
    void release();
    bool sendAll(const unsigned char* data, unsigned int length);

    int m_opened;
    SOCKET m_socket;
};

// Connects s, made non-blocking here, to address within ms. A refused
// connection fails even where the system reports the socket writable.
bool ConnectWithin(SOCKET s, const sockaddr_in& address, DWORD ms);

class ZV_EXPORT PrinterDevice : public Device {
public:
    explicit PrinterDevice(const char* name);
    PrinterDevice(const PrinterDevice& other);
    PrinterDevice& operator=(const PrinterDevice& other);
    ~PrinterDevice() override;

    int write(const unsigned char* data, unsigned int length) override;
    int read(const unsigned char* command, unsigned int commandLength, unsigned char* reply,
             unsigned int* replyLength) override;

private:
    int open();
    int isOpen();
    void close();
};

class ZV_EXPORT DeviceFactory {
public:
    DeviceFactory& operator=(const DeviceFactory& other);
    static Device* create(_t_CONFIG_STATE* state);
    static void destory(Device* device);
};
