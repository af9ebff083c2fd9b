// Code-page conversions of the exported helpers (ANSI, GBK code page 936).
#include "svcobj/transport/discovery.h"

namespace {
constexpr UINT kChineseCodePage = 936;

// Converts a null-terminated wide string in the given code page and returns the byte count without
// the terminator, since the sizing call counts it; no buffer size is passed, so narrow must
// already hold every converted byte plus the terminator.
int WideToNarrow(UINT codePage, const wchar_t* wide, char* narrow) {
    if (wide == nullptr || narrow == nullptr) return 0;
    int size = WideCharToMultiByte(codePage, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // When the sizing call fails, narrow is left as an empty string and 0 is returned.
    if (size <= 0) {
        narrow[0] = '\0';
        return 0;
    }
    WideCharToMultiByte(codePage, 0, wide, -1, narrow, size, nullptr, nullptr);
    return size - 1;
}
}  // namespace

extern "C" {

// UTF-8 goes to UTF-16 and then to the ANSI code page; the result comes from new[] and belongs to
// the caller, and null input or a failed UTF-8 sizing gives null.
char* UTF8_To_string(const char* text) {
    if (text == nullptr) return nullptr;
    int wideSize = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (wideSize <= 0) return nullptr;
    wchar_t* wide = new wchar_t[wideSize];
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, wideSize);
    int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // Value-initialised, so a failed ANSI sizing still returns an empty string instead of null.
    char* result = new char[size > 0 ? size : 1]();
    if (size > 0) WideCharToMultiByte(CP_ACP, 0, wide, -1, result, size, nullptr, nullptr);
    delete[] wide;
    return result;
}

int wchar2Ansi(const wchar_t* wide, char* narrow) { return WideToNarrow(CP_ACP, wide, narrow); }

int wchar2cp936(const wchar_t* wide, char* narrow) { return WideToNarrow(kChineseCodePage, wide, narrow); }

// The reverse of wchar2cp936: returns the wide character count without the terminator, or 0 with
// wide emptied.
int char2wchar936(const char* narrow, wchar_t* wide) {
    if (narrow == nullptr || wide == nullptr) return 0;
    int size = MultiByteToWideChar(kChineseCodePage, 0, narrow, -1, nullptr, 0);
    if (size <= 0) {
        wide[0] = L'\0';
        return 0;
    }
    MultiByteToWideChar(kChineseCodePage, 0, narrow, -1, wide, size);
    return size - 1;
}

}  // extern "C"
