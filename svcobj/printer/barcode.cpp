#include "svcobj/printer/barcode.h"

#include <algorithm>
#include <optional>
#include <string>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/opos_codes.h"
#include "svcobj/foundation/opos_ptr.h"
#include "svcobj/printer/to_dots.h"

const char* const kBarCodeRefusedMessage =
    "Method PrintBarCode threw an exception.  Attempt was made to perform an illegal or unsupported "
    "operation with the device, or an invalid parameter value was used.";

namespace {

enum class Kind { Upc, Ean, Itf, Codabar, Code93, Code128, Pdf417, QrCode };

struct Symbology {
    long value;  // PTR_BCS_*
    Kind kind;
    int m;       // ESC/POS symbology byte of the one-dimensional symbols
};

// Every symbology this printer prints; anything else is refused.
constexpr Symbology kSymbologies[] = {
    {PTR_BCS_UPCA, Kind::Upc, 0x41},
    {PTR_BCS_UPCE, Kind::Upc, 0x42},
    {PTR_BCS_JAN8, Kind::Ean, 0x44},
    {PTR_BCS_JAN13, Kind::Ean, 0x43},
    {PTR_BCS_ITF, Kind::Itf, 0x46},
    {PTR_BCS_Codabar, Kind::Codabar, 0x47},
    {PTR_BCS_Code39, Kind::Ean, 0x45},
    {PTR_BCS_Code93, Kind::Code93, 0x48},
    {PTR_BCS_Code128, Kind::Code128, 0x49},
    {PTR_BCS_PDF417, Kind::Pdf417, 0},
    {PTR_BCS_QRCODE, Kind::QrCode, 0},
};

const Symbology* Find(long value) {
    for (const Symbology& s : kSymbologies)
        if (s.value == value) return &s;
    return nullptr;
}

int HriPositionFor(long textPosition) {
    switch (textPosition) {
    case PTR_BC_TEXT_NONE: return 0;
    case PTR_BC_TEXT_ABOVE: return 1;
    default: return 2;
    }
}

bool IsDigitText(std::string_view d) {
    return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The printer prints Code 128 data only after a code set: set C for an even
// run of digits (two digits a byte), set B for printable text (lower case
// too), set A where control characters need it. A '{' of the data is doubled.
// Data that chooses its set itself is kept.
std::string Code128Data(std::string_view d) {
    if (d.size() >= 2 && d[0] == '{' && (d[1] == 'A' || d[1] == 'B' || d[1] == 'C')) return std::string(d);
    if (IsDigitText(d) && d.size() % 2 == 0) {
        std::string out = "{C";
        for (std::size_t i = 0; i < d.size(); i += 2) out.push_back(static_cast<char>((d[i] - '0') * 10 + (d[i + 1] - '0')));
        return out;
    }
    const bool control = std::any_of(d.begin(), d.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    const bool lower = std::any_of(d.begin(), d.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x60 && static_cast<unsigned char>(c) <= 0x7F; });
    std::string out = control && !lower ? "{A" : "{B";
    for (char c : d) {
        out.push_back(c);
        if (c == '{') out.push_back('{');
    }
    return out;
}

// Symbol characters of prepared Code 128 data, code changes included.
int Code128Characters(std::string_view d) {
    int n = 0;
    for (std::size_t i = 2; i < d.size(); ++i) {
        if (d[i] == '{' && i + 1 < d.size()) ++i;
        ++n;
    }
    return n;
}

// Modules of one symbol, quiet zones left out; 0 where the module width is
// not a share of a whole width (the two-dimensional symbols). Code 39, ITF
// and Codabar are counted at the 3:1 ratio of wide to narrow bars.
int ModulesOf(const Symbology& s, std::string_view data) {
    const int n = static_cast<int>(data.size());
    switch (s.value) {
    case PTR_BCS_UPCA: case PTR_BCS_JAN13: return 95;
    case PTR_BCS_UPCE: return 51;
    case PTR_BCS_JAN8: return 67;
    case PTR_BCS_Code39: return (n + 2) * 16 - 1;
    case PTR_BCS_ITF: return n * 9 + 9;
    case PTR_BCS_Codabar: return n * 13;
    case PTR_BCS_Code93: return (n + 4) * 9 + 1;
    case PTR_BCS_Code128: return (Code128Characters(data) + 2) * 11 + 13;
    default: return 0;
    }
}

// Byte-mode capacity of QR Code versions 1 to 40 at error correction L,
// the level this driver asks for.
constexpr int kQrBytesAtLevelL[40] = {
    17,   32,   53,   78,   106,  134,  154,  192,  230,  271,  321,  367,  425,  458,
    520,  586,  644,  718,  792,  858,  929,  1003, 1091, 1171, 1273, 1367, 1465, 1528,
    1628, 1732, 1840, 1952, 2068, 2188, 2303, 2431, 2563, 2699, 2809, 2953};

// PDF417 data codewords (length descriptor included), counted in byte
// compaction, and the error correction codewords the standard recommends
// for them: the printer may pack text denser, never looser.
int Pdf417Codewords(std::size_t bytes) {
    const long long data = 2 + static_cast<long long>(bytes / 6) * 5 + static_cast<long long>(bytes % 6);
    const int correction = data <= 40 ? 8 : data <= 160 ? 16 : data <= 320 ? 32 : data <= 863 ? 64 : 128;
    return static_cast<int>(std::min<long long>(data + correction, 1L << 20));
}

constexpr int kPdf417MaxColumns = 30, kPdf417MaxRows = 90;
// A line feed at the default spacing (and the height of the HRI text with
// its gap), and the blank kept around a turned symbol on its page.
constexpr int kLineFeedDots = 30;
constexpr int kQuietDots = 32;

// Modules across a PDF417 row: start, left and right row indicators and
// stop around the data columns.
int Pdf417Width(int columns) { return 69 + 17 * columns; }

// The most columns of `module` dots that fit widthDots, in the rows the
// codewords need there; {} when not one column fits or over 90 rows.
std::optional<Pdf417Layout> Pdf417LayoutWith(int module, int widthDots, int codewords) {
    const int columns = std::min(kPdf417MaxColumns, (widthDots / module - Pdf417Width(0)) / 17);
    if (columns < 1) return std::nullopt;
    const int rows = std::max(3, (codewords + columns - 1) / columns);
    if (rows > kPdf417MaxRows) return std::nullopt;
    return Pdf417Layout{module, columns, rows};
}

// The widest module (then the most columns) whose symbol fits widthDots in
// at most 90 rows, and heightDots (0: any) at the lowest rows; where no
// symbol is that low, the lowest. {} when no symbol is that narrow.
std::optional<Pdf417Layout> Pdf417LayoutIn(int widthDots, int heightDots, int codewords) {
    std::optional<Pdf417Layout> lowest;
    for (int module = kMaxModuleDots; module >= kMinModuleDots; --module) {
        const std::optional<Pdf417Layout> layout = Pdf417LayoutWith(module, widthDots, codewords);
        if (!layout) continue;
        if (heightDots <= 0 || layout->rows * module * kMinPdf417RowHeight <= heightDots) return layout;
        if (!lowest || layout->rows * module < lowest->rows * lowest->module) lowest = layout;
    }
    return lowest;
}

int Symbol(Cmd& c, const Symbology& s, std::string_view data, long height, long width) {
    switch (s.kind) {
    case Kind::Upc: return c.PrintUpcBarCode(data, s.m);
    case Kind::Ean: return c.PrintEanBarCode(data, s.m);
    case Kind::Itf: return c.PrintItfBarCode(data, s.m);
    case Kind::Codabar: return c.PrintCodabarBarCode(data, s.m);
    case Kind::Code93: return c.PrintCode93BarCode(data, s.m);
    case Kind::Code128: return c.PrintCode128BarCode(data, s.m);
    case Kind::Pdf417:
        c.SetPdf417ModuleWidth(static_cast<int>(width));
        c.SetPdf417RowHeight(static_cast<int>(height));
        return c.PrintPdf417(data);
    case Kind::QrCode:
        c.SetQrModuleSize(static_cast<int>(width));
        c.SetQrErrorCorrection(48);
        return c.PrintQrCode(data, 0);
    }
    return OPOS_E_ILLEGAL;
}

}  // namespace

int QrModules(std::size_t bytes) {
    for (int version = 1; version <= 40; ++version)
        if (bytes <= static_cast<std::size_t>(kQrBytesAtLevelL[version - 1])) return 17 + 4 * version;
    return 0;
}

std::optional<Pdf417Layout> Pdf417LayoutFor(std::size_t bytes, int widthDots, int heightDots, int lineDots) {
    const int codewords = Pdf417Codewords(bytes);
    if (auto layout = Pdf417LayoutIn(std::min(widthDots, lineDots), heightDots, codewords)) return layout;
    // Narrower than any symbol for the data: the narrowest, if the line holds it.
    for (int columns = 1; columns <= kPdf417MaxColumns; ++columns) {
        if (Pdf417Width(columns) * kMinModuleDots > lineDots) break;
        if (auto layout = Pdf417LayoutWith(kMinModuleDots, Pdf417Width(columns) * kMinModuleDots, codewords)) return layout;
    }
    return std::nullopt;
}

int JustificationFor(long alignment) {
    if (alignment == PTR_BC_LEFT) return 0;
    if (alignment == PTR_BC_CENTER) return 1;
    return 2;
}

int AppendBarCode(Cmd& pending, int mapMode, const BarCodeRequest& r, int* lengthDotsOut) {
    if (lengthDotsOut != nullptr) *lengthDotsOut = 0;
    if (r.station != PTR_S_RECEIPT) throw OposError("PrintBarCode: Invalid Station");
    const Symbology* s = Find(r.symbology);
    if (s != nullptr && s->kind == Kind::Code128 && r.data.empty()) return OPOS_E_ILLEGAL;
    const std::string data = s != nullptr && s->kind == Kind::Code128 ? Code128Data(r.data) : std::string(r.data);

    int module = static_cast<int>(r.width);
    long symbolWidth = r.width, symbolHeight = r.height;  // the 2-D symbols' own size commands
    std::optional<Pdf417Layout> pdf;  // explicit columns, where the size has to be known
    const int modules = s != nullptr ? ModulesOf(*s, data) : 0;
    const bool moduleGiven = r.width >= 1 && r.width <= kMaxModuleDots;
    const int widthDots = ToDots(mapMode, static_cast<int>(r.width));
    if (!moduleGiven && modules > 0) {
        if (static_cast<long long>(modules) * kMinModuleDots > r.lineDots) return OPOS_E_ILLEGAL;
        module = std::clamp(widthDots / modules, kMinModuleDots, kMaxModuleDots);
    } else if (!moduleGiven && s != nullptr && s->kind == Kind::QrCode && r.width > 0) {
        // The whole width over the modules of the smallest version that holds the data.
        const int qrModules = QrModules(data.size());
        if (qrModules == 0 || qrModules > r.lineDots) return OPOS_E_ILLEGAL;
        symbolWidth = std::clamp(widthDots / qrModules, 1, kMaxQrModuleDots);
    } else if (!moduleGiven && s != nullptr && s->kind == Kind::Pdf417 && r.width > 0) {
        // Module and columns that fill the whole width; the height is then
        // shared out over the rows.
        const int heightDots = r.height > kMaxPdf417RowHeight ? ToDots(mapMode, static_cast<int>(r.height)) : 0;
        pdf = Pdf417LayoutFor(data.size(), widthDots, heightDots, r.lineDots);
        if (!pdf) return OPOS_E_ILLEGAL;
        module = pdf->module;
        symbolWidth = pdf->module;
        if (heightDots > 0)
            symbolHeight = std::clamp(heightDots / (pdf->rows * pdf->module), kMinPdf417RowHeight, kMaxPdf417RowHeight);
    } else if (!moduleGiven && s != nullptr && s->kind != Kind::Pdf417 && s->kind != Kind::QrCode) {
        module = std::clamp(widthDots, kMinModuleDots, kMaxModuleDots);
    }

    // A turned symbol is printed on a page of its own size, so its size has
    // to be known: a PDF417 gets its columns even where the printer would
    // choose them.
    const bool sideways = r.rotation == PTR_RP_RIGHT90 || r.rotation == PTR_RP_LEFT90;
    const bool turned = sideways || r.rotation == PTR_RP_ROTATE180;
    const bool sized = turned || lengthDotsOut != nullptr;
    if (sized && s != nullptr && s->kind == Kind::Pdf417 && !pdf) {
        const int given = symbolWidth >= kMinModuleDots && symbolWidth <= kMaxModuleDots ? static_cast<int>(symbolWidth) : 3;
        pdf = Pdf417LayoutWith(given, r.lineDots, Pdf417Codewords(data.size()));
        if (!pdf) pdf = Pdf417LayoutFor(data.size(), r.lineDots, 0, r.lineDots);
        if (!pdf) return OPOS_E_ILLEGAL;
        module = pdf->module;
        symbolWidth = pdf->module;
    }
    int lengthDots = 0, depthDots = 0;  // across and down the upright symbol, line feed and text included
    if (sized && s != nullptr) {
        const int lineFeed = s->kind == Kind::QrCode ? 0 : kLineFeedDots;
        if (s->kind == Kind::QrCode) {
            const int qrModule = symbolWidth >= 1 && symbolWidth <= kMaxQrModuleDots ? static_cast<int>(symbolWidth) : 5;
            lengthDots = depthDots = QrModules(data.size()) * qrModule;
        } else if (s->kind == Kind::Pdf417) {
            const int rowHeight = symbolHeight >= kMinPdf417RowHeight && symbolHeight <= kMaxPdf417RowHeight ? static_cast<int>(symbolHeight) : 5;
            lengthDots = Pdf417Width(pdf->columns) * module;
            depthDots = pdf->rows * rowHeight * module;
        } else {
            lengthDots = modules * module;
            depthDots = std::clamp(ToDots(mapMode, static_cast<int>(r.height)), 1, 255) +
                        (r.textPosition == PTR_BC_TEXT_NONE ? 0 : kLineFeedDots);
        }
        depthDots += lineFeed;
    }
    const int margin = r.alignment >= 0 ? std::clamp(ToDots(mapMode, static_cast<int>(r.alignment)), 0, r.lineDots - 1) : 0;

    // Alignment, HRI position and size go in first and stay even when the
    // symbol is refused afterwards: applications and printers have always
    // seen them go out with the next output.
    const int rc = AppendWhole(pending, [&](Cmd& settings) {
        settings.SetJustification(r.alignment >= 0 ? 0 : JustificationFor(r.alignment));
        if (r.alignment >= 0) settings.SetLeftMargin(margin % 256, margin / 256);
        settings.SetHriPosition(HriPositionFor(r.textPosition));
        if (r.symbology != PTR_BCS_QRCODE) {
            settings.SetBarCodeHeight(std::clamp(ToDots(mapMode, static_cast<int>(r.height)), 1, 255));
            settings.SetBarCodeWidth(module);
        }
        return OPOS_SUCCESS;
    });
    if (rc != OPOS_SUCCESS) return rc;

    if (s == nullptr) throw OposError(kBarCodeRefusedMessage);
    // A refused symbol leaves no half barcode.
    const int symbolRc = AppendWhole(pending, [&](Cmd& symbol) -> int {
        if (turned) {
            // Sideways the symbol runs down the paper; upside down it keeps its depth.
            symbol.SelectPageMode();
            symbol.SetPrintArea(0, 0, r.lineDots, std::min((sideways ? lengthDots : depthDots) + kQuietDots, 0xFFFF));
            symbol.SetPrintDirection(static_cast<int>(r.rotation));
        }
        if (pdf) symbol.SetPdf417Columns(pdf->columns);
        const int symbolRc = Symbol(symbol, *s, data, symbolHeight, symbolWidth);
        if (symbolRc != OPOS_SUCCESS) return symbolRc;
        if (turned) symbol.PrintPage();
        // The margin and the columns were for this symbol only.
        if (r.alignment >= 0) symbol.SetLeftMargin(0, 0);
        if (pdf) symbol.SetPdf417Columns(0);
        return OPOS_SUCCESS;
    });
    if (symbolRc == OPOS_SUCCESS && lengthDotsOut != nullptr) *lengthDotsOut = lengthDots + kQuietDots;
    return symbolRc;
}
