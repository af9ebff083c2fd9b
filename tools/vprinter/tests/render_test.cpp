// Pictures of the paper: dots where a thermal printer would put them.
#include "tools/vprinter/render.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zint.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tools/vprinter/tests/ink.h"

using vp::Bytes;
using vp::Image;
using vptest::Box;
using vptest::Ink;

namespace {

Bytes B(std::initializer_list<int> v) {
    Bytes out;
    for (int x : v) out.push_back(uint8_t(x));
    return out;
}
Bytes S(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int Count(const Image& img) {
    int n = 0;
    for (uint8_t v : img.px) n += v;
    return n;
}

// A file under the test's temporary directory, removed with the object.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string& name) : path(testing::TempDir() + "vprinter_" + std::to_string(getpid()) + "_" + name) {}
    ~TempFile() { unlink(path.c_str()); }
};

struct Grey {
    int w = 0, h = 0;
    std::vector<uint8_t> v;
    int At(int x, int y) const { return v[size_t(y) * w + x]; }
};

Grey ReadPng(const std::string& path) {
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    Grey g;
    if (!png_image_begin_read_from_file(&im, path.c_str())) return g;
    im.format = PNG_FORMAT_GRAY;
    g.w = int(im.width);
    g.h = int(im.height);
    g.v.resize(PNG_IMAGE_SIZE(im));
    if (!png_image_finish_read(&im, nullptr, g.v.data(), 0, nullptr)) g = Grey{};
    return g;
}

// What zbarimg reads from a picture of the stream, one symbol per line.
std::string Scan(const Bytes& stream, const std::string& name) {
    TempFile png(name + ".png");
    if (!vp::WritePng(vp::Render(stream, 80), png.path)) return "(no picture)";
    std::string out;
    FILE* f = popen(("zbarimg -q --raw -Supca.enable '" + png.path + "' 2>/dev/null").c_str(), "r");
    if (!f) return "(zbarimg did not start)";
    char buf[256];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
    return out;
}

}  // namespace

TEST(Render, RasterReproducesItsBitsExactly) {
    const int xb = 3, rows = 10;
    Bytes bits;
    for (int i = 0; i < xb * rows; ++i) bits.push_back(uint8_t(i * 37 + 11));
    for (int just : {0, 1, 2}) {
        Bytes s = B({0x1B, 0x61, just, 0x1D, 0x76, 0x30, 0x00, xb, 0, rows, 0}) + bits;
        Image img = vp::Render(s, 80);
        ASSERT_EQ(img.width, 576);
        ASSERT_GE(img.height, rows);
        const int x0 = just == 0 ? 0 : just == 1 ? (576 - 24) / 2 : 576 - 24;
        int wrong = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < xb * 8; ++x)
                wrong += img.At(x0 + x, y) != bool((bits[size_t(y * xb + x / 8)] >> (7 - x % 8)) & 1);
        EXPECT_EQ(wrong, 0) << "justification " << just;
        EXPECT_EQ(Count(img), [&] { int n = 0; for (uint8_t v : bits) n += __builtin_popcount(v); return n; }());
    }
    // Double width and height, after a left margin of 40 dots, on 58 mm paper.
    Image big = vp::Render(B({0x1D, 0x4C, 40, 0, 0x1D, 0x76, 0x30, 0x03, 1, 0, 1, 0, 0xA0}), 58);
    EXPECT_EQ(big.width, 384);
    EXPECT_TRUE(big.At(40, 0) && big.At(41, 1) && !big.At(42, 0) && big.At(44, 1) && !big.At(46, 0));
}

