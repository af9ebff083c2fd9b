/*
 * Turns characters into printer-cell bitmaps and bytes into characters. Fonts loads two FreeType
 * faces once, renders each (character, font A/B) pair on first request, and caches the result for
 * later calls. Charset decodes bytes with iconv, keeping one conversion descriptor per source
 * encoding for reuse. Scale and the two rotations build new bitmaps from finished glyphs and leave
 * their input unchanged.
 */
#include "tools/vprinter/glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>

namespace vp {
namespace {

constexpr const char* kMonoFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* kCjkFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

}  // namespace

// Nearest-neighbour enlargement: each output pixel reads the source pixel at (x / sx, y / sy). For
// example, a 12x24 cell with sx = 2 becomes 24x24, and output x = 5 reads source x = 2.
Bitmap Scale(const Bitmap& b, int sx, int sy) {
    if (sx == 1 && sy == 1) return b;
    Bitmap o(b.w * sx, b.h * sy);
    for (int y = 0; y < o.h; ++y)
        for (int x = 0; x < o.w; ++x) o.p[size_t(y) * o.w + x] = b.p[size_t(y / sy) * b.w + x / sx];
    return o;
}

Bitmap Rotate180(const Bitmap& b) {
    Bitmap o(b.w, b.h);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) o.p[size_t(b.h - 1 - y) * b.w + (b.w - 1 - x)] = b.p[size_t(y) * b.w + x];
    return o;
}

// The output swaps width and height. Source (x, y) lands at (b.h - 1 - y, x), so the top-left
// pixel ends up at the top-right corner.
Bitmap Rotate90(const Bitmap& b) {
    Bitmap o(b.h, b.w);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) o.Set(b.h - 1 - y, x, b.p[size_t(y) * b.w + x]);
    return o;
}

struct Fonts::Faces {
    FT_Library lib = nullptr;
    FT_Face mono = nullptr, cjk = nullptr;
};

// If any step fails, the matching handle stays null and Make falls back to boxes. When the library
// itself fails, neither face is loaded.
Fonts::Fonts() : faces_(new Faces) {
    Faces& f = *faces_;
    if (FT_Init_FreeType(&f.lib) != 0) { f.lib = nullptr; return; }
    if (FT_New_Face(f.lib, kMonoFont, 0, &f.mono) != 0) f.mono = nullptr;
    if (FT_New_Face(f.lib, kCjkFont, 0, &f.cjk) != 0) f.cjk = nullptr;
    if (!f.mono) fprintf(stderr, "vprinter: font %s missing, text drawn as boxes\n", kMonoFont);
}

// Faces are released before the library that owns them.
Fonts::~Fonts() {
    if (faces_->mono) FT_Done_Face(faces_->mono);
    if (faces_->cjk) FT_Done_Face(faces_->cjk);
    if (faces_->lib) FT_Done_FreeType(faces_->lib);
}

bool Fonts::IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6);
}

// The key is the code point shifted left once, with the font flag in the low bit, so fonts A and B
// cache separately. The returned reference stays valid because std::map nodes never move when new
// entries are inserted.
const Bitmap& Fonts::Glyph(char32_t c, bool fontB) {
    uint64_t key = (uint64_t(c) << 1) | (fontB ? 1 : 0);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    return cache_[key] = Make(c, fontB);
}

Bitmap Fonts::Make(char32_t c, bool fontB) {
    FT_Face mono = faces_->mono, cjk = faces_->cjk;
    const bool wide = IsWide(c);
    const int h = CellH(fontB), w = CellW(fontB) * (wide ? 2 : 1);
    Bitmap cell(w, h);
    if (c == ' ') return cell;
    FT_Face face = nullptr;
    // Single-width characters prefer the mono face. Wide ones, and characters the mono face lacks,
    // try the CJK face, then the mono face as a last resort.
    if (!wide && mono && FT_Get_Char_Index(mono, c)) face = mono;
    else if (cjk && FT_Get_Char_Index(cjk, c)) face = cjk;
    else if (mono && FT_Get_Char_Index(mono, c)) face = mono;
    if (!face) {  // unknown character: an empty box, as printers print a tofu
        // Font A gives a 12x24 cell. The box's top and bottom run along rows 2 and 21, and its
        // sides along columns 1 and 10.
        for (int x = 1; x < w - 1; ++x) { cell.Set(x, 2); cell.Set(x, h - 3); }
        for (int y = 2; y < h - 2; ++y) { cell.Set(1, y); cell.Set(w - 2, y); }
        return cell;
    }
    // Pixel sizes chosen so the advance and the line fit the printer's cell.
    int px = face == mono ? (fontB ? 15 : 20) : (fontB ? 16 : 22);
    FT_Set_Pixel_Sizes(face, 0, px);
    // On a load failure the cell stays blank, not boxed.
    if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return cell;
    const FT_GlyphSlot g = face->glyph;
    // The descender is negative in 26.6 fixed point: negating it and adding 63 before shifting by
    // 6 rounds it up to whole pixels.
    const int descent = int((-face->size->metrics.descender + 63) >> 6);
    // The descent is clamped to between 1 and a quarter of the cell. With h = 24 and a 5 px
    // descent, the baseline sits at row 19. A 9 px descent is cut to 6, giving row 18.
    const int baseline = h - std::max(1, std::min(descent, h / 4));
    const int adv = int(g->advance.x >> 6);
    // Centres the advance in the cell, then applies the glyph's own left bearing. Glyphs wider
    // than the cell are not centred and start at 0.
    const int ox = std::max(0, (w - adv) / 2) + g->bitmap_left;
    const int oy = baseline - g->bitmap_top;
    const FT_Bitmap& b = g->bitmap;
    for (unsigned y = 0; y < b.rows; ++y) {
        const unsigned char* row = b.buffer + int(y) * b.pitch;
        for (unsigned x = 0; x < b.width; ++x) {
            // Mono bitmaps pack 8 pixels per byte, most significant bit first. Other pixel modes
            // are thresholded at half intensity.
            bool on = b.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x] >= 128;
            if (on) cell.Set(ox + int(x), oy + int(y));
        }
    }
    return cell;
}

