// PrintBarCode's arguments become the barcode commands a receipt printer
// expects; a refused symbol leaves only the settings that came before it.
#include <gtest/gtest.h>

#include <string>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/opos_codes.h"
#include "svcobj/printer/barcode.h"
#include "svcobj/foundation/opos_ptr.h"
#include "svcobj/escpos/tests/test_bytes.h"

namespace {

// One parameterised case: the map mode and request given to AppendBarCode, and a builder that
// replays the expected Cmd calls so that the comparison is made on bytes produced by Ops, not on
// hand-written hex.
struct BarCodeCase {
    const char* name;
    // In these cases 1 keeps heights and widths in dots (10 stays 10), while 4 reads them as
    // hundredths of a millimetre at 8 dots a millimetre, so 1000 becomes 80.
    int mapMode;
    BarCodeRequest request;
    std::function<void(Cmd&)> expected;
};

class BarCodeCommands : public ::testing::TestWithParam<BarCodeCase> {};

// The whole appended byte stream is compared, so an extra, missing or reordered setting command
// fails a case just as a wrong symbol does.
TEST_P(BarCodeCommands, AppendsTheOperationsOfItsSymbology) {
    const BarCodeCase& c = GetParam();
    EscCmd pending;
    ASSERT_EQ(AppendBarCode(pending, c.mapMode, c.request), OPOS_SUCCESS);
    EXPECT_EQ(HexOf(pending), Ops(c.expected));
}

// Receipt station, centred, text below, height 10 and width 3 unless given. In these cases small
// widths such as 2, 3 or 6 come through as the module itself, while widths of 20 and up are
// divided by the symbol's module count.
BarCodeRequest Req(long symbology, std::string_view data, long height = 10, long width = 3,
                   long alignment = PTR_BC_CENTER, long textPosition = PTR_BC_TEXT_BELOW) {
    return {PTR_S_RECEIPT, data, symbology, height, width, alignment, textPosition};
}

// Takes the request by value, so turning it leaves the Req it came from untouched.
BarCodeRequest Turned(BarCodeRequest r, long rotation) {
    r.rotation = rotation;
    return r;
}

// Expected order in each case: justification (plus a left margin for a numeric alignment), HRI
// position, then height and width except for QR, any page-mode setup, the symbol, and last any
// resets.
const BarCodeCase kCases[] = {
    {"UpcACentredTextBelow", 1, Req(PTR_BCS_UPCA, "12345678901"),
     [](Cmd& c) {
         // Centred becomes justification 1 and text below becomes HRI position 2; the 11 digits
         // are sent as given.
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(10); c.SetBarCodeWidth(3);
         c.PrintUpcBarCode("12345678901", 0x41);
     }},
    {"UpcEShortForm", 1, Req(PTR_BCS_UPCE, "123456", 10, 3, PTR_BC_LEFT, PTR_BC_TEXT_NONE),
     [](Cmd& c) {
         // PTR_BC_LEFT and PTR_BC_TEXT_NONE both map to 0, and the six-digit short form is passed
         // unchanged.
         c.SetJustification(0); c.SetHriPosition(0); c.SetBarCodeHeight(10); c.SetBarCodeWidth(3);
         c.PrintUpcBarCode("123456", 0x42);
     }},
    {"Ean8TextAbove", 1, Req(PTR_BCS_JAN8, "1234567", 10, 3, PTR_BC_RIGHT, PTR_BC_TEXT_ABOVE),
     [](Cmd& c) {
         // Right alignment maps to justification 2 and text above to HRI position 1.
         c.SetJustification(2); c.SetHriPosition(1); c.SetBarCodeHeight(10); c.SetBarCodeWidth(3);
         c.PrintEanBarCode("1234567", 0x44);
     }},
    {"Ean13", 1, Req(PTR_BCS_JAN13, "123456789012"),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(10); c.SetBarCodeWidth(3);
         c.PrintEanBarCode("123456789012", 0x43);
     }},
    {"Itf", 1, Req(PTR_BCS_ITF, "1234"),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(10); c.SetBarCodeWidth(3);
         c.PrintItfBarCode("1234", 0x46);
     }},
    {"Codabar", 1, Req(PTR_BCS_Codabar, "A123B"),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(10); c.SetBarCodeWidth(3);
         c.PrintCodabarBarCode("A123B", 0x47);
     }},
    {"Code39", 1, Req(PTR_BCS_Code39, "ABC-1"),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(10); c.SetBarCodeWidth(3);
         // Code 39 goes through PrintEanBarCode with its own type byte, so that call carries
         // non-EAN data too.
         c.PrintEanBarCode("ABC-1", 0x45);
     }},
    {"Code93", 1, Req(PTR_BCS_Code93, "ABC"),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(10); c.SetBarCodeWidth(3);
         c.PrintCode93BarCode("ABC", 0x48);
     }},
    {"Code128OddDigitsInSetB", 1, Req(PTR_BCS_Code128, "12345"),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(10); c.SetBarCodeWidth(3);
         // Five digits cannot all be packed in pairs, so they stay as characters behind a {B set
         // prefix.
         c.PrintCode128BarCode("{B12345", 0x49);
     }},
    {"Code128EvenDigitsInSetCTwoAByte", 1, Req(PTR_BCS_Code128, "123456"),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(10); c.SetBarCodeWidth(3);
         // Six digits pack in pairs into set C: 12, 34 and 56 become the bytes 0x0C, 0x22 and 0x38
         // after {C.
         c.PrintCode128BarCode("{C\x0C\x22\x38", 0x49);
     }},
    {"Code128LowerCaseInSetBBraceDoubled", 1, Req(PTR_BCS_Code128, "ab{1"),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(10); c.SetBarCodeWidth(3);
         // Lower case needs set B, and the literal { in the data is doubled so that it is not read
         // as a set switch.
         c.PrintCode128BarCode("{Bab{{1", 0x49);
     }},
    {"Code128ControlCharacterInSetA", 1, Req(PTR_BCS_Code128, "AB\tC"),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(10); c.SetBarCodeWidth(3);
         // The tab is a control character, so set A is chosen and the data follows {A unchanged.
         c.PrintCode128BarCode("{AAB\tC", 0x49);
     }},
    {"Code128OneCharacter", 1, Req(PTR_BCS_Code128, "x"),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(10); c.SetBarCodeWidth(3);
         // One character is too short for a set C pair and falls to set B.
         c.PrintCode128BarCode("{Bx", 0x49);
     }},
    {"Code128WithSetAUnchanged", 1, Req(PTR_BCS_Code128, "{A123"),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(10); c.SetBarCodeWidth(3);
         // Data that already starts with a set prefix is passed as it is, with no second prefix;
         // the next case shows the same for {B.
         c.PrintCode128BarCode("{A123", 0x49);
     }},
    {"Code128WithItsOwnSetUnchanged", 1, Req(PTR_BCS_Code128, "{B12"),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(10); c.SetBarCodeWidth(3);
         c.PrintCode128BarCode("{B12", 0x49);
     }},
    {"Pdf417HasBarHeightAndWidthAndItsOwn", 1, Req(PTR_BCS_PDF417, "hello", 4, 2),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(4); c.SetBarCodeWidth(2);
         // With these small values PDF417 still gets the bar height and width commands, and the
         // same numbers set its module width (2) and row height (4); no column count is sent.
         c.SetPdf417ModuleWidth(2); c.SetPdf417RowHeight(4); c.PrintPdf417("hello");
     }},
    {"QrCodeModuleSizeAndNoBarHeightOrWidth", 1, Req(PTR_BCS_QRCODE, "https://x", 10, 6),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2);
         // A QR Code gets neither bar height nor bar width: width 6 becomes the module size and
         // height 10 is not sent.
         c.SetQrModuleSize(6); c.SetQrErrorCorrection(48); c.PrintQrCode("https://x", 0);
     }},
    // 34 bytes need version 3, 29 modules: half an 80 mm line gives 9-dot modules.
    {"QrCodeWholeWidthGivesTheModule", 1, Req(PTR_BCS_QRCODE, "https://receipts.example/0013/0031", 10, 288),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2);
         c.SetQrModuleSize(9); c.SetQrErrorCorrection(48); c.PrintQrCode("https://receipts.example/0013/0031", 0);
     }},
    {"QrCodeNarrowWidthTakesTheSmallestModule", 1, Req(PTR_BCS_QRCODE, "https://x", 10, 20),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2);
         c.SetQrModuleSize(1); c.SetQrErrorCorrection(48); c.PrintQrCode("https://x", 0);
     }},
    {"QrCodeWideWidthTakesTheLargestModule", 1, Req(PTR_BCS_QRCODE, "https://x", 10, 576),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2);
         // 576 / 21 gives 27 dots, beyond the largest module, so 15 is sent.
         c.SetQrModuleSize(15); c.SetQrErrorCorrection(48); c.PrintQrCode("https://x", 0);
     }},
    // "hello" takes 15 codewords: 3-dot modules leave room for one column
    // (86 modules, 258 dots) of 15 rows; 100 dots make rows 2 modules high.
    {"Pdf417WholeWidthAndHeightChooseModuleColumnsAndRows", 1, Req(PTR_BCS_PDF417, "hello", 100, 288),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(100); c.SetBarCodeWidth(3);
         // Columns are sent only when a whole width is given, and they are reset to 0 after the
         // symbol so that later PDF417 symbols are not held to one column.
         c.SetPdf417Columns(1); c.SetPdf417ModuleWidth(3); c.SetPdf417RowHeight(2); c.PrintPdf417("hello");
         c.SetPdf417Columns(0);
     }},
    {"Pdf417WholeWidthWithRowHeightAsGiven", 1, Req(PTR_BCS_PDF417, "hello", 4, 576),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(4); c.SetBarCodeWidth(6);
         // One column is 86 modules: 6 dots make 516, which fits 576, while 7 would make 602. The
         // height 4 is sent as the row height.
         c.SetPdf417Columns(1); c.SetPdf417ModuleWidth(6); c.SetPdf417RowHeight(4); c.PrintPdf417("hello");
         c.SetPdf417Columns(0);
     }},
    {"Pdf417NarrowerThanAnySymbolTakesTheNarrowest", 1, Req(PTR_BCS_PDF417, "hello", 4, 100),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(4); c.SetBarCodeWidth(2);
         // Even 2-dot modules need 172 dots for one column, more than 100, yet the narrowest
         // module is used instead of refusing.
         c.SetPdf417Columns(1); c.SetPdf417ModuleWidth(2); c.SetPdf417RowHeight(4); c.PrintPdf417("hello");
         c.SetPdf417Columns(0);
     }},
    {"MetricHeightInDotsAndModuleWidthAsGiven", 4, Req(PTR_BCS_UPCA, "12345678901", 1000, 3),
     [](Cmd& c) {
         // 1000 hundredths of a millimetre is 10 mm, and 10 × 8 = 80 dots; the width 3 is sent
         // unchanged as the module.
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(80); c.SetBarCodeWidth(3);
         c.PrintUpcBarCode("12345678901", 0x41);
     }},
    {"NumericAlignmentIsTheDistanceFromTheLeft", 1, Req(PTR_BCS_UPCA, "12345678901", 100, 3, 300),
     [](Cmd& c) {
         // A numeric alignment becomes justification 0 plus a left margin of 300 dots, sent as 44
         // + 1 × 256. The margin goes back to 0 after the symbol so that later lines are not
         // shifted.
         c.SetJustification(0); c.SetLeftMargin(44, 1); c.SetHriPosition(2); c.SetBarCodeHeight(100);
         c.SetBarCodeWidth(3); c.PrintUpcBarCode("12345678901", 0x41); c.SetLeftMargin(0, 0);
     }},
    {"HeightBeyondTheByteIsTheTallest", 1, Req(PTR_BCS_UPCA, "12345678901", 300, 3),
     [](Cmd& c) {
         // The height command takes one byte, so 300 is held to 255.
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(255); c.SetBarCodeWidth(3);
         c.PrintUpcBarCode("12345678901", 0x41);
     }},
    // UPOS: Width is the whole symbol's width. Half of an 80 mm line for
    // EAN-13's 95 modules gives 3-dot modules.
    {"WholeWidthGivesTheModule", 1, Req(PTR_BCS_JAN13, "400638133393", 162, 288),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(162); c.SetBarCodeWidth(3);
         c.PrintEanBarCode("400638133393", 0x43);
     }},
    {"WholeWidthInHundredthsOfAMillimetre", 4, Req(PTR_BCS_JAN13, "400638133393", 2000, 4800),
     [](Cmd& c) {
         // 4800 hundredths of a millimetre is 48 mm, or 384 dots; 384 / 95 = 4.04 gives 4-dot
         // modules. The height of 2000 is 20 mm, or 160 dots.
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(160); c.SetBarCodeWidth(4);
         c.PrintEanBarCode("400638133393", 0x43);
     }},
    {"NarrowWidthTakesTheNarrowestModule", 1, Req(PTR_BCS_Code128, "ABCDEFGHIJ", 50, 100),
     [](Cmd& c) {
         // 100 dots cannot hold ten set-B characters at any module size, so the narrowest, 2, is
         // used.
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(50); c.SetBarCodeWidth(2);
         c.PrintCode128BarCode("{BABCDEFGHIJ", 0x49);
     }},
    // RotateSpecial: a page of the symbol's size, turned. Sideways the page
    // is as long as the symbol (95 modules of 3 dots, and a quiet 32).
    {"UpcATurnedRight", 1, Turned(Req(PTR_BCS_UPCA, "12345678901"), PTR_RP_RIGHT90),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(10); c.SetBarCodeWidth(3);
         // The symbol goes into a page-mode area 576 dots across and 95 × 3 + 32 = 317 dots long,
         // turned, then PrintPage prints it.
         c.SelectPageMode(); c.SetPrintArea(0, 0, 576, 95 * 3 + 32); c.SetPrintDirection(PTR_RP_RIGHT90);
         c.PrintUpcBarCode("12345678901", 0x41); c.PrintPage();
     }},
    // Upside down it is as deep as the bars, the text and the line feed.
    {"Ean13UpsideDownWithALeftMargin", 1, Turned(Req(PTR_BCS_JAN13, "400638133393", 100, 3, 40), PTR_RP_ROTATE180),
     [](Cmd& c) {
         // The left margin of 40 still comes before page mode. The area is 100 + 30 + 30 + 32 =
         // 192 dots deep, and the margin is cleared after PrintPage.
         c.SetJustification(0); c.SetLeftMargin(40, 0); c.SetHriPosition(2); c.SetBarCodeHeight(100); c.SetBarCodeWidth(3);
         c.SelectPageMode(); c.SetPrintArea(0, 0, 576, 100 + 30 + 30 + 32); c.SetPrintDirection(PTR_RP_ROTATE180);
         c.PrintEanBarCode("400638133393", 0x43); c.PrintPage(); c.SetLeftMargin(0, 0);
     }},
    {"QrCodeTurnedLeft", 1, Turned(Req(PTR_BCS_QRCODE, "https://x", 10, 6), PTR_RP_LEFT90),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2);
         // 21 modules of 6 dots plus 32 make a 158-dot area; the QR commands go inside the page.
         c.SelectPageMode(); c.SetPrintArea(0, 0, 576, 21 * 6 + 32); c.SetPrintDirection(PTR_RP_LEFT90);
         c.SetQrModuleSize(6); c.SetQrErrorCorrection(48); c.PrintQrCode("https://x", 0); c.PrintPage();
     }},
    // A turned PDF417 gets its columns: the most that 2-dot modules fit on the line.
    {"Pdf417TurnedGetsItsColumns", 1, Turned(Req(PTR_BCS_PDF417, "hello", 4, 2), PTR_RP_RIGHT90),
     [](Cmd& c) {
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(4); c.SetBarCodeWidth(2);
         // Twelve columns of 2-dot modules take (69 + 204) × 2 = 546 dots, and a thirteenth would
         // need 580, more than 576; the area is 546 + 32 = 578 long.
         c.SelectPageMode(); c.SetPrintArea(0, 0, 576, (69 + 17 * 12) * 2 + 32); c.SetPrintDirection(PTR_RP_RIGHT90);
         c.SetPdf417Columns(12); c.SetPdf417ModuleWidth(2); c.SetPdf417RowHeight(4); c.PrintPdf417("hello");
         c.PrintPage(); c.SetPdf417Columns(0);
     }},
    {"WideWidthTakesTheWidestModule", 1, Req(PTR_BCS_JAN8, "1234567", 50, 2000),
     [](Cmd& c) {
         // 2000 dots over EAN-8 is far beyond any module, so the widest, 6, is used.
         c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(50); c.SetBarCodeWidth(6);
         c.PrintEanBarCode("1234567", 0x44);
     }},
};

