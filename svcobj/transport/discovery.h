#pragma once
// Ports, printers and USB devices of this machine, and the small system and
// text helpers that svcobj.dll exports beside them. Lists of names come
// packed: each name followed by one zero byte; the caller's buffer must be
// large enough.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>

#include "svcobj/foundation/exports.h"
#include "svcobj/transport/port_text.h"

// One serial port, chained into a list; free with ReleaseSSerInfo.
struct SSerInfo {
    char devicePath[260];
    char portName[260];
    char friendlyName[260];
    int isUsb;
    char description[260];
    SSerInfo* next;
};

extern "C" {
ZV_EXPORT void* ZV_CDECL enumPrinterPorts(int* count);
ZV_EXPORT int ZV_CDECL EnumPortsWdm(SSerInfo** list);
ZV_EXPORT int ZV_CDECL EnumSerialsFromReg(SSerInfo** list);
ZV_EXPORT SSerInfo* ZV_CDECL ReleaseSSerInfo(SSerInfo* list);
ZV_EXPORT int ZV_CDECL getSerialPorts(char* buffer, int* count);
ZV_EXPORT int ZV_CDECL getParallelPorts(char* buffer, int* count);
ZV_EXPORT int ZV_CDECL getLocalPrinters(char* buffer, int* count);
ZV_EXPORT int ZV_CDECL enumLocalPrinters(void** printers, int* count);
ZV_EXPORT int ZV_CDECL getZorvikUSBPrinter(char* buffer);
ZV_EXPORT int ZV_CDECL getAllZorvikUSBPrinter(char* buffer);
ZV_EXPORT int ZV_CDECL getUsbPrinters(char* buffer, int* count);
ZV_EXPORT int ZV_CDECL getUSBPrinterByPidVid(char* buffer, int pid, int vid);

ZV_EXPORT int ZV_CDECL getOsName(wchar_t* buffer);
ZV_EXPORT int ZV_CDECL GetLocalIp(wchar_t* buffer);
ZV_EXPORT void ZV_CDECL SafeGetNativeSystemInfo(SYSTEM_INFO* info);
ZV_EXPORT int ZV_CDECL GetSystemBits(void);
ZV_EXPORT char* ZV_CDECL getPrinterDriverDir(int flag);
ZV_EXPORT int ZV_CDECL isChineseOs(void);
ZV_EXPORT int ZV_CDECL _SetPrivilege(HANDLE token, const char* privilege, int enable);
ZV_EXPORT int ZV_CDECL copyDirFiles(const char* from, const char* to);

ZV_EXPORT char* ZV_CDECL UTF8_To_string(const char* text);
ZV_EXPORT int ZV_CDECL wchar2Ansi(const wchar_t* wide, char* narrow);
ZV_EXPORT int ZV_CDECL wchar2cp936(const wchar_t* wide, char* narrow);
ZV_EXPORT int ZV_CDECL char2wchar936(const char* narrow, wchar_t* wide);
}

// Presence checks of the printer service object before it claims: the
// configured serial port among the present COM port interfaces (by the last
// "COM" of each friendly name), and a USB printer-class interface whose path
// holds the vid_ and pid_ parts of the configured USBPort path.
bool IsSerialPortPresent(const char* port);
bool IsUsbPrinterPresent(const char* usbPort);
