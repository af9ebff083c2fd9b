#pragma once
// A read-only look at a bitmap's pixels, as the command set needs it: the
// platform layer fills it from whatever holds the picture (a GDI bitmap on
// Windows, a plain buffer in tests).
#include <cstdint>

struct PixelView {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;   // rows are stored top first, each this many bytes
    int bitsPerPixel = 0;  // 1, 24 and 32 are understood; others read as black
    const std::uint8_t* bits = nullptr;
};
