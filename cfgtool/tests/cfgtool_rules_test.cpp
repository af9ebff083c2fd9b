// cfgtool's platform-free rules: what the printer receives from the Set
// buttons, the summary an installer reads, and the values the dialogs accept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <set>
#include <string>

#include "cfgtool/code_page_table.h"
#include "cfgtool/printer_rules.h"

using namespace cfgtool;

namespace {

// Joins the bytes as two-digit uppercase hex separated by single spaces, e.g. {0x1B, 0x45} gives
// "1B 45", and an empty vector gives ""; the 4-char buffer holds the space, two digits and the
// terminator.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char byte[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(byte, sizeof byte, "%s%02X", text.empty() ? "" : " ", b);
        text += byte;
    }
    return text;
}

// Returns the index of the first row whose name equals name character for character, or -1; the
// names below must match the table text exactly, punctuation included.
int RowOf(const wchar_t* name) {
    for (std::size_t i = 0; i < kCodePageTable.size(); ++i) {
        if (std::wcscmp(kCodePageTable[i].name, name) == 0) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

TEST(CodePageTable, FiftyFourRowsWithTheirCodesAndNames) {
    std::set<int> codes;
    // The codes are collected in a set, so a size of 54 proves 54 distinct codes; a repeated code
    // would shrink the set and fail.
    for (const CodePageRow& row : kCodePageTable) codes.insert(row.code);
    EXPECT_EQ(codes.size(), 54u);
    for (int absent : {11, 12, 13, 14}) EXPECT_EQ(codes.count(absent), 0u) << absent;
    EXPECT_EQ(kCodePageTable[kDefaultCodePageRow].code, 0);
    // These checks pin row positions, so reordering the table breaks them; row 0 holds 255 and the
    // last row 51, so rows are not in ascending code order.
    EXPECT_EQ(RowOf(L"CP437 [U.S.A., Standard Europe]"), 6);
    EXPECT_EQ(RowOf(L"CP755 [East Europe\uFF0CLatvian 2]"), 15);
    EXPECT_EQ(RowOf(L"CP858 Multilingual Latin \u2160+Euro)"), 21);
    EXPECT_EQ(RowOf(L"WCP1250[Central Eurpoe]"), 32);
    EXPECT_EQ(kCodePageTable[0].code, 255);
    EXPECT_EQ(kCodePageTable[53].code, 51);
}

TEST(SettingPacket, TheFramesAPrinterReceives) {
    struct Case {
        int interfaceIndex;
        PrinterSetting setting;
        int row;
        const char* frame;
    };
    // Only these two cases compare whole frames byte for byte; the checks after them assert just
    // the size, index 4, index 6 or the last bytes.
    const Case cases[] = {
        // CP437 over USB: CRC 0x2236.
        {kUsb, PrinterSetting::codePage, 6, "1B 1B 45 02 01 02 02 02 00 00 00 36 22 00 00"},
        // 58 mm over COM: CRC 0xAC7B.
        {kCom, PrinterSetting::printMode, 1, "1B 1B 45 02 02 02 1A 01 00 00 00 7B AC 55"},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(SettingPacket(c.interfaceIndex, c.setting, c.row)), c.frame);
    const auto eighty = SettingPacket(kENet, PrinterSetting::printMode, 0);
    EXPECT_EQ(eighty.size(), 14u);
    EXPECT_EQ(eighty[4], 0x03);
    EXPECT_EQ(eighty.back(), 0x33);
    const auto fontC = SettingPacket(kLpt, PrinterSetting::character, 2);
    EXPECT_EQ(fontC[4], 0x07);
    EXPECT_EQ(fontC[6], 0x16);
    EXPECT_EQ(fontC.back(), 2);
    const auto chinese = SettingPacket(kENet, PrinterSetting::codePage, 0);
    EXPECT_EQ(Hex({chinese.end() - 2, chinese.end()}), "FF 00");
}

TEST(InterfaceSummary, TextPerInterface) {
    PortSelection selection = {};
    CopyField(selection.serialPort, L"COM3");
    // The last three serial fields are list indices: 2, 1 and 1 give Parity EVEN, StopBits 1.5 and
    // the flow-control text, while baud rate and byte size print as plain numbers.
    selection.serial = {9600, 8, 2, 1, 1};
    CopyField(selection.ipAddress, L"192.168.0.5");
    CopyField(selection.lptPort, L"LPT1:");
    CopyField(selection.usb.name, L"vid_0aa7&pid_0300");
    EXPECT_EQ(InterfaceSummary(kCom, selection),
              L"Interface Type:COM\r\nPort: COM3\r\nBaudRate: 9600\r\nByteSizes: 8\r\nParity: EVEN\r\nStopBits: "
              L"1.5\r\nFlowControl: HardWard");
    EXPECT_EQ(InterfaceSummary(kENet, selection), L"Interface Type:ENet\r\nIP Address: 192.168.0.5\r\nPort: 9100");
    EXPECT_EQ(InterfaceSummary(kLpt, selection), L"Interface Type:LPT\r\nLPT Port: LPT1:");
    EXPECT_EQ(InterfaceSummary(kUsb, selection), L"Interface Type:USB\r\nUSB Port: vid_0aa7&pid_0300");
    // An unknown interface index yields only the label line.
    EXPECT_EQ(InterfaceSummary(-1, selection), L"Interface Type:");
    // Stored values outside the lists show nothing rather than garbage.
    selection.serial = {0, 0, 7, -1, 3};
    // Indices 7, -1 and 3 print empty, while a baud rate of 0 still prints as 0.
    EXPECT_EQ(InterfaceSummary(kCom, selection),
              L"Interface Type:COM\r\nPort: COM3\r\nBaudRate: 0\r\nByteSizes: 0\r\nParity: \r\nStopBits: "
              L"\r\nFlowControl: ");
}

TEST(PortDialogRules, BaudRateRows) {
    // The six listed rates map to rows 0 to 5; any other rate, such as 14400 or 0, falls back to
    // row 2, the 19200 row.
    const std::pair<int, int> cases[] = {{4800, 0}, {9600, 1}, {19200, 2}, {38400, 3}, {57600, 4},
                                         {115200, 5}, {14400, 2}, {0, 2}};
    for (const auto& [baud, row] : cases) EXPECT_EQ(BaudRateRow(baud), row) << baud;
}

TEST(PortDialogRules, EthernetPortField) {
    const std::pair<const wchar_t*, int> accepted[] = {{L"9100", 9100}, {L"1024", 1024}, {L"49151", 49151}};
    for (const auto& [text, port] : accepted) EXPECT_EQ(EthernetPort(text), port) << text;
    // The refused texts are empty text, 1023 and 49152 just past the bounds, 4000 inside them,
    // non-digits, a sign, a leading space, and a digit string too long for any integer.
    for (const wchar_t* refused : {L"", L"1023", L"49152", L"4000", L"91a0", L"-9100", L" 9100", L"99999999999999999999"})
        EXPECT_FALSE(EthernetPort(refused).has_value()) << refused;
    // The address is read high byte first: 0xC0A80005 splits into C0, A8, 00, 05, printed as
    // 192.168.0.5.
    EXPECT_EQ(FormatIPv4(0xC0A80005), L"192.168.0.5");
    EXPECT_EQ(FormatIPv4(0), L"0.0.0.0");
}

TEST(PortDialogRules, UsbFilterAndEntryName) {
    const std::wstring epson = L"\\\\?\\usb#vid_04b8&pid_0e03#5&1a2b3c&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    EXPECT_TRUE(UsbPathIsSupportedPrinter(epson));
    // The entry name is the text between the first and second '#' of the path; a path with no '#'
    // gives empty text.
    EXPECT_EQ(UsbEntryName(epson), L"vid_04b8&pid_0e03");
    EXPECT_FALSE(UsbPathIsSupportedPrinter(L"\\\\?\\usb#vid_046d&pid_c52b#6&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"));
    // Vendor of one pair with the product of another is no match.
    EXPECT_FALSE(UsbPathIsSupportedPrinter(L"\\\\?\\usb#vid_04b8&pid_0300#1#{x}"));
    EXPECT_EQ(UsbEntryName(L"no hash"), L"");
}

TEST(CommandLine, OnlyTheWholeRemovalSwitchInAnyCase) {
    // Case is ignored and surrounding spaces are allowed, but the switch must be the whole line:
    // extra words, a missing dash, a slash or a cut-off name are refused.
    for (const wchar_t* yes : {L"-Uninstall", L"-uninstall", L"-UNINSTALL", L" -Uninstall "})
        EXPECT_TRUE(IsUninstallCommandLine(yes)) << yes;
    for (const wchar_t* no : {L"", L"-Uninstall now", L"Uninstall", L"-Uninstal", L"/Uninstall", L"x -Uninstall"})
        EXPECT_FALSE(IsUninstallCommandLine(no)) << no;
}

TEST(LogTables, TextsToStoredValues) {
    // The third argument comes back when the text is not in the table, so an unknown entry leaves
    // the stored index unchanged.
    EXPECT_EQ(LogTableIndex(kLogLevels, L"FunctionAll", 0), 6);
    EXPECT_EQ(LogTableIndex(kLogLevels, L"Critical", 0), 1);
    EXPECT_EQ(LogTableIndex(kLogLocations, L"D:\\", 0), 1);
    // A drive outside C: to I: keeps the stored location.
    EXPECT_EQ(LogTableIndex(kLogLocations, L"Z:\\", 4), 4);
    // DecimalValue skips leading spaces, takes a sign and stops at the first non-digit; empty text
    // gives 0.
    EXPECT_EQ(DecimalValue(L"  -12abc"), -12);
    EXPECT_EQ(DecimalValue(L""), 0);
    EXPECT_EQ(DecimalValue(L"300"), 300);
}
