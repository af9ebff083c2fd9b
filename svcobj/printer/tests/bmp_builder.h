#pragma once
// Small BMP files built in memory for the decoder and bitmap tests.
#include <cstdint>
#include <string>
#include <vector>

struct BmpLayout {
    int width = 1;
    int height = 1;
    int bitsPerPixel = 24;
    bool topDown = false;
    std::uint32_t compression = 0;
    std::uint32_t headerSize = 40;
    std::vector<std::uint8_t> palette;  // 4 bytes per entry (3 for the 12-byte header)
    std::vector<std::uint8_t> extra;    // bytes between header and palette (bit-field masks)
    std::vector<std::uint8_t> rows;     // pixel rows as stored in the file
};

inline void PutU16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void PutU32(std::string& s, std::uint32_t v) {
    PutU16(s, v & 0xFFFF);
    PutU16(s, v >> 16);
}

inline std::string BuildBmp(const BmpLayout& b) {
    const std::uint32_t offset =
        14 + b.headerSize + static_cast<std::uint32_t>(b.extra.size() + b.palette.size());
    std::string s = "BM";
    PutU32(s, offset + static_cast<std::uint32_t>(b.rows.size()));
    PutU32(s, 0);
    PutU32(s, offset);
    PutU32(s, b.headerSize);
    if (b.headerSize == 12) {
        PutU16(s, b.width);
        PutU16(s, b.height);
        PutU16(s, 1);
        PutU16(s, b.bitsPerPixel);
    } else {
        PutU32(s, static_cast<std::uint32_t>(b.width));
        PutU32(s, static_cast<std::uint32_t>(b.topDown ? -b.height : b.height));
        PutU16(s, 1);
        PutU16(s, b.bitsPerPixel);
        PutU32(s, b.compression);
        PutU32(s, static_cast<std::uint32_t>(b.rows.size()));
        PutU32(s, 2835);
        PutU32(s, 2835);
        PutU32(s, 0);
        PutU32(s, 0);
        s.append(b.headerSize - 40, '\0');
    }
    s.append(b.extra.begin(), b.extra.end());
    s.append(b.palette.begin(), b.palette.end());
    s.append(b.rows.begin(), b.rows.end());
    return s;
}

// Black at index 0, white at index 1.
inline std::vector<std::uint8_t> MonoPalette() { return {0, 0, 0, 0, 255, 255, 255, 0}; }

// A 1-bit picture of width × height white pixels.
inline std::string WhiteMonoBmp(int width, int height) {
    BmpLayout b;
    b.width = width;
    b.height = height;
    b.bitsPerPixel = 1;
    b.palette = MonoPalette();
    const int stride = (width + 31) / 32 * 4;
    b.rows.assign(static_cast<std::size_t>(stride) * height, 0xFF);
    return BuildBmp(b);
}
