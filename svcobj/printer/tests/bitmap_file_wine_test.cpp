// Bitmap files and in-memory pictures as a Windows application hands them to
// PrintBitmap, SetBitmap and PrintMemoryBitmap.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/opos_codes.h"
#include "svcobj/printer/bitmap_file_win.h"
#include "svcobj/printer/bitmap_print.h"
#include "svcobj/foundation/opos_ptr.h"
#include "svcobj/printer/tests/bmp_builder.h"
#include "svcobj/escpos/tests/test_bytes.h"

namespace {

// GetTempPathA gives the directory with a trailing backslash, so the name is appended directly.
std::string TempPath(const char* name) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

// ASSERT_NE returns only from this helper, so a failed open skips the write while the calling test
// goes on.
void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Each call loads into a fresh BitmapFile and prints its raster left-aligned, in dots, for the
// given paper type.
std::string PrintedFile(const std::string& path, long width, int paperType) {
    BitmapFile file;
    EXPECT_EQ(file.Load(path.c_str()), OPOS_SUCCESS);
    EscCmd pending;
    EXPECT_EQ(AppendPrintBitmap(pending, file.Width(), file.Raster(), width, PTR_BM_LEFT, PTR_MM_DOTS, paperType),
              OPOS_SUCCESS);
    return HexOf(pending);
}

TEST(BitmapFile, WhiteMonochromeFilePrintsBlankRasterAsItIs) {
    const std::string path = TempPath("zv_white_100x50.bmp");
    WriteFile(path, WhiteMonoBmp(100, 50));
    const std::string printed = PrintedFile(path, PTR_BM_ASIS, 2);
    std::string blank;
    for (int i = 0; i < 728; ++i) blank += " 00";
    // 100 dots round up to 13 bytes a row and 50 rows pad to 56, so 13 × 56 = 728 zero bytes, with
    // 0D and 38 in the header. Cut to 384 dots, the height scales too: 50 × 384 / 100 = 192 rows,
    // C0 in the header.
    EXPECT_EQ(printed, "1B 61 00 1D 76 30 00 0D 00 38 00" + blank + " 0D 0A");
    // Wider than 58 mm paper: cut to 384 dots (48 bytes a row).
    EXPECT_EQ(PrintedFile(path, 1000, kPaperType58mm).substr(0, 32), "1B 61 00 1D 76 30 00 30 00 C0 00");
    DeleteFileA(path.c_str());
}

TEST(BitmapFile, AFileChangedOnDiskIsReadAgain) {
    const std::string path = TempPath("zv_changing.bmp");
    WriteFile(path, WhiteMonoBmp(8, 8));
    const std::string white = PrintedFile(path, PTR_BM_ASIS, 2);
    BmpLayout black;
    black.width = 8;
    black.height = 8;
    black.bitsPerPixel = 1;
    black.palette = MonoPalette();
    // Eight rows of 4 bytes, because BMP rows are padded to a multiple of four bytes; the bits are
    // all 0 instead of the white file's.
    black.rows.assign(32, 0);
    WriteFile(path, BuildBmp(black));
    // The second load must see the rewritten file, not the first picture.
    EXPECT_NE(PrintedFile(path, PTR_BM_ASIS, 2), white);
    DeleteFileA(path.c_str());
}

TEST(BitmapFile, MissingOrUnreadableFiles) {
    BitmapFile missing;
    EXPECT_EQ(missing.Load(TempPath("zv_no_such_file.bmp").c_str()), OPOS_E_NOEXIST);
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    BitmapFile directory;
    // A directory is reported as missing, not as bad data.
    EXPECT_EQ(directory.Load(dir), OPOS_E_NOEXIST);
    const std::string path = TempPath("zv_garbage.bmp");
    WriteFile(path, "this is no bitmap at all");
    BitmapFile garbage;
    EXPECT_EQ(garbage.Load(path.c_str()), OPOS_E_ILLEGAL);
    DeleteFileA(path.c_str());
}

// 16 × 2 grey PNG: top row white, bottom row black.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x10, 0x00, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x00, 0x74, 0x86, 0x03, 0x2D, 0x00, 0x00, 0x00,
    0x0E, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0x8F, 0x06, 0x18, 0xD0, 0x01, 0x00, 0x96, 0x99, 0x0F,
    0xF1, 0x38, 0x1B, 0x9E, 0x6F, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

TEST(MemoryPicture, PngThroughGdiplusPrintsTopRowFirst) {
    EscCmd pending;
    const std::string data(reinterpret_cast<const char*>(kPng), sizeof kPng);
    ASSERT_EQ(AppendMemoryPicture(pending, PTR_S_RECEIPT, data, PTR_BMT_BMP, PTR_BM_ASIS, PTR_BM_CENTER, PTR_MM_DOTS),
              OPOS_SUCCESS);
    // Rows are sent in groups of eight; the padding rows are blank.
    EXPECT_EQ(HexOf(pending),
              "1B 61 01 1D 76 30 00 02 00 08 00 00 00 FF FF 00 00 00 00 00 00 00 00 00 00 00 00 0D 0A");
}

TEST(MemoryPicture, BmpBytesAndRefusals) {
    EscCmd pending;
    ASSERT_EQ(AppendMemoryPicture(pending, PTR_S_RECEIPT, WhiteMonoBmp(8, 1), PTR_BMT_BMP, PTR_BM_ASIS, PTR_BM_LEFT,
                                  PTR_MM_DOTS),
              OPOS_SUCCESS);
    EXPECT_EQ(HexOf(pending), "1B 61 00 1D 76 30 00 01 00 08 00 00 00 00 00 00 00 00 00 0D 0A");
    EscCmd refused;
    // Bytes that are no picture, and below, type 2, both return OPOS_E_ILLEGAL. The slip station
    // throws instead, and none of the three appends a byte.
    EXPECT_EQ(AppendMemoryPicture(refused, PTR_S_RECEIPT, "garbage bytes", PTR_BMT_BMP, PTR_BM_ASIS, PTR_BM_LEFT, 1),
              OPOS_E_ILLEGAL);
    EXPECT_EQ(AppendMemoryPicture(refused, PTR_S_RECEIPT, WhiteMonoBmp(8, 1), 2, PTR_BM_ASIS, PTR_BM_LEFT, 1),
              OPOS_E_ILLEGAL);
    EXPECT_THROW(AppendMemoryPicture(refused, PTR_S_SLIP, "x", PTR_BMT_BMP, PTR_BM_ASIS, PTR_BM_LEFT, 1), OposError);
    EXPECT_EQ(refused.Length(), 0);
}

}  // namespace
