#include "tools/vprinter/render.h"

#include <zint.h>

#include <map>
#include <memory>
#include <string>

#include "tools/vprinter/glyphs.h"

namespace vp {
namespace {

struct Style {
    bool fontB = false;
    bool emphasized = false;
    bool doubleStrike = false;
    int underline = 0;
    int wmul = 1, hmul = 1;
    bool reverse = false;
    bool rotate90 = false;
    int rightSpacing = 0;
};

struct Piece {
    Bitmap bm;
    int x;
};

uint16_t U16(const uint8_t* q) { return uint16_t(q[0] | (q[1] << 8)); }

class Printer {
public:
    explicit Printer(int width) : W_(width) {
        paper_.width = W_;
        Reset();
    }

    void Run(const Bytes& s) {
        size_t i = 0;
        while (i < s.size()) {
            Item it;
            if (!ItemAt(&s[i], s.size() - i, it)) {  // a cut-off command at the end
                Note("incomplete command at the end: " + Hex(&s[i], std::min<size_t>(s.size() - i, 8), true));
                break;
            }
            const uint8_t* p = &s[i];
            const size_t avail = s.size() - i;
            if (it.kind == ItemKind::Text) {
                size_t used;
                char32_t c = cs_.Next(p, avail, used);
                Char(c);
                i += used;
                continue;
            }
            if (it.length > avail) {
                Note(std::string("incomplete ") + it.name + " at the end");
                break;
            }
            if (it.kind == ItemKind::Control) Control(p[0]);
            else if (it.kind == ItemKind::Command) Command(p, it.length);
            else if (it.kind == ItemKind::Unknown) Note("unknown command " + Hex(p, 2, true) + " skipped");
            i += it.length;
        }
        if (!line_.empty()) PrintLine(-1);
        if (page_) PrintPage(true);  // an unfinished page still shows what it holds
    }

    Image Take() {
        paper_.Resize(W_, std::clamp(y_, 1, kMaxPaperDots));
        paper_.notes = std::move(notes_);
        return std::move(paper_);
    }

private:
    void Reset() {
        style_ = Style{};
        just_ = 0;
        margin_ = 0;
        areaW_ = W_;
        spacing_ = 30;
        upside_ = false;
        cs_.codeTable = 0;
        cs_.multiByte = false;
        cs_.system = 0;
        hriPos_ = 0;
        hriFontB_ = false;
        barH_ = 162;
        barW_ = 3;
        qrSize_ = 3;
        qrEc_ = 48;
        pdfW_ = 3;
        pdfRow_ = 3;
        pdfCols_ = 0;
        tabs_.clear();
        for (int k = 8; k < 256; k += 8) tabs_.push_back(k);
        page_ = false;
        area_[0] = area_[1] = 0;
        area_[2] = W_;
        area_[3] = 1662;
        dir_ = 0;
        graphics_ = Bitmap();
    }

    // A stream of thousands of odd commands must not make the margin
    // longer than the paper: after this many, one last note says so.
    static constexpr size_t kMaxNotes = 200;

    void Note(std::string text) {
        if (notes_.size() > kMaxNotes) return;
        if (notes_.size() == kMaxNotes) text = "more notes not shown";
        notes_.push_back({std::min(y_, kMaxPaperDots), std::move(text)});
    }

    // Width available to a line: the print area in standard mode, the
    // page's length along the print direction in page mode.
    int LineWidth() const {
        if (page_) return (dir_ & 1) ? area_[3] : area_[2];
        return std::max(0, std::min(W_, margin_ + areaW_) - margin_);
    }

    // Where the justification puts something `w` dots wide on the line.
    int Justified(int w) const {
        const int room = std::max(0, LineWidth() - w);
        return just_ == 1 ? room / 2 : just_ == 2 ? room : 0;
    }

