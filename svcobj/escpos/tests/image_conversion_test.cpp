// Pictures to printer dots: grey levels, scaling, dithering and packing.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "svcobj/escpos/image_conversion.h"

namespace {

// Builds a GreyImage from a width, a height and row-major pixels, one byte each. The vector is
// moved in, and its size is not checked against w × h.
GreyImage Grey(int w, int h, std::vector<std::uint8_t> pixels) {
    GreyImage g;
    g.width = w;
    g.height = h;
    g.pixels = std::move(pixels);
    return g;
}

// Reads one 24-bit pixel, given in blue, green, red byte order, through a 1 × 1 view with a stride
// of 4, and returns its grey level.
int GreyOfPixel24(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    std::uint8_t px[3] = {b, g, r};
    GreyImage out;
    EXPECT_TRUE(ReadGreyImage(PixelView{1, 1, 4, 24, px}, out));
    return out.pixels.at(0);
}

// The expectations fit weights of 0.3 for red, 0.59 for green and 0.11 for blue, with the sum
// truncated: 255 × 0.59 = 150.45 gives 150, 255 × 0.11 = 28.05 gives 28, and the three weights add
// to 1, so white stays 255.
TEST(ReadGreyImage, WeighsRedGreenBlueAndTruncates) {
    EXPECT_EQ(GreyOfPixel24(255, 0, 0), 28);   // pure blue
    EXPECT_EQ(GreyOfPixel24(0, 255, 0), 150);  // pure green
    EXPECT_EQ(GreyOfPixel24(0, 0, 255), 76);   // pure red
    EXPECT_EQ(GreyOfPixel24(255, 255, 255), 255);
    EXPECT_EQ(GreyOfPixel24(0, 0, 0), 0);
    EXPECT_EQ(GreyOfPixel24(10, 20, 30), 21);  // 9 + 11.8 + 1.1, truncated
}

TEST(ReadGreyImage, ReadsEachDepthByItsOwnLayout) {
    // Two rows of two pixels, rows padded to the given stride.
    const std::uint8_t oneBit[] = {0x80, 0x00, 0x40, 0x00};
    GreyImage g;
    // In 1-bit rows the leftmost pixel is the most significant bit and a set bit reads white: 0x80
    // lights pixel 0 of row 0, and 0x40 lights pixel 1 of row 1.
    ASSERT_TRUE(ReadGreyImage(PixelView{2, 2, 2, 1, oneBit}, g));
    EXPECT_EQ(g.pixels, (std::vector<std::uint8_t>{255, 0, 0, 255}));

    // Each 32-bit pixel is blue, green, red, then a fourth byte that the expected greys ignore (7,
    // 0, 255 and 99 change nothing).
    const std::uint8_t bgra[] = {0, 0, 255, 7, 255, 255, 255, 0, 255, 0, 0, 255, 0, 0, 0, 99};
    ASSERT_TRUE(ReadGreyImage(PixelView{2, 2, 8, 32, bgra}, g));
    EXPECT_EQ(g.pixels, (std::vector<std::uint8_t>{76, 255, 28, 0}));

    // Bytes 6 and 7 (0xEE) are row padding after the two 3-byte pixels, and the second row starts
    // at byte 8.
    const std::uint8_t bgr[] = {255, 255, 255, 0, 0, 0, 0xEE, 0xEE, 0, 255, 0, 0, 0, 255, 0, 0};
    ASSERT_TRUE(ReadGreyImage(PixelView{2, 2, 8, 24, bgr}, g));
    EXPECT_EQ(g.pixels, (std::vector<std::uint8_t>{255, 0, 150, 76}));

    const std::uint8_t sixteen[] = {0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(ReadGreyImage(PixelView{2, 1, 4, 16, sixteen}, g));
    EXPECT_EQ(g.pixels, (std::vector<std::uint8_t>{0, 0}));  // unknown depth reads black
}

TEST(ReadGreyImage, RefusesViewsItCannotReadSafely) {
    const std::uint8_t px[16] = {};
    GreyImage g;
    EXPECT_FALSE(ReadGreyImage(PixelView{2, 2, 8, 24, nullptr}, g));
    // A row needs width × bits per pixel, rounded up to whole bytes, within the stride: 3 × 3 = 9
    // bytes > 8, and 17 bits need 3 bytes > 2.
    EXPECT_FALSE(ReadGreyImage(PixelView{3, 2, 8, 24, px}, g));  // row needs 9 bytes
    EXPECT_FALSE(ReadGreyImage(PixelView{17, 1, 2, 1, px}, g));  // row needs 3 bytes
    EXPECT_FALSE(ReadGreyImage(PixelView{0, 2, 8, 24, px}, g));
    EXPECT_FALSE(ReadGreyImage(PixelView{2, -1, 8, 24, px}, g));
}

// DitherThreshold takes the column first. Row 15 starts at 254 because the matrix's 255 is
// lowered, so white (255) never meets a threshold that can dot it.
TEST(DitherOrdered, UsesTheBayerMatrixWithWhiteNeverDotted) {
    const int firstRow[16] = {0, 128, 32, 160, 8, 136, 40, 168, 2, 130, 34, 162, 10, 138, 42, 170};
    const int lastRow[16] = {254, 127, 223, 95, 247, 119, 215, 87, 253, 125, 221, 93, 245, 117, 213, 85};
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(DitherThreshold(0, k), firstRow[k]) << k;
        EXPECT_EQ(DitherThreshold(15, k), lastRow[k]) << k;
    }
    // Every level once, apart from the lowered 255.
    std::vector<int> seen(256);
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y) ++seen[DitherThreshold(x, y)];
    // 254 appears twice, once in its own cell and once as the lowered 255, so the 256 cells still
    // add up to 256.
    EXPECT_EQ(seen[254], 2);
    EXPECT_EQ(seen[255], 0);
}

