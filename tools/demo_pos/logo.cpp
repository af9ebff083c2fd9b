// The logo: a shop front under a striped awning, and the shop's name beside
// it. Black on white, one bit per pixel, as a receipt printer prints it.
#include "logo.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

namespace demo {
namespace {

constexpr int kWidth = 384, kHeight = 120;

void Fill(HDC dc, int left, int top, int right, int bottom) {
    RECT r{left, top, right, bottom};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void Frame(HDC dc, int left, int top, int right, int bottom, int thickness) {
    Fill(dc, left, top, right, top + thickness);
    Fill(dc, left, bottom - thickness, right, bottom);
    Fill(dc, left, top, left + thickness, bottom);
    Fill(dc, right - thickness, top, right, bottom);
}

void DrawShopFront(HDC dc) {
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    // Awning: six slanted stripes, every other one black, with a scalloped edge.
    const int top = 10, bottom = 44, left = 6, right = 122, inset = 12;
    const int stripes = 6;
    for (int i = 0; i < stripes; ++i) {
        const int x0t = left + inset + (right - left - 2 * inset) * i / stripes;
        const int x1t = left + inset + (right - left - 2 * inset) * (i + 1) / stripes;
        const int x0b = left + (right - left) * i / stripes;
        const int x1b = left + (right - left) * (i + 1) / stripes;
        POINT stripe[] = {{x0t, top}, {x1t, top}, {x1b, bottom}, {x0b, bottom}};
        if (i % 2 == 0) Polygon(dc, stripe, 4);
        // The scallop under the stripe: its lower half disc (GDI arcs run
        // counter-clockwise, so from the left end to the right one).
        const int w = x1b - x0b;
        if (i % 2 == 0) Chord(dc, x0b, bottom - w / 2, x1b, bottom + w / 2, x0b, bottom, x1b, bottom);
        else Arc(dc, x0b, bottom - w / 2, x1b, bottom + w / 2, x0b, bottom, x1b, bottom);
    }
    // The white stripes keep their shape by the awning's outline.
    POINT outline[] = {{left + inset, top}, {right - inset, top}, {right, bottom}, {left, bottom}, {left + inset, top}};
    Polyline(dc, outline, 5);
    Fill(dc, left + inset - 2, top - 4, right - inset + 2, top);  // the awning's rail
    // Shop front: walls, two windows and a door.
    Frame(dc, 14, 60, 114, 114, 4);
    Frame(dc, 22, 68, 48, 92, 3);
    Fill(dc, 34, 68, 36, 92);
    Frame(dc, 80, 68, 106, 92, 3);
    Fill(dc, 92, 68, 94, 92);
    Fill(dc, 54, 72, 74, 114);
    Fill(dc, 2, 114, 126, 118);  // pavement
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

void DrawName(HDC dc) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    HFONT big = CreateFontW(-46, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Tahoma");
    HFONT small = CreateFontW(-19, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Tahoma");
    HGDIOBJ old = SelectObject(dc, big);
    TextOutW(dc, 140, 0, L"CORNER", 6);
    TextOutW(dc, 140, 44, L"MARKET", 6);
    SelectObject(dc, small);
    Fill(dc, 142, 96, 376, 98);
    const wchar_t motto[] = L"fresh food \x2022 every day";
    TextOutW(dc, 142, 99, motto, static_cast<int>(wcslen(motto)));
    SelectObject(dc, old);
    DeleteObject(big);
    DeleteObject(small);
}

}  // namespace

bool WriteLogo(const std::wstring& path) {
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = kWidth;
    info.header.biHeight = kHeight;  // bottom-up, as BMP files store it
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.header.biCompression = BI_RGB;
    info.header.biClrUsed = 2;
    info.colours[1] = RGBQUAD{255, 255, 255, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) return false;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
    DrawShopFront(dc);
    DrawName(dc);
    GdiFlush();

    const DWORD stride = ((kWidth + 31) / 32) * 4;
    const DWORD size = stride * kHeight;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + size;
    info.header.biSizeImage = size;
    bool ok = false;
    if (FILE* out = _wfopen(path.c_str(), L"wb")) {
        ok = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(&info, sizeof info, 1, out) == 1 &&
             std::fwrite(bits, size, 1, out) == 1;
        ok = std::fclose(out) == 0 && ok;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    return ok;
}

}  // namespace demo
