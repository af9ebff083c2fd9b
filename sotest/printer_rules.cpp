/*
 * Lookup tables and pure functions behind the printer page's controls: the code page table maps
 * combo names to printer codes and to the Windows code pages used for text conversion, the result
 * table gives the output box's failure text, and small helpers turn combo rows into method
 * arguments. EscapePrefix and SampleReceiptLines build the escape-laden strings passed to printing
 * calls, using the single-character kEsc as the prefix of every sequence. Every lookup is a linear
 * scan over a fixed array that falls back to a default value when nothing matches, so none of them
 * fails.
 */
#include "sotest/printer_rules.h"

#include <array>
#include <cwchar>

namespace sotest {
namespace {

// Each row is name, printer code, Windows code page; several codes share one Windows page (7, 8
// and 21 all use 866), and a 0 page means the system ANSI code page.
const CodePageRow kRows[] = {
    {L"GBK [Simplified Chinese]", 255, 936},
    {L"BIG5 [Traditional Chinese]", 254, 950},
    {L"UTF-8", 253, 65001},
    {L"SHIFT-JIS", 252, 0},
    {L"EUC-KR", 251, 0},
    {L"UNICODE", 250, 0},
    {L"CP437 [U.S.A., Standard Europe]", 0, 437},
    {L"Katakana", 1, 932},
    {L"CP850 [Multilingual]", 2, 850},
    {L"CP860 [Portuguese]", 3, 860},
    {L"CP863 [Canadian]", 4, 863},
    {L"CP865 [Nordic]", 5, 865},
    {L"CP1251 [Cyrillic]", 6, 1251},
    {L"CP866 [Cyrillic]", 7, 866},
    {L"MIK [Cyrillic/Bulgarian]", 8, 866},
    {L"CP755 [East Europe]", 9, 755},
    {L"Iran", 10, 720},
    {L"CP862 [Hebrew]", 15, 862},
    {L"CP1252 [Latin I]", 16, 1252},
    {L"CP1253 [Greek]", 17, 1253},
    {L"CP852 [Latina 2]", 18, 852},
    {L"CP858 [Multilingual Latin I + Euro]", 19, 858},
    {L"Iran II", 20, 720},
    {L"Latvian", 21, 866},
    {L"CP864 [Arabic]", 22, 864},
    {L"ISO-8859-1 [West Europe]", 23, 28591},
    {L"CP737 [Greek]", 24, 737},
    {L"CP1257 [Baltic]", 25, 1257},
    {L"Thai", 26, 874},
    {L"CP720 [Arabic]", 27, 720},
    {L"CP855 [Cyrillic]", 28, 855},
    {L"CP857 [Turkish]", 29, 857},
    {L"CP1250 [Central Europe]", 30, 1250},
    {L"CP775 [Baltic]", 31, 775},
    {L"CP1254 [Turkish]", 32, 1254},
    {L"CP1255 [Hebrew]", 33, 1255},
    {L"CP1256 [Arabic]", 34, 1256},
    {L"CP1258 [Vietnam]", 35, 1258},
    {L"ISO-8859-2 [Latin 2]", 36, 28592},
    {L"ISO-8859-3 [Latin 3]", 37, 28593},
    {L"ISO-8859-4 [Baltic]", 38, 28594},
    {L"ISO-8859-5 [Cyrillic]", 39, 28595},
    {L"ISO-8859-6 [Arabic]", 40, 28596},
    {L"ISO-8859-7 [Greek]", 41, 28597},
    {L"ISO-8859-8 [Hebrew]", 42, 28598},
    {L"ISO-8859-9 [Turkish]", 43, 28599},
    {L"ISO-8859-15 [Latin 9]", 44, 28605},
    {L"Thai2", 45, 874},
    {L"CP856", 46, 856},
    {L"CP874", 47, 874},
};

struct ResultTextRow {
    long code;
    const wchar_t* text;
};

// Codes not listed here, such as 114 or success, get an empty text from ResultText.
const ResultTextRow kResultTexts[] = {
    {101, L"ErrorCode(Closed) \r\n Attempt was made to access a device that is closed"},
    {102, L"ErrorCode(Claimed) \r\n Attempt was made to access a device that is claimed by another process"},
    {103, L"ErrorCode(NotClaimed) \r\nAttempt was made to access an exclusive-use device that must be claimed before "
          L"the method or property set action can be used."},
    {104, L"ErrorCode(NoService) \r\nThe Control cannot communicate with the Service Object. \r\n\t\t\tMost likely, a "
          L"setup or configuration error must be corrected"},
    {105, L"ErrorCode(Disabled) \r\n Cannot perform operation while device is disabled."},
    {106, L"ErrorCode(Illegal) \r\n  Attempt was made to perform an illegal or unsupported operation with the device, "
          L"or an invalid."},
    {107, L"ErrorCode(NoHardware) \r\n The Physical Device is not connected to the system or is not powered on."},
    {108, L"ErrorCode(Off Line) \r\n The Physical Device is off-line."},
    {109, L"ErrorCode(No Exist) \r\n The file name (or other specified value) does not exist"},
    {110, L"ErrorCode(Exist) \r\n  The file name (or other specified value) already exists."},
    {111, L"ErrorCode(Failure) \r\n  The Device cannot perform the requested procedure."},
    {112, L"ErrorCode(Timeout) \r\n  The Service timed out waiting for a response from the Physical Device."},
    {113, L"ErrorCode(Busy) \r\n   The current Service state does not allow this request."},
    {115, L"ErrorCode(Deprecated) \r\n   The requested operation can not be performed since it has been deprecated."},
};

// Symbology combo rows: UPCA UPCE EAN13 EAN8 CODE39 I25 CODABAR CODE93 CODE128 QR PDF417.
constexpr long kSymbologies[] = {101, 102, 104, 103, 108, 106, 107, 109, 110, 204, 201};

// PTR_RP_NORMAL; PTR_RP_LEFT90, PTR_RP_RIGHT90 with PTR_RP_BARCODE; PTR_RP_ROTATE180.
const RotationRow kRotations[] = {
    {0x0001, L"Rotate Zevere:Success"},
    {0x1102, L"Rotate Left90:Success"},
    {0x1101, L"Rotate Right90:Success"},
    {0x0103, L"Rotate Rotate180:Success"},
};

const PageModeRow kPageModes[] = {
    {1, L"Enter PageMode"},
    {2, L"Page Mode Print Save"},
    {3, L"Page Mode Print And Exit"},
    {4, L"Cancel Page Mode"},
};

// A one-character string holding ESC, concatenated in front of every escape sequence built below.
const std::wstring kEsc(1, L'\x1B');

}  // namespace

// These spans cover the whole arrays above, so their sizes follow the initializers; the header's
// 50 code page rows are the 50 entries of kRows.
const std::span<const CodePageRow> kCodePageRows(kRows);
const std::span<const RotationRow> kRotationRows(kRotations);
const std::span<const PageModeRow> kPageModeRows(kPageModes);
const wchar_t* const kSampleReceiptBarcode = L"123456789012";

// Compares the whole text exactly; an unmatched name returns 0, the same code as the CP437 row, so
// the two cannot be told apart by the result.
int CodeOfCodePageName(const std::wstring& name) {
    for (const CodePageRow& row : kCodePageRows) {
        if (name == row.name) return row.code;
    }
    return 0;
}

int WindowsCodePageOf(int code) {
    // Codes without a row (11 to 14) and the multi-byte printer codes 250 to
    // 252 are converted with the system ANSI code page.
    for (const CodePageRow& row : kCodePageRows) {
        // The first row with this code wins; code 8 (MIK) returns 866.
        if (row.code == code) return row.windowsCodePage;
    }
    return 0;
}

bool ServiceObjectConverts(int code) {
    // The printer tables whose code page the service object knows.
    static const int kConverted[] = {0,  2,  3,  4,  5,  6,  7,  15, 16, 17, 18, 19, 22, 23, 24,  25,  27,  28,  29, 30,
                                     31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 47, 251, 252, 253, 254, 255};
    // Linear scan of the fixed list; for example 1 (Katakana) and 26 (Thai) are absent, so they
    // are converted here.
    for (int converted : kConverted)
        if (converted == code) return true;
    return false;
}

// Example: code 0 is in the list, so 0 (sent as typed); code 1 is not, so 932; code 250 is not
// listed either and has a 0 page in the table, so it also gives 0.
int ConversionCodePageOf(int code) { return ServiceObjectConverts(code) ? 0 : WindowsCodePageOf(code); }

// The returned pointer is to a string literal, so it stays valid for the program's lifetime.
const wchar_t* ResultText(long resultCode) {
    for (const ResultTextRow& row : kResultTexts) {
        if (row.code == resultCode) return row.text;
    }
    return L"";
}

// Emits, in order, bold, underline, optional alignment, size and font; for bold on, underline off,
// alignment 1, size row 0 and font row 2 the result is ESC|bC ESC|!uC ESC|cA ESC|1C ESC|2fT.
std::wstring EscapePrefix(bool bold, bool underline, int alignmentRow, int sizeRow, int fontRow) {
    static const wchar_t* const kAlignments[] = {L"|lA", L"|cA", L"|rA"};
    std::wstring prefix = kEsc + (bold ? L"|bC" : L"|!bC") + kEsc + (underline ? L"|uC" : L"|!uC");
    // Rows outside 0 to 2, such as -1 for no selection, add no alignment sequence at all.
    if (alignmentRow >= 0 && alignmentRow < 3) prefix += kEsc + kAlignments[alignmentRow];
    // Size rows are zero-based while the sequence number starts at 1, hence the +1; the font row
    // is used unchanged.
    prefix += kEsc + L"|" + std::to_wstring(sizeRow + 1) + L"C";
    prefix += kEsc + L"|" + std::to_wstring(fontRow) + L"fT";
    return prefix;
}

long SymbologyOfRow(int row) {
    // Any row outside the table, including -1, falls back to the first symbology.
    return row >= 0 && row < static_cast<int>(std::size(kSymbologies)) ? kSymbologies[row] : kSymbologies[0];
}
// Row 0 gives -1, row 2 gives -3, and any other row gives -1, the same value as row 0; the text
// position maps likewise to -11 through -13.
long BarcodeAlignmentOfRow(int row) { return row >= 0 && row < 3 ? -1 - row : -1; }
long BarcodeTextPositionOfRow(int row) { return row >= 0 && row < 3 ? -11 - row : -11; }

std::wstring NibbleText(std::span<const std::uint8_t> bytes) {
    std::wstring text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // Each half is added to 0x30 without a hex letter step: byte 0x3A becomes '3' (0x33) then
        // ':' (0x3A), so halves 10 to 15 land on ':' to '?'.
        text += static_cast<wchar_t>((byte >> 4) + 0x30);
        text += static_cast<wchar_t>((byte & 0x0F) + 0x30);
    }
    return text;
}

ReceiptPass SampleReceiptLines(const std::wstring& dateText, const std::wstring& timeText) {
    // The separator line: ESC|N, 45 dashes and a newline, used twice below; the last line also
    // appends ESC|lF after it.
    const std::wstring rule = kEsc + L"|N" + std::wstring(45, L'-') + L"\n";
    ReceiptPass pass;
    pass.lines = {
        kEsc + L"|4C" + kEsc + L"|bCReceipt\n",
        kEsc + L"|2uC" + std::wstring(29, L' ') + dateText + L"\n",
        L"No.             Receiver             Time\n",
        L"0013            0031                 " + timeText + L"\n",
        rule,
        L"Dairy(020217)                          $28.00\n",
        L"Frozen(020219)                         $12.00\n",
        rule,
        L"Subtotal                               $40.00\n",
        L"Sales Tax                               $1.80\n",
        kEsc + L"|bCTotal                                  $41.80\n",
        L"Payment                                $50.00\n",
        L"Change                                  $8.20\n",
        rule + kEsc + L"|lF",
    };
    // Index 2 is the column header line "No. Receiver Time", so the line-spacing step runs after
    // the title and date lines and before the header.
    pass.lineSpacingBefore = 2;
    return pass;
}

}  // namespace sotest
