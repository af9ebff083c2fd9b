// Message texts and port-name rules shared by the dialog programs.
#include <gtest/gtest.h>

#include "dialog_common/po_text.h"
#include "dialog_common/port_names.h"

using namespace dialogs;

namespace {

// A row that is not in the common table, so a hit on it shows that program rows are searched.
const PoTextRow kProgramRows[] = {{"PO_ERR_SELECT_PRINTER_TYPE", L"Please Select Printer Type!", L"请选择打印机类型"}};

std::wstring Text(const char* name, bool chinese) {
    // Prefilled so that a failed lookup returns "untouched".
    wchar_t buffer[kPoTextBufferSize] = L"untouched";
    CopyPoText(kProgramRows, name, chinese, buffer);
    return buffer;
}

}  // namespace

TEST(PoText, ProgramRowsAndSharedRowsInBothLanguages) {
    EXPECT_EQ(Text("PO_ERR_SELECT_PRINTER_TYPE", false), L"Please Select Printer Type!");
    EXPECT_EQ(Text("PO_ERR_SELECT_PRINTER_TYPE", true), L"请选择打印机类型");
    EXPECT_EQ(Text("PO_ERR_PRINT_STATUS_IS_NOT_READY", false), L"Operation failed,Printer is not ready");
    EXPECT_EQ(Text("PO_ERR_PRINT_STATUS_IS_NOT_READY", true), L"操作失败，打印机未处于就绪状态");
    EXPECT_EQ(Text("PO_ERR_NOT_FINE_USB_PRINTER", false), L"Can't find usb printer");
    // kRows has eleven entries.
    EXPECT_EQ(kCommonPoTexts.size(), 11u);
}

TEST(PoText, UnknownNameLeavesTheBufferAlone) {
    wchar_t buffer[kPoTextBufferSize] = L"untouched";
    EXPECT_FALSE(CopyPoText(kProgramRows, "PO_ERR_NO_SUCH", false, buffer));
    // A null name fails before any search.
    EXPECT_FALSE(CopyPoText(kProgramRows, nullptr, false, buffer));
    EXPECT_EQ(std::wstring(buffer), L"untouched");
}

TEST(PoText, OnlySimplifiedChineseSelectsTheChineseColumn) {
    EXPECT_TRUE(IsSimplifiedChineseLanguage(0x0804));
    // Any language id but 0x0804 selects the English column.
    EXPECT_FALSE(IsSimplifiedChineseLanguage(0x0404));  // Traditional Chinese
    EXPECT_FALSE(IsSimplifiedChineseLanguage(0x0409));
}

TEST(PortNames, ComAndLptNamesAsTheSpoolerListsThem) {
    struct Case {
        const wchar_t* name;
        bool com;
        bool lpt;
    };
    // A trailing colon is required, so "COM1" and "LPT" fail; "" fails because the prefix does not
    // match.
    const Case cases[] = {
        {L"COM1:", true, false}, {L"com12:", true, false}, {L"COM1", false, false}, {L"LPT1:", false, true},
        {L"lpt2:", false, true}, {L"LPT", false, false},   {L"FILE:", false, false}, {L"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsComPortName(c.name), c.com) << c.name;
        EXPECT_EQ(IsLptPortName(c.name), c.lpt) << c.name;
    }
    EXPECT_FALSE(IsComPortName(nullptr));
}

TEST(PortNames, PhysicalComIsOneOfTheListedInterfaces) {
    // second is declared first so first.next can point at it; zero initialization leaves
    // second.next null, which ends the list.
    SSerInfo second = {};
    std::wcscpy(second.portName, L"COM7");
    SSerInfo first = {};
    std::wcscpy(first.portName, L"COM3");
    first.next = &second;
    EXPECT_TRUE(IsPhysicalComPortName(L"COM7:", &first));
    // COM9 is not listed, while with a null list any COM name counts.
    EXPECT_FALSE(IsPhysicalComPortName(L"COM9:", &first));
    EXPECT_TRUE(IsPhysicalComPortName(L"COM9:", nullptr));
    EXPECT_FALSE(IsPhysicalComPortName(L"LPT1:", nullptr));
}

TEST(PortNames, PortNameFromTheLastComOfAFriendlyName) {
    EXPECT_EQ(PortNameFromFriendlyName(L"COM-Port Adapter (COM7)"), L"COM7");
    EXPECT_EQ(PortNameFromFriendlyName(L"USB Serial Port (COM12)"), L"COM12");
    // The lower-case search is used only because no "COM" occurs.
    EXPECT_EQ(PortNameFromFriendlyName(L"virtual port com3"), L"com3");
    // A name without a COM gives an empty string.
    EXPECT_EQ(PortNameFromFriendlyName(L"Printer port"), L"");
    EXPECT_TRUE(IsDigit(L'0') && IsDigit(L'9') && !IsDigit(L'a') && !IsDigit(L'/'));
}
