// Bytes of every printer command, named by the operation that makes them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/opos_codes.h"
#include "svcobj/escpos/cmd.h"
#include "svcobj/foundation/opos_ptr.h"
#include "svcobj/escpos/tests/test_bytes.h"

namespace {

// Both overloads give the form every expectation here is written in: two hex digits per byte,
// separated by single spaces, as in "1B 40".
std::string Hex(const Cmd& c) { return HexOf(c); }
// Turns text into the hex of its bytes, so barcode expectations can spell their data as text: "AB"
// becomes "41 42".
std::string Hex(const std::string& text) { return HexOf(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size())); }

// One command case: name becomes the generated test's name, op runs on a fresh EscCmd and must
// return OPOS_SUCCESS, and bytes is the exact hex it must append, empty when nothing is appended.
struct OpCase {
    const char* name;
    std::function<int(Cmd&)> op;
    std::string bytes;
};

class CommandBytes : public ::testing::TestWithParam<OpCase> {};

// Each case starts from a new, empty buffer, so the hex compared is exactly what that one
// operation appended and nothing carried over from another case.
TEST_P(CommandBytes, AppendsExactlyTheProtocolBytes) {
    const OpCase& c = GetParam();
    EscCmd cmd;
    EXPECT_EQ(c.op(cmd), OPOS_SUCCESS);
    EXPECT_EQ(Hex(cmd), c.bytes);
}

// Joins n copies with single spaces and no trailing space, matching Hex: Repeat("0D 0A", 2) is "0D
// 0A 0D 0A", and n of 0 gives an empty string.
std::string Repeat(const std::string& unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + unit;
    return s;
}