TEST(Render, TextLandsOnItsLines) {
    // Font A: 24 dots high, lines 30 dots apart by default.
    Image img = vp::Render(S("HH\nHH\n"), 80);
    Box l1 = Ink(img, 0, 30), l2 = Ink(img, 30, 60);
    ASSERT_FALSE(l1.empty());
    ASSERT_FALSE(l2.empty());
    EXPECT_GE(l1.y0, 0);
    EXPECT_LT(l1.y1, 24);
    EXPECT_EQ(l2.y0, l1.y0 + 30);
    EXPECT_LT(l1.x1, 24);  // two 12-dot cells
    EXPECT_EQ(img.height, 60);

    // Line spacing 60 (FS 3 and ESC 3), then font B (17 dots) and double height.
    img = vp::Render(B({0x1C, 0x33, 60}) + S("H\nH\n") + B({0x1B, 0x33, 40, 0x1B, 0x4D, 1}) + S("H\n") +
                         B({0x1B, 0x4D, 0, 0x1D, 0x21, 0x01}) + S("H\n"),
                     80);
    Box a = Ink(img, 0, 60), b = Ink(img, 60, 120), c = Ink(img, 120, 160), d = Ink(img, 160, 400);
    EXPECT_EQ(b.y0, a.y0 + 60);
    EXPECT_LT(c.y1, 120 + 17);
    EXPECT_LT(c.x1, 9);
    EXPECT_GE(d.y1 - d.y0, 2 * (a.y1 - a.y0));  // double height
    EXPECT_LT(d.y1, 160 + 48);

    // Right justification puts the last cell at the paper's edge; upside-down
    // turns the line over.
    img = vp::Render(B({0x1B, 0x61, 2}) + S("H\n"), 80);
    Box r = Ink(img);
    EXPECT_GT(r.x0, 576 - 12);
    img = vp::Render(B({0x1B, 0x7B, 1}) + S("H\n"), 80);
    Box u = Ink(img);
    EXPECT_GT(u.x0, 576 - 12);

    // A line longer than the print area wraps: 48 cells on 80 mm, 32 on 58 mm.
    for (int mm : {80, 58}) {
        const int cells = mm == 80 ? 48 : 32;
        img = vp::Render(S(std::string(size_t(cells) + 2, 'H') + "\n"), mm);
        EXPECT_FALSE(Ink(img, 30, 60).empty()) << mm;
        EXPECT_GE(Ink(img, 0, 30).x1, cells * 12 - 12) << mm;  // the cells fill the line
        EXPECT_LT(Ink(img, 0, 30).x1, cells * 12) << mm;
        EXPECT_LT(Ink(img, 30, 60).x1, 24) << mm;  // the last two go to the next
    }

    // Left margin 40 and print-area width 200: centred text lands in the
    // middle of the area, and right-justified at its end.
    img = vp::Render(B({0x1D, 0x4C, 40, 0, 0x1D, 0x57, 200, 0, 0x1B, 0x61, 1}) + S("HH\n") + B({0x1B, 0x61, 2}) + S("HH\n"), 80);
    Box mid = Ink(img, 0, 30), end = Ink(img, 30, 60);
    EXPECT_GE(mid.x0, 40 + (200 - 24) / 2);
    EXPECT_LT(mid.x1, 40 + (200 - 24) / 2 + 24);
    EXPECT_GE(end.x0, 240 - 24);
    EXPECT_LT(end.x1, 240);

    // Feeds: ESC d by lines at the current spacing, ESC J by dots.
    img = vp::Render(S("H\n") + B({0x1B, 0x64, 3, 0x1B, 0x4A, 17}) + S("H\n"), 80);
    EXPECT_EQ(Ink(img, 30).y0, Ink(img, 0, 30).y0 + 30 + 90 + 17);
}

TEST(Render, StylesAddInk) {
    const int plain = Count(vp::Render(S("Total\n"), 80));
    EXPECT_GT(Count(vp::Render(B({0x1B, 0x45, 1}) + S("Total\n"), 80)), plain);  // emphasis
    EXPECT_GT(Count(vp::Render(B({0x1B, 0x47, 1}) + S("Total\n"), 80)), plain);  // double-strike
    Image ul1 = vp::Render(B({0x1B, 0x2D, 1}) + S("Total\n"), 80);
    for (int x = 0; x < 60; ++x) EXPECT_TRUE(ul1.At(x, 23)) << x;  // one-dot underline
    int row22 = 0;
    for (int x = 0; x < 60; ++x) row22 += ul1.At(x, 22);
    EXPECT_LT(row22, 60);  // one dot, not two
    Image ul = vp::Render(B({0x1B, 0x2D, 2}) + S("Total\n"), 80);
    for (int x = 0; x < 60; ++x) EXPECT_TRUE(ul.At(x, 22) && ul.At(x, 23)) << x;  // two-dot underline
    Image wide = vp::Render(B({0x1D, 0x21, 0x10}) + S("Total\n"), 80);
    EXPECT_EQ(Ink(wide).x1 / 24, 4);  // five cells of 24 dots
}