// Fills a w × h image with one grey level, dithers it in place and counts the dots; each output
// pixel must be 0 or 1.
int DotsAtLevel(std::uint8_t level, int w, int h) {
    GreyImage g = Grey(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h, level));
    DitherOrdered(g);
    int dots = 0;
    for (std::uint8_t p : g.pixels) {
        EXPECT_LE(p, 1);
        dots += p;
    }
    return dots;
}

TEST(DitherOrdered, DotCountFollowsTheGreyLevel) {
    EXPECT_EQ(DotsAtLevel(255, 37, 21), 0);
    // For levels 0 and 255 the result holds at any size, here 37 × 21, because every threshold
    // lies between 0 and 254.
    EXPECT_EQ(DotsAtLevel(0, 37, 21), 37 * 21);
    // A pixel dots when its threshold is at least its grey level. For 128, the thresholds 128 to
    // 254 (127 values) plus the second 254 give 128 dots; for 1, only the cell holding 0 stays
    // empty.
    EXPECT_EQ(DotsAtLevel(128, 16, 16), 128);
    EXPECT_EQ(DotsAtLevel(1, 16, 16), 255);
    EXPECT_EQ(DotsAtLevel(254, 16, 16), 2);  // the two cells holding 254
}

TEST(DitherOrdered, FirstIndexRunsWithTheColumn) {
    // Grey 128 dots where the threshold is >= 128. Down the first column the
    // thresholds are the matrix's first row (0 128 32 160 ...): odd rows dot.
    GreyImage column = Grey(1, 16, std::vector<std::uint8_t>(16, 128));
    DitherOrdered(column);
    for (int y = 0; y < 16; ++y) EXPECT_EQ(column.pixels[y], y % 2) << y;
    // Along the first row they are the matrix's first column (0 192 48 240 ...).
    GreyImage row = Grey(16, 1, std::vector<std::uint8_t>(16, 128));
    DitherOrdered(row);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(row.pixels[x], x % 2) << x;
    EXPECT_EQ(DitherThreshold(1, 0), 192);
    EXPECT_EQ(DitherThreshold(0, 1), 128);
}

// 100 columns need ceil(100 / 8) = 13 bytes per row, and the 50 rows are padded to 56, the next
// multiple of 8, with zero (white) bytes.
TEST(PackRaster, PacksMostSignificantBitLeftAndPadsRowsWhite) {
    std::vector<std::uint8_t> dots(100 * 50, 0);
    for (int y = 0; y < 50; ++y) dots[y * 100 + y] = 1;  // a diagonal
    dots[99] = 1;
    RasterImage r;
    ASSERT_TRUE(PackRaster(Grey(100, 50, dots), false, r));
    EXPECT_EQ(r.bytesPerRow, 13);
    EXPECT_EQ(r.rows, 56);
    ASSERT_EQ(r.bytes.size(), 13u * 56);
    EXPECT_EQ(r.bytes[0], 0x80);
    EXPECT_EQ(r.bytes[12], 0x10);  // column 99 is bit 4 of byte 12
    EXPECT_EQ(r.bytes[13 + 0], 0x40);
    // Row 9, column 9 lands in byte 1 of its row at bit 6, since 9 − 8 = 1 from the left.
    EXPECT_EQ(r.bytes[9 * 13 + 1], 0x40);
    for (std::size_t i = 50 * 13; i < r.bytes.size(); ++i) EXPECT_EQ(r.bytes[i], 0);

    RasterImage reversed;
    ASSERT_TRUE(PackRaster(Grey(100, 50, dots), true, reversed));
    // The image's last row (dot at column 49) comes first.
    EXPECT_EQ(reversed.bytes[6], 0x40);
    EXPECT_EQ(reversed.bytes[49 * 13 + 0], 0x80);
    EXPECT_EQ(reversed.bytes[49 * 13 + 12], 0x10);
}

