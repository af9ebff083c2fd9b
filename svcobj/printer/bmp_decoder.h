#pragma once
// Windows BMP files decoded from memory without the platform: 1, 4, 8, 24
// and 32 bits per pixel, uncompressed (32 bits also with bit-field masks),
// stored bottom-up or top-down. Anything else, and any file whose sizes do
// not fit its bytes, is refused without reading past the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "svcobj/escpos/pixel_view.h"

// Largest pixel buffer we decode into. A receipt picture 576 dots wide and
// a metre long at 24 bits takes 14 MB; anything beyond 64 MB is no receipt.
constexpr long long kMaxDecodedBytes = 64LL * 1024 * 1024;

// Rows are kept bottom row first, as a DIB section keeps them, so the
// picture converts exactly like one decoded by the platform. 1-bit files
// stay 1 bit per pixel with 1 meaning white (as GDI reads monochrome
// bitmaps); every other depth becomes 24-bit blue, green, red.
struct DecodedBitmap {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int bytesPerRow = 0;
    std::vector<std::uint8_t> pixels;

    // Rows in storage order (bottom first): print with PrintRasterBottomUp.
    PixelView View() const;
};

enum class BmpDecodeResult {
    Ok,
    NotBmp,       // no BM signature or an unknown header
    Unsupported,  // compression or depth this decoder does not read
    Truncated,    // headers, palette or pixel rows end before the data does
    TooLarge,     // the pixel buffer would exceed kMaxDecodedBytes
    OutOfMemory,
};

BmpDecodeResult DecodeBmp(const std::uint8_t* data, std::size_t size, DecodedBitmap& out);
const char* BmpDecodeResultText(BmpDecodeResult result);

// For a bitmap file the platform loads itself, judged from its first bytes
// (the file header and the start of the picture header; 34 are enough) and
// its size: false when it is uncompressed and its pixel rows end before the
// header says (loaders differ there, and some print filler for the missing
// rows). Anything it cannot judge, compressed rows included, passes.
bool BmpRowsPresent(const std::uint8_t* start, std::size_t length, std::uint64_t fileSize);