// A function-local static, built on the first call and destroyed at exit.
Fonts& SharedFonts() {
    static Fonts fonts;
    return fonts;
}

Charset::~Charset() {
    // Encodings iconv refused are stored as iconv_t(-1), so they are not retried and are skipped
    // here.
    for (auto& [k, cd] : cds_)
        if (cd != iconv_t(-1)) iconv_close(cd);
}

char32_t Charset::Next(const uint8_t* p, size_t n, size_t& used) {
    used = 1;
    // Bytes below 0x80 pass through unchanged in every mode and table.
    if (p[0] < 0x80) return p[0];
    if (multiByte) {
        if (system == 1) {
            // The length comes from the lead byte alone. A continuation or other stray byte
            // (0x80-0xBF) gives length 1 and yields U+FFFD while consuming one byte, as does a
            // sequence longer than the bytes available.
            size_t len = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 1;
            if (len <= n && len > 1) { used = len; return Convert("UTF-8", p, len); }
            return 0xFFFD;
        }
        // A lead byte in this range needs a second byte. With only one byte available, it falls
        // through to the single-byte table. Any system other than 3 uses GBK.
        if (p[0] >= 0x81 && p[0] <= 0xFE && n >= 2) {
            used = 2;
            return Convert(system == 3 ? "BIG5" : "GBK", p, 2);
        }
    }
    return Convert(TableName(codeTable), p, 1);
}

const char* Charset::TableName(int t) {
    static const std::map<int, const char*> names = {
        {0, "CP437"},  {1, "SHIFT_JIS"}, {2, "CP850"},  {3, "CP860"},  {4, "CP863"},  {5, "CP865"},  {6, "CP1251"},
        {7, "CP866"},  {8, "MIK"},  {15, "CP862"}, {16, "CP1252"}, {17, "CP1253"}, {18, "CP852"}, {19, "CP858"}, {22, "CP864"}, {23, "ISO-8859-1"},
        {24, "CP737"}, {25, "CP1257"}, {26, "CP874"}, {28, "CP855"}, {29, "CP857"}, {30, "CP1250"}, {31, "CP775"},
        {32, "CP1254"}, {33, "CP1255"}, {34, "CP1256"}, {35, "CP1258"}, {36, "ISO-8859-2"},
        {37, "ISO-8859-3"}, {38, "ISO-8859-4"}, {39, "ISO-8859-5"}, {40, "ISO-8859-6"},
        {41, "ISO-8859-7"}, {42, "ISO-8859-8"}, {43, "ISO-8859-9"}, {44, "ISO-8859-15"},
        {45, "CP874"}, {46, "CP856"}, {47, "CP874"},
    };
    auto it = names.find(t);
    return it == names.end() ? "CP437" : it->second;
}

char32_t Charset::Convert(const char* from, const uint8_t* p, size_t n) {
    auto it = cds_.find(from);
    // iconv_open's result is cached even when it fails, so a missing encoding costs one attempt.
    if (it == cds_.end()) it = cds_.emplace(from, iconv_open("UTF-32LE", from)).first;
    iconv_t cd = it->second;
    if (cd == iconv_t(-1)) return 0xFFFD;
    // Resets the shift state so one call's leftovers cannot affect the next character.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[4];
    memcpy(in, p, n);
    char out[8];
    char* ip = in;
    char* op = out;
    size_t il = n, ol = sizeof out;
    // UTF-32LE gives 4 bytes per character. Fewer than 4 means no character came out, for example
    // from an incomplete sequence, and that yields U+FFFD.
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1) || op - out < 4) return 0xFFFD;
    return char32_t(uint8_t(out[0]) | uint8_t(out[1]) << 8 | uint8_t(out[2]) << 16 | uint32_t(uint8_t(out[3])) << 24);
}

}  // namespace vp
