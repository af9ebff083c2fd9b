/*
 * Turns pictures and logo data into printer commands. Every bitmap path ends in Build, which
 * writes justification, the raster from a RasterWriter and, when printing, a line end into a Cmd.
 * Printed pictures go through AppendWhole into pending, while stored bitmaps and logos are built
 * in a fresh EscCmd and handed to the StoredBitmapTable. BitmapWidthInDots sets the width, and
 * only PrintBitmap's is cut to the paper.
 */
#include "svcobj/printer/bitmap_print.h"

#include <string>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/log.h"
#include "svcobj/foundation/opos_codes.h"
#include "svcobj/printer/barcode.h"
#include "svcobj/printer/bmp_decoder.h"
#include "svcobj/foundation/opos_ptr.h"
#include "svcobj/printer/to_dots.h"

namespace {

constexpr int kDots58mm = 384;
constexpr int kDots80mm = 576;

// Justification and raster (and the line end when printing) built aside, so
// a picture that cannot be converted leaves the caller's buffer untouched.
int Build(Cmd& c, int dots, const RasterWriter& raster, long alignment, bool newLine) {
    if (dots <= 0) return OPOS_E_ILLEGAL;
    c.SetJustification(JustificationFor(alignment));
    // A nonzero code from the raster writer (111 for a picture too large) stops the build before
    // the line end; the ESC a already written stays in c.
    if (const int rc = raster(c, dots)) return rc;
    if (newLine) c.NewLine();
    // A buffer that failed to grow anywhere in the build shows up here, so a partly written raster
    // is reported as 111.
    return c.Failed() ? OPOS_E_FAILURE : OPOS_SUCCESS;
}

int AppendBuilt(Cmd& pending, int dots, const RasterWriter& raster, long alignment) {
    return AppendWhole(pending, [&](Cmd& c) { return Build(c, dots, raster, alignment, true); });
}

}  // namespace

int BitmapWidthInDots(int mapMode, long width, int pictureWidth, bool limitToPaper, int paperType) {
    // For example, a width that comes to 600 dots on 58 mm paper (paperType 1) is cut to 384, and
    // PTR_BM_ASIS with a 200-dot picture keeps 200.
    int dots = width == PTR_BM_ASIS ? pictureWidth : ToDots(mapMode, static_cast<int>(width));
    if (limitToPaper) {
        const int paper = paperType == kPaperType58mm ? kDots58mm : kDots80mm;
        if (dots > paper) dots = paper;
    }
    return dots;
}

int AppendPrintBitmap(Cmd& pending, int pictureWidth, const RasterWriter& raster, long width, long alignment, int mapMode,
                      int paperType) {
    return AppendBuilt(pending, BitmapWidthInDots(mapMode, width, pictureWidth, true, paperType), raster, alignment);
}

int AppendUnlimitedBitmap(Cmd& pending, int pictureWidth, const RasterWriter& raster, long width, long alignment,
                          int mapMode) {
    return AppendBuilt(pending, BitmapWidthInDots(mapMode, width, pictureWidth, false, 0), raster, alignment);
}

int AppendMemoryBitmap(Cmd& pending, long station, std::string_view data, long type, long width, long alignment,
                       int mapMode, const PictureDecoder& otherDecoder) {
    if (station != PTR_S_RECEIPT) throw OposError("PrintMemoryBitmap:Invalid Station");
    if (type != PTR_BMT_BMP) return OPOS_E_ILLEGAL;
    DecodedBitmap picture;
    const BmpDecodeResult decoded =
        DecodeBmp(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), picture);
    // Only Unsupported goes on to the other decoder, and its result is returned unchanged; every
    // other failure is logged and refused here.
    if (decoded == BmpDecodeResult::Unsupported && otherDecoder) return otherDecoder();
    if (decoded != BmpDecodeResult::Ok) {
        g_fileLog.Log(LOG_WARNINGS, "ZevereCOposPrinter",
                      std::string("Warning: PrintMemoryBitmap: ") + BmpDecodeResultText(decoded));
        return decoded == BmpDecodeResult::OutOfMemory ? OPOS_E_FAILURE : OPOS_E_ILLEGAL;
    }
    const PixelView view = picture.View();
    // The writer holds view by reference and view comes from picture, so both must outlive
    // AppendUnlimitedBitmap, and the writer must not be kept after this call.
    const RasterWriter raster = [&view](Cmd& c, int dots) { return c.PrintRasterBottomUp(view, dots); };
    return AppendUnlimitedBitmap(pending, picture.width, raster, width, alignment, mapMode);
}

void CheckSetBitmapArguments(long bitmapNumber, long station, long alignment) {
    if (station != PTR_S_RECEIPT) throw OposError("SetBitmap:Invalid Station");
    if (bitmapNumber < 1 || bitmapNumber > StoredBitmapTable::kCount) throw OposError("SetBitmap:Invalid BitmapNumber");
    // Only values below PTR_BM_RIGHT are refused here.
    if (alignment < PTR_BM_RIGHT) throw OposError("SetBitmap:Invalid Alignment");
}

int StoreBitmap(StoredBitmapTable& table, long bitmapNumber, int pictureWidth, const RasterWriter& raster, long width,
                long alignment, int mapMode) {
    // This check is repeated for callers that skip CheckSetBitmapArguments; out of range it gives
    // 106 rather than an exception.
    if (bitmapNumber < 1 || bitmapNumber > StoredBitmapTable::kCount) return OPOS_E_ILLEGAL;
    EscCmd c;
    // No line end is stored, and the width is not cut to the paper.
    const int rc = Build(c, BitmapWidthInDots(mapMode, width, pictureWidth, false, 0), raster, alignment, false);
    if (rc != OPOS_SUCCESS) return rc;
    return table.Store(static_cast<int>(bitmapNumber), c.Data(), c.Length()) ? OPOS_SUCCESS : OPOS_E_FAILURE;
}

int SetLogoData(StoredBitmapTable& table, long location, std::string_view data, int mapMode) {
    if (location != PTR_L_TOP && location != PTR_L_BOTTOM) throw OposError("SetLogo location error");
    // The logo is kept as the commands its print data makes, like a stored
    // bitmap, and ends with the attributes it changed back to normal.
    OposDataParser parser(mapMode, table.Lookup());
    EscCmd commands;
    parser.OposCmdAndDataParing(data, commands);
    parser.ResetAttributes(commands);
    // Returning before StoreLogo keeps the table's old logo when the commands could not be built.
    if (commands.Failed()) return OPOS_E_FAILURE;
    return table.StoreLogo(location == PTR_L_TOP, commands.Data(), commands.Length()) ? OPOS_SUCCESS : OPOS_E_FAILURE;
}