TEST(Render, CodeTablesAndDoubleByteText) {
    // The same character from different tables prints the same dots; the
    // UTF-8 mode (FS & ESC 9 1) is the reference.
    const Bytes utf8 = B({0x1C, 0x26, 0x1B, 0x39, 1});
    struct Case {
        const char* what;
        Bytes table, reference;
    } cases[] = {
        {"CP437 a-umlaut", B({0x1B, 0x74, 0, 0x84, 0x0A}), utf8 + B({0xC3, 0xA4, 0x0A})},
        {"CP1252 a-umlaut", B({0x1B, 0x74, 16, 0xE4, 0x0A}), utf8 + B({0xC3, 0xA4, 0x0A})},
        {"CP1252 euro", B({0x1B, 0x74, 16, 0x80, 0x0A}), utf8 + B({0xE2, 0x82, 0xAC, 0x0A})},
        {"CP437 shade", B({0x1B, 0x74, 0, 0xB1, 0x0A}), utf8 + B({0xE2, 0x96, 0x92, 0x0A})},
        // The driver's GBK set: FS & ESC 9 0 and ESC t 255.
        {"GBK zhong", B({0x1C, 0x26, 0x1B, 0x39, 0, 0x1B, 0x74, 255, 0xD6, 0xD0, 0x0A}), utf8 + B({0xE4, 0xB8, 0xAD, 0x0A})},
        {"BIG5 zhong", B({0x1C, 0x26, 0x1B, 0x39, 3, 0xA4, 0xA4, 0x0A}), utf8 + B({0xE4, 0xB8, 0xAD, 0x0A})},
    };
    for (const Case& c : cases) {
        Image a = vp::Render(c.table, 80);
        EXPECT_GT(Count(a), 20) << c.what;
        EXPECT_EQ(a.px, vp::Render(c.reference, 80).px) << c.what;
    }
    Image a = vp::Render(B({0x1B, 0x74, 0, 0x84, 0x0A}), 80);
    Image b = vp::Render(B({0x1B, 0x74, 16, 0x84, 0x0A}), 80);  // 0x84 is another character in CP1252
    EXPECT_NE(a.px, b.px);
    // GBK in the double-byte mode (FS & ESC 9 0): one 24-dot-wide character.
    Image c = vp::Render(B({0x1C, 0x26, 0x1B, 0x39, 0, 0xD6, 0xD0, 0x0A}), 80);
    Box k = Ink(c);
    EXPECT_GT(Count(c), 40);
    EXPECT_GT(k.x1, 12);
    EXPECT_LT(k.x1, 24);
    // Without the mode the two bytes are two single-width characters.
    EXPECT_NE(vp::Render(B({0xD6, 0xD0, 0x0A}), 80).px, c.px);
}

// The bars of a barcode follow zint's own modules, each barW dots wide.
TEST(Render, BarcodeBarsMatchZint) {
    struct Case {
        Bytes cmd;
        int symbology;
        std::string text;
    } cases[] = {
        {B({0x1D, 0x6B, 0x49, 8}) + S("{Babc123"), BARCODE_CODE128, "abc123"},
        {B({0x1D, 0x6B, 0x49, 6, '{', 'C', 12, 34, 56, 78}), BARCODE_CODE128, "12345678"},
        {B({0x1D, 0x6B, 0x43, 12}) + S("401234567890"), BARCODE_EANX, "401234567890"},
        {B({0x1D, 0x6B, 0x04}) + S("ZV-42") + B({0}), BARCODE_CODE39, "ZV-42"},
        // UPC-E as the driver sends it: the 11-digit expansion of 123453.
        {B({0x1D, 0x6B, 0x42, 11}) + S("01230000045"), BARCODE_UPCE, "123453"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> sym(ZBarcode_Create(), ZBarcode_Delete);
        sym->symbology = c.symbology;
        ASSERT_LT(ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char*>(c.text.data()), int(c.text.size())), ZINT_ERROR);
        Image img = vp::Render(B({0x1D, 0x77, 2, 0x1D, 0x68, 40}) + c.cmd, 80);
        ASSERT_EQ(img.height, 40) << c.text;
        Box ink = Ink(img);
        // Left-justified: the symbol's module 0 is at dot 0.
        int wrong = 0;
        for (int x = 0; x < sym->width * 2; ++x)
            wrong += img.At(x, 20) != bool((sym->encoded_data[0][(x / 2) >> 3] >> ((x / 2) & 7)) & 1);
        EXPECT_EQ(wrong, 0) << c.text;
        EXPECT_LT(ink.x1, sym->width * 2);
        for (int x = 0; x < 576; ++x) EXPECT_EQ(img.At(x, 0), img.At(x, 39));  // plain bars, full height
    }
    // HRI below adds the text under the bars, above over them (font B: 17 dots).
    Image hri = vp::Render(B({0x1D, 0x48, 2, 0x1D, 0x68, 40, 0x1D, 0x6B, 0x49, 5}) + S("{B123"), 80);
    EXPECT_EQ(hri.height, 40 + 2 + 24);
    EXPECT_FALSE(Ink(hri, 42, 66).empty());
    Image above = vp::Render(B({0x1D, 0x48, 1, 0x1D, 0x66, 1, 0x1D, 0x68, 40, 0x1D, 0x6B, 0x49, 5}) + S("{B123"), 80);
    EXPECT_EQ(above.height, 17 + 2 + 40);
    Box text = Ink(above, 0, 17);
    EXPECT_FALSE(text.empty());
    EXPECT_LT(text.x1 - text.x0, 3 * 9);             // three font B cells
    EXPECT_TRUE(Ink(above, 17, 19).empty());         // the gap
    EXPECT_EQ(Ink(above, 19).y1 - Ink(above, 19).y0, 39);  // then the bars
}