    void Control(uint8_t c) {
        switch (c) {
        case 0x0A: PrintLine(-1); break;
        case 0x09: {
            int cw = (Fonts::CellW(style_.fontB) + style_.rightSpacing) * style_.wmul;
            for (int t : tabs_)
                if (t * cw > x_) { x_ = std::min(t * cw, LineWidth()); return; }
            break;
        }
        case 0x0C:  // prints the page and goes back to standard mode; ignored on roll paper otherwise
            if (page_) { Flush(); PrintPage(true); page_ = false; }
            break;
        case 0x18:
            if (page_) { line_.clear(); x_ = 0; ClearPage(); }
            break;
        default: break;  // CR and the rest move nothing
        }
    }

    void Char(char32_t c) {
        Bitmap g = fonts_.Glyph(c, style_.fontB);
        if (style_.rotate90 && !page_) g = Rotate90(g);
        if (style_.emphasized || style_.doubleStrike) {  // printed twice, one dot apart
            Bitmap e = g;
            for (int y = 0; y < g.h; ++y)
                for (int x = 0; x + 1 < g.w; ++x)
                    if (g.Get(x, y)) e.Set(x + 1, y);
            g = std::move(e);
        }
        if (style_.rightSpacing) {
            Bitmap wider(g.w + style_.rightSpacing, g.h);
            wider.Blit(g, 0, 0);
            g = std::move(wider);
        }
        g = Scale(g, style_.wmul, style_.hmul);
        if (style_.underline)
            for (int t = 0; t < style_.underline; ++t)
                for (int x = 0; x < g.w; ++x) g.Set(x, g.h - 1 - t);
        if (style_.reverse)
            for (auto& v : g.p) v = !v;
        AddPiece(std::move(g));
    }

    void AddPiece(Bitmap g) {
        if (x_ + g.w > LineWidth() && (x_ > 0 || !line_.empty())) PrintLine(-1);  // wraps like the printer
        line_.push_back({std::move(g), x_});
        x_ += line_.back().bm.w;
    }

    int LineHeight() const {
        int h = 0;
        for (const Piece& pc : line_) h = std::max(h, pc.bm.h);
        return h;
    }

    // Prints the line buffer and moves the paper (in page mode: the
    // position) by `feed` dots (-1: one line at the current spacing, never
    // less than the line's height).
    void PrintLine(int feed) {
        const int h = LineHeight();
        int used = 0;
        for (const Piece& pc : line_) used = std::max(used, pc.x + pc.bm.w);
        const int advance = feed < 0 ? std::max(spacing_, h) : std::max(feed, h);
        if (h > 0) {
            // Justification moves the whole line, positions set by ESC $ included.
            Bitmap strip(used, h);
            for (const Piece& pc : line_) strip.Blit(pc.bm, pc.x, h - pc.bm.h);
            if (page_) PagePut(strip, Justified(used), pageY_);
            else PaperPut(strip, Justified(used), upside_);
        }
        if (page_) pageY_ = std::min(pageY_ + advance, 1 << 16);
        else Feed(advance);
        line_.clear();
        x_ = 0;
    }

    void Flush() {
        if (!line_.empty()) PrintLine(-1);
    }

    void Feed(int dots) {
        if (y_ < kMaxPaperDots && y_ + dots >= kMaxPaperDots)
            notes_.push_back({kMaxPaperDots, "picture ends here: more paper was fed"});
        y_ = std::min(y_ + dots, kMaxPaperDots);
    }

    // Standard mode: `b` at dot `x` of the print area, top at the paper's
    // current row; upside-down turns the whole print width over.
    void PaperPut(const Bitmap& b, int x, bool upside) {
        Bitmap strip(W_, b.h);
        strip.Blit(b, margin_ + x, 0);
        if (upside) strip = Rotate180(strip);
        if (y_ + b.h > kMaxPaperDots) return;
        if (paper_.height < y_ + b.h) paper_.Resize(W_, std::min(std::max(y_ + b.h, paper_.height * 2), kMaxPaperDots));
        for (int yy = 0; yy < b.h; ++yy)
            for (int xx = 0; xx < W_; ++xx)
                if (strip.p[size_t(yy) * W_ + xx]) paper_.Set(xx, y_ + yy);
    }

