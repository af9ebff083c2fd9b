// The exported UTF-16 port functions and the language choice of the message
// texts.
#include "dialog_common/exports.h"

#include <setupapi.h>
#include <winspool.h>

#include <cwchar>

#include "dialog_common/device_interfaces.h"

namespace dialogs {

int GetPoText(std::span<const PoTextRow> programRows, const char* name, wchar_t* buffer) {
    // A function-local static is set once, on the first call, so the language stays fixed for the
    // process; a later change of the system default is not seen.
    static const bool chinese = IsSimplifiedChineseLanguage(GetSystemDefaultLangID());
    return CopyPoText(programRows, name, chinese, buffer) ? 1 : 0;
}

// Pairs with the new BYTE[] in enumPrinterPorts; delete[] of null does nothing, so a null result
// from it may be passed here.
void ReleasePorts(void* ports) { delete[] static_cast<BYTE*>(ports); }

namespace {

// The device interface class that EnumPortsWdm walks with ForEachDeviceInterface.
const GUID kComPortInterface = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

// Copies at most size - 1 units and always writes a terminator, so size must be at least 1; with
// size 260, a 300-unit text becomes 259 units plus NUL.
void CopyText(wchar_t* out, std::size_t size, const wchar_t* text) {
    std::size_t length = wcsnlen(text, size - 1);
    std::wmemcpy(out, text, length);
    out[length] = L'\0';
}

// out[0] is cleared first, so a failed read leaves an empty string; the byte count passed keeps
// the last unit out of the call's reach.
bool ReadProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property, wchar_t* out, DWORD units) {
    out[0] = L'\0';
    return SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr, reinterpret_cast<BYTE*>(out),
                                             (units - 1) * sizeof(wchar_t), nullptr) != FALSE;
}

}  // namespace

}  // namespace dialogs

using dialogs::SSerInfo;

extern "C" {

void* enumPrinterPorts(int* count) {
    if (count != nullptr) *count = 0;
    DWORD needed = 0;
    DWORD returned = 0;
    // The first call passes no buffer and only learns the byte count needed for the port records
    // and their strings.
    EnumPortsW(nullptr, 2, nullptr, 0, &needed, &returned);
    if (needed == 0) return nullptr;
    BYTE* ports = new BYTE[needed]();
    // The PORT_INFO_2W records and the strings they point to share this one block, so the caller
    // frees it whole with ReleasePorts.
    if (!EnumPortsW(nullptr, 2, ports, needed, &needed, &returned) || returned == 0) {
        delete[] ports;
        return nullptr;
    }
    if (count != nullptr) *count = static_cast<int>(returned);
    return ports;
}

int EnumPortsWdm(SSerInfo** list) {
    if (list == nullptr) return 0;
    *list = nullptr;
    SSerInfo** tail = list;
    // Unlike the service object's walk, an interface whose details cannot be
    // read is skipped rather than ending the list.
    dialogs::ForEachDeviceInterface(
        dialogs::kComPortInterface, dialogs::DetailFailure::skipInterface,
        [&](HDEVINFO set, SP_DEVINFO_DATA& device, const wchar_t* path) {
            wchar_t friendly[260];
            wchar_t description[260];
            wchar_t enumerator[260];
            // An interface without a friendly name or a description is left out of the list.
            if (!dialogs::ReadProperty(set, device, SPDRP_FRIENDLYNAME, friendly, 260) ||
                !dialogs::ReadProperty(set, device, SPDRP_DEVICEDESC, description, 260))
                return true;
            // The result is not checked: a failed read leaves enumerator empty, and isUsb is then
            // 0.
            dialogs::ReadProperty(set, device, SPDRP_ENUMERATOR_NAME, enumerator, 260);
            auto* info = new SSerInfo();
            dialogs::CopyText(info->devicePath, 260, path);
            dialogs::CopyText(info->friendlyName, 260, friendly);
            dialogs::CopyText(info->description, 260, description);
            // For example, "USB Serial Port (COM12)" gives "COM12"; a friendly name with no COM
            // gives an empty portName.
            dialogs::CopyText(info->portName, 260, dialogs::PortNameFromFriendlyName(friendly).c_str());
            // The "USB" prefix is compared case-sensitively.
            info->isUsb = std::wcsncmp(enumerator, L"USB", 3) == 0 ? 1 : 0;
            *tail = info;
            // tail always points at the last node's next field, so entries append in enumeration
            // order without walking the list.
            tail = &info->next;
            return true;
        });
    // Returns 1 even when no interface was found; *list then stays null.
    return 1;
}

// Returns null so a caller can write list = ReleaseSSerInfo(list) and drop its pointer in the same
// step.
SSerInfo* ReleaseSSerInfo(SSerInfo* list) {
    while (list != nullptr) {
        SSerInfo* next = list->next;
        delete list;
        list = next;
    }
    return nullptr;
}

// These wrappers turn the bool rules into 1 or 0 for C callers.
int isCOM(const wchar_t* name) { return dialogs::IsComPortName(name) ? 1 : 0; }
int isLPT(const wchar_t* name) { return dialogs::IsLptPortName(name) ? 1 : 0; }
int isPhysicalCOM(const wchar_t* name, SSerInfo* list) { return dialogs::IsPhysicalComPortName(name, list) ? 1 : 0; }
int wcharIsDigit(wchar_t ch) { return dialogs::IsDigit(ch) ? 1 : 0; }

}