// Each instance takes its case's name, so a failure shows which symbology and condition broke.
INSTANTIATE_TEST_SUITE_P(Symbologies, BarCodeCommands, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The protocol bytes checked without Cmd: 1B 61 01, 1D 48 02, 1D 68 0A and 1D 77 03 are the
// settings, and 0B counts the 11 UPC digits. In the Code 128 bytes, 07 is the length of "{B12345",
// with 7B 42 as {B.
TEST(BarCodeBytes, UpcAAndCode128ReadAsTheProtocol) {
    EscCmd pending;
    ASSERT_EQ(AppendBarCode(pending, 1, Req(PTR_BCS_UPCA, "12345678901")), OPOS_SUCCESS);
    EXPECT_EQ(HexOf(pending),
              "1B 61 01 1D 48 02 1D 68 0A 1D 77 03 1D 6B 41 0B 31 32 33 34 35 36 37 38 39 30 31 0A");
    EscCmd code128;
    ASSERT_EQ(AppendBarCode(code128, 1, Req(PTR_BCS_Code128, "12345")), OPOS_SUCCESS);
    EXPECT_NE(HexOf(code128).find("1D 6B 49 07 7B 42 31 32 33 34 35 0A"), std::string::npos);
}

// The expected OposError text; when message is null, the return code in result is compared
// instead.
struct Refusal {
    const char* name;
    BarCodeRequest request;
    const char* message;  // nullptr: no error, result code instead
    int result;
};

// 300 characters is more than a single length byte can count (255 at most).
const std::string kLongData(300, 'A');

// Each case here raises OposError. Only the journal station is refused before the settings are
// written.
const Refusal kRefusals[] = {
    {"JournalStation", {PTR_S_JOURNAL, "12345678901", PTR_BCS_UPCA, 10, 3, -2, -13}, "PrintBarCode: Invalid Station", 0},
    {"TwoOfFiveNotSupported", Req(PTR_BCS_TF, "1234"), kBarCodeRefusedMessage, 0},
    {"UnknownSymbology", Req(999, "1234"), kBarCodeRefusedMessage, 0},
    {"UpcAWithLetters", Req(PTR_BCS_UPCA, "1234567890A"), kBarCodeRefusedMessage, 0},
    {"CodabarWithoutStartStop", Req(PTR_BCS_Codabar, "1234"), kBarCodeRefusedMessage, 0},
    {"Code39LongerThanItsLengthByte", Req(PTR_BCS_Code39, kLongData), kBarCodeRefusedMessage, 0},
};

// Refused before anything is appended: nothing to print, or a symbol that
// is wider than the paper even with the narrowest bars (a PDF417 with more
// data than the paper's width holds, a QR Code beyond version 40).
TEST(BarCodeRefusal, NoDataOrNoRoomAppendsNothing) {
    const std::string pdfBeyondTheLine(1200, 'a'), qrBeyondAnyVersion(2954, 'a');
    // Empty data, plus three symbols too wide for a 384-dot line even with the narrowest module:
    // 40 Code 128 characters in 400 dots, 1200 PDF417 bytes, and 2954 QR bytes, one past version
    // 40's 2953.
    for (const BarCodeRequest& r : {Req(PTR_BCS_Code128, ""), Req(PTR_BCS_Code128, std::string_view(kLongData).substr(0, 40), 10, 400),
                                    Req(PTR_BCS_PDF417, pdfBeyondTheLine, 10, 300),
                                    Req(PTR_BCS_QRCODE, qrBeyondAnyVersion, 10, 300)}) {
        BarCodeRequest narrow = r;
        // A 384-dot line, the width used for 58 mm paper.
        narrow.lineDots = 384;
        EscCmd pending;
        EXPECT_EQ(AppendBarCode(pending, 1, narrow), OPOS_E_ILLEGAL);
        // Unlike BarCodeRefusal below, not even the setting commands are appended.
        EXPECT_EQ(pending.Length(), 0);
    }
}

class BarCodeRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(BarCodeRefusal, LeavesTheSettingsButNoSymbol) {
    const Refusal& r = GetParam();
    EscCmd pending;
    // Two marker bytes must still lead the buffer afterwards, which shows that a refusal keeps
    // earlier content.
    pending.Append("ab", 2);
    if (r.message != nullptr) {
        try {
            // The call must throw, so the return value is never used; reaching FAIL means it did
            // not throw.
            AppendBarCode(pending, 1, r.request);
            FAIL() << "no OposError";
        } catch (const OposError& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
    } else {
        EXPECT_EQ(AppendBarCode(pending, 1, r.request), r.result);
    }
    // Req's settings: centred, text below, height 10, width 3.
    const std::string settings = Ops([](Cmd& c) {
        c.SetJustification(1); c.SetHriPosition(2); c.SetBarCodeHeight(10); c.SetBarCodeWidth(3);
    });
    // A wrong station is refused before any setting is appended, so only 61 62 remains; every
    // other refusal leaves the four settings after the markers.
    const bool wrongStation = r.request.station != PTR_S_RECEIPT;
    EXPECT_EQ(HexOf(pending), wrongStation ? "61 62" : "61 62 " + settings);
}

INSTANTIATE_TEST_SUITE_P(Refused, BarCodeRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Inside a sideways block the symbol's length sizes the block: known for
// every symbology, a PDF417 then with explicit columns.
TEST(TwoDimensionalSize, TheLengthAlongTheLineIsReportedWhenAsked) {
    // length is the expected value of the optional out-parameter; columns is a byte run that must
    // appear in the output.
    const struct {
        BarCodeRequest request;
        int length;
        const char* columns;  // expected in the bytes, or nullptr
    } kCases[] = {
        {Req(PTR_BCS_UPCA, "12345678901"), 95 * 3 + 32, nullptr},
        {Req(PTR_BCS_QRCODE, "https://x", 10, 6), 21 * 6 + 32, nullptr},
        {Req(PTR_BCS_PDF417, "hello", 4, 2), (69 + 17 * 12) * 2 + 32, "1D 28 6B 03 00 30 41 0C"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.length);
        EscCmd pending;
        int length = -1;
        // length starts at -1, so a match shows that AppendBarCode wrote it through the pointer.
        ASSERT_EQ(AppendBarCode(pending, 1, c.request, &length), OPOS_SUCCESS);
        EXPECT_EQ(length, c.length);
        // The PDF417 columns command ends in 0C, the 12 columns that its length of (69 + 17 × 12)
        // × 2 + 32 was computed from.
        if (c.columns) EXPECT_NE(HexOf(pending).find(c.columns), std::string::npos);
    }
}

// The printer picks the smallest QR version for the data: the module count
// changes exactly where a version's byte capacity is passed.
TEST(TwoDimensionalSize, QrModulesFollowTheVersionCapacities) {
    const struct { std::size_t bytes; int modules; } kVersions[] = {
        {1, 21}, {17, 21}, {18, 25}, {53, 29}, {54, 33}, {271, 57}, {272, 61}, {2953, 177}, {2954, 0}};
    // Each version adds 4 modules, from 21 for version 1 to 177 for version 40; 0 means the data
    // fits no version, as 2954 bytes shows.
    for (const auto& v : kVersions) EXPECT_EQ(QrModules(v.bytes), v.modules) << v.bytes << " bytes";
}

// Codewords counted as the printer packs bytes: 100 bytes need 86 data and
// 16 correction codewords, 4 columns at 2-dot modules hold them in 26 rows;
// far more data than one 3-dot column holds moves to narrower modules.
TEST(TwoDimensionalSize, Pdf417LayoutKeepsToTheWidthAndNinetyRows) {
    // 100 bytes make 102 codewords. 3-dot modules fit one column in 280 dots (86 × 3 = 258), but
    // 102 rows is more than 90, so 2-dot modules in 4 columns ((69 + 68) × 2 = 274) need 26 rows.
    const auto four = Pdf417LayoutFor(100, 280, 0, 576);
    ASSERT_TRUE(four);
    EXPECT_EQ(four->module, 2);
    EXPECT_EQ(four->columns, 4);
    EXPECT_EQ(four->rows, 26);
    const auto wide = Pdf417LayoutFor(300, 300, 0, 576);
    ASSERT_TRUE(wide);
    // Whatever layout is chosen must fit the 300-dot width and stay within 90 rows.
    EXPECT_LE((69 + 17 * wide->columns) * wide->module, 300);
    EXPECT_LE(wide->rows, 90);
    // 1200 bytes fit no layout even across 576 dots, so no value is returned.
    EXPECT_FALSE(Pdf417LayoutFor(1200, 576, 0, 576));
    // A height limit trades the module for columns: 4-dot modules would
    // need 71 rows, 568 dots at the lowest; 3-dot ones in 7 columns, 246.
    const auto low = Pdf417LayoutFor(300, 576, 300, 576);
    ASSERT_TRUE(low);
    EXPECT_EQ(low->module, 3);
    EXPECT_EQ(low->columns, 7);
}

}  // namespace
