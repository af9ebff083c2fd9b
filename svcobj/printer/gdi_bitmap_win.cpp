/*
 * Turns a GDI bitmap into a PixelView and passes it to the command set's raster printing, which
 * takes rows either top first or bottom first. The view either borrows a DIB section's own pixels
 * or points into a vector copied out of the bitmap. Raster keeps that vector alive until the print
 * call returns.
 */
#include "svcobj/printer/gdi_bitmap_win.h"

#include <new>
#include <vector>

#include "svcobj/foundation/opos_codes.h"

namespace {

// A DIB section lends its own pixel block; any other bitmap is copied out
// with one GetBitmapBits call into storage.
bool MakeView(HBITMAP bitmap, const BITMAP& description, std::vector<std::uint8_t>& storage, PixelView& view) {
    view.width = description.bmWidth;
    view.height = description.bmHeight;
    view.bytesPerRow = description.bmWidthBytes;
    view.bitsPerPixel = description.bmBitsPixel;
    if (description.bmBits != nullptr) {
        view.bits = static_cast<const std::uint8_t*>(description.bmBits);
        return true;
    }
    const long long size = static_cast<long long>(description.bmWidthBytes) * description.bmHeight;
    // A copy needs a handle. The size must also be positive and fit the LONG that GetBitmapBits
    // takes, and a failed allocation returns false instead of throwing.
    if (bitmap == nullptr || size <= 0 || size > 0x7FFFFFFF) return false;
    try {
        storage.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A zero or negative byte count from the copy counts as failure.
    if (GetBitmapBits(bitmap, static_cast<LONG>(size), storage.data()) <= 0) return false;
    view.bits = storage.data();
    return true;
}

int Raster(Cmd& cmd, HBITMAP bitmap, const BITMAP& description, int width, bool bottomUp) {
    std::vector<std::uint8_t> storage;
    PixelView view;
    // Any failure to build the view becomes OPOS_E_FAILURE; otherwise the command set's own result
    // is returned.
    if (!MakeView(bitmap, description, storage, view)) return OPOS_E_FAILURE;
    return bottomUp ? cmd.PrintRasterBottomUp(view, width) : cmd.PrintRaster(view, width);
}

}  // namespace

int PrintRaster(Cmd& cmd, HBITMAP bitmap, const BITMAP& description, int width) {
    return Raster(cmd, bitmap, description, width, false);
}

int PrintRasterBottomUp(Cmd& cmd, HBITMAP bitmap, const BITMAP& description, int width) {
    return Raster(cmd, bitmap, description, width, true);
}
