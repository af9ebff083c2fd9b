#pragma once
// The printer page's platform-free rules: interface types, the settings
// frames of the three Set buttons, the summary text, the port dialogs' value
// checks, the USB filter and the command-line switch.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cfgtool/port_selection.h"

namespace cfgtool {

// Interface Type combo (sorted, so the index is fixed): the text is stored as
// IOType, the code byte goes into the settings frame.
struct InterfaceType {
    const wchar_t* text;
    std::uint8_t code;
};
extern const std::array<InterfaceType, 4> kInterfaceTypes;
enum InterfaceIndex { kCom = 0, kENet = 1, kLpt = 2, kUsb = 3 };

enum class PrinterSetting { codePage, character, printMode };

// The frame a Set button sends for the selected row of its combo.
std::vector<std::uint8_t> SettingPacket(int interfaceIndex, PrinterSetting setting, int row);

// The summary edit's text for the selected interface (-1: none).
std::wstring InterfaceSummary(int interfaceIndex, const PortSelection& selection);

// The Bits-per-second row of a stored baud rate; unknown rates show 19200.
int BaudRateRow(int baudRate);

// The Ethernet dialog's port field: digits only, 1024..49151, not 4000.
std::optional<int> EthernetPort(const std::wstring& text);

// Dotted text of an address whose first field is the most significant byte.
std::wstring FormatIPv4(std::uint32_t address);

// True when the device path names a supported receipt printer (any case).
bool UsbPathIsSupportedPrinter(const std::wstring& path);
// The USB dialog's name of a device: the 17 characters after the first "#".
std::wstring UsbEntryName(const std::wstring& path);

// The standard decimal conversion of the dialogs (leading blanks and a sign,
// stops at the first non-digit; 0 for no digits).
long DecimalValue(const std::wstring& text);

// The removal switch: the whole command line is "-Uninstall", any case.
bool IsUninstallCommandLine(const std::wstring& commandLine);

// Log dialog tables, in combo order; the position is the stored value.
extern const std::array<const wchar_t*, 7> kLogLevels;
extern const std::array<const wchar_t*, 7> kLogLocations;
// The position of text in a table (exact comparison), else current.
int LogTableIndex(const std::array<const wchar_t*, 7>& table, const std::wstring& text, int current);

}  // namespace cfgtool
