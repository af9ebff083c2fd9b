// The printer page's tables against what an installer sees and what the
// printer receives.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sotest/printer_rules.h"

namespace sotest {
namespace {

// The table must have exactly 50 rows. kDefaultCodePageRow has to index the CP437 row, and the
// last row (index 49) is CP874, so adding or reordering rows breaks these checks.
TEST(CodePages, FiftyRowsWithCp437SelectedAtStart) {
    ASSERT_EQ(kCodePageRows.size(), 50u);
    EXPECT_STREQ(kCodePageRows[kDefaultCodePageRow].name, L"CP437 [U.S.A., Standard Europe]");
    EXPECT_STREQ(kCodePageRows[49].name, L"CP874");
}

// Two lookups are checked together. CodeOfCodePageName maps a row's exact name to the printer's
// code, and WindowsCodePageOf maps that code to a Windows code page, where 0 stands for the system
// ANSI code page.
TEST(CodePages, NameGivesPrinterCodeAndCodeGivesWindowsCodePage) {
    struct Case {
        const wchar_t* name;
        int code;
        int windowsCodePage;
    };
    // The last two cases show that the name lookup is exact. An unknown or differently cased name
    // gives code 0, and code 0 maps to code page 437.
    const Case cases[] = {
        {L"GBK [Simplified Chinese]", 255, 936},
        {L"CP1252 [Latin I]", 16, 1252},
        {L"ISO-8859-15 [Latin 9]", 44, 28605},
        {L"SHIFT-JIS", 252, 0},  // the system ANSI code page
        {L"EUC-KR", 251, 0},
        {L"UNICODE", 250, 0},
        {L"no such code page", 0, 437},  // typed text counts as code 0
        {L"cp1252 [latin i]", 0, 437},   // case counts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeOfCodePageName(c.name), c.code) << c.code;
        EXPECT_EQ(WindowsCodePageOf(c.code), c.windowsCodePage) << c.code;
    }
    // Codes with no row, such as 11 through 14 and 99, also map to 0. From the return value alone
    // they look like the tables that use the ANSI code page.
    for (int unnamed : {11, 12, 13, 14, 99}) EXPECT_EQ(WindowsCodePageOf(unnamed), 0) << unnamed;
}

// The service object converts text for the tables whose code page it
// knows; sotest converts only for the others, and sends the rest as typed.
TEST(CodePages, SotestConvertsOnlyWhatTheServiceObjectCannot) {
    // Each pair is a printer code and the code page sotest converts with, where 0 means sotest
    // leaves the text alone. Among these cases only codes 1, 8 and 10 are converted, to 932, 866
    // and 720.
    const struct {
        int code;
        int conversion;
    } cases[] = {{0, 0}, {2, 0}, {16, 0}, {19, 0}, {255, 0}, {252, 0}, {1, 932}, {8, 866}, {10, 720}, {99, 0}};
    for (const auto& c : cases) EXPECT_EQ(ConversionCodePageOf(c.code), c.conversion) << c.code;
    EXPECT_EQ(kDefaultConversionCodePage, 0) << "the configured table's text goes as typed";
}

TEST(ResultTexts, KnownCodesHaveTextsOthersAreEmpty) {
    // The texts are compared character for character, so their embedded CR-LF pairs, tabs and
    // leading blanks are part of the contract.
    EXPECT_STREQ(ResultText(101), L"ErrorCode(Closed) \r\n Attempt was made to access a device that is closed");
    EXPECT_STREQ(ResultText(104), L"ErrorCode(NoService) \r\nThe Control cannot communicate with the Service Object. "
                                  L"\r\n\t\t\tMost likely, a setup or configuration error must be corrected");
    EXPECT_STREQ(ResultText(115), L"ErrorCode(Deprecated) \r\n   The requested operation can not be performed since it "
                                  L"has been deprecated.");
    // Codes next to known ones (100, 114, 116) and unrelated ones (0, 302) give an empty string,
    // which EXPECT_STREQ compares with L"".
    for (long other : {0L, 100L, 114L, 116L, 302L}) EXPECT_STREQ(ResultText(other), L"") << other;
}

TEST(EscapePrefix, PlainLeftSmallFontA) {
    // With both flags false the prefix carries the negated sequences "!bC" and "!uC". Alignment 0
    // gives left "lA", size 0 gives "1C", and font 0 gives "0fT".
    EXPECT_EQ(EscapePrefix(false, false, 0, 0, 0), L"\x1B|!bC\x1B|!uC\x1B|lA\x1B|1C\x1B|0fT");
}

TEST(EscapePrefix, BoldUnderlineRightDoubleHighAndWideFontBWithoutAlignment) {
    // Size 3 becomes "4C", one above the value, just as 0 gave "1C" and 1 gives "2C" below.
    // Alignment 2 becomes right "rA", and font 1 becomes "1fT".
    EXPECT_EQ(EscapePrefix(true, true, 2, 3, 1), L"\x1B|bC\x1B|uC\x1B|rA\x1B|4C\x1B|1fT");
    // Alignment -1 leaves the alignment sequence out altogether, so the prefix has four sequences
    // instead of five.
    EXPECT_EQ(EscapePrefix(true, false, -1, 1, 0), L"\x1B|bC\x1B|!uC\x1B|2C\x1B|0fT");
}

TEST(ComboRows, BarcodeArguments) {
    const long symbologies[] = {101, 102, 104, 103, 108, 106, 107, 109, 110, 204, 201};
    // The combo's row order is not the order of the symbology codes: row 2 is 104 and row 3 is
    // 103. This list must therefore follow the combo's rows exactly.
    for (int row = 0; row < 11; ++row) EXPECT_EQ(SymbologyOfRow(row), symbologies[row]) << row;
    EXPECT_EQ(BarcodeAlignmentOfRow(1), -2);
    EXPECT_EQ(BarcodeTextPositionOfRow(2), -13);
    EXPECT_EQ(kRotationRows[1].rotation, 0x1102);
    EXPECT_EQ(kPageModeRows[2].control, 3);
}

TEST(MemoryBitmap, TwoCharactersPerByteBetween0x30And0x3F) {
    const std::vector<std::uint8_t> bmHeader = {0x42, 0x4D, 0x00, 0xFF};
    EXPECT_EQ(NibbleText(bmHeader), L"424=00??");
}

TEST(SampleReceipt, ItemLinesAre45ColumnsAndDateIsIndented) {
    const ReceiptPass pass = SampleReceiptLines(L"December 12, 2026", L"PM 08:15");
    ASSERT_EQ(pass.lines.size(), 14u);
    EXPECT_EQ(pass.lines[1], L"\x1B|2uC" + std::wstring(29, L' ') + L"December 12, 2026\n");
    EXPECT_EQ(pass.lines[3], L"0013            0031                 PM 08:15\n");
    // A size of 46 is 45 columns plus the newline, for each plain item line.
    for (std::size_t i : {5u, 6u, 8u, 9u, 11u, 12u}) EXPECT_EQ(pass.lines[i].size(), 46u) << i;
    EXPECT_EQ(pass.lines[10], L"\x1B|bCTotal                                  $41.80\n");
    // The closing rule is 45 dashes followed by the newline, with one more escape sequence after
    // the newline.
    EXPECT_EQ(pass.lines[13], L"\x1B|N" + std::wstring(45, L'-') + L"\n\x1B|lF");
    EXPECT_EQ(pass.lineSpacingBefore, 2u);
}

}  // namespace
}  // namespace sotest
