/*
 * Decodes an in-memory BMP file into a DecodedBitmap held bottom row first, either 1 bit per pixel
 * or 24-bit blue, green, red. DecodeBmp reads the headers, then the masks and palette. Before
 * allocating the pixel buffer it checks every size in 64 bits against the data and
 * kMaxDecodedBytes. It then converts each row through Channel or IsLight. BmpRowsPresent
 * separately judges from a file's first bytes and its size whether its uncompressed rows fit.
 */
#include "svcobj/printer/bmp_decoder.h"

#include <new>

namespace {

std::uint32_t U16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int32_t I32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

constexpr std::uint32_t kBiRgb = 0, kBiBitFields = 3, kBiAlphaBitFields = 6;

struct Rgb {
    std::uint8_t b = 0, g = 0, r = 0;
};

// One channel of a 32-bit pixel through its mask, scaled to 0..255.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    // shift counts the mask's zero low bits and max is the mask moved down to bit 0, so 0xF800
    // gives shift 11 and max 31. A zero mask returns first, because the loop would never end on
    // it.
    explicit Channel(std::uint32_t m) : mask(m) {
        if (mask == 0) return;
        while (((mask >> shift) & 1) == 0) ++shift;
        max = mask >> shift;
    }
    std::uint8_t operator()(std::uint32_t pixel) const {
        if (max == 0) return 0;
        const std::uint64_t v = (pixel & mask) >> shift;
        // Scaled in 64 bits: a 5-bit field of 31 gives 31 * 255 / 31 = 255, and a field of 16
        // gives 131.
        return static_cast<std::uint8_t>(v * 255 / max);
    }
};

// Grey level as the raster conversion weighs it, to tell light palette
// entries from dark ones for 1-bit pictures.
bool IsLight(const Rgb& c) { return 30 * c.r + 59 * c.g + 11 * c.b >= 128 * 100; }

}  // namespace

PixelView DecodedBitmap::View() const {
    PixelView v;
    v.width = width;
    v.height = height;
    v.bytesPerRow = bytesPerRow;
    v.bitsPerPixel = bitsPerPixel;
    // Null for an empty bitmap; otherwise the view borrows this object's buffer.
    v.bits = pixels.empty() ? nullptr : pixels.data();
    return v;
}

const char* BmpDecodeResultText(BmpDecodeResult result) {
    switch (result) {
    case BmpDecodeResult::Ok: return "decoded";
    case BmpDecodeResult::NotBmp: return "not a BMP image";
    case BmpDecodeResult::Unsupported: return "BMP compression or depth not supported";
    case BmpDecodeResult::Truncated: return "BMP data truncated";
    case BmpDecodeResult::TooLarge: return "BMP image too large";
    case BmpDecodeResult::OutOfMemory: return "out of memory";
    }
    return "unknown";
}