TEST(Render, QrCodeModulesMatchZint) {
    const std::string data = "https://example.org/r/42";
    Bytes s = B({0x1D, 0x28, 0x6B, 3, 0, 0x31, 0x43, 4,                 // module 4 dots
                 0x1D, 0x28, 0x6B, 3, 0, 0x31, 0x45, 49,                // level M
                 0x1D, 0x28, 0x6B, int(data.size() + 3), 0, 0x31, 0x50, 0x30}) +
              S(data) + B({0x1D, 0x28, 0x6B, 3, 0, 0x31, 0x51, 0x30});
    Image img = vp::Render(s, 80);
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> sym(ZBarcode_Create(), ZBarcode_Delete);
    sym->symbology = BARCODE_QRCODE;
    sym->option_1 = 2;
    ASSERT_LT(ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char*>(data.data()), int(data.size())), ZINT_ERROR);
    ASSERT_EQ(img.height, sym->rows * 4);
    int wrong = 0;
    for (int r = 0; r < sym->rows; ++r)
        for (int x = 0; x < sym->width; ++x)
            wrong += img.At(x * 4 + 1, r * 4 + 2) != bool((sym->encoded_data[r][x >> 3] >> (x & 7)) & 1);
    EXPECT_EQ(wrong, 0);

    // PDF417: zint's rows, each module 2 dots wide and its row 2 x 4 dots high.
    Bytes pdf = B({0x1D, 0x28, 0x6B, 3, 0, 0x30, 0x43, 2, 0x1D, 0x28, 0x6B, 3, 0, 0x30, 0x44, 4,
                   0x1D, 0x28, 0x6B, 8, 0, 0x30, 0x50, 0x30}) + S("hello") + B({0x1D, 0x28, 0x6B, 3, 0, 0x30, 0x51, 0x30});
    Image p = vp::Render(pdf, 80);
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> ps(ZBarcode_Create(), ZBarcode_Delete);
    ps->symbology = BARCODE_PDF417;
    ASSERT_LT(ZBarcode_Encode(ps.get(), reinterpret_cast<const unsigned char*>("hello"), 5), ZINT_ERROR);
    ASSERT_EQ(p.height, ps->rows * 8);
    wrong = 0;
    for (int r = 0; r < ps->rows; ++r)
        for (int x = 0; x < ps->width; ++x)
            wrong += p.At(x * 2 + 1, r * 8 + 4) != bool((ps->encoded_data[r][x >> 3] >> (x & 7)) & 1);
    EXPECT_EQ(wrong, 0);

    // Columns set (fn 65): one column is 86 modules wide; 0 lets zint choose again.
    const Bytes oneColumn = B({0x1D, 0x28, 0x6B, 3, 0, 0x30, 0x41, 1});
    const Bytes autoColumns = B({0x1D, 0x28, 0x6B, 3, 0, 0x30, 0x41, 0});
    const Image narrow = vp::Render(oneColumn + pdf, 80);
    EXPECT_EQ(Ink(narrow).x1 - Ink(narrow).x0 + 1, 86 * 2);
    EXPECT_GT(narrow.height, p.height);
    EXPECT_EQ(vp::Render(oneColumn + autoColumns + pdf, 80).height, p.height);
}