// Out-of-range values fall back rather than fail: FeedBlankLines outside 1 to 299 gives five CR LF
// pairs, and a bad PDF417 or QR setting becomes a fixed byte (QR module size 0 or 16 gives 05). A
// six-digit UPC-E goes out as eleven digits after a leading 0, laid out by its last digit: ending
// 0 or 2, two + last + "0000" + three; ending 3, three + "00000" + two; ending 4, four + "00000" +
// one; ending 7 or 9, five + "0000" + last, so "123453" becomes "01230000045".
const OpCase kOps[] = {
    {"Initialize", [](Cmd& c) { return c.Initialize(); }, "1B 40"},
    {"RequestPrinterIds", [](Cmd& c) { return c.RequestPrinterIds(); }, "1D 49 01 1D 49 02"},
    {"RequestPrinterInfo", [](Cmd& c) { return c.RequestPrinterInfo(); }, "1D 49 41 1D 49 42 1D 49 43 1D 49 44 1D 49 45"},
    {"SetEmphasized", [](Cmd& c) { return c.SetEmphasized(1); }, "1B 45 01"},
    {"SetEmphasizedKeepsLowByte", [](Cmd& c) { return c.SetEmphasized(0x1FE); }, "1B 45 FE"},
    {"SelectPeripheral", [](Cmd& c) { return c.SelectPeripheral(1); }, "1B 3D 01"},
    {"SelectCodeTable", [](Cmd& c) { return c.SelectCodeTable(255); }, "1B 74 FF"},
    {"SetParameterBlock", [](Cmd& c) { return c.SetParameterBlock(1, 2, 3, 4); }, "1D 28 30 06 00 01 02 03 04"},
    {"SetDoubleStrike", [](Cmd& c) { return c.SetDoubleStrike(1); }, "1B 47 01"},
    {"SetUnderline", [](Cmd& c) { return c.SetUnderline(2); }, "1B 2D 02"},
    {"SetCharacterSize", [](Cmd& c) { return c.SetCharacterSize(0x11); }, "1D 21 11"},
    {"FeedDots", [](Cmd& c) { return c.FeedDots(21); }, "1B 4A 15"},
    {"FeedLines", [](Cmd& c) { return c.FeedLines(3); }, "1B 64 03"},
    {"SelectInternationalSet", [](Cmd& c) { return c.SelectInternationalSet(15); }, "1B 52 0F"},
    {"SetUpsideDown", [](Cmd& c) { return c.SetUpsideDown(1); }, "1B 7B 01"},
    {"SetRotate90", [](Cmd& c) { return c.SetRotate90(1); }, "1B 56 01"},
    {"NoOperation", [](Cmd& c) { return c.NoOperation(42); }, ""},
    {"SelectFont", [](Cmd& c) { return c.SelectFont(1); }, "1B 4D 01"},
    {"SetLeftMargin", [](Cmd& c) { return c.SetLeftMargin(0x34, 0x12); }, "1D 4C 34 12"},
    {"SetPrintAreaWidth", [](Cmd& c) { return c.SetPrintAreaWidth(0x40, 0x02); }, "1D 57 40 02"},
    {"SelectCharacterMode255", [](Cmd& c) { return c.SelectCharacterMode(255); }, "1C 26 1B 39 00"},
    {"SelectCharacterMode254", [](Cmd& c) { return c.SelectCharacterMode(254); }, "1C 26 1B 39 03"},
    {"SelectCharacterMode253", [](Cmd& c) { return c.SelectCharacterMode(253); }, "1C 26 1B 39 01"},
    {"SelectCharacterModeSingleByte", [](Cmd& c) { return c.SelectCharacterMode(437); }, "1C 2E"},
    {"SetLineSpacingStartsWithFs", [](Cmd& c) { return c.SetLineSpacing(30); }, "1C 33 1E"},
    {"SetJustification", [](Cmd& c) { return c.SetJustification(1); }, "1B 61 01"},
    {"FullCut", [](Cmd& c) { return c.FullCut(); }, "1B 69"},
    {"PartialCut", [](Cmd& c) { return c.PartialCut(); }, "1B 6D"},
    {"FeedToCutterAndFullCut", [](Cmd& c) { return c.FeedToCutterAndCut(false); }, "1D 56 41 00"},
    {"FeedToCutterAndPartialCut", [](Cmd& c) { return c.FeedToCutterAndCut(true); }, "1D 56 42 00"},
    {"NewLine", [](Cmd& c) { return c.NewLine(); }, "0D 0A"},
    {"FeedBlankLinesOne", [](Cmd& c) { return c.FeedBlankLines(1); }, "0A"},
    {"FeedBlankLines299", [](Cmd& c) { return c.FeedBlankLines(299); }, Repeat("0A", 299)},
    {"FeedBlankLinesZero", [](Cmd& c) { return c.FeedBlankLines(0); }, Repeat("0D 0A", 5)},
    {"FeedBlankLines300", [](Cmd& c) { return c.FeedBlankLines(300); }, Repeat("0D 0A", 5)},
    {"FeedBlankLinesNegative", [](Cmd& c) { return c.FeedBlankLines(-4); }, Repeat("0D 0A", 5)},
    {"SetAbsolutePosition", [](Cmd& c) { return c.SetAbsolutePosition(0x2C, 0x01); }, "1B 24 2C 01"},
    {"SetPageVerticalPosition", [](Cmd& c) { return c.SetPageVerticalPosition(0x10, 0x00); }, "1D 24 10 00"},
    {"SelectStandardMode", [](Cmd& c) { return c.SelectStandardMode(); }, "1B 53"},
    {"SelectPageMode", [](Cmd& c) { return c.SelectPageMode(); }, "1B 4C"},
    {"PrintPage", [](Cmd& c) { return c.PrintPage(); }, "0C"},
    {"SetPrintArea", [](Cmd& c) { return c.SetPrintArea(0, 300, 512, 504); }, "1B 57 00 00 2C 01 00 02 F8 01"},
    {"SetPrintDirectionNormal", [](Cmd& c) { return c.SetPrintDirection(PTR_RP_NORMAL); }, "1B 54 00"},
    {"SetPrintDirectionRight90", [](Cmd& c) { return c.SetPrintDirection(PTR_RP_RIGHT90); }, "1B 54 03"},
    {"SetPrintDirectionLeft90", [](Cmd& c) { return c.SetPrintDirection(PTR_RP_LEFT90); }, "1B 54 01"},
    {"SetPrintDirection180", [](Cmd& c) { return c.SetPrintDirection(PTR_RP_ROTATE180); }, "1B 54 02"},
    {"SetPrintDirectionWithBarcodeFlag", [](Cmd& c) { return c.SetPrintDirection(4353); }, "1B 54 02"},
    {"SetHriPositionAbove", [](Cmd& c) { return c.SetHriPosition(1); }, "1D 48 01"},
    {"SetHriPositionBelow", [](Cmd& c) { return c.SetHriPosition(2); }, "1D 48 02"},
    {"SetHriPositionOther", [](Cmd& c) { return c.SetHriPosition(PTR_BC_TEXT_NONE); }, "1D 48 00"},
    {"SetBarCodeHeight", [](Cmd& c) { return c.SetBarCodeHeight(162); }, "1D 68 A2"},
    {"SetBarCodeWidth", [](Cmd& c) { return c.SetBarCodeWidth(3); }, "1D 77 03"},
    {"SetPdf417ModuleWidthInRange", [](Cmd& c) { return c.SetPdf417ModuleWidth(6); }, "1D 28 6B 03 00 30 43 06"},
    {"SetPdf417ModuleWidthTooWide", [](Cmd& c) { return c.SetPdf417ModuleWidth(7); }, "1D 28 6B 03 00 30 43 03"},
    {"SetPdf417ModuleWidthNegative", [](Cmd& c) { return c.SetPdf417ModuleWidth(-1); }, "1D 28 6B 03 00 30 43 03"},
    {"SetPdf417Columns", [](Cmd& c) { return c.SetPdf417Columns(30); }, "1D 28 6B 03 00 30 41 1E"},
    {"SetPdf417ColumnsBeyond30AreAuto", [](Cmd& c) { return c.SetPdf417Columns(31); }, "1D 28 6B 03 00 30 41 00"},
    {"SetPdf417RowHeightInRange", [](Cmd& c) { return c.SetPdf417RowHeight(8); }, "1D 28 6B 03 00 30 44 08"},
    {"SetPdf417RowHeightTooLow", [](Cmd& c) { return c.SetPdf417RowHeight(1); }, "1D 28 6B 03 00 30 44 05"},
    {"SetQrModuleSizeInRange", [](Cmd& c) { return c.SetQrModuleSize(15); }, "1D 28 6B 03 00 31 43 0F"},
    {"SetQrModuleSizeTooLarge", [](Cmd& c) { return c.SetQrModuleSize(16); }, "1D 28 6B 03 00 31 43 05"},
    {"SetQrModuleSizeZero", [](Cmd& c) { return c.SetQrModuleSize(0); }, "1D 28 6B 03 00 31 43 05"},
    {"SetQrErrorCorrectionInRange", [](Cmd& c) { return c.SetQrErrorCorrection(51); }, "1D 28 6B 03 00 31 45 33"},
    {"SetQrErrorCorrectionTooHigh", [](Cmd& c) { return c.SetQrErrorCorrection(52); }, "1D 28 6B 03 00 31 45 30"},
    {"SetQrErrorCorrectionNegative", [](Cmd& c) { return c.SetQrErrorCorrection(-48); }, "1D 28 6B 03 00 31 45 30"},
    {"PrintPdf417", [](Cmd& c) { return c.PrintPdf417("0123456789"); },
     "1D 28 6B 0D 00 30 50 30 30 31 32 33 34 35 36 37 38 39 1D 28 6B 03 00 30 51 30 0A"},
    {"PrintQrCodeHasNoLineFeed", [](Cmd& c) { return c.PrintQrCode("AB", 99); },
     "1D 28 6B 05 00 31 50 30 41 42 1D 28 6B 03 00 31 51 30"},
    {"GeneratePulseRealtime", [](Cmd& c) { return c.GeneratePulseRealtime(1, 0, 2); }, "10 14 01 00 02"},
    {"GeneratePulse", [](Cmd& c) { return c.GeneratePulse(0, 25, 250); }, "1B 70 00 19 FA"},
    {"RequestAllStatus", [](Cmd& c) { return c.RequestAllStatus(); }, "10 04 01 10 04 02 10 04 03 10 04 04"},
    {"RequestPrinterStatus", [](Cmd& c) { return c.RequestPrinterStatus(); }, "10 04 01"},
    {"RequestOfflineStatus", [](Cmd& c) { return c.RequestOfflineStatus(); }, "10 04 02"},
    {"RequestErrorStatus", [](Cmd& c) { return c.RequestErrorStatus(); }, "10 04 03"},
    {"RequestPaperStatus", [](Cmd& c) { return c.RequestPaperStatus(); }, "10 04 04"},
    // One-dimensional barcodes: GS k m n data LF.
    {"UpcA12Digits", [](Cmd& c) { return c.PrintUpcBarCode("012345678905", 0x41); },
     "1D 6B 41 0C " + Hex(std::string("012345678905")) + " 0A"},
    {"UpcE11Digits", [](Cmd& c) { return c.PrintUpcBarCode("01234567890", 0x42); },
     "1D 6B 42 0B " + Hex(std::string("01234567890")) + " 0A"},
    {"UpcESixEndingIn3", [](Cmd& c) { return c.PrintUpcBarCode("123453", 0x42); },
     "1D 6B 42 0B " + Hex(std::string("01230000045")) + " 0A"},
    {"UpcESixEndingIn0", [](Cmd& c) { return c.PrintUpcBarCode("123450", 0x42); },
     "1D 6B 42 0B " + Hex(std::string("01200000345")) + " 0A"},
    {"UpcESixEndingIn2", [](Cmd& c) { return c.PrintUpcBarCode("123452", 0x42); },
     "1D 6B 42 0B " + Hex(std::string("01220000345")) + " 0A"},
    {"UpcESixEndingIn4", [](Cmd& c) { return c.PrintUpcBarCode("123454", 0x42); },
     "1D 6B 42 0B " + Hex(std::string("01234000005")) + " 0A"},
    {"UpcESixEndingIn7", [](Cmd& c) { return c.PrintUpcBarCode("123457", 0x42); },
     "1D 6B 42 0B " + Hex(std::string("01234500007")) + " 0A"},
    {"UpcESixFirstFiveUnchecked", [](Cmd& c) { return c.PrintUpcBarCode("ab#de9", 0x42); },
     "1D 6B 42 0B " + Hex(std::string("0ab#de00009")) + " 0A"},
    {"Ean13", [](Cmd& c) { return c.PrintUpcBarCode("4901234567894", 0x43); },
     "1D 6B 43 0D " + Hex(std::string("4901234567894")) + " 0A"},
    {"Ean8", [](Cmd& c) { return c.PrintUpcBarCode("4901234", 0x44); }, "1D 6B 44 07 " + Hex(std::string("4901234")) + " 0A"},
    {"CodabarAccepted", [](Cmd& c) { return c.PrintCodabarBarCode("A1234B", 0x47); },
     "1D 6B 47 06 " + Hex(std::string("A1234B")) + " 0A"},
    {"EanWithoutDataCheck", [](Cmd& c) { return c.PrintEanBarCode("abc", 0x43); }, "1D 6B 43 03 61 62 63 0A"},
    {"Code128Of255", [](Cmd& c) { return c.PrintCode128BarCode(std::string(255, 'x'), 0x49); },
     "1D 6B 49 FF " + Hex(std::string(255, 'x')) + " 0A"},
    {"Code93", [](Cmd& c) { return c.PrintCode93BarCode("AB", 0x48); }, "1D 6B 48 02 41 42 0A"},
    {"Itf", [](Cmd& c) { return c.PrintItfBarCode("1234", 0x46); }, "1D 6B 46 04 31 32 33 34 0A"},
    {"Other", [](Cmd& c) { return c.PrintOtherBarCode("1", 0x45); }, "1D 6B 45 01 31 0A"},
};

