/*
 * Turns the printer page's choices into data and checks the text its dialogs read. The interface
 * table's code byte and a combo row become a settings frame through BuildConfigPacket. The
 * interface index and a PortSelection become the multi-line summary text. The remaining functions
 * are standalone checks and conversions: the Ethernet port range, dotted IPv4 text, the USB device
 * filter and display name, decimal parsing, the uninstall switch and the log table lookups.
 * Nothing here keeps state, and every table is constant and indexed by combo position.
 */
#include "cfgtool/printer_rules.h"

#include <cwchar>
#include <cwctype>

#include "cfgtool/code_page_table.h"
#include "svcobj/printer/config_packet.h"

namespace cfgtool {

// Entries are in the combo's sorted order, so each position matches an InterfaceIndex enumerator.
// SettingPacket takes the code byte by that position, and InterfaceSummary takes the text.
const std::array<InterfaceType, 4> kInterfaceTypes = {{
    {L"COM", 0x02},
    {L"ENet", 0x03},
    {L"LPT", 0x07},
    {L"USB", 0x01},
}};

namespace {

// Commands of the settings frame.
constexpr int kCodePageCommand = 0x02;
constexpr int kCharacterFontCommand = 0x16;
constexpr int kPrintModeCommand = 0x1A;
// Print-mode data: 80 mm and 58 mm paper.
constexpr std::uint8_t kPrintModeData[] = {0x33, 0x55};

// Indexed by the stored Parity, StopBits and FlowControl numbers. NameOf gives an empty string for
// any number outside a table, so that summary line then ends right after its label.
const wchar_t* const kParityNames[] = {L"None", L"ODD", L"EVEN"};
const wchar_t* const kStopBitsNames[] = {L"1", L"1.5", L"2"};
const wchar_t* const kFlowControlNames[] = {L"NONE", L"HardWard", L"Xon/Xoff"};

// N comes from the array's type, so the bounds check follows each table's own length without a
// separate count.
template <std::size_t N>
const wchar_t* NameOf(const wchar_t* const (&names)[N], int index) {
    return index >= 0 && static_cast<std::size_t>(index) < N ? names[index] : L"";
}

// Row order of the Bits-per-second combo. BaudRateRow searches it by position.
const int kBaudRates[] = {4800, 9600, 19200, 38400, 57600, 115200};

// Receipt printers of several makers, from the USB id list of Debian's
// usb.ids package (2025.07.26): Wincor Nixdorf TH series, Posnet thermal
// printers, Epson TM series, OKI, Bixolon, Citizen, Custom and Hengstler.
struct UsbIds {
    const wchar_t* vid;
    const wchar_t* pid;
};
// A device matches when its path holds both the VID text and the PID text of one entry. The
// entries are upper case because UsbPathIsSupportedPrinter upper-cases the path before it
// searches.
const UsbIds kUsbFilter[27] = {
    {L"VID_0AA7", L"PID_0300"}, {L"VID_0AA7", L"PID_0301"}, {L"VID_0AA7", L"PID_0302"},
    {L"VID_0AA7", L"PID_0303"}, {L"VID_0AA7", L"PID_0304"}, {L"VID_0AA7", L"PID_0306"},
    {L"VID_0AA7", L"PID_0307"}, {L"VID_0AA7", L"PID_0308"}, {L"VID_0AA7", L"PID_0309"},
    {L"VID_0AA7", L"PID_030A"}, {L"VID_1424", L"PID_1002"}, {L"VID_1424", L"PID_1005"},
    {L"VID_1424", L"PID_1006"}, {L"VID_1424", L"PID_100A"}, {L"VID_1424", L"PID_100B"},
    {L"VID_1424", L"PID_1012"}, {L"VID_1424", L"PID_1013"}, {L"VID_04B8", L"PID_0202"},
    {L"VID_04B8", L"PID_0E03"}, {L"VID_04B8", L"PID_0E31"}, {L"VID_06BC", L"PID_015E"},
    {L"VID_06BC", L"PID_02BB"}, {L"VID_1504", L"PID_001F"}, {L"VID_1D90", L"PID_20F0"},
    {L"VID_2730", L"PID_2002"}, {L"VID_0DD4", L"PID_0237"}, {L"VID_13EA", L"PID_0001"},
};

}  // namespace

std::vector<std::uint8_t> SettingPacket(int interfaceIndex, PrinterSetting setting, int row) {
    // at() throws std::out_of_range for an index outside the four interfaces, so callers must pass
    // a chosen interface, never -1.
    const int code = kInterfaceTypes.at(static_cast<std::size_t>(interfaceIndex)).code;
    switch (setting) {
    case PrinterSetting::codePage:
        // The code page row picks a code byte from kCodePageTable, again through at(), and a zero
        // byte follows it.
        return BuildConfigPacket(code, kCodePageCommand, {kCodePageTable.at(static_cast<std::size_t>(row)).code, 0x00});
    case PrinterSetting::character:
        // The font row number itself is the single data byte.
        return BuildConfigPacket(code, kCharacterFontCommand, {static_cast<std::uint8_t>(row)});
    case PrinterSetting::printMode:
        // Row 1 selects the second data byte. Row 0, and any other row, falls back to the first.
        return BuildConfigPacket(code, kPrintModeCommand, {kPrintModeData[row == 1 ? 1 : 0]});
    }
    // Reached only for a value outside the three enumerators; the caller then gets an empty frame.
    return {};
}

std::wstring InterfaceSummary(int interfaceIndex, const PortSelection& selection) {
    std::wstring text = L"Interface Type:";
    // With no interface chosen (-1), or any out-of-range index, the text is just the label.
    if (interfaceIndex < 0 || interfaceIndex >= static_cast<int>(kInterfaceTypes.size())) return text;
    text += kInterfaceTypes[static_cast<std::size_t>(interfaceIndex)].text;
    switch (interfaceIndex) {
    case kCom:
        text += std::wstring(L"\r\nPort: ") + selection.serialPort;
        text += L"\r\nBaudRate: " + std::to_wstring(selection.serial.baud);
        text += L"\r\nByteSizes: " + std::to_wstring(selection.serial.dataBits);
        text += std::wstring(L"\r\nParity: ") + NameOf(kParityNames, selection.serial.parity);
        text += std::wstring(L"\r\nStopBits: ") + NameOf(kStopBitsNames, selection.serial.stopBits);
        text += std::wstring(L"\r\nFlowControl: ") + NameOf(kFlowControlNames, selection.serial.flowControl);
        break;
    case kENet:
        // The port line is fixed text; it does not come from the selection.
        text += std::wstring(L"\r\nIP Address: ") + selection.ipAddress + L"\r\nPort: 9100";
        break;
    case kLpt:
        text += std::wstring(L"\r\nLPT Port: ") + selection.lptPort;
        break;
    case kUsb:
        text += std::wstring(L"\r\nUSB Port: ") + selection.usb.name;
        break;
    }
    return text;
}

// Example: 9600 returns row 1. 14400 is not in the table, so it returns row 2, the 19200 row.
int BaudRateRow(int baudRate) {
    for (int row = 0; row < 6; ++row) {
        if (kBaudRates[row] == baudRate) return row;
    }
    return 2;
}

std::optional<int> EthernetPort(const std::wstring& text) {
    // An empty field is refused before the loop, because zero digits would otherwise give 0.
    if (text.empty()) return std::nullopt;
    long value = 0;
    for (wchar_t ch : text) {
        if (ch < L'0' || ch > L'9') return std::nullopt;
        // Past 49151 the value is refused anyway; stop growing.
        if (value < 100000) value = value * 10 + (ch - L'0');
    }
    // Examples: "9100" gives 9100. "4000" and "80" are refused. "123456" reaches 123456, stops
    // growing and is refused as above 49151.
    if (value < 1024 || value > 49151 || value == 4000) return std::nullopt;
    return static_cast<int>(value);
}

std::wstring FormatIPv4(std::uint32_t address) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                  address & 0xFF);
    return text;
}