    // Rasters, barcodes and 2-D symbols: a block of their own, placed by the
    // justification (or, in page mode, at a position set by ESC $).
    void Block(const Bitmap& b) {
        Flush();
        if (page_) {
            PagePut(b, x_ > 0 ? x_ : Justified(b.w), pageY_);
            pageY_ = std::min(pageY_ + b.h, 1 << 16);
            x_ = 0;
            return;
        }
        PaperPut(b, Justified(b.w), upside_);
        Feed(b.h);
    }

    void Cut(bool partial) {
        Flush();
        Bitmap dash(W_, 1);
        for (int x = 0; x < W_; ++x) dash.Set(x, 0, (x % 12) < 6);
        Feed(6);
        Note(partial ? "partial cut" : "cut");
        const int m = margin_;
        margin_ = 0;  // the cut goes across the whole paper
        PaperPut(dash, 0, false);
        margin_ = m;
        Feed(7);
    }

    void DrawerKick(int pin, int onMs, int offMs) {
        Note("drawer kick, pin " + std::to_string(pin) + ", " + std::to_string(onMs) + "/" + std::to_string(offMs) + " ms");
    }

    // Page mode. The page is kept as it will be on the paper: rows from the
    // top of the page, paper-wide. Text and blocks are laid out along the
    // print direction (u along a line, v across lines, both from the
    // direction's starting corner of the area) and turned onto the page as
    // they are placed, so each direction turns glyphs, barcodes and images
    // the way the printer does.
    void ClearPage() {
        page_canvas_ = Bitmap(W_, area_[1] + area_[3]);
        pageY_ = 0;
        pageUsed_ = false;
    }

    void EnterPage() {
        Flush();
        page_ = true;
        x_ = 0;
        ClearPage();
    }

    void PagePut(const Bitmap& b, int u0, int v0) {
        const int ax = area_[0], ay = area_[1], dx = area_[2], dy = area_[3];
        const int lw = (dir_ & 1) ? dy : dx, lh = (dir_ & 1) ? dx : dy;
        if (page_canvas_.h < ay + dy) {  // the area grew since the page began
            Bitmap bigger(W_, ay + dy);
            bigger.Blit(page_canvas_, 0, 0);
            page_canvas_ = std::move(bigger);
        }
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x) {
                if (!b.p[size_t(y) * b.w + x]) continue;
                const int u = u0 + x, v = v0 + y;
                if (u < 0 || v < 0 || u >= lw || v >= lh) continue;  // outside the area: lost, as on paper
                int px, py;
                switch (dir_) {
                case 1: px = v; py = dy - 1 - u; break;       // bottom to top, from the lower left
                case 2: px = dx - 1 - u; py = dy - 1 - v; break;  // right to left, from the lower right
                case 3: px = dx - 1 - v; py = u; break;       // top to bottom, from the upper right
                default: px = u; py = v; break;
                }
                page_canvas_.Set(ax + px, ay + py);
                pageUsed_ = true;
            }
    }

    // FF prints the page and forgets it; ESC FF prints it and keeps it.
    void PrintPage(bool clear) {
        if (!page_canvas_.p.empty()) {
            const int m = margin_;
            margin_ = 0;
            PaperPut(page_canvas_, 0, false);
            margin_ = m;
            Feed(page_canvas_.h);  // the page is as long as the lowest area it used
        }
        if (clear) {
            ClearPage();
            x_ = 0;
        }
    }

