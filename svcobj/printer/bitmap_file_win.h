#pragma once
// Windows side of the bitmap methods: bitmap files through LoadImageA and
// pictures in formats other than BMP through GDI+. What goes in the buffer
// is decided by the portable bitmap code.
#include <windows.h>

#include <string_view>

#include "svcobj/printer/bitmap_print.h"

// A bitmap file loaded for PrintBitmap or SetBitmap, released with the object.
class BitmapFile {
public:
    BitmapFile() = default;
    ~BitmapFile();
    BitmapFile(const BitmapFile&) = delete;
    BitmapFile& operator=(const BitmapFile&) = delete;

    // 0; 109 (OPOS_E_NOEXIST) when there is no such file; 106 when it is no
    // bitmap Windows can read.
    int Load(const char* fileName);
    int Width() const { return m_description.bmWidth; }
    // Writes the loaded picture's raster; valid while the object lives.
    RasterWriter Raster() const;

private:
    HBITMAP m_bitmap = nullptr;
    BITMAP m_description{};
};

// PrintMemoryBitmap after the claim checks: BMP bytes go through the portable
// decoder, BMPs it does not read (RLE, 16-bit) and any other picture format
// through GDI+. Results as
// AppendMemoryBitmap; a picture too large to convert gives 111.
int AppendMemoryPicture(Cmd& pending, long station, std::string_view data, long type, long width,
                                  long alignment, int mapMode);
