#include "svcobj/printer/bitmap_file_win.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/log.h"
#include "svcobj/foundation/opos_codes.h"
#include "svcobj/printer/bmp_decoder.h"
#include "svcobj/printer/gdi_bitmap_win.h"
#include "svcobj/foundation/opos_ptr.h"

BitmapFile::~BitmapFile() {
    if (m_bitmap != nullptr) DeleteObject(m_bitmap);
}

int BitmapFile::Load(const char* fileName) {
    if (fileName == nullptr) return OPOS_E_NOEXIST;
    const DWORD attributes = GetFileAttributesA(fileName);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return OPOS_E_NOEXIST;
    // Not LR_SHARED: a shared image is cached by name, so a file changed on
    // disk would keep printing its old picture, and it could not be freed.
    m_bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, fileName, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (m_bitmap == nullptr) return OPOS_E_ILLEGAL;
    if (GetObjectA(m_bitmap, sizeof m_description, &m_description) == 0) return OPOS_E_ILLEGAL;
    return OPOS_SUCCESS;
}

RasterWriter BitmapFile::Raster() const {
    return [this](Cmd& c, int dots) { return PrintRaster(c, m_bitmap, m_description, dots); };
}

namespace {

// GDI+ only for the one decode; it must not be started from DllMain.
class GdiplusSession {
public:
    GdiplusSession() {
        Gdiplus::GdiplusStartupInput input;
        m_ok = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusSession() {
        if (m_ok) Gdiplus::GdiplusShutdown(m_token);
    }
    bool Ok() const { return m_ok; }

private:
    ULONG_PTR m_token = 0;
    bool m_ok = false;
};

IStream* StreamOf(std::string_view data) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, data.size());
    if (memory == nullptr) return nullptr;
    void* p = GlobalLock(memory);
    if (p == nullptr) {
        GlobalFree(memory);
        return nullptr;
    }
    std::memcpy(p, data.data(), data.size());
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        GlobalFree(memory);
        return nullptr;
    }
    return stream;
}

int AppendGdiplusPicture(Cmd& pending, std::string_view data, long width, long alignment, int mapMode) {
    if (data.empty()) return OPOS_E_ILLEGAL;
    GdiplusSession gdiplus;
    if (!gdiplus.Ok()) return OPOS_E_FAILURE;
    IStream* stream = StreamOf(data);
    if (stream == nullptr) return OPOS_E_FAILURE;
    int rc = OPOS_E_ILLEGAL;
    HBITMAP dib = nullptr;
    {
        Gdiplus::Bitmap picture(stream, FALSE);
        if (picture.GetLastStatus() == Gdiplus::Ok) {
            const long long bytes = 4LL * picture.GetWidth() * picture.GetHeight();
            if (bytes > kMaxDecodedBytes) {
                rc = OPOS_E_FAILURE;
            } else if (picture.GetHBITMAP(Gdiplus::Color(255, 255, 255), &dib) != Gdiplus::Ok) {
                dib = nullptr;
            }
        }
    }
    stream->Release();
    if (dib == nullptr) return rc;
    DIBSECTION section{};
    if (GetObjectA(dib, sizeof section, &section) == sizeof section) {
        // A DIB section normally keeps its bottom row first; one made top-down
        // must not come out upside down.
        const bool bottomUp = section.dsBmih.biHeight > 0;
        const BITMAP& description = section.dsBm;
        const RasterWriter raster = [&](Cmd& c, int dots) {
            return bottomUp ? PrintRasterBottomUp(c, dib, description, dots) : PrintRaster(c, dib, description, dots);
        };
        rc = AppendUnlimitedBitmap(pending, description.bmWidth, raster, width, alignment, mapMode);
    }
    DeleteObject(dib);
    return rc;
}

}  // namespace

int AppendMemoryPicture(Cmd& pending, long station, std::string_view data, long type, long width, long alignment,
                        int mapMode) {
    if (station != PTR_S_RECEIPT) throw OposError("PrintMemoryBitmap:Invalid Station");
    if (type != PTR_BMT_BMP) return OPOS_E_ILLEGAL;
    // BMP blocks our decoder reads stay with it (same bytes on every system);
    // the rest (RLE, 16-bit, other formats) is GDI+'s.
    const PictureDecoder gdiplus = [&] { return AppendGdiplusPicture(pending, data, width, alignment, mapMode); };
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M')
        return AppendMemoryBitmap(pending, station, data, type, width, alignment, mapMode, gdiplus);
    return gdiplus();
}
