// The renderer's building blocks: 1-bit pictures, printer-cell glyphs from
// FreeType, and the byte-to-character conversion of the code tables.
#pragma once
#include <iconv.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vp {

// A small 1-bit picture (1 = black) used for glyphs, lines and blocks.
struct Bitmap {
    int w = 0, h = 0;
    std::vector<uint8_t> p;
    Bitmap() = default;
    Bitmap(int w_, int h_) : w(w_), h(h_), p(size_t(std::max(w_, 0)) * std::max(h_, 0), 0) {}
    bool Get(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && p[size_t(y) * w + x]; }
    void Set(int x, int y, bool v = true) {
        if (x >= 0 && y >= 0 && x < w && y < h) p[size_t(y) * w + x] = v;
    }
    void Blit(const Bitmap& b, int ox, int oy) {
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x)
                if (b.p[size_t(y) * b.w + x]) Set(ox + x, oy + y);
    }
};

Bitmap Scale(const Bitmap& b, int sx, int sy);
Bitmap Rotate180(const Bitmap& b);
Bitmap Rotate90(const Bitmap& b);  // clockwise

// Glyph cells from FreeType: DejaVu Sans Mono for single-width characters,
// WenQuanYi Micro Hei for double-width (CJK) ones and as a fallback.
class Fonts {
public:
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    static int CellW(bool fontB) { return fontB ? 9 : 12; }
    static int CellH(bool fontB) { return fontB ? 17 : 24; }
    static bool IsWide(char32_t c);

    // The character in a cell of the font (twice as wide for wide characters).
    const Bitmap& Glyph(char32_t c, bool fontB);

private:
    struct Faces;
    Bitmap Make(char32_t c, bool fontB);
    std::unique_ptr<Faces> faces_;
    std::map<uint64_t, Bitmap> cache_;
};

// Loading the faces costs more than drawing a receipt: one set per process.
Fonts& SharedFonts();

// Byte-to-character conversion for the selected code table or, in the
// double-byte mode, the selected Chinese code system.
class Charset {
public:
    Charset() = default;
    ~Charset();
    Charset(const Charset&) = delete;
    Charset& operator=(const Charset&) = delete;

    int codeTable = 0;
    bool multiByte = false;  // FS &
    int system = 0;          // ESC 9: 0 GBK, 1 UTF-8, 3 BIG5

    // Decodes one character at p (n bytes there); sets used to the bytes it took.
    char32_t Next(const uint8_t* p, size_t n, size_t& used);

    // iconv's name for an ESC t table; CP437 for tables it does not have.
    static const char* TableName(int t);

private:
    char32_t Convert(const char* from, const uint8_t* p, size_t n);
    std::map<std::string, iconv_t> cds_;
};

}  // namespace vp