TEST(Render, PageModeAreaAndDirection) {
    // A 200 x 100 area at (100, 20); text in each direction lands in the
    // corner the direction starts from.
    struct Case {
        int dir;
        bool right, bottom;
    } cases[] = {{0, false, false}, {1, false, true}, {2, true, true}, {3, true, false}};
    for (const Case& c : cases) {
        Bytes s = B({0x1B, 0x4C, 0x1B, 0x57, 100, 0, 20, 0, 200, 0, 100, 0, 0x1B, 0x54, c.dir}) + S("HHH") + B({0x0C});
        Image img = vp::Render(s, 80);
        EXPECT_EQ(img.height, 120) << c.dir;
        Box ink = Ink(img);
        ASSERT_FALSE(ink.empty());
        EXPECT_GE(ink.x0, 100);
        EXPECT_LT(ink.x1, 300);
        EXPECT_GE(ink.y0, 20);
        EXPECT_EQ(ink.x0 >= 200, c.right) << "direction " << c.dir;
        EXPECT_EQ(ink.y0 >= 70, c.bottom) << "direction " << c.dir;
    }
    // Positions: ESC $ and GS $ move the pen inside the page.
    Bytes s = B({0x1B, 0x4C, 0x1B, 0x57, 0, 0, 0, 0, 0x40, 0x02, 200, 0, 0x1B, 0x24, 100, 0, 0x1D, 0x24, 124, 0}) + S("H") + B({0x0C});
    Box ink = Ink(vp::Render(s, 80));
    EXPECT_GE(ink.x0, 100);
    EXPECT_LT(ink.x1, 112);
    EXPECT_GE(ink.y0, 100);
    EXPECT_LT(ink.y1, 124);

    // A new direction keeps what the page holds: "A" from the upper left,
    // then "B" upside down from the lower right of a 200 x 100 area.
    Image two = vp::Render(B({0x1B, 0x4C, 0x1B, 0x57, 0, 0, 0, 0, 200, 0, 100, 0}) + S("A") + B({0x1B, 0x54, 2}) + S("B") + B({0x0C}), 80);
    EXPECT_EQ(two.height, 100);
    Box tl = Ink(two, 0, 30), br = Ink(two, 70, 100);
    EXPECT_LT(tl.x1, 12);
    EXPECT_GE(br.x0, 200 - 12);
    EXPECT_LT(br.x1, 200);

    // ESC FF prints the page and keeps it; FF prints it again and ends page mode.
    Image twice = vp::Render(B({0x1B, 0x4C, 0x1B, 0x57, 0, 0, 0, 0, 100, 0, 50, 0}) + S("H") + B({0x1B, 0x0C, 0x0C}) + S("H\n"), 80);
    ASSERT_EQ(twice.height, 50 + 50 + 30);
    int differ = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 576; ++x) differ += twice.At(x, y) != twice.At(x, y + 50);
    EXPECT_EQ(differ, 0);
    EXPECT_GT(Count(twice), 0);
    EXPECT_FALSE(Ink(twice, 100).empty());  // back in standard mode
}

TEST(Render, CutsFeedsAndOddStreams) {
    Image img = vp::Render(S("A\n") + B({0x1B, 0x4A, 50, 0x1D, 0x56, 1}), 80);
    // 30 for the line, 50 fed, then the dashed cut line.
    int dashRow = -1;
    for (int y = 0; y < img.height; ++y)
        if (img.At(0, y) && !img.At(6, y) && img.At(12, y)) dashRow = y;
    EXPECT_EQ(dashRow, 30 + 50 + 6);
    // Truncated and unknown commands neither crash nor draw.
    EXPECT_EQ(Count(vp::Render(B({0x1D, 0x76, 0x30, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), 80)), 0);
    EXPECT_EQ(Count(vp::Render(B({0x1B, 0x99, 0x1D}), 80)), 0);
    EXPECT_EQ(Count(vp::Render(B({0x1D, 0x6B, 0x41, 3}) + S("123"), 80)), 0);  // UPC-A too short: not drawn
    // Endless feeds and floods of unknown commands stay bounded.
    Bytes feeds, unknown;
    for (int k = 0; k < 1000; ++k) {
        feeds.insert(feeds.end(), {0x1B, 0x4A, 0xFF});
        unknown.insert(unknown.end(), {0x1B, 0x99});
    }
    Image longest = vp::Render(feeds + S("H\n"), 80);
    EXPECT_EQ(longest.height, vp::kMaxPaperDots);
    ASSERT_EQ(longest.notes.size(), 1u);
    EXPECT_EQ(longest.notes[0].y, vp::kMaxPaperDots);
    Image flood = vp::Render(unknown, 80);
    ASSERT_EQ(flood.notes.size(), 201u);
    EXPECT_EQ(flood.notes.back().text, "more notes not shown");
}

// Streams of random commands and bytes: nothing crashes, nothing runs away
// (ASan and UBSan watch the native build).
TEST(Render, SurvivesRandomStreams) {
    uint32_t seed = 12345;
    auto next = [&] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0xFF; };
    const uint8_t prefixes[] = {0x1B, 0x1D, 0x1C, 0x10, 0x0A, 0x0C, 0x09, 0x18};
    for (int round = 0; round < 150; ++round) {
        Bytes s;
        const int len = 50 + int(next()) * 4;
        for (int k = 0; k < len; ++k) {
            uint32_t r = next();
            if (r < 64) s.push_back(prefixes[r % 8]);
            else if (r < 128) s.push_back(uint8_t(0x20 + next() % 0x60));
            else s.push_back(uint8_t(next()));
        }
        Image img = vp::Render(s, round % 2 ? 58 : 80);
        EXPECT_EQ(img.width, round % 2 ? 384 : 576);
        EXPECT_LT(img.height, 200000);
        EXPECT_FALSE(vp::Decode(s).empty());
    }
}

