// The picture file: the paper dot for dot, and the notes in a margin beside it.
#include <png.h>

#include <cstdio>

#include "tools/vprinter/glyphs.h"
#include "tools/vprinter/render.h"

namespace vp {
namespace {

// The picture as grey levels: the paper, and the notes in a margin beside it.
struct Grey {
    int w = 0, h = 0;
    std::vector<uint8_t> v;
};

Grey Compose(const Image& img) {
    constexpr uint8_t kPaper = 255, kInk = 0, kMargin = 224, kNoteInk = 64;
    const bool notes = !img.notes.empty();
    const int cols = (kNoteMargin - 12) / Fonts::CellW(true);
    // Lay the notes out first: each beside its row, pushed down below the
    // one before when they would overlap, long ones wrapped.
    struct Placed { int mark, top; std::vector<std::string> lines; };
    std::vector<Placed> placed;
    int next = 0;
    for (const vp::Note& n : img.notes) {
        Placed pl{n.y, std::max(n.y, next), {}};
        std::string rest = n.text;
        while (rest.size() > size_t(cols)) {  // wrapped at a blank where there is one
            size_t cut = rest.rfind(' ', size_t(cols));
            if (cut == std::string::npos || cut == 0) cut = size_t(cols);
            pl.lines.push_back(rest.substr(0, cut));
            rest = rest.substr(cut + (rest[cut] == ' ' ? 1 : 0));
        }
        if (!rest.empty()) pl.lines.push_back(rest);
        if (pl.lines.empty()) pl.lines.emplace_back();
        next = pl.top + int(pl.lines.size()) * Fonts::CellH(true) + 2;
        placed.push_back(std::move(pl));
    }
    Grey g;
    g.w = img.width + (notes ? kNoteMargin : 0);
    g.h = std::max(img.height, next);
    g.v.assign(size_t(g.w) * g.h, kMargin);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) g.v[size_t(y) * g.w + x] = img.px[size_t(y) * img.width + x] ? kInk : kPaper;
    Fonts& fonts = SharedFonts();
    for (const Placed& pl : placed) {
        // A tick at the row on the paper's edge, joined to the note's first line.
        for (int x = img.width; x < img.width + 6; ++x)
            if (pl.mark < g.h) g.v[size_t(pl.mark) * g.w + x] = kNoteInk;
        for (int y = pl.mark; y <= pl.top + 8 && y < g.h; ++y) g.v[size_t(y) * g.w + img.width + 5] = kNoteInk;
        for (size_t li = 0; li < pl.lines.size(); ++li)
            for (size_t k = 0; k < pl.lines[li].size(); ++k) {
                const Bitmap& gl = fonts.Glyph(uint8_t(pl.lines[li][k]), true);
                const int ox = img.width + 10 + int(k) * Fonts::CellW(true);
                const int oy = pl.top + int(li) * Fonts::CellH(true);
                for (int y = 0; y < gl.h; ++y)
                    for (int x = 0; x < gl.w; ++x)
                        if (gl.Get(x, y) && oy + y < g.h && ox + x < g.w) g.v[size_t(oy + y) * g.w + ox + x] = kNoteInk;
            }
    }
    return g;
}

}  // namespace

bool WritePng(const Image& img, const std::string& path) {
    const Grey g = Compose(img);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) { perror(path.c_str()); return false; }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        fprintf(stderr, "vprinter: cannot write %s\n", path.c_str());
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, g.w, g.h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, 7992, 7992, PNG_RESOLUTION_METER);  // 203 dpi
    png_write_info(png, info);
    for (int y = 0; y < g.h; ++y) png_write_row(png, &g.v[size_t(y) * g.w]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
}

}  // namespace vp