BmpDecodeResult DecodeBmp(const std::uint8_t* data, std::size_t size, DecodedBitmap& out) {
    out = DecodedBitmap();
    if (data == nullptr || size < 18 || data[0] != 'B' || data[1] != 'M') return BmpDecodeResult::NotBmp;
    const std::uint32_t pixelOffset = U32(data + 10);
    const std::uint32_t headerSize = U32(data + 14);
    // A 12-byte core header has 16-bit width and height and no compression or colour count; every
    // other accepted size shares the 40-byte layout at its start.
    const bool core = headerSize == 12;
    if (!core && headerSize != 40 && headerSize != 52 && headerSize != 56 &&
        headerSize != 108 && headerSize != 124)
        return BmpDecodeResult::NotBmp;
    if (size < 14ULL + headerSize) return BmpDecodeResult::Truncated;
    const std::uint8_t* h = data + 14;

    long long width, height;
    std::uint32_t bpp, compression = kBiRgb, colorsUsed = 0;
    if (core) {
        width = U16(h + 4);
        height = U16(h + 6);
        bpp = U16(h + 10);
    } else {
        width = I32(h + 4);
        height = I32(h + 8);
        bpp = U16(h + 14);
        compression = U32(h + 16);
        colorsUsed = U32(h + 32);
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;  // a long long, so INT_MIN cannot overflow
    if (width <= 0 || height <= 0) return BmpDecodeResult::NotBmp;

    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return BmpDecodeResult::Unsupported;
    std::uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};  // red, green, blue
    std::size_t tableEnd = 14ULL + headerSize;          // where the palette starts
    // Masks are read only for 32-bit pixels. A 40-byte header has them after it, so the palette
    // end moves past 12 bytes, or 16 with the alpha mask. Longer headers carry them at offset 40
    // of the header itself, already checked to lie in the data.
    if (compression == kBiBitFields || compression == kBiAlphaBitFields) {
        if (bpp != 32) return BmpDecodeResult::Unsupported;
        const std::uint8_t* m;
        if (headerSize == 40) {  // the masks follow the header
            if (size < tableEnd + 12) return BmpDecodeResult::Truncated;
            m = data + tableEnd;
            tableEnd += compression == kBiAlphaBitFields ? 16 : 12;
        } else {
            m = h + 40;
        }
        for (int i = 0; i < 3; ++i) masks[i] = U32(m + 4 * i);
    } else if (compression != kBiRgb) {
        return BmpDecodeResult::Unsupported;
    }

    // Sizes are checked in 64 bits before anything is allocated or read.
    const long long sourceStride = (width * bpp + 31) / 32 * 4;
    const int outBpp = bpp == 1 ? 1 : 24;
    // Rows are padded to 4 bytes: 10 pixels at 1 bit give (10 + 31) / 32 * 4 = 4 bytes, and 3
    // pixels at 24 bits give 12.
    const long long outStride = (width * outBpp + 31) / 32 * 4;
    if (width > 0x7FFFFFFF / 32 || height > 0x7FFFFFFF || outStride * height > kMaxDecodedBytes)
        return BmpDecodeResult::TooLarge;
    // Pixels may not start inside the headers or masks, nor past the end. The second test also
    // keeps size - pixelOffset on the next line from wrapping.
    if (pixelOffset < tableEnd || pixelOffset > size) return BmpDecodeResult::Truncated;
    if (static_cast<unsigned long long>(sourceStride * height) > size - pixelOffset) return BmpDecodeResult::Truncated;

    Rgb palette[256];
    if (bpp <= 8) {
        // A colorsUsed of 0, or more than the depth can index, means the full 1 << bpp entries:
        // 256 for 8 bits.
        const std::uint32_t maxColors = 1u << bpp;
        const std::uint32_t count = colorsUsed == 0 || colorsUsed > maxColors ? maxColors : colorsUsed;
        const std::size_t entry = core ? 3 : 4;
        // A palette may overlap nothing but the gap before the pixels.
        const std::size_t available = (pixelOffset - tableEnd) / entry;
        for (std::uint32_t i = 0; i < count && i < available; ++i) {
            const std::uint8_t* p = data + tableEnd + i * entry;
            palette[i].b = p[0];
            palette[i].g = p[1];
            palette[i].r = p[2];
        }
        // Missing entries stay black; a palette cut short is read as far as it goes.
    }

    try {
        out.pixels.assign(static_cast<std::size_t>(outStride * height), 0);
    } catch (const std::bad_alloc&) {
        return BmpDecodeResult::OutOfMemory;
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.bitsPerPixel = outBpp;
    out.bytesPerRow = static_cast<int>(outStride);

    // Without bit fields the default masks take bytes 2, 1 and 0 of a little-endian 32-bit pixel
    // as red, green and blue, and ignore the fourth byte.
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
    const int w = out.width;
    for (long long y = 0; y < height; ++y) {
        // Output row y counts from the bottom.
        const long long sourceRow = topDown ? height - 1 - y : y;
        const std::uint8_t* src = data + pixelOffset + sourceRow * sourceStride;
        std::uint8_t* dst = out.pixels.data() + y * outStride;
        switch (bpp) {
        case 1:
            for (int x = 0; x < w; ++x) {
                // The leftmost pixel sits in bit 7. The buffer starts zeroed, so only light
                // palette entries set a bit and dark ones stay 0.
                const int index = (src[x >> 3] >> (7 - (x & 7))) & 1;
                if (IsLight(palette[index])) dst[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            }
            break;
        case 4:
        case 8:
            for (int x = 0; x < w; ++x) {
                // At 4 bits an even x takes the high nibble. An index past the entries read still
                // finds a zeroed, black entry, since the palette has 256 slots.
                const int index = bpp == 8 ? src[x] : (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
                dst[3 * x] = palette[index].b;
                dst[3 * x + 1] = palette[index].g;
                dst[3 * x + 2] = palette[index].r;
            }
            break;
        case 24:
            for (int x = 0; x < 3 * w; ++x) dst[x] = src[x];
            break;
        case 32:
            for (int x = 0; x < w; ++x) {
                const std::uint32_t pixel = U32(src + 4 * x);
                dst[3 * x] = blue(pixel);
                dst[3 * x + 1] = green(pixel);
                dst[3 * x + 2] = red(pixel);
            }
            break;
        }
    }
    return BmpDecodeResult::Ok;
}

// Offsets count from the file start, so the info header's fields sit 14 bytes further on than in
// DecodeBmp. The last test divides rather than multiplies. Width 100 at 24 bits gives a stride of
// (2400 + 31) / 32 * 4 = 300, so a 30054-byte file with pixels at 54 holds up to 100 rows.
bool BmpRowsPresent(const std::uint8_t* h, std::size_t length, std::uint64_t fileSize) {
    if (h == nullptr || length < 26 || h[0] != 'B' || h[1] != 'M') return true;
    const std::uint32_t offset = U32(h + 10), headerSize = U32(h + 14);
    long long width, height, bits;
    if (headerSize == 12) {
        width = U16(h + 18);
        height = U16(h + 20);
        bits = U16(h + 24);
    } else {
        if (length < 34) return false;
        width = I32(h + 18);
        height = I32(h + 22);
        bits = U16(h + 28);
        // Compressed rows have no fixed size; the loader checks them itself.
        const std::uint32_t compression = U32(h + 30);
        if (compression != kBiRgb && compression != kBiBitFields && compression != kBiAlphaBitFields) return true;
    }
    // With width and depth both positive the stride is at least 4, so the division below never
    // divides by zero.
    if (width <= 0 || bits <= 0) return true;
    if (height < 0) height = -height;
    const long long stride = (width * bits + 31) / 32 * 4;
    // Also keeps fileSize - offset from wrapping.
    if (offset > fileSize) return false;
    return static_cast<unsigned long long>(height) <= (fileSize - offset) / static_cast<unsigned long long>(stride);
}
