#pragma once
// The printer page's tables and texts, free of Windows so they are tested
// natively: code pages, result texts, the escape prefix of the print
// buttons, the argument rows of the combos and the sample receipt's lines.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sotest {

struct CodePageRow {
    const wchar_t* name;
    int code;         // the CharacterSet value Set writes
    int windowsCodePage;  // for text conversion; 0 is the system ANSI code page
};

// The code page combo's 50 rows in order; row 6 (CP437) is selected at start.
extern const std::span<const CodePageRow> kCodePageRows;
constexpr int kDefaultCodePageRow = 6;
// Text goes to the service object as typed (0) until a table is chosen whose
// text the service object cannot convert itself.
constexpr int kDefaultConversionCodePage = 0;

// The printer code of a name typed or chosen in the combo; any other text is 0.
int CodeOfCodePageName(const std::wstring& name);
// The Windows code page that converts text for a printer code; 0 (the system
// ANSI code page) for a code the map does not hold.
int WindowsCodePageOf(int code);
// The service object converts the application's text to the code page of
// the printer table in use where it knows that code page; text for the
// other tables is converted here, as before, and carried in the ANSI code page.
bool ServiceObjectConverts(int code);
// The code page sotest converts text to for a printer code; 0: sent as typed.
int ConversionCodePageOf(int code);

// The output box's text for a failed call, by ResultCode ("" outside the table).
const wchar_t* ResultText(long resultCode);

// What PrintNormal and PrintImmediate send before the text: bold, underline,
// alignment (none for row -1), character size and font.
std::wstring EscapePrefix(bool bold, bool underline, int alignmentRow, int sizeRow, int fontRow);

// Argument values of the combo rows (-1 rows are not allowed here).
long SymbologyOfRow(int row);
long BarcodeAlignmentOfRow(int row);      // -1 .. -3
long BarcodeTextPositionOfRow(int row);   // -11 .. -13

struct RotationRow {
    long rotation;
    const wchar_t* successText;
};
extern const std::span<const RotationRow> kRotationRows;

struct PageModeRow {
    long control;
    const wchar_t* action;
};
extern const std::span<const PageModeRow> kPageModeRows;

// Print Memery Bitmap's text: two characters per byte, each half plus 0x30.
std::wstring NibbleText(std::span<const std::uint8_t> bytes);

// The sample receipt's print pass before its barcode: the lines given to
// PrintNormal in order, and the position of the step that copies
// RecLineHeight into RecLineSpacing (it comes before that line).
struct ReceiptPass {
    std::vector<std::wstring> lines;
    std::size_t lineSpacingBefore;
};
ReceiptPass SampleReceiptLines(const std::wstring& dateText, const std::wstring& timeText);
extern const wchar_t* const kSampleReceiptBarcode;

}  // namespace sotest