// gtest needs every generated name to be unique and made of letters, digits and underscores, so a
// new case needs a fresh name of that kind.
INSTANTIATE_TEST_SUITE_P(EscPos, CommandBytes, ::testing::ValuesIn(kOps),
                         [](const auto& info) { return std::string(info.param.name); });

// A call that must be refused: op is expected to throw, so its return value is never used.
struct Refusal {
    const char* name;
    std::function<int(Cmd&)> op;
};

class BarCodeRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(BarCodeRefusal, RaisesTheIllegalParameterMessageAndAppendsNothing) {
    EscCmd cmd;
    // Gives the buffer known bytes first, so the final check shows the refused barcode appended
    // none of its own.
    cmd.NewLine();
    try {
        GetParam().op(cmd);
        // Any return at all, even an error code, fails the case; only a thrown OposError counts as
        // a refusal.
        FAIL() << "accepted";
    } catch (const OposError& e) {
        // The text must match exactly, including the two spaces after the first full stop.
        EXPECT_STREQ(e.what(),
                     "Method PrintBarCode threw an exception.  Attempt was made to perform an illegal or "
                     "unsupported operation with the device, or an invalid parameter value was used.");
    }
    EXPECT_EQ(Hex(cmd), "0D 0A");
}

// Each entry breaks one rule of its symbology: a wrong digit count, a letter where digits are
// needed, a long UPC-E not starting with 0, a Codabar start or stop character missing, in lower
// case or inside the data, or data past 255 bytes (the Codabar case is 1 + 254 + 1 = 256).
const Refusal kRefusals[] = {
    {"UpcATenDigits", [](Cmd& c) { return c.PrintUpcBarCode("0123456789", 0x41); }},
    {"UpcALetter", [](Cmd& c) { return c.PrintUpcBarCode("01234567890A", 0x41); }},
    {"UpcELongFormNotStartingWith0", [](Cmd& c) { return c.PrintUpcBarCode("11234567890", 0x42); }},
    {"UpcESixEndingInLetter", [](Cmd& c) { return c.PrintUpcBarCode("12345X", 0x42); }},
    {"Ean13Eleven", [](Cmd& c) { return c.PrintUpcBarCode("12345678901", 0x43); }},
    {"Ean8Six", [](Cmd& c) { return c.PrintUpcBarCode("123456", 0x44); }},
    {"UnknownSymbologyForUpc", [](Cmd& c) { return c.PrintUpcBarCode("123456", 0x45); }},
    {"CodabarStartStopInside", [](Cmd& c) { return c.PrintCodabarBarCode("A12B34B", 0x47); }},
    {"CodabarWithoutStartStop", [](Cmd& c) { return c.PrintCodabarBarCode("1234", 0x47); }},
    {"CodabarLowerCase", [](Cmd& c) { return c.PrintCodabarBarCode("a12b", 0x47); }},
    {"CodabarTooLong", [](Cmd& c) { return c.PrintCodabarBarCode("A" + std::string(254, '1') + "B", 0x47); }},
    {"Code128Of256", [](Cmd& c) { return c.PrintCode128BarCode(std::string(256, 'x'), 0x49); }},
    {"EanOf256", [](Cmd& c) { return c.PrintEanBarCode(std::string(256, '1'), 0x43); }},
};

