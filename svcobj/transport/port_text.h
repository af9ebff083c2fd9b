#pragma once
// Platform-free text rules of the port and device discovery: the USB model
// table, port names in friendly names, packed name lists, the flow-control
// filter of serial replies, and the small exported text helpers.
#include <cstddef>
#include <cstdio>

#include "svcobj/foundation/exports.h"

#if defined(_WIN32)
#define ZV_CDECL __cdecl
#else
#define ZV_CDECL
#endif

// The serial reply filter: XON (0x11) and XOFF (0x13) bytes are the line's
// flow control, never printer data. Returns the number of bytes kept.
std::size_t StripFlowControlBytes(const unsigned char* in, std::size_t length, unsigned char* out);

// Upper-case copy of a device path, ASCII letters only.
void UpperAsciiCopy(const char* in, char* out, std::size_t outSize);

// "VID_xxxx"/"PID_xxxx" pairs of our own printer models.
struct UsbModelIds {
    const char* vid;
    const char* pid;
};
extern const UsbModelIds kUsbModelTable[];
extern const std::size_t kUsbModelCount;

// True when the upper-case path holds "PID_%.4X" of pid and "VID_%.4X" of vid.
bool UsbPathHasIds(const char* upperPath, int pid, int vid);

// "COM" (or else "com") with the digits after it, from a friendly name such
// as "USB Serial Port (COM12)"; the first or the last occurrence. Empty when
// the name holds neither.
void PortNameFromFriendlyName(const char* friendlyName, bool lastOccurrence, char* out, std::size_t outSize);

// Appends name and one zero byte at *cursor and advances it.
void PackName(char*& cursor, const char* name);

extern "C" {
ZV_EXPORT int ZV_CDECL isZorvikUsbDev(const char* path);

ZV_EXPORT void ZV_CDECL unsignedChar2WCHAR(unsigned char value, wchar_t* buffer);
ZV_EXPORT void ZV_CDECL unsignedChar2WCHAR_10(unsigned char value, wchar_t* buffer);
ZV_EXPORT unsigned char ZV_CDECL wchar2UnsigedChar(wchar_t ch);
ZV_EXPORT void ZV_CDECL exchangeMAC(const unsigned char* bytes, wchar_t* buffer);
ZV_EXPORT int ZV_CDECL IsMacAddrAllZero(const wchar_t* text);
ZV_EXPORT int ZV_CDECL strIsVisible(const char* text);
ZV_EXPORT int ZV_CDECL strIsDigit(const char* text);
ZV_EXPORT int ZV_CDECL strIsRealDigit(const char* text);
ZV_EXPORT int ZV_CDECL wcharIsDigit(wchar_t ch);
ZV_EXPORT char* ZV_CDECL myStrncpy(char* dst, const char* src, int n);
ZV_EXPORT void ZV_CDECL GenRandString(char* buffer, int length);
ZV_EXPORT long ZV_CDECL GetFileLen(std::FILE* file);
ZV_EXPORT const char* ZV_CDECL getEnvironment(int flag);
ZV_EXPORT void ZV_CDECL ReleasePointer(void* pointer);
}
