// Pictures handed to PrintMemoryBitmap as BMP bytes decode to the pixels a
// Windows DIB section would hold; broken and oversized files are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "svcobj/printer/bmp_decoder.h"
#include "svcobj/printer/tests/bmp_builder.h"

namespace {

// Hands DecodeBmp the string's bytes and full size unchanged, so each case decodes exactly what
// BuildBmp produced or what the case then cut or patched.
BmpDecodeResult Decode(const std::string& file, DecodedBitmap& out) {
    return DecodeBmp(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), out);
}

// Blue, green, red of pixel x in row y counted from the bottom.
std::string PixelAt(const DecodedBitmap& d, int x, int yFromBottom) {
    // Assumes 24-bit output stored bottom row first: the offset is row times bytesPerRow plus
    // three bytes a pixel. For a 2 × 2 picture, bytesPerRow is 8, so pixel (1, 1) starts at 8 + 3
    // = 11.
    const std::uint8_t* p = d.pixels.data() + static_cast<std::size_t>(yFromBottom) * d.bytesPerRow + 3 * x;
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// The caller fills palette and rows; each 2-pixel row is padded to a multiple of 4 bytes in the
// file.
BmpLayout TwoRows(int bpp, bool topDown) {
    // Row "A" is the first row stored in the file.
    BmpLayout b;
    b.width = 2;
    b.height = 2;
    b.bitsPerPixel = bpp;
    b.topDown = topDown;
    return b;
}

// bottomLeft is decoded pixel (0, 0) and topRight is pixel (1, 1), both as blue,green,red text.
struct ColourCase {
    const char* name;
    BmpLayout layout;
    std::string bottomLeft, topRight;  // blue,green,red
};

BmpLayout Palette8(bool topDown) {
    BmpLayout b = TwoRows(8, topDown);
    b.palette = {10, 20, 30, 0, 40, 50, 60, 0};
    // Bottom-up, the first stored row is the bottom one, so both checked pixels use index 0.
    // Top-down, rows 0 1 / 1 0 put index 1 at bottom-left and top-right, giving 40,50,60.
    b.rows = {0, 1, 0, 0, 1, 0, 0, 0};  // first stored row: 0 1; second: 1 0
    return b;
}
BmpLayout Palette4() {
    BmpLayout b = TwoRows(4, false);
    b.palette.assign(16 * 4, 0);
    b.palette[4 * 15] = 200;  // entry 15 is blue 200
    // Each byte holds two pixels, high nibble first: 0x0F is index 0 (black) then index 15 (blue
    // 200).
    b.rows = {0x0F, 0, 0, 0, 0x0F, 0, 0, 0};  // pixels 0 and 15 in both rows
    return b;
}
BmpLayout Rgb24() {
    BmpLayout b = TwoRows(24, false);
    // Each row is 6 pixel bytes plus 2 padding bytes. The bottom row comes first, so bottom-left
    // is 1,2,3 and top-right (bytes 3 to 5 of the second row) is 10,11,12.
    b.rows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    return b;
}
BmpLayout Rgb32(std::uint32_t compression) {
    BmpLayout b = TwoRows(32, false);
    // With compression 3 the three masks follow the header, in red, green, blue order. Stored
    // bytes 1,2,3 then read as red 1, green 2, blue 3, which come out as 3,2,1.
    if (compression == 3) {
        b.compression = 3;
        // Red in the low byte, blue in the third: the masks decide.
        b.extra = {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0};
    }
    b.rows = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    return b;
}
// A 124-byte header makes BuildBmp write 84 zero bytes after the 40 it fills, so the pixel offset
// moves and the pixels must still decode as in Rgb24.
BmpLayout V5Header() {
    BmpLayout b = Rgb24();
    b.headerSize = 124;
    return b;
}

const ColourCase kColours[] = {
    {"Palette8BottomUp", Palette8(false), "10,20,30", "10,20,30"},
    {"Palette8TopDown", Palette8(true), "40,50,60", "40,50,60"},
    {"Palette4", Palette4(), "0,0,0", "200,0,0"},
    {"Rgb24", Rgb24(), "1,2,3", "10,11,12"},
    {"Rgb32", Rgb32(0), "1,2,3", "10,11,12"},
    {"Rgb32BitFields", Rgb32(3), "3,2,1", "12,11,10"},
    {"InfoHeaderVersion5", V5Header(), "1,2,3", "10,11,12"},
};

class BmpColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(BmpColours, DecodeToBlueGreenRedBottomRowFirst) {
    const ColourCase& c = GetParam();
    DecodedBitmap d;
    ASSERT_EQ(Decode(BuildBmp(c.layout), d), BmpDecodeResult::Ok);
    EXPECT_EQ(d.width, 2);
    EXPECT_EQ(d.height, 2);
    // Every colour layout comes out as 24 bits a pixel, whatever its stored depth.
    EXPECT_EQ(d.bitsPerPixel, 24);
    EXPECT_EQ(PixelAt(d, 0, 0), c.bottomLeft);
    EXPECT_EQ(PixelAt(d, 1, 1), c.topRight);
    const PixelView v = d.View();
    EXPECT_EQ(v.bits, d.pixels.data());
    // 2 pixels × 3 bytes = 6, rounded up to a 4-byte boundary gives 8; the view points at the
    // decoder's own pixel buffer.
    EXPECT_EQ(v.bytesPerRow, 8);
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpColours, ::testing::ValuesIn(kColours),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpMonochrome, StaysOneBitWithOneMeaningWhiteWhateverThePaletteOrder) {
    for (bool inverted : {false, true}) {
        BmpLayout b;
        b.width = 10;
        b.height = 1;
        b.bitsPerPixel = 1;
        b.palette = inverted ? std::vector<std::uint8_t>{255, 255, 255, 0, 0, 0, 0, 0} : MonoPalette();
        // A width of 10 uses two bits of the second byte; the rest of the row is padding.
        b.rows = {0xF0, 0x40, 0, 0};  // indexes 1111 0000 01
        DecodedBitmap d;
        ASSERT_EQ(Decode(BuildBmp(b), d), BmpDecodeResult::Ok);
        EXPECT_EQ(d.bitsPerPixel, 1);
        EXPECT_EQ(d.bytesPerRow, 4);
        // With white at index 0 the bits are flipped, so a set bit still means white.
        EXPECT_EQ(d.pixels[0], inverted ? 0x0F : 0xF0);
        // Flipped, index bits 01 become 10 (0x80); padding bits are not flipped along with them.
        EXPECT_EQ(d.pixels[1], inverted ? 0x80 : 0x40);  // bits beyond the width stay 0
    }
}

TEST(BmpMonochrome, OldCoreHeaderWithThreeBytePalette) {
    BmpLayout b;
    b.headerSize = 12;
    b.width = 8;
    b.height = 1;
    b.bitsPerPixel = 1;
    // The 12-byte header takes palette entries of 3 bytes, with no fourth byte.
    b.palette = {0, 0, 0, 255, 255, 255};
    b.rows = {0xAA, 0, 0, 0};
    DecodedBitmap d;
    ASSERT_EQ(Decode(BuildBmp(b), d), BmpDecodeResult::Ok);
    EXPECT_EQ(d.pixels[0], 0xAA);
}

// Writes a little-endian field in place. The offsets used are 10 (pixel offset), 14 (header size),
// 18 (width) and 22 (height), as BuildBmp lays them out.
void SetU32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct BrokenCase {
    const char* name;
    std::function<std::string()> file;
    BmpDecodeResult result;
};

// 30 bytes stop inside the 54 bytes of file and info header; 8 bytes missing is exactly one padded
// 24-bit row of width 2; offset 20 points inside the header; 0x80000000 is a height that cannot be
// negated in 32 bits.
const BrokenCase kBroken[] = {
    {"Empty", [] { return std::string(); }, BmpDecodeResult::NotBmp},
    {"SignatureOnly", [] { return std::string("BM"); }, BmpDecodeResult::NotBmp},
    {"PngSignature", [] { return std::string("\x89PNG\r\n\x1a\n") + std::string(40, '\0'); }, BmpDecodeResult::NotBmp},
    {"UnknownHeaderSize", [] { auto s = BuildBmp(Rgb24()); SetU32(s, 14, 41); return s; }, BmpDecodeResult::NotBmp},
    {"HeaderCutShort", [] { return BuildBmp(Rgb24()).substr(0, 30); }, BmpDecodeResult::Truncated},
    {"LastRowMissing", [] { auto s = BuildBmp(Rgb24()); s.resize(s.size() - 8); return s; }, BmpDecodeResult::Truncated},
    {"PixelOffsetPastTheEnd", [] { auto s = BuildBmp(Rgb24()); SetU32(s, 10, 0xFFFFFFF0); return s; }, BmpDecodeResult::Truncated},
    {"PixelOffsetInsideHeader", [] { auto s = BuildBmp(Rgb24()); SetU32(s, 10, 20); return s; }, BmpDecodeResult::Truncated},
    {"ZeroWidth", [] { auto s = BuildBmp(Rgb24()); SetU32(s, 18, 0); return s; }, BmpDecodeResult::NotBmp},
    {"NegativeWidth", [] { auto s = BuildBmp(Rgb24()); SetU32(s, 18, 0xFFFFFFFE); return s; }, BmpDecodeResult::NotBmp},
    {"MostNegativeHeight", [] { auto s = BuildBmp(Rgb24()); SetU32(s, 22, 0x80000000u); return s; }, BmpDecodeResult::TooLarge},
    {"HugeDimensions", [] { auto s = BuildBmp(Rgb24()); SetU32(s, 18, 100000); SetU32(s, 22, 100000); return s; }, BmpDecodeResult::TooLarge},
    {"WidestPossible", [] { auto s = BuildBmp(Rgb24()); SetU32(s, 18, 0x7FFFFFFF); return s; }, BmpDecodeResult::TooLarge},
    {"RunLengthCompressed", [] { BmpLayout b = Palette8(false); b.compression = 1; return BuildBmp(b); }, BmpDecodeResult::Unsupported},
    {"SixteenBits", [] { BmpLayout b = Rgb24(); b.bitsPerPixel = 16; return BuildBmp(b); }, BmpDecodeResult::Unsupported},
    {"BitFieldsOn24Bits", [] { BmpLayout b = Rgb24(); b.compression = 3; return BuildBmp(b); }, BmpDecodeResult::Unsupported},
};

class BmpBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BmpBroken, IsRefusedWithItsReasonAndNoPixels) {
    const BrokenCase& c = GetParam();
    const std::string file = c.file();
    DecodedBitmap d;
    // The second Decode call only feeds the failure message, so a mismatch names the returned
    // reason.
    EXPECT_EQ(Decode(file, d), c.result) << BmpDecodeResultText(Decode(file, d));
    // A refused file must leave no pixels and a null view.
    EXPECT_TRUE(d.pixels.empty());
    EXPECT_EQ(d.View().bits, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Refused, BmpBroken, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpPalette, IndexesBeyondAShortPaletteReadAsBlack) {
    BmpLayout b = Palette8(false);
    // Index 1 has no entry in a one-entry palette; in the bottom stored row 0 1, x = 1 uses it.
    b.palette = {10, 20, 30, 0};  // one entry; pixels use index 1 too
    DecodedBitmap d;
    ASSERT_EQ(Decode(BuildBmp(b), d), BmpDecodeResult::Ok);
    EXPECT_EQ(PixelAt(d, 1, 0), "0,0,0");
    EXPECT_EQ(PixelAt(d, 0, 0), "10,20,30");
}

}  // namespace