    void SetArea(const uint8_t* p) {
        if (page_) Flush();  // text already received stays where the old area put it
        for (int k = 0; k < 4; ++k) area_[k] = U16(p + 2 * k);
        area_[0] = std::min(area_[0], W_ - 1);
        area_[1] = std::min(area_[1], 4000);
        area_[2] = std::clamp(area_[2], 1, W_ - area_[0]);
        area_[3] = std::clamp(area_[3], 1, 4000);
        if (page_) {  // what the page holds stays; new data starts at the new area's corner
            x_ = 0;
            pageY_ = 0;
            const int bottom = area_[1] + area_[3];
            if (!pageUsed_ || page_canvas_.h < bottom) {
                Bitmap sized(W_, pageUsed_ ? bottom : std::max(bottom, 1));
                if (pageUsed_) sized.Blit(page_canvas_, 0, 0);
                page_canvas_ = std::move(sized);
            }
        }
    }

    void Command(const uint8_t* p, size_t len) {
        const uint8_t a = p[0], b = p[1];
        const int n = len > 2 ? p[2] : 0;
        const int n16 = len > 3 ? (p[2] | (p[3] << 8)) : 0;
        if (a == 0x1B) {
            switch (b) {
            case 0x40: line_.clear(); Reset(); break;  // the buffer is discarded, not printed
            case 0x45: style_.emphasized = n & 1; break;
            case 0x47: style_.doubleStrike = n & 1; break;
            case 0x2D: style_.underline = (n == 1 || n == 49) ? 1 : (n == 2 || n == 50) ? 2 : 0; break;
            case 0x21:
                style_.fontB = n & 1;
                style_.emphasized = n & 0x08;
                style_.hmul = (n & 0x10) ? 2 : 1;
                style_.wmul = (n & 0x20) ? 2 : 1;
                style_.underline = (n & 0x80) ? 1 : 0;
                break;
            case 0x4D: style_.fontB = (n == 1 || n == 49); break;
            case 0x20: style_.rightSpacing = n; break;
            case 0x56: style_.rotate90 = (n == 1 || n == 49); break;
            case 0x7B: upside_ = n & 1; break;
            case 0x61: just_ = (n == 1 || n == 49) ? 1 : (n == 2 || n == 50) ? 2 : 0; break;
            case 0x74: cs_.codeTable = n; break;
            case 0x39: cs_.system = n; break;
            case 0x32: spacing_ = 30; break;
            case 0x33: spacing_ = n; break;
            case 0x4A: PrintLine(n); break;
            case 0x64: PrintLine(spacing_ * n); break;
            case 0x65: case 0x4B: Flush(); break;  // no reverse feed on paper already printed
            case 0x24: if (n16 <= LineWidth()) x_ = n16; break;
            case 0x5C: x_ = std::clamp(x_ + int16_t(n16), 0, LineWidth()); break;
            case 0x69: Cut(false); break;
            case 0x6D: Cut(true); break;
            case 0x4C: if (!page_) EnterPage(); break;
            case 0x53: if (page_) { line_.clear(); page_ = false; x_ = 0; } break;
            case 0x0C: if (page_) { Flush(); PrintPage(false); } break;
            case 0x57: SetArea(p + 2); break;
            case 0x54:  // the page keeps what it holds; new data starts at the direction's corner
                dir_ = (n >= 48 ? n - 48 : n) & 3;
                if (page_) { Flush(); x_ = 0; pageY_ = 0; }
                break;
            case 0x44: {
                tabs_.clear();
                for (size_t k = 2; k < len && p[k]; ++k) tabs_.push_back(p[k]);
                break;
            }
            case 0x2A: BitImage(p, len); break;
            case 0x70: DrawerKick((n & 1) ? 5 : 2, p[3] * 2, p[4] * 2); break;
            default: break;
            }
            return;
        }
        if (a == 0x1D) {
            switch (b) {
            case 0x21: style_.wmul = ((n >> 4) & 7) + 1; style_.hmul = (n & 7) + 1; break;
            case 0x42: style_.reverse = n & 1; break;
            case 0x4C: margin_ = std::min(n16, W_ - 1); break;
            case 0x57: areaW_ = n16; break;
            case 0x24:  // the position names the baseline; we keep the line's top
                if (page_) pageY_ = std::max(0, n16 - Fonts::CellH(style_.fontB) * style_.hmul);
                break;
            case 0x48: hriPos_ = n & 3; break;
            case 0x66: hriFontB_ = (n == 1 || n == 49); break;
            case 0x68: if (n >= 1) barH_ = n; break;  // 0 is out of range: ignored
            case 0x77:                                // so are widths past 6
                if (n >= 1 && n <= 6) barW_ = n;
                else Note("barcode module width " + std::to_string(n) + " ignored (1 to 6), " + std::to_string(barW_) + " kept");
                break;
            case 0x56: {
                if (len == 4) PrintLine(p[3]);
                Cut(p[2] == 1 || p[2] == 49 || p[2] == 66 || p[2] == 98 || p[2] == 104);
                break;
            }
            case 0x76: Raster(p, len); break;
            case 0x6B: Barcode1D(p, len); break;
            case 0x28:
                if (len >= 5 && p[2] == 0x4C) Graphics(p + 5, len - 5);
                else GsParen(p, len);
                break;
            case 0x38: if (len >= 7 && p[2] == 0x4C) Graphics(p + 7, len - 7); break;
            case 0x2A: DefineDownloaded(p, len); break;
            case 0x2F: PrintDownloaded(n); break;
            default: break;
            }
            return;
        }
        if (a == 0x1C) {
            switch (b) {
            case 0x26: cs_.multiByte = true; break;
            case 0x2E: cs_.multiByte = false; break;
            case 0x33: spacing_ = n; break;  // this driver's line spacing command
            case 0x70: Note("NV bit image " + std::to_string(n) + " not drawn (not stored in this stream)"); break;
            default: break;
            }
            return;
        }
        if (a == 0x10 && b == 0x14 && len == 5 && n == 1) DrawerKick((p[3] & 1) ? 5 : 2, p[4] * 100, p[4] * 100);
    }