// Every way the command set has to send a monochrome image prints the same
// dots: raster, print-buffer graphics (GS ( L and GS 8 L), keyed NV and
// download graphics, and the downloaded bit image (column bytes).
TEST(Render, EveryImageCommandReproducesItsBits) {
    const int w = 24, h = 16, xb = w / 8;
    Bytes rows;
    for (int i = 0; i < xb * h; ++i) rows.push_back(uint8_t(i * 73 + 29));
    auto bit = [&](int x, int y) { return bool((rows[size_t(y * xb + x / 8)] >> (7 - x % 8)) & 1); };
    Bytes columns;  // GS * : for each column, its bytes top to bottom
    for (int x = 0; x < w; ++x)
        for (int k = 0; k < h / 8; ++k) {
            uint8_t v = 0;
            for (int b = 0; b < 8; ++b) v = uint8_t(v | (bit(x, k * 8 + b) << (7 - b)));
            columns.push_back(v);
        }
    const int store = 10 + int(rows.size()), define = 11 + int(rows.size());
    const Bytes printBuffer = B({0x1D, 0x28, 0x4C, 2, 0, 0x30, 0x32});
    struct Case {
        const char* name;
        Bytes cmd;
    } cases[] = {
        {"GS v 0", B({0x1D, 0x76, 0x30, 0, xb, 0, h, 0}) + rows},
        {"GS ( L store+print", B({0x1D, 0x28, 0x4C, store, 0, 0x30, 0x70, 0x30, 1, 1, 0x31, w, 0, h, 0}) + rows + printBuffer},
        {"GS 8 L store+print", B({0x1D, 0x38, 0x4C, store, 0, 0, 0, 0x30, 0x70, 0x30, 1, 1, 0x31, w, 0, h, 0}) + rows + printBuffer},
        {"NV graphics", B({0x1D, 0x28, 0x4C, define, 0, 0x30, 0x43, 0x30, 'L', '1', 1, w, 0, h, 0, 0x31}) + rows +
                            B({0x1D, 0x28, 0x4C, 6, 0, 0x30, 0x45, 'L', '1', 1, 1})},
        {"download graphics", B({0x1D, 0x28, 0x4C, define, 0, 0x30, 0x53, 0x30, 'd', '2', 1, w, 0, h, 0, 0x31}) + rows +
                                  B({0x1D, 0x28, 0x4C, 6, 0, 0x30, 0x55, 'd', '2', 1, 1})},
        {"GS * and GS /", B({0x1D, 0x2A, xb, h / 8}) + columns + B({0x1D, 0x2F, 0})},
    };
    int ones = 0;
    for (uint8_t v : rows) ones += __builtin_popcount(v);
    for (const Case& c : cases) {
        Image img = vp::Render(B({0x1B, 0x61, 1}) + c.cmd, 80);  // centred
        const int x0 = (576 - w) / 2;
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) wrong += img.At(x0 + x, y) != bit(x, y);
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_EQ(Count(img), ones) << c.name;
        EXPECT_TRUE(img.notes.empty()) << c.name << ": " << img.notes[0].text;
    }
    // A key that was never defined prints nothing and says so.
    Image missing = vp::Render(B({0x1D, 0x28, 0x4C, 6, 0, 0x30, 0x45, 'Z', 'Z', 1, 1}), 80);
    EXPECT_EQ(Count(missing), 0);
    ASSERT_EQ(missing.notes.size(), 1u);
    EXPECT_NE(missing.notes[0].text.find("ZZ"), std::string::npos);
}