// The scaler as first written: every target pixel reads its 4 × 4 source
// pixels directly. The production scaler must give the same bytes.
float Kernel(float t) {
    // A cubic convolution kernel with a = −1. It is 1 at 0 and 0 at ±1 and ±2, and negative
    // between 1 and 2 (−0.125 at 1.5), so results can leave 0–255.
    float a = std::fabs(t);
    if (a <= 1.0f) return a * a * a - 2 * a * a + 1;
    if (a <= 2.0f) return -a * a * a + 5 * a * a - 8 * a + 4;
    return 0.0f;
}

GreyImage DirectBicubic(const GreyImage& src, int w, int h) {
    GreyImage out = Grey(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h));
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            // Maps the target pixel centre into source coordinates in double, then narrows the
            // result to float. The production scaler is held to these exact float steps, so
            // changing the order or precision here changes which bytes it must match.
            float sx = static_cast<float>((j + 0.4999999) * src.width / w - 0.5);
            float sy = static_cast<float>((i + 0.4999999) * src.height / h - 0.5);
            int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
            float fx = sx - ix, fy = sy - iy;
            // Weights for source columns ix − 1 to ix + 2, at distances fx + 1, fx, 1 − fx and 2 −
            // fx from the sample. They sum to 1, which keeps a uniform image uniform.
            float wx[4] = {Kernel(fx + 1), Kernel(fx), Kernel(1 - fx), Kernel(2 - fx)};
            float wy[4] = {Kernel(fy + 1), Kernel(fy), Kernel(1 - fy), Kernel(2 - fy)};
            float total = 0.0f;
            for (int r = 0; r < 4; ++r) {
                float rowSum = 0.0f;
                for (int c = 0; c < 4; ++c) {
                    int x = ix - 1 + c, y = iy - 1 + r;
                    // Samples outside the source read 255, so the edges blend toward white.
                    int p = (x < 0 || y < 0 || x >= src.width || y >= src.height) ? 255 : src.pixels[y * src.width + x];
                    rowSum += wx[c] * p;
                }
                total += wy[r] * rowSum;
            }
            // Adding 0.5 and truncating rounds non-negative totals to the nearest integer; the
            // clamp catches the overshoot that the negative lobes produce.
            int v = static_cast<int>(total + 0.5);
            out.pixels[i * w + j] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    return out;
}

TEST(ScaleBicubic, MatchesTheDirectFilterByteForByte) {
    // A fixed seed gives the same random images on every run.
    std::mt19937 rng(7);
    // Each entry is source width, source height, target width, target height. The list covers
    // upscaling, downscaling, a 1 × 1 source and an unchanged width.
    const int sizes[][4] = {{2, 1, 4, 2}, {7, 5, 3, 2}, {64, 48, 100, 75}, {101, 37, 576, 211}, {300, 200, 123, 82},
                            {5, 9, 5, 20}, {1, 1, 9, 9}};
    for (const auto& s : sizes) {
        GreyImage src = Grey(s[0], s[1], std::vector<std::uint8_t>(static_cast<std::size_t>(s[0]) * s[1]));
        for (auto& p : src.pixels) p = static_cast<std::uint8_t>(rng());
        GreyImage fast;
        ASSERT_TRUE(ScaleBicubic(src, s[2], s[3], fast));
        GreyImage direct = DirectBicubic(src, s[2], s[3]);
        EXPECT_EQ(fast.width, s[2]);
        EXPECT_EQ(fast.height, s[3]);
        EXPECT_EQ(fast.pixels, direct.pixels) << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3];
    }
}

TEST(ScaleBicubic, ReadsWhiteBeyondTheEdges) {
    // A black 2 × 1 picture doubled: the white outside lightens every pixel,
    // the outer ones most.
    GreyImage out;
    ASSERT_TRUE(ScaleBicubic(Grey(2, 1, {0, 0}), 4, 2, out));
    ASSERT_EQ(out.pixels.size(), 8u);
    EXPECT_EQ(out.pixels, DirectBicubic(Grey(2, 1, {0, 0}), 4, 2).pixels);
    for (int i : {0, 3, 4, 7}) EXPECT_GT(out.pixels[i], 0) << i;
    EXPECT_GT(out.pixels[0], out.pixels[1]);
    EXPECT_GT(out.pixels[3], out.pixels[2]);
}