    // Rows of packed bits, most significant bit leftmost.
    static Bitmap Rows(const uint8_t* d, int w, int h) {
        const int xb = (w + 7) / 8;
        Bitmap b(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((d[size_t(y) * xb + x / 8] >> (7 - x % 8)) & 1) b.Set(x, y);
        return b;
    }

    void Raster(const uint8_t* p, size_t len) {
        if (len < 8) return;
        const int m = p[3] & 3;
        const int xb = U16(p + 4), rows = U16(p + 6);
        Block(Scale(Rows(p + 8, xb * 8, rows), (m & 1) ? 2 : 1, (m & 2) ? 2 : 1));
    }

    void BitImage(const uint8_t* p, size_t len) {  // ESC * : part of the line
        const int m = p[2], cols = U16(p + 3);
        const bool tall = m == 32 || m == 33;
        const int h = tall ? 24 : 8, bytes = tall ? 3 : 1;
        Bitmap b(cols, h);
        for (int x = 0; x < cols; ++x)
            for (int k = 0; k < bytes; ++k) {
                uint8_t v = p[5 + size_t(x) * bytes + k];
                for (int bit = 0; bit < 8; ++bit)
                    if ((v >> (7 - bit)) & 1) b.Set(x, k * 8 + bit);
            }
        (void)len;
        AddPiece(Scale(b, (m == 0 || m == 32) ? 2 : 1, tall ? 1 : 3));
    }

    // GS * : x*8 columns of y bytes each, top bit first; GS / prints it.
    void DefineDownloaded(const uint8_t* p, size_t len) {
        const int cols = p[2] * 8, h = p[3] * 8;
        if (len < 4 + size_t(cols) * p[3]) return;
        downloaded_ = Bitmap(cols, h);
        for (int x = 0; x < cols; ++x)
            for (int k = 0; k < p[3]; ++k) {
                const uint8_t v = p[4 + size_t(x) * p[3] + k];
                for (int bit = 0; bit < 8; ++bit)
                    if ((v >> (7 - bit)) & 1) downloaded_.Set(x, k * 8 + bit);
            }
    }

    void PrintDownloaded(int m) {
        if (downloaded_.p.empty()) { Note("downloaded bit image printed before it was defined"); return; }
        m = m >= 48 ? m - 48 : m;
        Block(Scale(downloaded_, (m & 1) ? 2 : 1, (m & 2) ? 2 : 1));
    }

    // GS ( L and GS 8 L from m on: the print-buffer graphics (store, then
    // print) and the NV and download graphics kept by key, in monochrome.
    void Graphics(const uint8_t* q, size_t n) {
        if (n < 2) return;
        const uint8_t fn = q[1];
        auto scaled = [](const Bitmap& b, int sx, int sy) { return Scale(b, sx == 2 ? 2 : 1, sy == 2 ? 2 : 1); };
        if (fn == 0x70 && n >= 10) {
            const int w = U16(q + 6), h = U16(q + 8);
            if (q[2] != 0x30) { Note("multi-tone graphics not drawn"); return; }
            if (size_t((w + 7) / 8) * h > n - 10) { Note("graphics data shorter than its size; not drawn"); return; }
            if (q[5] != 0x31) return;  // colours 2 to 4: a one-colour head prints nothing
            Bitmap g = scaled(Rows(q + 10, w, h), q[3], q[4]);
            if (graphics_.w == g.w && graphics_.h == g.h) graphics_.Blit(g, 0, 0);
            else graphics_ = std::move(g);
        } else if (fn == 0x02 || fn == 0x32) {
            if (graphics_.p.empty()) return;
            Block(graphics_);
            graphics_ = Bitmap();
        } else if ((fn == 0x43 || fn == 0x53) && n >= 11) {
            const int w = U16(q + 6), h = U16(q + 8);
            if (q[2] != 0x30) { Note("multi-tone graphics not stored"); return; }
            if (size_t((w + 7) / 8) * h > n - 11) { Note("graphics data shorter than its size; not stored"); return; }
            keyed_[{fn, q[3] << 8 | q[4]}] = Rows(q + 11, w, h);  // the first colour
        } else if ((fn == 0x45 || fn == 0x55) && n >= 6) {
            auto it = keyed_.find({uint8_t(fn - 2), q[2] << 8 | q[3]});
            if (it == keyed_.end()) {
                Note(std::string("graphics key ") + char(q[2]) + char(q[3]) + " not defined in this stream; not drawn");
                return;
            }
            Block(scaled(it->second, q[4], q[5]));
        }
    }

    Bitmap HriLine(const std::string& text) {
        const bool fb = hriFontB_;
        Bitmap b(int(text.size()) * Fonts::CellW(fb), Fonts::CellH(fb));
        for (size_t k = 0; k < text.size(); ++k) b.Blit(fonts_.Glyph(uint8_t(text[k]), fb), int(k) * Fonts::CellW(fb), 0);
        return b;
    }

    // ESC/POS Code 128 data selects its code sets with "{A", "{B", "{C";
    // set C bytes carry two digits each. zint wants the plain text.
    static std::string Code128Text(const std::string& d) {
        std::string out;
        char set = 'B';
        for (size_t k = 0; k < d.size(); ++k) {
            if (d[k] == '{' && k + 1 < d.size()) {
                char c = d[++k];
                if (c == 'A' || c == 'B' || c == 'C') { set = c; continue; }
                if (c == '{') { out += '{'; continue; }
                continue;  // FNC and shift codes: nothing to show
            }
            if (set == 'C') {
                int v = uint8_t(d[k]);
                if (v < 100) { out += char('0' + v / 10); out += char('0' + v % 10); }
            } else {
                out += d[k];
            }
        }
        return out;
    }

    // The printer's own limits on the numeric symbologies: it prints nothing
    // for data of the wrong length rather than padding it.
    static bool LengthOk(int kind, const std::string& t) {
        const bool digits = !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
        switch (kind) {
        case 0: return digits && (t.size() == 11 || t.size() == 12);
        case 1: return digits && ((t.size() >= 6 && t.size() <= 8) || t.size() == 11 || t.size() == 12);
        case 2: return digits && (t.size() == 12 || t.size() == 13);
        case 3: return digits && (t.size() == 7 || t.size() == 8);
        case 5: return digits && t.size() % 2 == 0;
        default: return !t.empty();
        }
    }

    // UPC-E sent in its 11-digit long form becomes the six digits zint takes.
    static bool CompressUpcE(std::string& t) {
        if (t[0] != '0') return false;
        const std::string m = t.substr(1, 5), q = t.substr(6, 5);
        std::string d;
        if (m[3] == '0' && m[4] == '0' && m[2] <= '2' && q.compare(0, 2, "00") == 0) d = {m[0], m[1], q[2], q[3], q[4], m[2]};
        else if (m.compare(3, 2, "00") == 0 && q.compare(0, 3, "000") == 0) d = {m[0], m[1], m[2], q[3], q[4], '3'};
        else if (m[4] == '0' && q.compare(0, 4, "0000") == 0) d = {m[0], m[1], m[2], m[3], q[4], '4'};
        else if (q.compare(0, 4, "0000") == 0 && q[4] >= '5') d = {m[0], m[1], m[2], m[3], m[4], q[4]};
        else return false;
        t = d;
        return true;
    }

    void Barcode1D(const uint8_t* p, size_t len) {
        const int m = p[2];
        std::string data;
        if (m <= 6) data.assign(reinterpret_cast<const char*>(p + 3), len - 3 - (p[len - 1] == 0 ? 1 : 0));
        else data.assign(reinterpret_cast<const char*>(p + 4), len - 4);
        const int kind = m <= 6 ? m : m - 65;
        static const int symbologies[] = {BARCODE_UPCA, BARCODE_UPCE, BARCODE_EANX, BARCODE_EANX, BARCODE_CODE39,
                                          BARCODE_C25INTER, BARCODE_CODABAR, BARCODE_CODE93, BARCODE_CODE128};
        if (kind < 0 || kind > 8) return;
        std::string text = kind == 8 ? Code128Text(data) : data;
        std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> sym(ZBarcode_Create(), ZBarcode_Delete);
        sym->symbology = symbologies[kind];
        if (!LengthOk(kind, text)) {
            Note("barcode not drawn: data of the wrong length or kind");
            return;
        }
        if (kind == 1 && text.size() >= 11 && !CompressUpcE(text)) {
            Note("barcode not drawn: UPC-A data without a UPC-E form");
            return;
        }
        if (ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size())) >= ZINT_ERROR) {
            Note(std::string("barcode not drawn: ") + sym->errtxt);
            return;
        }
        Bitmap bars(sym->width * barW_, barH_);
        for (int x = 0; x < sym->width; ++x)
            if ((sym->encoded_data[0][x >> 3] >> (x & 7)) & 1)
                for (int dx = 0; dx < barW_; ++dx)
                    for (int y = 0; y < barH_; ++y) bars.Set(x * barW_ + dx, y);
        if (hriPos_ == 0) { Block(bars); return; }
        const std::string hri = (kind <= 3) ? reinterpret_cast<const char*>(sym->text) : text;
        Bitmap t = HriLine(hri);
        const int above = (hriPos_ & 1) ? t.h + 2 : 0, below = (hriPos_ & 2) ? t.h + 2 : 0;
        Bitmap all(std::max(bars.w, t.w), above + bars.h + below);
        all.Blit(bars, (all.w - bars.w) / 2, above);
        if (above) all.Blit(t, (all.w - t.w) / 2, 0);
        if (below) all.Blit(t, (all.w - t.w) / 2, above + bars.h + 2);
        Block(all);
    }

