#pragma once
// Turning a picture into printer dots: grey levels, bicubic scaling,
// ordered dithering and packing into raster bytes.
#include <cstdint>
#include <vector>

#include "svcobj/escpos/pixel_view.h"

// One byte per pixel, rows top first. Grey: 0 black, 255 white.
// After DitherOrdered: 1 black dot, 0 white.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// Raster bytes: bytesPerRow × rows, most significant bit leftmost, 1 = black.
struct RasterImage {
    int bytesPerRow = 0;
    int rows = 0;
    std::vector<std::uint8_t> bytes;
};

// False when the view has no pixels, a size that is not positive, rows too
// short for its width and depth, or the image cannot be allocated.
bool ReadGreyImage(const PixelView& source, GreyImage& out);
// False when the target size is not positive or cannot be allocated.
bool ScaleBicubic(const GreyImage& source, int width, int height, GreyImage& out);
void DitherOrdered(GreyImage& image);
bool PackRaster(const GreyImage& dots, bool reverseRows, RasterImage& out);

// Dither threshold for column x and row y (both taken modulo 16).
std::uint8_t DitherThreshold(int x, int y);

// Height of a picture scaled to a new width, keeping its proportions.
int ScaledHeight(int sourceWidth, int sourceHeight, int width);

// Whole conversion as the raster commands run it: read, scale when the width
// differs, dither in source row order, pack. False on any failure.
bool ConvertToRaster(const PixelView& source, int width, bool reverseRows, RasterImage& out);