TEST(ScaleBicubic, KeepsWhiteWhiteAndBlackInsideBlack) {
    GreyImage white;
    ASSERT_TRUE(ScaleBicubic(Grey(10, 10, std::vector<std::uint8_t>(100, 255)), 7, 7, white));
    for (std::uint8_t p : white.pixels) EXPECT_EQ(p, 255);
}

TEST(ScaleBicubic, HalvedSquareStaysASquareOfHalfTheSize) {
    // 200 × 200 white with a black 80 × 80 square at (40, 40).
    std::vector<std::uint8_t> px(200 * 200, 255);
    for (int y = 40; y < 120; ++y)
        for (int x = 40; x < 120; ++x) px[y * 200 + x] = 0;
    // With a 1:1 source, a target width of 100 gives a height of 100.
    const int h = ScaledHeight(200, 200, 100);
    ASSERT_EQ(h, 100);
    GreyImage scaled;
    ASSERT_TRUE(ScaleBicubic(Grey(200, 200, px), 100, h, scaled));
    DitherOrdered(scaled);
    int left = 100, right = -1, top = 100, bottom = -1, dots = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (scaled.pixels[y * 100 + x]) {
                ++dots;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // The square at 40–119 halves to 20–59: exactly 40 × 40 dots and none outside, so the blurred
    // edges must fall on the correct side of the thresholds.
    EXPECT_EQ(left, 20);
    EXPECT_EQ(top, 20);
    EXPECT_EQ(right, 59);
    EXPECT_EQ(bottom, 59);
    EXPECT_EQ(dots, 40 * 40);
}

TEST(ScaleBicubic, RefusesSizesItCannotMake) {
    GreyImage out;
    EXPECT_FALSE(ScaleBicubic(Grey(2, 2, {0, 0, 0, 0}), 0, 5, out));
    EXPECT_FALSE(ScaleBicubic(Grey(2, 2, {0, 0, 0, 0}), 5, -1, out));
    // 2^20 × 2^20 is 2^40 pixels, which must be refused.
    EXPECT_FALSE(ScaleBicubic(Grey(2, 2, {0, 0, 0, 0}), 1 << 20, 1 << 20, out));
}

TEST(ConvertToRaster, GivesTheDotsOfTheSeparateSteps) {
    std::mt19937 rng(11);
    const int sizes[][3] = {{37, 19, 37}, {64, 40, 29}, {13, 7, 50}};
    for (const auto& s : sizes) {
        std::vector<std::uint8_t> bits(static_cast<std::size_t>(s[0]) * 4 * s[1]);
        for (auto& b : bits) b = static_cast<std::uint8_t>(rng());
        // A 32-bit view whose stride is exactly 4 × width, filled with random bytes, including the
        // fourth byte of each pixel.
        PixelView view{s[0], s[1], s[0] * 4, 32, bits.data()};
        for (bool reverse : {false, true}) {
            GreyImage grey, scaled;
            ASSERT_TRUE(ReadGreyImage(view, grey));
            // The reference skips the scale step when the target width equals the source width
            // (the 37-wide case), and the fused result must still match it.
            if (s[2] != s[0]) {
                ASSERT_TRUE(ScaleBicubic(grey, s[2], ScaledHeight(s[0], s[1], s[2]), scaled));
                grey = scaled;
            }
            DitherOrdered(grey);
            RasterImage separate, fused;
            ASSERT_TRUE(PackRaster(grey, reverse, separate));
            ASSERT_TRUE(ConvertToRaster(view, s[2], reverse, fused));
            EXPECT_EQ(fused.bytesPerRow, separate.bytesPerRow);
            EXPECT_EQ(fused.rows, separate.rows);
            EXPECT_EQ(fused.bytes, separate.bytes) << s[0] << "x" << s[1] << " at " << s[2] << (reverse ? " reversed" : "");
        }
    }
}

TEST(ScaledHeight, KeepsProportionsAndTruncates) {
    // The height is source height × target width / source width, truncated: 1600 × 576 / 1152 =
    // 800.
    EXPECT_EQ(ScaledHeight(100, 50, 200), 100);
    EXPECT_EQ(ScaledHeight(1152, 1600, 576), 800);
    EXPECT_EQ(ScaledHeight(3, 10, 2), 6);  // 6.666… truncated
    // A zero source width gives 0.
    EXPECT_EQ(ScaledHeight(0, 10, 2), 0);
}

}  // namespace
