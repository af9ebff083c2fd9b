#include "svcobj/escpos/image_conversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <new>
#include <stdexcept>

// The results must be the same bytes on every build (the printed picture is
// compared dot for dot), so the float steps below keep single precision in
// the order written; this file is compiled without contraction into fused
// multiply-adds and, on 32-bit x86, with SSE arithmetic.

namespace {

// Largest picture we convert: far beyond any receipt, small enough that the
// sizes never overflow an int.
constexpr long long kMaxPixels = 1LL << 28;

bool SizeIsSane(long long width, long long height) {
    return width > 0 && height > 0 && width * height <= kMaxPixels;
}

template <typename T>
bool Allocate(std::vector<T>& v, std::size_t count) {
    try {
        v.assign(count, T{});
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// Ordered-dither matrix, first index the column. Built by the doubling
// recursion; the one entry 255 is lowered to 254 so pure white never dots.
struct DitherMatrix {
    std::uint8_t t[16][16];
    constexpr DitherMatrix() : t{} {
        int m[16][16] = {};
        int n = 1;
        while (n < 16) {
            int next[16][16] = {};
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    int v = 4 * m[i][j];
                    next[i][j] = v;
                    next[i][j + n] = v + 2;
                    next[i + n][j] = v + 3;
                    next[i + n][j + n] = v + 1;
                }
            for (int i = 0; i < 2 * n; ++i)
                for (int j = 0; j < 2 * n; ++j) m[i][j] = next[i][j];
            n *= 2;
        }
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j) t[i][j] = static_cast<std::uint8_t>(m[i][j] == 255 ? 254 : m[i][j]);
    }
};
constexpr DitherMatrix kDither;

// Products of the luminance weights, so each pixel costs three look-ups and
// the same two double additions as the plain formula.
struct LumaTables {
    double r[256], g[256], b[256];
    LumaTables() {
        for (int v = 0; v < 256; ++v) {
            r[v] = 0.30 * v;
            g[v] = 0.59 * v;
            b[v] = 0.11 * v;
        }
    }
};
const LumaTables& Luma() {
    static const LumaTables tables;
    return tables;
}

inline float Kernel(float t) {
    float a = std::fabs(t);
    if (a <= 1.0f) return a * a * a - 2 * a * a + 1;
    if (a <= 2.0f) return -a * a * a + 5 * a * a - 8 * a + 4;
    return 0.0f;
}

struct Taps {
    int first;       // source index of the first of the four taps
    float weight[4];
};

// Taps of one axis: position (k + 0.4999999) × source ÷ target − 0.5.
Taps MakeTaps(int k, int sourceSize, int targetSize) {
    float s = static_cast<float>((k + 0.4999999) * sourceSize / targetSize - 0.5);
    float base = std::floor(s);
    float f = s - base;
    Taps taps;
    taps.first = static_cast<int>(base) - 1;
    taps.weight[0] = Kernel(f + 1);
    taps.weight[1] = Kernel(f);
    taps.weight[2] = Kernel(1 - f);
    taps.weight[3] = Kernel(2 - f);
    return taps;
}

}  // namespace

std::uint8_t DitherThreshold(int x, int y) {
    return kDither.t[static_cast<unsigned>(x) % 16][static_cast<unsigned>(y) % 16];
}

int ScaledHeight(int sourceWidth, int sourceHeight, int width) {
    if (sourceWidth <= 0) return 0;
    double h = static_cast<double>(width) / sourceWidth * sourceHeight;
    if (!(h < 2147483647.0) || !(h > -2147483648.0)) return 0;
    return static_cast<int>(h);
}

