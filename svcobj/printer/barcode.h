#pragma once
// PrintBarCode's arguments to command-set operations on the pending buffer.
// Sending, the status check and the result properties stay with the service
// object.
#include <cstddef>
#include <optional>
#include <string_view>

#include "svcobj/escpos/cmd.h"
#include "svcobj/foundation/opos_ptr.h"

struct BarCodeRequest {
    long station = 0;
    std::string_view data;  // narrow (ANSI) text
    long symbology = 0;
    long height = 0;        // map-mode lengths
    long width = 0;
    long alignment = 0;     // PTR_BC_LEFT/CENTER/RIGHT, or the distance from the left edge
    long textPosition = 0;  // PTR_BC_TEXT_NONE/ABOVE/BELOW
    int lineDots = 576;     // the paper's printable width
    long rotation = PTR_RP_NORMAL;  // RotateSpecial: NORMAL, RIGHT90, LEFT90 or ROTATE180
};

// The module widths (GS w) receipt printers take.
constexpr int kMinModuleDots = 2;
constexpr int kMaxModuleDots = 6;

// The 2-D symbols' ranges: QR module size, PDF417 row height (in modules).
constexpr int kMaxQrModuleDots = 15;
constexpr int kMinPdf417RowHeight = 2;
constexpr int kMaxPdf417RowHeight = 8;

// Modules across the smallest QR Code version that holds `bytes` in byte
// mode at error correction L (the printer may choose a denser mode, so the
// symbol is never wider); 0 when no version holds them.
int QrModules(std::size_t bytes);

struct Pdf417Layout {
    int module;   // dots
    int columns;  // data columns
    int rows;     // rows the data needs in those columns (at least 3)
};

// A PDF417 symbol for `bytes` of data as wide as fits widthDots: the widest
// module, then as many columns, with at most 90 rows, as low as heightDots
// (0: any height) with the lowest rows where that can be. Where no symbol
// is that narrow, the narrowest that fits the line; {} when none fits it.
std::optional<Pdf417Layout> Pdf417LayoutFor(std::size_t bytes, int widthDots, int heightDots, int lineDots);

// ESC a value for a barcode or bitmap alignment: left 0, centre 1, anything
// else (right, or a dot position) 2.
int JustificationFor(long alignment);

// Appends justification (or a left margin for a numeric alignment), HRI
// position, height and module width, then the symbol, to pending. Height
// is the bars' height and width the symbol's whole width, both in map-mode
// units; a width of 1 to 6 is the module width in dots itself, as this
// driver's callers have always passed it. The module width is the whole
// width divided by the symbol's modules, within the printer's range. For
// PDF417 the whole width chooses module and columns, and a height above 8
// is the whole height, shared out over the rows; 8 or less stays the row
// height. QR Code takes no height.
// A turned symbol (rotation RIGHT90, LEFT90 or ROTATE180) is printed on a
// page-mode page of its own size in that direction.
// Returns 0; 106 for empty Code 128 data or a symbol that does not fit
// the line even with the narrowest module (nothing appended); 111 when the
// buffer cannot grow. A wrong station, a symbology this printer
// lacks and data the symbology refuses raise OposError with the method's
// message. A wrong station appends nothing; the other refusals leave the
// justification, HRI and size commands in pending, never part of a symbol.
// lengthDots, when given, receives how far the symbol (a quiet margin
// included) runs along its line, for a sideways block to make room for it;
// a PDF417 then gets explicit columns so that this is known.
int AppendBarCode(Cmd& pending, int mapMode, const BarCodeRequest& request, int* lengthDots = nullptr);

// The message OposError carries when the symbology or its data is refused.
extern const char* const kBarCodeRefusedMessage;

// ResultCodeExtended of a PrintBarCode that ends with ResultCode 0.
constexpr long kPrintBarCodeExtended = 201;
