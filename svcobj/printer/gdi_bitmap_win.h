#pragma once
// Windows side of the raster commands: a GDI bitmap handle and its BITMAP
// description become a pixel view for the portable command set.
#include <windows.h>

#include "svcobj/escpos/cmd.h"

// The raster operations of the command set for a GDI bitmap. 111
// (OPOS_E_FAILURE) when its pixels cannot be read or converted.
int PrintRaster(Cmd& cmd, HBITMAP bitmap, const BITMAP& description, int width);
int PrintRasterBottomUp(Cmd& cmd, HBITMAP bitmap, const BITMAP& description, int width);
