#include "svcobj/printer/barcode.h"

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

int Symbol(Cmd& c, const Symbology& s, std::string_view data, long height, long width) {
    switch (s.kind) {
    case Kind::Upc: return c.PrintUpcBarCode(data, s.m);
    case Kind::Ean: return c.PrintEanBarCode(data, s.m);
    case Kind::Itf: return c.PrintItfBarCode(data, s.m);
    case Kind::Codabar: return c.PrintCodabarBarCode(data, s.m);
    case Kind::Code93: return c.PrintCode93BarCode(data, s.m);
    case Kind::Code128: {
        // The printer needs a code set; the application's own choice is kept
        // only when it already asked for set A.
        if (data.substr(0, 2) == "{A") return c.PrintCode128BarCode(data, s.m);
        std::string withSet = "{A";
        withSet.append(data);
        return c.PrintCode128BarCode(withSet, s.m);
    }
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

int JustificationFor(long alignment) {
    if (alignment == PTR_BC_LEFT) return 0;
    if (alignment == PTR_BC_CENTER) return 1;
    return 2;
}

int AppendBarCode(Cmd& pending, int mapMode, const BarCodeRequest& r) {
    if (r.station != PTR_S_RECEIPT) throw OposError("PrintBarCode: Invalid Station");
    const Symbology* s = Find(r.symbology);

    // Alignment, HRI position and size go in first and stay even when the
    // symbol is refused afterwards: applications and printers have always
    // seen them go out with the next output.
    const int rc = AppendWhole(pending, [&](Cmd& settings) {
        settings.SetJustification(JustificationFor(r.alignment));
        settings.SetHriPosition(HriPositionFor(r.textPosition));
        if (r.symbology != PTR_BCS_QRCODE) {
            settings.SetBarCodeHeight(ToDots(mapMode, static_cast<int>(r.height)));
            settings.SetBarCodeWidth(ToDots(mapMode, static_cast<int>(r.width)));
        }
        return OPOS_SUCCESS;
    });
    if (rc != OPOS_SUCCESS) return rc;

    if (s == nullptr) throw OposError(kBarCodeRefusedMessage);
    if (s->kind == Kind::Code128 && r.data.size() < 2) return OPOS_E_ILLEGAL;
    // A refused symbol leaves no half barcode.
    return AppendWhole(pending, [&](Cmd& symbol) { return Symbol(symbol, *s, r.data, r.height, r.width); });
}