// Commands that draw nothing are passed over by their whole length: the
// text behind them prints exactly as it would alone, and the decode names
// each one on a line of its own.
TEST(Render, CommandsThatDrawNothingAreSkippedByTheirLength) {
    const Bytes ok = S("ok\n");
    const Image alone = vp::Render(ok, 80);
    const Bytes cmds[] = {
        B({0x1B, 0x3D, 1}),                                        // select peripheral
        B({0x1B, 0x52, 0}),                                        // international set
        B({0x1B, 0x55, 1}),                                        // unidirectional
        B({0x1B, 0x63, 0x35, 0}),                                  // panel buttons
        B({0x1B, 0x28, 0x41, 4, 0, 0x30, 0x36, 0x31, 0x30}),       // ESC ( A, length-prefixed
        B({0x1C, 0x28, 0x41, 2, 0, 0x30, 0x31}),                   // FS ( A, length-prefixed
        B({0x1D, 0x28, 0x30, 6, 0, 1, 2, 3, 4, 5, 6}),             // the driver's parameter block
        B({0x1D, 0x28, 0x6B, 3, 0, 0x32, 0x41, 0x30}),             // an unsupported 2-D symbol
        B({0x1D, 0x49, 0x41, 0x1D, 0x49, 0x42}),                   // printer information requests
        B({0x1D, 0x67, 0x30, 0, 20, 0}),                           // maintenance counter
        B({0x1D, 0x7A, 0x30, 1, 2}),                               // online recovery wait
        B({0x1D, 0x51, 0x30, 0, 1, 0, 2, 0, 0x0A, 0x0A}),          // variable bit image, data 0A 0A
        B({0x1C, 0x71, 1, 1, 0, 1, 0, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}),  // NV image definition
        B({0x1C, 0x67, 0x31, 0x30, 0, 0, 0, 0, 3, 0, 0x41, 0x42, 0x43}),                // user memory write
        B({0x10, 0x14, 0x07, 1}),                                  // real-time status
        B({0x10, 0x14, 0x08, 1, 3, 20, 1, 6, 2, 8}),               // real-time buffer clear
        B({0x10, 0x04, 0x01, 0x10, 0x05, 0x02}),                   // status and recovery requests
        B({0x1B, 0x1B, 0x45, 2, 1, 2, 2, 2, 0, 0, 0, 0x36, 0x22, 0, 0}),  // settings frame
    };
    for (const Bytes& c : cmds) {
        const std::string hex = vp::Hex(c.data(), c.size(), true);
        Image img = vp::Render(c + ok, 80);
        EXPECT_EQ(img.px, alone.px) << hex;
        const std::string d = vp::Decode(c + S("ok"));
        EXPECT_EQ(d.substr(d.size() - 10), "Text \"ok\"\n") << hex << "\n" << d;
        EXPECT_EQ(d.find("Text"), d.size() - 10) << hex << "\n" << d;
        EXPECT_EQ(d.find("Unknown"), std::string::npos) << hex << "\n" << d;
    }
    // A command the printer does not know at all: two bytes skipped, listed, noted.
    Image unk = vp::Render(B({0x1B, 0x99}) + ok, 80);
    EXPECT_EQ(unk.px, alone.px);
    ASSERT_EQ(unk.notes.size(), 1u);
    EXPECT_EQ(unk.notes[0].text, "unknown command 1B 99 skipped");
}

