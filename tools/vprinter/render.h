// Picture of the paper a 203-dpi thermal printer would have produced from a
// received ESC/POS stream: fonts A (12x24) and B (9x17), styles, rasters,
// barcodes, page mode, cuts.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/vprinter/escpos.h"

namespace vp {

// Something the paper does not show but the reader should know, at the
// paper position (dot row) where it happened: a drawer kick, a cut, a
// command that was skipped or refused. Drawn in the picture's margin.
struct Note {
    int y = 0;
    std::string text;
};

// One bit per dot, stored as one byte each: 1 = black.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> px;
    std::vector<Note> notes;

    bool At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && px[size_t(y) * width + x];
    }
    void Set(int x, int y, bool v = true) {
        if (x >= 0 && y >= 0 && x < width && y < height) px[size_t(y) * width + x] = v;
    }
    void Resize(int w, int h) {
        if (w == width) {  // the usual case: more paper
            px.resize(size_t(w) * h, 0);
            height = h;
            return;
        }
        std::vector<uint8_t> n(size_t(w) * h, 0);
        for (int y = 0; y < std::min(h, height); ++y)
            for (int x = 0; x < std::min(w, width); ++x) n[size_t(y) * w + x] = px[size_t(y) * width + x];
        width = w;
        height = h;
        px.swap(n);
    }
};

// Paper width in dots: 576 for 80 mm, 384 for 58 mm.
int PaperDots(int paperMm);

// Longest paper drawn (16 m); a stream that feeds more is cut off there, with a note.
constexpr int kMaxPaperDots = 1 << 17;

// Width of the grey margin right of the paper that holds the notes.
constexpr int kNoteMargin = 240;

// Draws the stream. The picture is as long as the paper that came out.
Image Render(const Bytes& stream, int paperMm);

// Grey-scale PNG at 203 dpi: black dots on white paper and, when there are
// notes, a grey margin on the right with the notes beside their rows.
bool WritePng(const Image& img, const std::string& path);

// Render and WritePng; false (with a message on stderr) when it cannot.
bool RenderToPng(const Bytes& stream, int paperMm, const std::string& path);

}  // namespace vp
