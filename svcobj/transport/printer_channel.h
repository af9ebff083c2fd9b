#pragma once
// One channel to one printer: how to reach it (the connection record with
// its serial or network parameters) and the channel object built from it,
// under a lock of its own. The direct-connection functions keep one of these
// for the whole process (their callers, cfgtool among them); each printer
// logical device a service object opens has another (see
// svcobj/service/device_link.h), so two printers of one application never
// share one, and neither waits on the other's lock.
//
// Every function returns 0 or a channel result code (channel_codes.h);
// nothing throws. Thread-safe: calls take the channel's lock, a send or a
// query holds it for that exchange only.
#include <winsock2.h>
#include <windows.h>

#include <mutex>

#include "svcobj/transport/device.h"
#include "svcobj/transport/direct_connection.h"

class PrinterChannel {
public:
    // What a connect does with its settings when the printer (or its port)
    // does not answer the connect test. Forget: the channel is left not
    // connected (the direct-connection functions' documented behaviour).
    // Keep: the settings are kept all the same, so every later send or query
    // tries the printer again (a service object's device: a printer switched
    // on after the claim is used once it answers).
    enum class OnFailure { Forget, Keep };

    explicit PrinterChannel(OnFailure onFailure) : m_onFailure(onFailure) {}
    ~PrinterChannel();
    PrinterChannel(const PrinterChannel&) = delete;
    PrinterChannel& operator=(const PrinterChannel&) = delete;

    // As JPOS_UsbConnect ... JPOS_DrvConnect: the old channel goes, the
    // record is set, and the result is that of the connect test.
    int ConnectUsb(const char* path);
    int ConnectUsbWithPidVid(int pid, int vid);
    int ConnectCom(const char* port, int baud);
    int ConnectCom2(const char* port, const ComParams* params);
    int ConnectLpt(const char* port);
    int ConnectNet(const char* ip, int port);
    int ConnectDrv(const char* name);

    // As JPOS_SendCmd and JPOS_QueryCmd on this channel.
    int Send(const unsigned char* data, int length);
    int Query(const unsigned char* command, int commandLength, unsigned char* reply, unsigned int* replyLength);
    // True once a connect has recorded how to reach the printer.
    bool HasRecord();
    // The channel object goes (a pending read is ended, a port closed); the
    // record stays, so the next send or query opens it again.
    void Close();

private:
    void DropDevice();
    void BeginConnect();
    // Forget: nothing; Keep: the record is set up as a successful test would.
    int Failed(int code, int type, const char* name, void* params);
    int SetRecord(int type, const char* name, void* params);

    const OnFailure m_onFailure;
    std::recursive_mutex m_lock;
    _t_CONFIG_STATE m_config{};
    DCB m_serialParams{};
    NetParams m_netParams{};
    Device* m_device = nullptr;
};