bool ReadGreyImage(const PixelView& source, GreyImage& out) {
    if (source.bits == nullptr || !SizeIsSane(source.width, source.height)) return false;
    const int w = source.width, h = source.height;
    const std::size_t stride = static_cast<std::size_t>(source.bytesPerRow);
    const int bpp = source.bitsPerPixel;
    // Rows shorter than the pixels they claim would be read past their end.
    if (bpp == 1 || bpp == 24 || bpp == 32) {
        long long need = (static_cast<long long>(w) * bpp + 7) / 8;
        if (source.bytesPerRow < need) return false;
    }
    if (!Allocate(out.pixels, static_cast<std::size_t>(w) * h)) return false;
    out.width = w;
    out.height = h;
    std::uint8_t* dst = out.pixels.data();
    if (bpp == 1) {
        for (int y = 0; y < h; ++y, dst += w) {
            const std::uint8_t* row = source.bits + y * stride;
            for (int x = 0; x < w; ++x) dst[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        }
    } else if (bpp == 24 || bpp == 32) {
        const LumaTables& luma = Luma();
        const int step = bpp / 8;
        for (int y = 0; y < h; ++y, dst += w) {
            const std::uint8_t* p = source.bits + y * stride;
            for (int x = 0; x < w; ++x, p += step)
                dst[x] = static_cast<std::uint8_t>(static_cast<int>(luma.r[p[2]] + luma.g[p[1]] + luma.b[p[0]]));
        }
    }
    // Any other depth stays black.
    return true;
}

bool ScaleBicubic(const GreyImage& source, int width, int height, GreyImage& out) {
    if (!SizeIsSane(width, height) || !SizeIsSane(source.width, source.height)) return false;
    const int sw = source.width, sh = source.height;

    std::vector<Taps> columns, rows;
    try {
        columns.resize(width);
        rows.resize(height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int j = 0; j < width; ++j) columns[j] = MakeTaps(j, sw, width);
    for (int i = 0; i < height; ++i) rows[i] = MakeTaps(i, sh, height);

    // A row sum depends only on the source row and the target column, so the
    // filter runs in two passes: the row sums of every source row that any
    // target row reads, then the weighted total of four of them. The sums and
    // their order are those of the direct 4 × 4 loop.
    const int firstRow = rows.front().first;
    const int lastRow = rows.back().first + 3;
    const long long sumRows = static_cast<long long>(lastRow) - firstRow + 1;
    if (sumRows * width > 4 * kMaxPixels) return false;
    std::vector<float> sums;
    std::vector<char> needed;
    if (!Allocate(sums, static_cast<std::size_t>(sumRows) * width) || !Allocate(needed, static_cast<std::size_t>(sumRows)))
        return false;
    for (const Taps& t : rows)
        for (int r = 0; r < 4; ++r) needed[t.first + r - firstRow] = 1;

    // Outside the picture everything is white.
    std::vector<float> whiteSums;
    if (!Allocate(whiteSums, static_cast<std::size_t>(width))) return false;
    for (int j = 0; j < width; ++j) {
        const float* w = columns[j].weight;
        float s = 0.0f;
        for (int c = 0; c < 4; ++c) s += w[c] * 255.0f;
        whiteSums[j] = s;
    }

    for (int y = firstRow; y <= lastRow; ++y) {
        if (!needed[y - firstRow]) continue;
        float* dst = &sums[static_cast<std::size_t>(y - firstRow) * width];
        if (y < 0 || y >= sh) {
            std::copy(whiteSums.begin(), whiteSums.end(), dst);
            continue;
        }
        const std::uint8_t* src = &source.pixels[static_cast<std::size_t>(y) * sw];
        for (int j = 0; j < width; ++j) {
            const Taps& t = columns[j];
            float s = 0.0f;
            if (t.first >= 0 && t.first + 3 < sw) {
                const std::uint8_t* p = src + t.first;
                s += t.weight[0] * static_cast<float>(p[0]);
                s += t.weight[1] * static_cast<float>(p[1]);
                s += t.weight[2] * static_cast<float>(p[2]);
                s += t.weight[3] * static_cast<float>(p[3]);
            } else {
                for (int c = 0; c < 4; ++c) {
                    int x = t.first + c;
                    float v = (x < 0 || x >= sw) ? 255.0f : static_cast<float>(src[x]);
                    s += t.weight[c] * v;
                }
            }
            dst[j] = s;
        }
    }

    if (!Allocate(out.pixels, static_cast<std::size_t>(width) * height)) return false;
    out.width = width;
    out.height = height;
    for (int i = 0; i < height; ++i) {
        const Taps& t = rows[i];
        const float* r0 = &sums[static_cast<std::size_t>(t.first - firstRow) * width];
        const float* r1 = r0 + width;
        const float* r2 = r1 + width;
        const float* r3 = r2 + width;
        const float w0 = t.weight[0], w1 = t.weight[1], w2 = t.weight[2], w3 = t.weight[3];
        std::uint8_t* dst = &out.pixels[static_cast<std::size_t>(i) * width];
        for (int j = 0; j < width; ++j) {
            float total = 0.0f;
            total += w0 * r0[j];
            total += w1 * r1[j];
            total += w2 * r2[j];
            total += w3 * r3[j];
            double v = static_cast<double>(total) + 0.5;
            // Clamp before truncating so no out-of-range float reaches an int.
            dst[j] = v <= 0.0 ? 0 : v >= 255.0 ? 255 : static_cast<std::uint8_t>(static_cast<int>(v));
        }
    }
    return true;
}

void DitherOrdered(GreyImage& image) {
    const int w = image.width, h = image.height;
    std::uint8_t* p = image.pixels.data();
    for (int y = 0; y < h; ++y, p += w) {
        std::uint8_t threshold[16];
        for (int k = 0; k < 16; ++k) threshold[k] = kDither.t[k][y & 15];
        for (int x = 0; x < w; ++x) p[x] = threshold[x & 15] >= p[x] ? 1 : 0;
    }
}

bool PackRaster(const GreyImage& dots, bool reverseRows, RasterImage& out) {
    const int w = dots.width, h = dots.height;
    if (w < 0 || h < 0) return false;
    const int X = (w + 7) / 8;
    const int Y = ((h + 7) / 8) * 8;
    if (!Allocate(out.bytes, static_cast<std::size_t>(X) * Y)) return false;
    out.bytesPerRow = X;
    out.rows = Y;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = &dots.pixels[static_cast<std::size_t>(reverseRows ? h - 1 - y : y) * w];
        std::uint8_t* dst = &out.bytes[static_cast<std::size_t>(y) * X];
        int x = 0;
        for (int b = 0; b < w / 8; ++b, x += 8) {
            std::uint8_t v = 0;
            for (int k = 0; k < 8; ++k) v = static_cast<std::uint8_t>(v | ((src[x + k] & 1) << (7 - k)));
            dst[b] = v;
        }
        for (; x < w; ++x)
            if (src[x] & 1) dst[x >> 3] = static_cast<std::uint8_t>(dst[x >> 3] | (0x80 >> (x & 7)));
    }
    return true;
}

bool ConvertToRaster(const PixelView& source, int width, bool reverseRows, RasterImage& out) {
    GreyImage grey;
    if (!ReadGreyImage(source, grey)) return false;
    if (width != grey.width) {
        GreyImage scaled;
        if (!ScaleBicubic(grey, width, ScaledHeight(grey.width, grey.height, width), scaled)) return false;
        grey = std::move(scaled);
    }
    // Dither and pack in one pass over the grey image: the same dots as
    // DitherOrdered followed by PackRaster, without the dot image between.
    const int w = grey.width, h = grey.height;
    const int X = (w + 7) / 8;
    const int Y = ((h + 7) / 8) * 8;
    if (!Allocate(out.bytes, static_cast<std::size_t>(X) * Y)) return false;
    out.bytesPerRow = X;
    out.rows = Y;
    for (int y = 0; y < h; ++y) {
        std::uint8_t threshold[16];
        for (int k = 0; k < 16; ++k) threshold[k] = kDither.t[k][y & 15];
        const std::uint8_t* src = &grey.pixels[static_cast<std::size_t>(y) * w];
        std::uint8_t* dst = &out.bytes[static_cast<std::size_t>(reverseRows ? h - 1 - y : y) * X];
        int x = 0;
        for (int b = 0; b < w / 8; ++b, x += 8) {
            const std::uint8_t* t = threshold + (x & 8);
            std::uint8_t v = 0;
            for (int k = 0; k < 8; ++k) v = static_cast<std::uint8_t>(v | ((t[k] >= src[x + k] ? 1 : 0) << (7 - k)));
            dst[b] = v;
        }
        for (; x < w; ++x)
            if (threshold[x & 15] >= src[x]) dst[x >> 3] = static_cast<std::uint8_t>(dst[x >> 3] | (0x80 >> (x & 7)));
    }
    return true;
}