bool UsbPathIsSupportedPrinter(const std::wstring& path) {
    std::wstring upper = path;
    // Only ASCII a to z are raised, which matches the upper-case table entries.
    for (wchar_t& ch : upper) {
        if (ch >= L'a' && ch <= L'z') ch = static_cast<wchar_t>(ch - L'a' + L'A');
    }
    for (const UsbIds& ids : kUsbFilter) {
        // The VID and the PID may sit anywhere in the path and are searched independently, but
        // both must come from the same table entry.
        if (upper.find(ids.vid) != std::wstring::npos && upper.find(ids.pid) != std::wstring::npos) return true;
    }
    return false;
}

std::wstring UsbEntryName(const std::wstring& path) {
    const std::size_t hash = path.find(L'#');
    if (hash == std::wstring::npos) return {};
    return path.substr(hash + 1, 17);
}

// wcstol clamps out-of-range values to LONG_MAX or LONG_MIN.
long DecimalValue(const std::wstring& text) { return std::wcstol(text.c_str(), nullptr, 10); }

bool IsUninstallCommandLine(const std::wstring& commandLine) {
    static const wchar_t kSwitch[] = L"-uninstall";
    // Spaces and tabs around the switch are ignored. An empty line, or one of only blanks, is not
    // the switch.
    std::size_t first = commandLine.find_first_not_of(L" \t");
    std::size_t last = commandLine.find_last_not_of(L" \t");
    if (first == std::wstring::npos) return false;
    const std::wstring word = commandLine.substr(first, last - first + 1);
    // The length check rejects trailing words: "-Uninstall now" has 14 characters, against 10 for
    // the switch.
    if (word.size() != std::wcslen(kSwitch)) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // Each character is lowered before the comparison, so "-UNINSTALL" matches too.
        if (static_cast<wchar_t>(std::towlower(word[i])) != kSwitch[i]) return false;
    }
    return true;
}

const std::array<const wchar_t*, 7> kLogLevels = {L"None",         L"Critical",     L"Warnings",   L"Info",
                                                  L"FunctionTrace", L"FunctionData", L"FunctionAll"};
// Positions 0 to 6 are the stored LogLocation numbers.
const std::array<const wchar_t*, 7> kLogLocations = {L"C:\\", L"D:\\", L"E:\\", L"F:\\", L"G:\\", L"H:\\", L"I:\\"};

int LogTableIndex(const std::array<const wchar_t*, 7>& table, const std::wstring& text, int current) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (text == table[i]) return static_cast<int>(i);
    }
    // An unmatched text keeps the caller's current value, so a stored number that the combo cannot
    // show survives a save.
    return current;
}

}  // namespace cfgtool