INSTANTIATE_TEST_SUITE_P(EscPos, BarCodeRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Capacity starts at 2048; appending 3000 bytes to the 2 already held grows it to 3000 + 2 × 2048
// = 7096, counting the appended block rather than the 3002 total. Clear empties the buffer but
// keeps that capacity.
TEST(CommandBuffer, GrowsToTheRequestPlusTwiceTheOldCapacityAndKeepsItsBytes) {
    EscCmd cmd;
    EXPECT_EQ(cmd.Capacity(), 2048);
    cmd.Initialize();
    std::vector<std::uint8_t> block(3000);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(cmd.Append(block.data(), 3000), OPOS_SUCCESS);
    EXPECT_EQ(cmd.Capacity(), 7096);
    ASSERT_EQ(cmd.Length(), 3002);
    EXPECT_EQ(cmd.Data()[0], 0x1B);
    EXPECT_EQ(cmd.Data()[1], 0x40);
    // Byte i of the block holds i modulo 256, so this checks that the low byte of 2999 arrived at
    // offset 3001, with nothing shifted or lost in the growth.
    EXPECT_EQ(cmd.Data()[2 + 2999], static_cast<std::uint8_t>(2999));

    cmd.Clear();
    EXPECT_EQ(cmd.Length(), 0);
    EXPECT_EQ(cmd.Capacity(), 7096);
    cmd.FullCut();
    EXPECT_EQ(Hex(cmd), "1B 69");
}

// A negative length, or a null pointer with a positive length, fails; a null pointer with length 0
// succeeds as an empty append. The hex check shows none of the three changed the buffer.
TEST(CommandBuffer, RefusesAppendsItCannotHold) {
    EscCmd cmd;
    cmd.NewLine();
    EXPECT_EQ(cmd.Append("x", -1), OPOS_E_FAILURE);
    EXPECT_EQ(cmd.Append(nullptr, 5), OPOS_E_FAILURE);
    EXPECT_EQ(cmd.Append(nullptr, 0), OPOS_SUCCESS);
    EXPECT_EQ(Hex(cmd), "0D 0A");
}

// Bytes land in call order, with nothing inserted or reordered between commands.
TEST(CommandBuffer, OperationsAppendInCallOrder) {
    EscCmd cmd;
    cmd.SelectPeripheral(1);
    cmd.SetJustification(0);
    cmd.NewLine();
    EXPECT_EQ(Hex(cmd), "1B 3D 01 1B 61 00 0D 0A");
}

// The store command is eight bytes: 1D 28 6B, a two-byte length, then 30 50 30. Its length counts
// the three bytes after it plus the data, 1000 + 3 = 1003 = 0x03EB, sent low byte first as EB 03.
// With the eight-byte print command and the closing LF the total is 8 + 1000 + 8 + 1 = 1017.
TEST(TwoDimensionalSymbols, LengthFieldCountsDataPlusThree) {
    EscCmd cmd;
    ASSERT_EQ(cmd.PrintPdf417(std::string(1000, 'z')), OPOS_SUCCESS);
    EXPECT_EQ(cmd.Length(), 1017);
    EXPECT_EQ(HexOf(cmd.Data(), 5), "1D 28 6B EB 03");
}

// The two-byte length field holds at most 65535, so 65532 bytes of data (65532 + 3 = 65535, FF FF)
// are the most accepted; 65533 would need 65536 and is refused with the buffer left empty.
TEST(TwoDimensionalSymbols, DataTooLongForTheLengthFieldIsRefused) {
    EscCmd cmd;
    EXPECT_EQ(cmd.PrintQrCode(std::string(65533, 'q'), 0), OPOS_E_FAILURE);
    EXPECT_EQ(cmd.Length(), 0);
    EXPECT_EQ(cmd.PrintQrCode(std::string(65532, 'q'), 0), OPOS_SUCCESS);
    EXPECT_EQ(HexOf(cmd.Data(), 5), "1D 28 6B FF FF");
}

// The builders' contract: a step refused anywhere (here a symbol too long
// for its length field, with steps after it) leaves pending as it was; a
// whole build replaces or extends it.
TEST(WholeBuild, ARefusedStepLeavesPendingAsItWas) {
    EscCmd pending;
    pending.NewLine();
    const auto refused = [](Cmd& part) {
        part.FullCut();
        part.PrintQrCode(std::string(65533, 'q'), 0);
        part.NewLine();
        return OPOS_SUCCESS;
    };
    // Although the lambda returns OPOS_SUCCESS, both builders report OPOS_E_FAILURE, so the
    // refused step inside it is detected from the part itself; the FullCut appended before the
    // refusal never reaches pending.
    EXPECT_EQ(ReplaceWhole(pending, refused), OPOS_E_FAILURE);
    EXPECT_EQ(AppendWhole(pending, refused), OPOS_E_FAILURE);
    // An error code the lambda returns itself is passed through unchanged and also leaves pending
    // alone.
    EXPECT_EQ(AppendWhole(pending, [](Cmd&) { return OPOS_E_ILLEGAL; }), OPOS_E_ILLEGAL);
    EXPECT_EQ(Hex(pending), "0D 0A");
    // A refused part does not mark pending as failed, so pending stays usable for the builds
    // below.
    EXPECT_FALSE(pending.Failed());

    EXPECT_EQ(AppendWhole(pending, [](Cmd& part) { return part.FullCut(); }), OPOS_SUCCESS);
    EXPECT_EQ(Hex(pending), "0D 0A 1B 69");
    // The lambda reads pending while building its replacement, so pending must still hold its old
    // bytes during the build; the result is those bytes wrapped in page mode: 1B 4C, then 0D 0A 1B
    // 69, then 0C.
    EXPECT_EQ(ReplaceWhole(pending,
                           [&](Cmd& whole) {
                               whole.SelectPageMode();
                               whole.Append(pending.Data(), pending.Length());
                               return whole.PrintPage();
                           }),
              OPOS_SUCCESS);
    EXPECT_EQ(Hex(pending), "1B 4C 0D 0A 1B 69 0C");
}

// A 100 × 50 one-bit picture whose left half is black (clear bits) and whose
// first row is all white.
struct OneBitPicture {
    // Rows are 14 bytes, one more than the 13 that 100 one-bit pixels need, so the reader must
    // step by the stride rather than the packed width. Set bits read as white and clear bits as
    // black.
    static constexpr int kWidth = 100, kHeight = 50, kStride = 14;
    std::vector<std::uint8_t> bits = std::vector<std::uint8_t>(kStride * kHeight, 0xFF);
    OneBitPicture() {
        // Row 0 is skipped so the picture starts with an all-white row; on the other rows pixels 0
        // to 49 are cleared, for example x 9 clears bit 0x40 of byte 1.
        for (int y = 1; y < kHeight; ++y)
            for (int x = 0; x < 50; ++x) bits[y * kStride + x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
    }
    // Fields follow PixelView's order: width, height, bytesPerRow, bitsPerPixel, bits.
    PixelView View() const { return {kWidth, kHeight, kStride, 1, bits.data()}; }
};

// The expected bytes need black to dot and white to stay blank at every dither position, and no
// scaling at the picture's own width.
TEST(RasterCommand, FramesThePackedPictureWithItsSize) {
    OneBitPicture picture;
    EscCmd cmd;
    ASSERT_EQ(cmd.PrintRaster(picture.View(), 100), OPOS_SUCCESS);
    ASSERT_EQ(cmd.Length(), 8 + 728);
    // The header is 1D 76 30 00, then the width in bytes and the height in dots, each low byte
    // first: (100 + 7) / 8 = 13 is 0D 00, and 50 rounded up to a multiple of 8 is 56, 38 00; 13 ×
    // 56 = 728 raster bytes follow.
    EXPECT_EQ(HexOf(cmd.Data(), 8), "1D 76 30 00 0D 00 38 00");
    const std::uint8_t* raster = cmd.Data() + 8;
    EXPECT_EQ(HexOf(raster, 13), "00 00 00 00 00 00 00 00 00 00 00 00 00");  // white first row
    // Row 1: 50 black dots then white.
    EXPECT_EQ(HexOf(raster + 13, 13), "FF FF FF FF FF FF C0 00 00 00 00 00 00");
    // Rows 50 to 55 exist only to round the height up to 56 and must be all zero.
    for (int i = 50 * 13; i < 56 * 13; ++i) EXPECT_EQ(raster[i], 0) << "padding row byte " << i;
}

// Output row 0 is source row 49, and output row 49 is source row 0, the white one.
TEST(RasterCommand, BottomUpPutsTheLastRowFirst) {
    OneBitPicture picture;
    EscCmd cmd;
    ASSERT_EQ(cmd.PrintRasterBottomUp(picture.View(), 100), OPOS_SUCCESS);
    const std::uint8_t* raster = cmd.Data() + 8;
    EXPECT_EQ(HexOf(raster, 13), "FF FF FF FF FF FF C0 00 00 00 00 00 00");
    EXPECT_EQ(HexOf(raster + 49 * 13, 13), "00 00 00 00 00 00 00 00 00 00 00 00 00");
}

// Going from width 100 to 200 doubles the height, 50 to 100 (200 / 100 × 50); 200 / 8 = 25 bytes
// per row, and 100 rounds up to 104 rows, giving 19 00 and 68 00.
TEST(RasterCommand, ScalesToTheRequestedWidthKeepingProportions) {
    OneBitPicture picture;
    EscCmd cmd;
    ASSERT_EQ(cmd.PrintRaster(picture.View(), 200), OPOS_SUCCESS);
    // 200 wide, 100 high: 25 bytes by 104 rows.
    EXPECT_EQ(HexOf(cmd.Data(), 8), "1D 76 30 00 19 00 68 00");
    EXPECT_EQ(cmd.Length(), 8 + 25 * 104);
}

// Each view breaks one thing: no pixel pointer, rows of 12 bytes where 13 are needed, or width 0;
// the last two calls ask for a target width that is not positive. The buffer's earlier 0D 0A must
// be all that remains.
TEST(RasterCommand, UnreadablePicturesFailAndAppendNothing) {
    OneBitPicture picture;
    PixelView noPixels = picture.View();
    noPixels.bits = nullptr;
    PixelView shortRows = picture.View();
    shortRows.bytesPerRow = 12;
    PixelView empty = picture.View();
    empty.width = 0;
    EscCmd cmd;
    cmd.NewLine();
    EXPECT_EQ(cmd.PrintRaster(noPixels, 100), OPOS_E_FAILURE);
    EXPECT_EQ(cmd.PrintRaster(shortRows, 100), OPOS_E_FAILURE);
    EXPECT_EQ(cmd.PrintRaster(empty, 100), OPOS_E_FAILURE);
    EXPECT_EQ(cmd.PrintRasterBottomUp(picture.View(), 0), OPOS_E_FAILURE);
    EXPECT_EQ(cmd.PrintRasterBottomUp(picture.View(), -5), OPOS_E_FAILURE);
    EXPECT_EQ(Hex(cmd), "0D 0A");
}

}  // namespace
