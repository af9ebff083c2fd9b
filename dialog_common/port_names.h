#pragma once
// Port-name rules of the dialog programs, on UTF-16 texts.
#include <cstddef>
#include <string>

namespace dialogs {

// One serial port interface, chained into a list (UTF-16 form of the
// service object's record); free with ReleaseSSerInfo.
struct SSerInfo {
    wchar_t devicePath[260];
    wchar_t portName[260];
    wchar_t friendlyName[260];
    int isUsb;
    wchar_t description[260];
    SSerInfo* next;
};

bool IsDigit(wchar_t ch);
// "COM..." / "LPT..." (any case) ending with a colon, as the spooler names ports.
bool IsComPortName(const wchar_t* name);
bool IsLptPortName(const wchar_t* name);
// A COM name that is one of the listed serial interfaces (any COM name when
// there is no list).
bool IsPhysicalComPortName(const wchar_t* name, const SSerInfo* list);

// "COM" (or else "com") with the digits after it, from the last occurrence in
// a friendly name such as "COM-Port Adapter (COM7)"; empty when there is none.
std::wstring PortNameFromFriendlyName(const std::wstring& friendlyName);

}  // namespace dialogs
