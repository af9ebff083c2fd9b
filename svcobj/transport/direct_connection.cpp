// The direct-connection functions: one printer connection for the process,
// for the programs that call them (the configuration tool's settings frames
// among them). The service objects do not use it: each printer logical
// device they open has a channel of its own (svcobj/service/device_link.h),
// with its own lock, so neither waits on the other longer than a send.
#include "svcobj/transport/direct_connection.h"

#include "svcobj/transport/printer_channel.h"

namespace {

// Made on first use, never destroyed: a caller may still send while the
// DLL's globals go at process exit.
PrinterChannel& TheChannel() {
    static PrinterChannel* channel = new PrinterChannel(PrinterChannel::OnFailure::Forget);
    return *channel;
}

}  // namespace

extern "C" {

int JPOS_UsbConnect(const char* path) { return TheChannel().ConnectUsb(path); }
int JPOS_UsbConnectWithPidVid(int pid, int vid) { return TheChannel().ConnectUsbWithPidVid(pid, vid); }
int JPOS_ComConnect(const char* port, int baud) { return TheChannel().ConnectCom(port, baud); }
int JPOS_ComConnect2(const char* port, ComParams* params) { return TheChannel().ConnectCom2(port, params); }
int JPOS_LptConnect(const char* port) { return TheChannel().ConnectLpt(port); }
int JPOS_NetConnect(const char* ip, int port) { return TheChannel().ConnectNet(ip, port); }
int JPOS_DrvConnect(const char* name) { return TheChannel().ConnectDrv(name); }
int JPOS_SendCmd(const unsigned char* data, int length) { return TheChannel().Send(data, length); }
int JPOS_QueryCmd(const unsigned char* command, int commandLength, unsigned char* reply, unsigned int* replyLength) {
    return TheChannel().Query(command, commandLength, reply, replyLength);
}
int JPOS_ComClose(void) {
    TheChannel().Close();
    return 0;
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
