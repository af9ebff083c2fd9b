#pragma once
// What PrintBitmap, SetBitmap and PrintMemoryBitmap put in the pending
// buffer or the stored-bitmap table, apart from reading the picture. The
// picture comes as a raster writer so a GDI bitmap and a decoded file take
// the same road.
#include <functional>
#include <string_view>

#include "svcobj/escpos/cmd.h"
#include "svcobj/printer/stored_bitmaps.h"

// Appends the raster operation for the picture scaled to width dots; 0 or 111.
using RasterWriter = std::function<int(Cmd& cmd, int width)>;

// PaperType setting of 58 mm paper; any other value is 80 mm.
constexpr int kPaperType58mm = 1;

// Printed width in dots: PTR_BM_ASIS keeps the picture's own width, anything
// else is a map-mode length. With limitToPaper the width is cut to the
// paper: 384 dots on 58 mm paper, 576 otherwise.
int BitmapWidthInDots(int mapMode, long width, int pictureWidth, bool limitToPaper, int paperType);

// PrintBitmap: justification, raster cut to the paper width, new line; all
// or nothing. 0; 106 when the width comes to no dots; 111 when the picture
// is too large to convert or the buffer cannot grow (pending unchanged).
int AppendPrintBitmap(Cmd& pending, int pictureWidth, const RasterWriter& raster, long width, long alignment,
                                int mapMode, int paperType);

// The same for PrintMemoryBitmap's picture, which is not cut to the paper.
int AppendUnlimitedBitmap(Cmd& pending, int pictureWidth, const RasterWriter& raster, long width,
                                    long alignment, int mapMode);

// PrintMemoryBitmap after the claim checks: a wrong station raises
// OposError "PrintMemoryBitmap:Invalid Station"; type other than PTR_BMT_BMP
// or data that is no readable BMP gives 106; otherwise as AppendPrintBitmap
// without the paper limit. pending is left as it was on every refusal.
// A BMP in a compression or depth the decoder does not read goes to
// otherDecoder when one is given (the platform's picture decoder), whose
// result is returned; without one it is a 106 as well.
using PictureDecoder = std::function<int()>;
int AppendMemoryBitmap(Cmd& pending, long station, std::string_view data, long type, long width, long alignment,
                       int mapMode, const PictureDecoder& otherDecoder = {});

// SetBitmap's argument checks, raising OposError with its messages.
void CheckSetBitmapArguments(long bitmapNumber, long station, long alignment);

// SetBitmap after the checks: justification and raster at the full width
// into entry bitmapNumber. 0; 106 when the width comes to no dots; 111 when
// the picture is too large (the entry keeps what it held).
int StoreBitmap(StoredBitmapTable& table, long bitmapNumber, int pictureWidth, const RasterWriter& raster,
                          long width, long alignment, int mapMode);

// SetLogo: the print data (escape sequences included) of the top (PTR_L_TOP)
// or bottom (PTR_L_BOTTOM) logo, kept as commands for ESC|tL and ESC|bL.
// 0; 111 when out of memory (the entry keeps what it held). Another
// location raises OposError "SetLogo location error"; a negative feed in
// the data raises the parser's error.
int SetLogoData(StoredBitmapTable& table, long location, std::string_view data, int mapMode);

// ResultCodeExtended when PrintBitmap or SetBitmap ends with ResultCode 0
// (PrintMemoryBitmap leaves it as it was).
constexpr long kPrintBitmapExtended = 201;
constexpr long kSetBitmapExtended = 207;