    void GsParen(const uint8_t* p, size_t len) {
        if (p[2] != 0x6B || len < 8) return;
        const uint8_t cn = p[5], fn = p[6], v = p[7];
        const bool qr = cn == 0x31;
        if (cn != 0x30 && cn != 0x31) return;
        switch (fn) {
        case 0x41: if (!qr) pdfCols_ = v <= 30 ? v : 0; break;
        case 0x43: (qr ? qrSize_ : pdfW_) = std::clamp(int(v), 1, 16); break;
        case 0x44: if (!qr) pdfRow_ = std::clamp(int(v), 2, 8); break;
        case 0x45: if (qr) qrEc_ = v; break;
        case 0x50: (qr ? qrData_ : pdfData_).assign(reinterpret_cast<const char*>(p + 8), len - 8); break;
        case 0x51: Print2D(qr); break;
        default: break;
        }
    }

    void Print2D(bool qr) {
        const std::string& data = qr ? qrData_ : pdfData_;
        if (data.empty()) return;
        std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> sym(ZBarcode_Create(), ZBarcode_Delete);
        sym->symbology = qr ? BARCODE_QRCODE : BARCODE_PDF417;
        if (qr) sym->option_1 = (qrEc_ >= 48 && qrEc_ <= 51) ? qrEc_ - 47 : 1;
        if (!qr && pdfCols_ > 0) sym->option_2 = pdfCols_;
        if (ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char*>(data.data()), int(data.size())) >= ZINT_ERROR) {
            Note(std::string("2-D code not drawn: ") + sym->errtxt);
            return;
        }
        const int mw = qr ? qrSize_ : pdfW_, mh = qr ? qrSize_ : pdfW_ * pdfRow_;
        Bitmap b(sym->width * mw, sym->rows * mh);
        for (int r = 0; r < sym->rows; ++r)
            for (int x = 0; x < sym->width; ++x)
                if ((sym->encoded_data[r][x >> 3] >> (x & 7)) & 1)
                    for (int yy = 0; yy < mh; ++yy)
                        for (int xx = 0; xx < mw; ++xx) b.Set(x * mw + xx, r * mh + yy);
        Block(b);
    }

    const int W_;
    Image paper_;
    int y_ = 0;  // paper fed so far, in dots
    Fonts& fonts_ = SharedFonts();
    Charset cs_;
    Style style_;
    std::vector<Piece> line_;
    int x_ = 0;  // pen position on the line
    int just_ = 0, margin_ = 0, areaW_ = 0, spacing_ = 30;
    bool upside_ = false;
    int hriPos_ = 0;
    bool hriFontB_ = false;
    int barH_ = 162, barW_ = 3;
    int qrSize_ = 3, qrEc_ = 48, pdfW_ = 3, pdfRow_ = 3, pdfCols_ = 0;
    std::string qrData_, pdfData_;
    std::vector<int> tabs_;
    bool page_ = false;
    int area_[4] = {0, 0, 0, 0};  // page mode print area: x, y, width, height on the paper
    int dir_ = 0;
    Bitmap page_canvas_;
    int pageY_ = 0;  // top of the next line on the page
    bool pageUsed_ = false;  // something was put on the page
    Bitmap graphics_;    // GS ( L print-buffer graphics
    Bitmap downloaded_;  // GS * bit image
    std::map<std::pair<uint8_t, int>, Bitmap> keyed_;  // NV / download graphics by function and key
    std::vector<vp::Note> notes_;
};

}  // namespace

int PaperDots(int paperMm) { return paperMm == 58 ? 384 : 576; }

Image Render(const Bytes& stream, int paperMm) {
    Printer printer(PaperDots(paperMm));
    printer.Run(stream);
    return printer.Take();
}

bool RenderToPng(const Bytes& stream, int paperMm, const std::string& path) {
    return WritePng(Render(stream, paperMm), path);
}

}  // namespace vp