namespace {

bool RowsPresent(const std::string& file, std::size_t keep) {
    // Only the first 34 bytes are passed, which reach the end of the compression field of a
    // 40-byte header, along with the full file length. The check must decide from the headers and
    // the claimed size alone.
    const std::string start = file.substr(0, keep < 34 ? keep : 34);
    return BmpRowsPresent(reinterpret_cast<const std::uint8_t*>(start.data()), start.size(), keep);
}

// Files the platform loads: only uncompressed rows cut short are refused.
TEST(BmpRowsPresent, RefusesOnlyUncompressedRowsCutShort) {
    BmpLayout colour;
    colour.width = 5;
    colour.height = 4;
    // 5 pixels × 3 bytes = 15, padded to 16 bytes a row, × 4 rows.
    colour.rows.assign(16 * 4, 0x80);
    const std::string full = BuildBmp(colour);
    EXPECT_TRUE(RowsPresent(full, full.size()));
    EXPECT_FALSE(RowsPresent(full, full.size() - 1)) << "last row one byte short";
    EXPECT_FALSE(RowsPresent(full, 30)) << "picture header cut";

    BmpLayout core = colour;
    core.headerSize = 12;
    const std::string coreFile = BuildBmp(core);
    EXPECT_TRUE(RowsPresent(coreFile, coreFile.size()));
    // 16 bytes is one whole padded row.
    EXPECT_FALSE(RowsPresent(coreFile, coreFile.size() - 16));

    BmpLayout rle;
    rle.width = 5;
    rle.height = 4;
    rle.bitsPerPixel = 8;
    rle.compression = 1;  // run-length rows have no fixed size
    rle.rows = {0, 1};
    const std::string rleFile = BuildBmp(rle);
    EXPECT_TRUE(RowsPresent(rleFile, rleFile.size()));
    EXPECT_TRUE(RowsPresent("no picture here", 15)) << "not ours to judge";
}

}  // namespace