// Drawer kicks and cuts are noted beside the row where they happened; the
// PNG shows the paper dot for dot and the notes in a grey margin.
TEST(Render, DrawerKicksAndCutsAreNotedInTheMargin) {
    Bytes s = S("A\n") + B({0x1B, 0x70, 0, 25, 250, 0x10, 0x14, 1, 1, 3}) + S("B\n") + B({0x1D, 0x56, 0x42, 0});
    Image img = vp::Render(s, 80);
    ASSERT_EQ(img.notes.size(), 3u);
    EXPECT_EQ(img.notes[0].y, 30);
    EXPECT_EQ(img.notes[0].text, "drawer kick, pin 2, 50/500 ms");
    EXPECT_EQ(img.notes[1].text, "drawer kick, pin 5, 300/300 ms");
    EXPECT_EQ(img.notes[2].y, 60 + 6);
    EXPECT_EQ(img.notes[2].text, "partial cut");

    TempFile file("notes.png");
    ASSERT_TRUE(vp::WritePng(img, file.path));
    Grey g = ReadPng(file.path);
    ASSERT_EQ(g.w, 576 + vp::kNoteMargin);
    ASSERT_GE(g.h, img.height);
    int wrong = 0, noteInk = 0;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) wrong += g.At(x, y) != (img.At(x, y) ? 0 : 255);
        for (int x = 576 + 8; x < g.w; ++x) noteInk += g.At(x, y) < 128;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(noteInk, 100);
    EXPECT_EQ(g.At(576 + vp::kNoteMargin - 1, 0), 224);  // margin, not paper

    // Without notes the picture is just the paper.
    ASSERT_TRUE(vp::WritePng(vp::Render(S("A\n"), 58), file.path));
    EXPECT_EQ(ReadPng(file.path).w, 384);
}

// A sideways block as the driver frames it (page mode, 512 x 504 area,
// direction, 21-dot feed, text, FF): each direction turns the very dots of
// the upright line, from the direction's starting corner.
TEST(Render, SidewaysBlockTurnsGlyphsAsThePrinter) {
    const Image upright = vp::Render(S("Fg7\n"), 80);
    const int cols = 36, rows = 24, feed = 21;
    for (int dir = 0; dir < 4; ++dir) {
        Bytes s = B({0x1B, 0x4C, 0x1B, 0x57, 0, 0, 0, 0, 0x00, 0x02, 0xF8, 0x01, 0x1B, 0x54, dir, 0x1C, 0x2E, 0x1B, 0x74, 0,
                     0x1B, 0x4A, feed}) + S("Fg7\r\n") + B({0x0C});
        Image img = vp::Render(s, 80);
        ASSERT_EQ(img.height, 504) << dir;
        int wrong = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                int x, y;
                switch (dir) {
                case 1: x = feed + r; y = 503 - c; break;
                case 2: x = 511 - c; y = 503 - feed - r; break;
                case 3: x = 511 - feed - r; y = c; break;
                default: x = c; y = feed + r; break;
                }
                wrong += img.At(x, y) != upright.At(c, r);
            }
        EXPECT_EQ(wrong, 0) << "direction " << dir;
        EXPECT_EQ(Count(img), Count(upright)) << "direction " << dir;
    }
}

// The pictures of barcodes and 2-D symbols scan: zbarimg reads back the data,
// upright and in a sideways block.
TEST(Render, BarcodesScan) {
    if (system("command -v zbarimg >/dev/null 2>&1") != 0) GTEST_SKIP() << "zbarimg (Debian zbar-tools) is not installed";
    const Bytes head = B({0x1B, 0x61, 1, 0x1D, 0x48, 2, 0x1D, 0x68, 80, 0x1D, 0x77, 3});
    const std::string url = "https://example.org/r/42";
    struct Case {
        const char* name;
        Bytes stream;
        std::string data;
    } cases[] = {
        {"upca", head + B({0x1D, 0x6B, 0x41, 11}) + S("12345678901\n"), "123456789012\n"},
        {"ean13", head + B({0x1D, 0x6B, 0x43, 12}) + S("401234567890\n"), "4012345678901\n"},
        {"code39", head + B({0x1D, 0x6B, 0x45, 5}) + S("ZV-42\n"), "ZV-42\n"},
        {"code128", head + B({0x1D, 0x6B, 0x49, 9}) + S("{AZV-0042\n"), "ZV-0042\n"},
        {"qr", B({0x1B, 0x61, 1, 0x1D, 0x28, 0x6B, 3, 0, 0x31, 0x43, 5, 0x1D, 0x28, 0x6B, int(url.size() + 3), 0, 0x31, 0x50, 0x30}) +
                   S(url) + B({0x1D, 0x28, 0x6B, 3, 0, 0x31, 0x51, 0x30}),
         url + "\n"},
        {"sideways", B({0x1B, 0x4C, 0x1B, 0x57, 0, 0, 0, 0, 0x00, 0x02, 0xF8, 0x01, 0x1B, 0x54, 3, 0x1B, 0x4A, 40}) + head +
                         B({0x1D, 0x6B, 0x49, 9}) + S("{AZV-0042\n") + B({0x0C}),
         "ZV-0042\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Scan(c.stream, c.name), c.data) << c.name;
}
