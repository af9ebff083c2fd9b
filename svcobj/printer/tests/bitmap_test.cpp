// Bitmaps printed, stored for ESC|#B and passed in memory: widths, paper
// limits, alignment, the stored table and refusals that keep the buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/opos_codes.h"
#include "svcobj/printer/bitmap_print.h"
#include "svcobj/printer/bmp_decoder.h"
#include "svcobj/printer/opos_data_parser.h"
#include "svcobj/foundation/opos_ptr.h"
#include "svcobj/printer/stored_bitmaps.h"
#include "svcobj/printer/tests/bmp_builder.h"
#include "svcobj/escpos/tests/test_bytes.h"

namespace {

// A plain 1-bit picture of white pixels, as GDI would lend it (1 = white).
struct WhitePicture {
    int width, height;
    std::vector<std::uint8_t> bits;
    // Rows are padded to 32 bits: (w + 31) / 32 × 4 bytes, so 100 dots take 16 bytes, all set.
    WhitePicture(int w, int h) : width(w), height(h), bits(static_cast<std::size_t>((w + 31) / 32 * 4) * h, 0xFF) {}
    PixelView View() const { return {width, height, (width + 31) / 32 * 4, 1, bits.data()}; }
    RasterWriter Raster() const {
        // The writer copies the view, but the view points into bits, so the picture must outlive
        // any RasterWriter taken from it.
        return [v = View()](Cmd& c, int dots) { return c.PrintRaster(v, dots); };
    }
};

TEST(PrintBitmap, WhitePictureAsItIsGivesBlankRasterAndLineEnd) {
    const WhitePicture picture(100, 50);
    EscCmd pending;
    ASSERT_EQ(AppendPrintBitmap(pending, 100, picture.Raster(), PTR_BM_ASIS, PTR_BM_LEFT, PTR_MM_DOTS, 2),
              OPOS_SUCCESS);
    EXPECT_EQ(HexOf(pending), Ops([&](Cmd& c) {
                  c.SetJustification(0);
                  c.PrintRaster(picture.View(), 100);
                  c.NewLine();
              }));
    // GS v 0 with 13 bytes by 56 rows, 728 blank bytes, CR LF.
    EXPECT_EQ(HexOf(pending.Data() + 3, 8), "1D 76 30 00 0D 00 38 00");
    // 3 bytes of justification, the 8-byte raster header, 728 bytes of data and CR LF.
    EXPECT_EQ(pending.Length(), 3 + 8 + 728 + 2);
}

struct WidthCase {
    const char* name;
    int mapMode;
    long width;
    bool limitToPaper;
    int paperType;
    int dots;
};

const WidthCase kWidths[] = {
    {"AsIsKeepsThePictureWidth", 1, PTR_BM_ASIS, true, 2, 100},
    {"DotsOn80mm", 1, 500, true, 2, 500},
    {"WideOn58mmCutTo384", 1, 1000, true, kPaperType58mm, 384},
    {"WideOn80mmCutTo576", 1, 1000, true, 2, 576},
    {"StoredKeepsFullWidth", 1, 1000, false, kPaperType58mm, 1000},
    {"MetricHundredthsOfMillimetre", 4, 5000, true, 2, 400},
    {"EnglishThousandthsOfInch", 3, 1000, true, 2, 203},
};

class BitmapWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(BitmapWidth, InDots) {
    const WidthCase& c = GetParam();
    // 100 is the picture's own width, which ASIS keeps. 5000 hundredths of a millimetre is 50 mm,
    // or 400 dots; 1000 thousandths of an inch is 203 dots. Only limitToPaper cuts to 384 or 576.
    EXPECT_EQ(BitmapWidthInDots(c.mapMode, c.width, 100, c.limitToPaper, c.paperType), c.dots);
}

INSTANTIATE_TEST_SUITE_P(Widths, BitmapWidth, ::testing::ValuesIn(kWidths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrintBitmap, WideBitmapOn58mmPaperPrints384DotsAndCentres) {
    const WhitePicture picture(16, 4);
    EscCmd pending;
    ASSERT_EQ(AppendPrintBitmap(pending, 16, picture.Raster(), 1000, PTR_BM_CENTER, PTR_MM_DOTS, kPaperType58mm),
              OPOS_SUCCESS);
    EXPECT_EQ(HexOf(pending), Ops([&](Cmd& c) {
                  c.SetJustification(1);
                  // Centre gives justification 1, and the 1000 asked for is cut to the 384 dots of
                  // 58 mm paper.
                  c.PrintRaster(picture.View(), 384);
                  c.NewLine();
              }));
}

TEST(PrintBitmap, RefusalsLeaveThePendingBufferAsItWas) {
    const WhitePicture picture(1, 10000);
    EscCmd pending;
    pending.Append("ab", 2);
    // No dots at all.
    EXPECT_EQ(AppendPrintBitmap(pending, 1, picture.Raster(), 0, PTR_BM_LEFT, PTR_MM_DOTS, 2), OPOS_E_ILLEGAL);
    // 576 dots wide keeps the proportions: 5.76 million rows, too large to convert.
    EXPECT_EQ(AppendPrintBitmap(pending, 1, picture.Raster(), 576, PTR_BM_LEFT, PTR_MM_DOTS, 2), OPOS_E_FAILURE);
    // Width 0 and a 1 × 10000 picture stretched to 576 dots both fail without appending, so only
    // the markers remain.
    EXPECT_EQ(HexOf(pending), "61 62");
}

class StoredBitmaps : public ::testing::Test {
protected:
    // g_storedBitmaps is shared by every test, so each test empties it afterwards.
    void TearDown() override { g_storedBitmaps.Clear(); }
};

TEST_F(StoredBitmaps, SetBitmapStoresFullWidthAndEscapeSequenceInsertsExactlyThoseBytes) {
    const WhitePicture picture(16, 4);
    CheckSetBitmapArguments(20, PTR_S_RECEIPT, PTR_BM_RIGHT);
    // Number 20 is accepted (21 is refused below), and the 1000-dot width is stored without being
    // cut to the paper.
    ASSERT_EQ(StoreBitmap(g_storedBitmaps, 20, 16, picture.Raster(), 1000, PTR_BM_RIGHT, PTR_MM_DOTS), OPOS_SUCCESS);
    const std::string stored = Ops([&](Cmd& c) {
        c.SetJustification(2);
        c.PrintRaster(picture.View(), 1000);
    });
    const StoredBitmapView view = g_storedBitmaps.Get(20);
    EXPECT_EQ(HexOf(view.bytes, view.length), stored);

    OposDataParser parser(PTR_MM_DOTS, g_storedBitmaps.Lookup());
    EscCmd printed;
    // The parser finds stored bitmaps through the table's lookup, and ESC|20B puts the stored
    // bytes where the sequence stands.
    parser.OposCmdAndDataParing("\x1b|20B", printed);
    EXPECT_NE(HexOf(printed).find(stored), std::string::npos);
    EXPECT_EQ(parser.CheckEscapeSequences("\x1b|20B"), OPOS_SUCCESS);
    // Nothing is stored under 19, so checking the sequence refuses it.
    EXPECT_EQ(parser.CheckEscapeSequences("\x1b|19B"), OPOS_E_ILLEGAL);
}

TEST_F(StoredBitmaps, StoringAgainReplacesAndClosingEmptiesAll) {
    const std::uint8_t first[] = {1, 2, 3}, second[] = {4};
    ASSERT_TRUE(g_storedBitmaps.Store(1, first, 3));
    ASSERT_TRUE(g_storedBitmaps.Store(1, second, 1));
    EXPECT_EQ(HexOf(g_storedBitmaps.Get(1).bytes, g_storedBitmaps.Get(1).length), "04");
    // Numbers outside 1 to 20 are refused, and an empty or unknown slot reads back with length 0.
    EXPECT_FALSE(g_storedBitmaps.Store(21, first, 3));
    EXPECT_EQ(g_storedBitmaps.Get(0).length, 0);
    g_storedBitmaps.StoreLogo(true, first, 3);
    // Clear empties the logos as well as the numbered entries.
    g_storedBitmaps.Clear();
    EXPECT_EQ(g_storedBitmaps.Get(1).length, 0);
    EXPECT_EQ(g_storedBitmaps.Logo(true).length, 0);
}

TEST_F(StoredBitmaps, PictureTooLargeKeepsTheOldEntry) {
    const std::uint8_t old[] = {9};
    ASSERT_TRUE(g_storedBitmaps.Store(5, old, 1));
    const WhitePicture picture(1, 10000);
    // Stretching a 1 × 10000 picture to 60000 dots is too large and fails, leaving the old byte 09
    // in entry 5.
    EXPECT_EQ(StoreBitmap(g_storedBitmaps, 5, 1, picture.Raster(), 60000, PTR_BM_LEFT, PTR_MM_DOTS), OPOS_E_FAILURE);
    EXPECT_EQ(HexOf(g_storedBitmaps.Get(5).bytes, g_storedBitmaps.Get(5).length), "09");
}

struct SetBitmapRefusal {
    long number, station, alignment;
    const char* message;
};

TEST(SetBitmap, ArgumentChecksRaiseTheirMessages) {
    const SetBitmapRefusal cases[] = {
        {1, PTR_S_JOURNAL, PTR_BM_LEFT, "SetBitmap:Invalid Station"},
        {21, PTR_S_RECEIPT, PTR_BM_LEFT, "SetBitmap:Invalid BitmapNumber"},
        {0, PTR_S_RECEIPT, PTR_BM_LEFT, "SetBitmap:Invalid BitmapNumber"},
        {1, PTR_S_RECEIPT, -4, "SetBitmap:Invalid Alignment"},
    };
    for (const auto& c : cases) {
        try {
            CheckSetBitmapArguments(c.number, c.station, c.alignment);
            ADD_FAILURE() << c.message;
        } catch (const OposError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // An alignment outside the named values is taken as a dot position, while -4 is refused.
    EXPECT_NO_THROW(CheckSetBitmapArguments(20, PTR_S_RECEIPT, 200));  // a dot position
}

// SetLogo keeps the top and bottom logos as the commands their print data
// makes, for ESC|tL and ESC|bL; any other location is refused.
TEST(SetLogo, StoresTheTopAndBottomLogosAsCommands) {
    StoredBitmapTable table;
    // ESC|cA becomes justification 1 and ESC|bC double strike; the stored commands begin with the
    // parse's reset and end by returning to normal.
    ASSERT_EQ(SetLogoData(table, PTR_L_TOP, "\x1b|cA\x1b|bCSTORE 42\n", PTR_MM_DOTS), OPOS_SUCCESS);
    ASSERT_EQ(SetLogoData(table, PTR_L_BOTTOM, "Thank you\n", PTR_MM_DOTS), OPOS_SUCCESS);
    EXPECT_EQ(HexOf(table.Logo(true).bytes, table.Logo(true).length), Ops([](Cmd& c) {
                  c.SetDoubleStrike(0); c.SetUnderline(0);  // the parse's reset
                  c.SetJustification(1); c.SetDoubleStrike(1);
                  c.Append("STORE 42\n", 9);
                  c.SetDoubleStrike(0); c.SetUnderline(0); c.SetJustification(0);  // back to normal
              }));
    EXPECT_GT(table.Logo(false).length, 0);
    try {
        // 3 is neither the top nor the bottom location.
        SetLogoData(table, 3, "x", PTR_MM_DOTS);
        ADD_FAILURE();
    } catch (const OposError& e) {
        EXPECT_STREQ(e.what(), "SetLogo location error");
    }
    // The parser finds them through the table's lookup.
    OposDataParser parser(PTR_MM_DOTS, table.Lookup());
    EXPECT_EQ(parser.CheckEscapeSequences("\x1b|tL\x1b|bL"), OPOS_SUCCESS);
}

TEST(PrintMemoryBitmap, BmpBytesPrintLikeTheDecodedDibBottomRowFirst) {
    const std::string file = WhiteMonoBmp(100, 50);
    DecodedBitmap decoded;
    ASSERT_EQ(DecodeBmp(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), decoded), BmpDecodeResult::Ok);
    EscCmd pending;
    ASSERT_EQ(AppendMemoryBitmap(pending, PTR_S_RECEIPT, file, PTR_BMT_BMP, PTR_BM_ASIS, PTR_BM_CENTER, PTR_MM_DOTS),
              OPOS_SUCCESS);
    EXPECT_EQ(HexOf(pending), Ops([&](Cmd& c) {
                  c.SetJustification(1);
                  // A BMP keeps its bottom row first, so the expected bytes come from the decoded
                  // DIB printed bottom-up.
                  c.PrintRasterBottomUp(decoded.View(), 100);
                  c.NewLine();
              }));
    // Memory bitmaps are not cut to the paper.
    EscCmd wide;
    ASSERT_EQ(AppendMemoryBitmap(wide, PTR_S_RECEIPT, file, PTR_BMT_BMP, 800, PTR_BM_LEFT, PTR_MM_DOTS), OPOS_SUCCESS);
    // At 800 dots a row is 100 bytes, and 50 × 800 / 100 = 400 rows, sent as 64 00 and 90 01.
    EXPECT_EQ(HexOf(wide.Data() + 3, 8), "1D 76 30 00 64 00 90 01");  // 100 bytes by 400 rows
}

TEST(PrintMemoryBitmap, RefusedDataOrTypeGives106AndKeepsTheBuffer) {
    const std::string file = WhiteMonoBmp(8, 8);
    // A wrong type, bytes that are no picture, a file missing its last 4 bytes, and empty data.
    const std::string data[] = {file, "not a picture", file.substr(0, file.size() - 4), std::string()};
    const long types[] = {2, PTR_BMT_BMP, PTR_BMT_BMP, PTR_BMT_BMP};
    for (int i = 0; i < 4; ++i) {
        EscCmd pending;
        pending.Append("ab", 2);
        EXPECT_EQ(AppendMemoryBitmap(pending, PTR_S_RECEIPT, data[i], types[i], PTR_BM_ASIS, PTR_BM_LEFT, PTR_MM_DOTS),
                  OPOS_E_ILLEGAL)
            << i;
        EXPECT_EQ(HexOf(pending), "61 62");
    }
    EscCmd pending;
    EXPECT_THROW(AppendMemoryBitmap(pending, PTR_S_SLIP, file, PTR_BMT_BMP, PTR_BM_ASIS, PTR_BM_LEFT, PTR_MM_DOTS),
                 OposError);
    // The slip station throws before anything is appended.
    EXPECT_EQ(pending.Length(), 0);
}

}  // namespace
