// GDI bitmaps, as the bitmap methods load them, reach the printer as raster
// commands: device-dependent bitmaps through GetBitmapBits, DIB sections
// through their own pixel block.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "svcobj/foundation/opos_codes.h"
#include "svcobj/escpos/cmd.h"
#include "svcobj/printer/gdi_bitmap_win.h"
#include "svcobj/escpos/tests/test_bytes.h"

namespace {


TEST(GdiRaster, MonochromeBitmapWithoutPixelBlockIsReadWithGetBitmapBits) {
    // 16 × 2, set bits are white: row 0 white then black, row 1 the reverse.
    const WORD rows[] = {0x00FF, 0xFF00};  // bytes FF 00 / 00 FF
    HBITMAP bitmap = CreateBitmap(16, 2, 1, 1, rows);
    ASSERT_NE(bitmap, nullptr);
    BITMAP description{};
    ASSERT_NE(GetObjectA(bitmap, sizeof description, &description), 0);
    ASSERT_EQ(description.bmBits, nullptr);

    EscCmd cmd;
    ASSERT_EQ(PrintRaster(cmd, bitmap, description, 16), OPOS_SUCCESS);
    ASSERT_EQ(cmd.Length(), 8 + 16);
    EXPECT_EQ(HexOf(cmd.Data(), 12), "1D 76 30 00 02 00 08 00 00 FF FF 00");
    DeleteObject(bitmap);
}

TEST(GdiRaster, DibSectionIsReadFromItsOwnPixelsBottomRowFirst) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 8;
    info.bmiHeader.biHeight = 2;  // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    auto* px = static_cast<std::uint32_t*>(bits);
    for (int i = 0; i < 8; ++i) px[i] = 0x00000000;      // stored first: the bottom row, black
    for (int i = 8; i < 16; ++i) px[i] = 0x00FFFFFF;     // top row, white
    BITMAP description{};
    ASSERT_NE(GetObjectA(bitmap, sizeof description, &description), 0);
    ASSERT_NE(description.bmBits, nullptr);

    EscCmd cmd;
    ASSERT_EQ(PrintRasterBottomUp(cmd, bitmap, description, 8), OPOS_SUCCESS);
    // Top row (white) first, then the black bottom row, then white padding.
    EXPECT_EQ(HexOf(cmd.Data(), cmd.Length()), "1D 76 30 00 01 00 08 00 00 FF 00 00 00 00 00 00");
    DeleteObject(bitmap);
}

TEST(GdiRaster, BitmapWhosePixelsCannotBeFetchedFailsAndAppendsNothing) {
    BITMAP description{};
    description.bmWidth = 16;
    description.bmHeight = 2;
    description.bmWidthBytes = 2;
    description.bmBitsPixel = 1;
    EscCmd cmd;
    EXPECT_EQ(PrintRaster(cmd, nullptr, description, 16), OPOS_E_FAILURE);
    EXPECT_EQ(PrintRasterBottomUp(cmd, nullptr, description, 16), OPOS_E_FAILURE);
    EXPECT_EQ(cmd.Length(), 0);
}

}  // namespace
