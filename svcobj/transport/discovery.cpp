// Port and device discovery through the spooler, SetupAPI and the registry.
#include "svcobj/transport/discovery.h"

#include <setupapi.h>
#include <winspool.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Interface classes handed to ForEachInterface: the first selects the devices searched for the
// printer's own USB models and by pid and vid, the second the serial ports, the third the paths
// checked by IsUsbPrinterPresent.
const GUID kUsbDeviceInterface = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
const GUID kComPortInterface = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
const GUID kUsbPrintInterface = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};

// Copies at most size - 1 bytes and always terminates, so a path longer than the field is cut
// rather than overrunning it; size must be at least 1.
void CopyText(char* out, std::size_t size, const char* text) {
    std::size_t length = strnlen(text, size - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// Visits the device path of each present interface of the class until the
// visitor returns false. A failed detail query (other than a short buffer)
// ends the walk.
void ForEachInterface(const GUID& cls, const std::function<bool(HDEVINFO, SP_DEVINFO_DATA&, const char*)>& visit) {
    // The set covers only interfaces present now, so a printer that is unplugged is not listed
    // even if it was installed before.
    HDEVINFO set = SetupDiGetClassDevsA(&cls, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return;
    SP_DEVICE_INTERFACE_DATA data;
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &cls, i, &data); ++i) {
        DWORD needed = 0;
        // The first call only asks for the size; with a null buffer it fails with
        // ERROR_INSUFFICIENT_BUFFER, which is the expected case.
        if (!SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &needed, nullptr) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            break;
        // Allocates the header size beyond what was reported as slack, while cbSize below must be
        // the fixed struct size that the API checks, not the buffer length.
        std::vector<char> storage(needed + sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A));
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        SP_DEVINFO_DATA device;
        device.cbSize = sizeof device;
        if (!SetupDiGetDeviceInterfaceDetailA(set, &data, detail, needed, nullptr, &device)) break;
        // A visitor that returns false stops the walk; the device list is still destroyed below.
        if (!visit(set, device, detail->DevicePath)) break;
    }
    SetupDiDestroyDeviceInfoList(set);
}

bool ReadProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property, char* out, DWORD size) {
    // Clears the first byte so a failed or missing property reads as an empty string; the call may
    // write at most size - 1 bytes.
    out[0] = '\0';
    return SetupDiGetDeviceRegistryPropertyA(set, &device, property, nullptr, reinterpret_cast<BYTE*>(out), size - 1,
                                             nullptr) != FALSE;
}

// The COM port interfaces, with the port name from the first or last "COM".
int CollectSerialPorts(SSerInfo** list, bool lastOccurrence) {
    if (list == nullptr) return 0;
    *list = nullptr;
    // Appending through tail keeps the list in enumeration order without walking it for each new
    // entry.
    SSerInfo** tail = list;
    ForEachInterface(kComPortInterface, [&](HDEVINFO set, SP_DEVINFO_DATA& device, const char* path) {
        char friendly[260];
        char description[260];
        char enumerator[260];
        // Ports with no friendly name or description are skipped, and the walk goes on to the next
        // one.
        if (!ReadProperty(set, device, SPDRP_FRIENDLYNAME, friendly, sizeof friendly) ||
            !ReadProperty(set, device, SPDRP_DEVICEDESC, description, sizeof description))
            return true;
        ReadProperty(set, device, SPDRP_ENUMERATOR_NAME, enumerator, sizeof enumerator);
        auto* info = new SSerInfo();
        CopyText(info->devicePath, sizeof info->devicePath, path);
        CopyText(info->friendlyName, sizeof info->friendlyName, friendly);
        CopyText(info->description, sizeof info->description, description);
        // A missing enumerator leaves an empty string, so such a port counts as not USB.
        info->isUsb = std::strncmp(enumerator, "USB", 3) == 0 ? 1 : 0;
        PortNameFromFriendlyName(friendly, lastOccurrence, info->portName, sizeof info->portName);
        *tail = info;
        tail = &info->next;
        return true;
    });
    // Returns 1 even when no port was found; *list is then null.
    return 1;
}

// Paths of the present USB devices that match, in enumeration order.
std::vector<std::string> MatchingUsbPaths(const std::function<bool(const char* upper)>& matches, bool firstOnly) {
    std::vector<std::string> paths;
    ForEachInterface(kUsbDeviceInterface, [&](HDEVINFO, SP_DEVINFO_DATA&, const char* path) {
        char upper[1024];
        UpperAsciiCopy(path, upper, sizeof upper);
        if (matches(upper)) paths.emplace_back(path);
        // With firstOnly the walk stops at the first match, so paths holds at most one entry.
        return !(firstOnly && !paths.empty());
    });
    return paths;
}

bool IsOwnModel(const char* upper) { return isZorvikUsbDev(upper) != 0; }

