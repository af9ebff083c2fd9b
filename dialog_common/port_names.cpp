/*
 * Classifies port names on UTF-16 text. It recognizes spooler-style COM and LPT names and COM
 * names that match a listed serial interface. It also extracts the COM port name from a device's
 * friendly name.
 */
#include "dialog_common/port_names.h"

#include <cwchar>

namespace dialogs {

namespace {

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix) {
    for (; *prefix != L'\0'; ++text, ++prefix) {
        // OR-ing 0x20 folds ASCII letters to lower case, so 'C' (0x43) and 'c' (0x63) compare
        // equal.
        if (*text == L'\0' || (*text | 0x20) != (*prefix | 0x20)) return false;
    }
    return true;
}

bool PortNameWithColon(const wchar_t* name, const wchar_t* prefix) {
    if (name == nullptr || !StartsWithNoCase(name, prefix)) return false;
    // The prefix matched, so the name is not empty and wcslen - 1 is in range: "COM1:" gives true,
    // "COM1" false.
    return name[std::wcslen(name) - 1] == L':';
}

}  // namespace

bool IsDigit(wchar_t ch) { return ch >= L'0' && ch <= L'9'; }

bool IsComPortName(const wchar_t* name) { return PortNameWithColon(name, L"COM"); }

bool IsLptPortName(const wchar_t* name) { return PortNameWithColon(name, L"LPT"); }

bool IsPhysicalComPortName(const wchar_t* name, const SSerInfo* list) {
    if (!IsComPortName(name)) return false;
    if (list == nullptr) return true;
    for (const SSerInfo* info = list; info != nullptr; info = info->next) {
        // A substring test: "COM7:" contains the listed "COM7"; empty port names are passed over.
        if (info->portName[0] != L'\0' && std::wcsstr(name, info->portName) != nullptr) return true;
    }
    return false;
}

std::wstring PortNameFromFriendlyName(const std::wstring& friendlyName) {
    std::size_t at = friendlyName.rfind(L"COM");
    // Lower case is searched only when no upper-case "COM" occurs at all.
    if (at == std::wstring::npos) at = friendlyName.rfind(L"com");
    if (at == std::wstring::npos) return {};
    std::size_t end = at + 3;
    while (end < friendlyName.size() && IsDigit(friendlyName[end])) ++end;
    return friendlyName.substr(at, end - at);
}

}  // namespace dialogs
