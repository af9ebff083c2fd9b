#pragma once
// The process-wide printer connection of the programs that call these
// functions (the configuration tool among them): connect functions record how
// to reach the printer after testing that it can be reached; sends and
// queries go through the one channel they describe. Every function returns 0
// or a channel result code (see channel_codes.h); nothing throws. Calls take
// the channel's lock, held for one exchange. The service objects do not use
// this channel: each printer logical device has its own (printer_channel.h).
#include "svcobj/foundation/exports.h"

#if defined(_WIN32)
#define ZV_CONN_CALL __cdecl
#else
#define ZV_CONN_CALL
#endif

// The serial settings as stored in the registry: parity 0 none, 1 odd,
// 2 even; stopBits 0 one, 1 one and a half, 2 two; flowControl 0 none,
// 1 hardware, 2 XON/XOFF.
struct ComParams {
    int baud;
    int dataBits;
    int parity;
    int stopBits;
    int flowControl;
};

extern "C" {
ZV_EXPORT int ZV_CONN_CALL JPOS_UsbConnect(const char* path);
ZV_EXPORT int ZV_CONN_CALL JPOS_UsbConnectWithPidVid(int pid, int vid);
ZV_EXPORT int ZV_CONN_CALL JPOS_ComConnect(const char* port, int baud);
ZV_EXPORT int ZV_CONN_CALL JPOS_ComConnect2(const char* port, ComParams* params);
ZV_EXPORT int ZV_CONN_CALL JPOS_LptConnect(const char* port);
ZV_EXPORT int ZV_CONN_CALL JPOS_NetConnect(const char* ip, int port);
ZV_EXPORT int ZV_CONN_CALL JPOS_DrvConnect(const char* name);
ZV_EXPORT int ZV_CONN_CALL JPOS_SendCmd(const unsigned char* data, int length);
ZV_EXPORT int ZV_CONN_CALL JPOS_QueryCmd(const unsigned char* command, int commandLength, unsigned char* reply,
                                         unsigned int* replyLength);
ZV_EXPORT int ZV_CONN_CALL JPOS_ComClose(void);

ZV_EXPORT int ZV_CONN_CALL ZV_UsbConnect(const char* path);
ZV_EXPORT int ZV_CONN_CALL ZV_ComConnect(const char* port, int baud);
ZV_EXPORT int ZV_CONN_CALL ZV_ComConnect2(const char* port, ComParams* params);
ZV_EXPORT int ZV_CONN_CALL ZV_LptConnect(const char* port);
ZV_EXPORT int ZV_CONN_CALL ZV_NetConnect(const char* ip, int port);
ZV_EXPORT int ZV_CONN_CALL ZV_DrvConnect(const char* name);
ZV_EXPORT int ZV_CONN_CALL ZV_SendCmd(const unsigned char* data, int length);
ZV_EXPORT int ZV_CONN_CALL ZV_QueryCmd(const unsigned char* command, int commandLength, unsigned char* reply,
                                       unsigned int* replyLength);
ZV_EXPORT int ZV_CONN_CALL ZV_ComClose(void);
}