int CopyFirstPath(const std::vector<std::string>& paths, char* buffer) {
    if (paths.empty() || buffer == nullptr) return 0;
    // The buffer must hold 260 bytes; a longer path is cut to 259 characters.
    CopyText(buffer, 260, paths.front().c_str());
    return 1;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        // OR-ing with 0x20 folds ASCII letter case, so 'L' (0x4C) and 'l' (0x6C) compare equal.
        // Reaching the end of text first means no match.
        if (*text == '\0' || (*text | 0x20) != (*prefix | 0x20)) return false;
    }
    return true;
}

}  // namespace

extern "C" {

void* enumPrinterPorts(int* count) {
    if (count != nullptr) *count = 0;
    DWORD needed = 0;
    DWORD returned = 0;
    // Standard two-call pattern: the first call with no buffer only reports the size in needed.
    // The level-2 entries are PORT_INFO_2A, as getParallelPorts reads them.
    EnumPortsA(nullptr, 2, nullptr, 0, &needed, &returned);
    if (needed == 0) return nullptr;
    char* ports = new char[needed]();
    if (!EnumPortsA(nullptr, 2, reinterpret_cast<BYTE*>(ports), needed, &needed, &returned) || returned == 0) {
        delete[] ports;
        return nullptr;
    }
    // count is set only on success; on every failure path it stays 0 and the result is null.
    if (count != nullptr) *count = static_cast<int>(returned);
    return ports;
}

int EnumPortsWdm(SSerInfo** list) { return CollectSerialPorts(list, false); }

int EnumSerialsFromReg(SSerInfo** list) {
    if (list == nullptr) return 0;
    *list = nullptr;
    // Read-only: listing the ports must not need the rights to change them.
    HKEY key = nullptr;
    // Each value under this key names one serial port in its data, for example "COM3".
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    SSerInfo** tail = list;
    LONG status = ERROR_SUCCESS;
    for (DWORD i = 0;; ++i) {
        char valueName[256];
        DWORD nameSize = sizeof valueName;
        char data[256] = "";
        DWORD dataSize = sizeof data - 1;
        DWORD type = 0;
        status = RegEnumValueA(key, i, valueName, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
        // A value whose name or data does not fit the buffers is skipped, not treated as the end.
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) break;
        if (type != REG_SZ) continue;
        // dataSize includes the stored terminator, so "COM3" gives 5 and data[5] is cleared.
        data[dataSize < sizeof data ? dataSize : sizeof data - 1] = '\0';
        if (std::strstr(data, "COM") == nullptr) continue;
        auto* info = new SSerInfo();
        // Stores the port with a colon added: "COM3" becomes "COM3:".
        std::snprintf(info->portName, sizeof info->portName, "%s:", data);
        *tail = info;
        tail = &info->next;
    }
    RegCloseKey(key);
    // Returns 1 only when the enumeration ran to its end; on another error it returns 0, but the
    // entries already linked stay in *list.
    return status == ERROR_NO_MORE_ITEMS ? 1 : 0;
}

SSerInfo* ReleaseSSerInfo(SSerInfo* list) {
    while (list != nullptr) {
        SSerInfo* next = list->next;
        delete list;
        list = next;
    }
    // Returns null so that a caller can release and clear its pointer in one statement.
    return nullptr;
}

int getSerialPorts(char* buffer, int* count) {
    int portCount = 0;
    // The spooler port list is used only as a gate: with no ports at all the function returns 256
    // without looking further.
    void* ports = enumPrinterPorts(&portCount);
    ReleasePointer(ports);
    if (portCount == 0 || buffer == nullptr || count == nullptr) return 256;
    SSerInfo* list = nullptr;
    EnumPortsWdm(&list);
    char* cursor = buffer;
    int found = 0;
    for (SSerInfo* info = list; info != nullptr; info = info->next) {
        std::size_t length = std::strlen(info->portName);
        if (length == 0) continue;
        char name[262];
        // Names are given a trailing colon when they lack one: "COM4" and "COM4:" both give
        // "COM4:".
        std::snprintf(name, sizeof name, info->portName[length - 1] == ':' ? "%s" : "%s:", info->portName);
        PackName(cursor, name);
        ++found;
    }
    ReleaseSSerInfo(list);
    *count = found;
    // Returns 0 even when no port was packed; *count is then 0.
    return 0;
}

int getParallelPorts(char* buffer, int* count) {
    int portCount = 0;
    auto* ports = static_cast<PORT_INFO_2A*>(enumPrinterPorts(&portCount));
    if (portCount == 0 || buffer == nullptr || count == nullptr) {
        ReleasePointer(ports);
        return 512;
    }
    char* cursor = buffer;
    int found = 0;
    for (int i = 0; i < portCount; ++i) {
        const char* name = ports[i].pPortName;
        // StartsWithNoCase guarantees at least three characters, so length - 1 below is in range.
        // Only names like "LPT1:" pass; "LPT1" without the colon is skipped.
        if (name == nullptr || !StartsWithNoCase(name, "LPT")) continue;
        std::size_t length = std::strlen(name);
        if (name[length - 1] != ':') continue;
        PackName(cursor, name);
        ++found;
    }
    ReleasePointer(ports);
    *count = found;
    return 0;
}

int enumLocalPrinters(void** printers, int* count) {
    if (printers != nullptr) *printers = nullptr;
    if (count != nullptr) *count = 0;
    if (printers == nullptr || count == nullptr) return 0;
    // Lists local printers and printer connections, as PRINTER_INFO_2A entries in one block that
    // the caller owns.
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD returned = 0;
    EnumPrintersA(flags, nullptr, 2, nullptr, 0, &needed, &returned);
    if (needed == 0) return 0;
    char* list = new char[needed]();
    if (!EnumPrintersA(flags, nullptr, 2, reinterpret_cast<BYTE*>(list), needed, &needed, &returned) || returned == 0) {
        delete[] list;
        return 0;
    }
    *printers = list;
    *count = static_cast<int>(returned);
    return 1;
}

int getLocalPrinters(char* buffer, int* count) {
    void* list = nullptr;
    int printerCount = 0;
    // 1280 is returned both for missing arguments and when no printer was found; *count is then
    // left as it was.
    if (buffer == nullptr || count == nullptr || !enumLocalPrinters(&list, &printerCount)) return 1280;
    auto* printers = static_cast<PRINTER_INFO_2A*>(list);
    char* cursor = buffer;
    int found = 0;
    for (int i = 0; i < printerCount; ++i) {
        // Printers with an empty name are left out, so *count can be lower than the number
        // enumerated.
        if (printers[i].pPrinterName == nullptr || printers[i].pPrinterName[0] == '\0') continue;
        PackName(cursor, printers[i].pPrinterName);
        ++found;
    }
    ReleasePointer(list);
    *count = found;
    return 0;
}

int getZorvikUSBPrinter(char* buffer) { return CopyFirstPath(MatchingUsbPaths(IsOwnModel, true), buffer); }

int getAllZorvikUSBPrinter(char* buffer) {
    if (buffer == nullptr) return 0;
    std::vector<std::string> paths = MatchingUsbPaths(IsOwnModel, false);
    char* cursor = buffer;
    for (const std::string& path : paths) PackName(cursor, path.c_str());
    // Returns the number of paths packed, and 0 when buffer is null.
    return static_cast<int>(paths.size());
}

int getUsbPrinters(char* buffer, int* count) {
    if (buffer == nullptr || count == nullptr) return 1024;
    std::vector<std::string> paths = MatchingUsbPaths(IsOwnModel, false);
    // With no matching device it returns 1024 and leaves *count unchanged.
    if (paths.empty()) return 1024;
    char* cursor = buffer;
    for (const std::string& path : paths) PackName(cursor, path.c_str());
    *count = static_cast<int>(paths.size());
    return 0;
}

int getUSBPrinterByPidVid(char* buffer, int pid, int vid) {
    // pid and vid are captured by value into the matcher, which tests each uppercased path through
    // UsbPathHasIds.
    return CopyFirstPath(MatchingUsbPaths([=](const char* upper) { return UsbPathHasIds(upper, pid, vid); }, true), buffer);
}

}  // extern "C"

