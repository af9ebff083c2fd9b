#pragma once
// PrintBarCode's arguments to command-set operations on the pending buffer.
// Sending, the status check and the result properties stay with the service
// object.
#include <string_view>

#include "svcobj/escpos/cmd.h"

struct BarCodeRequest {
    long station = 0;
    std::string_view data;  // narrow (ANSI) text
    long symbology = 0;
    long height = 0;        // map-mode lengths
    long width = 0;
    long alignment = 0;     // PTR_BC_LEFT/CENTER/RIGHT, or the distance from the left edge
    long textPosition = 0;  // PTR_BC_TEXT_NONE/ABOVE/BELOW
    int lineDots = 576;     // the paper's printable width
};

// The module widths (GS w) receipt printers take.
constexpr int kMinModuleDots = 2;
constexpr int kMaxModuleDots = 6;

// ESC a value for a barcode or bitmap alignment: left 0, centre 1, anything
// else (right, or a dot position) 2.
int JustificationFor(long alignment);

// Appends justification (or a left margin for a numeric alignment), HRI
// position, height and module width, then the symbol, to pending. Height
// is the bars' height and width the symbol's whole width, both in map-mode
// units; a width of 1 to 6 is the module width in dots itself, as this
// driver's callers have always passed it. The module width is the whole
// width divided by the symbol's modules, within the printer's range.
// Returns 0; 106 for empty Code 128 data or a symbol that does not fit
// the line even with the narrowest module (nothing appended); 111 when the
// buffer cannot grow. A wrong station, a symbology this printer
// lacks and data the symbology refuses raise OposError with the method's
// message. A wrong station appends nothing; the other refusals leave the
// justification, HRI and size commands in pending, never part of a symbol.
int AppendBarCode(Cmd& pending, int mapMode, const BarCodeRequest& request);

// The message OposError carries when the symbology or its data is refused.
extern const char* const kBarCodeRefusedMessage;

// ResultCodeExtended of a PrintBarCode that ends with ResultCode 0.
constexpr long kPrintBarCodeExtended = 201;