bool IsSerialPortPresent(const char* port) {
    if (port == nullptr) return false;
    int portCount = 0;
    ReleasePointer(enumPrinterPorts(&portCount));
    if (portCount == 0) return false;
    SSerInfo* list = nullptr;
    // Takes the port name from the last "COM" in the friendly name, unlike EnumPortsWdm, which
    // takes the first.
    CollectSerialPorts(&list, true);
    bool present = false;
    for (SSerInfo* info = list; info != nullptr && !present; info = info->next)
        present = std::strcmp(info->portName, port) == 0;
    ReleaseSSerInfo(list);
    return present;
}

bool IsUsbPrinterPresent(const char* usbPort) {
    // Needs at least 25 characters, because the two 8-character fields are read at offsets 8 and
    // 17.
    if (usbPort == nullptr || strnlen(usbPort, 25) < 25) return false;
    const std::string vid(usbPort + 8, 8);
    const std::string pid(usbPort + 17, 8);
    bool present = false;
    ForEachInterface(kUsbPrintInterface, [&](HDEVINFO, SP_DEVINFO_DATA&, const char* path) {
        // Both fields must occur in the interface path, compared case-sensitively; the walk stops
        // at the first path that has both.
        present = std::strstr(path, vid.c_str()) != nullptr && std::strstr(path, pid.c_str()) != nullptr;
        return !present;
    });
    return present;
}
