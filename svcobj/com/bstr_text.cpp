/*
 * Converts between COM BSTRs and narrow strings with WideCharToMultiByte and MultiByteToWideChar,
 * each in two passes. The first call, with no buffer, returns the needed length, and the second
 * fills a string of that size. Null or empty input gives an empty std::string. BstrFromAnsi
 * instead returns an allocated BSTR, which is empty for empty text.
 */
#include "svcobj/com/bstr_text.h"

#include <new>

namespace zvcom {

std::string AnsiFromBstr(BSTR text) {
    if (text == nullptr) return std::string();
    const int wide = static_cast<int>(SysStringLen(text));
    // An empty BSTR returns before any conversion, because WideCharToMultiByte fails on a zero
    // length.
    if (wide == 0) return std::string();
    const int length = WideCharToMultiByte(CP_ACP, 0, text, wide, nullptr, 0, nullptr, nullptr);
    // A failed size query (0 or less) yields an empty string rather than a negative size.
    std::string result(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) WideCharToMultiByte(CP_ACP, 0, text, wide, &result[0], length, nullptr, nullptr);
    return result;
}

std::string TextFromBstr(BSTR text, unsigned codePage) {
    if (text == nullptr) return std::string();
    // The length comes from SysStringLen, so embedded null characters are converted instead of
    // ending the text.
    return TextFromWide(text, static_cast<int>(SysStringLen(text)), codePage);
}

std::string TextFromWide(const wchar_t* text, int wide, unsigned codePage) {
    if (text == nullptr || wide <= 0) return std::string();
    // UTF-8 takes neither flags nor a default character; the others are told
    // not to map a missing character to a similar one.
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int length = WideCharToMultiByte(codePage, flags, text, wide, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string result(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, flags, text, wide, &result[0], length, nullptr, nullptr);
    return result;
}

BSTR BstrFromAnsi(const std::string& text) {
    const int length = text.empty() ? 0
                                    : MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                                          nullptr, 0);
    // With a null source, SysAllocStringLen reserves room for length characters without filling
    // them. Length 0 still yields a valid empty BSTR.
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (result == nullptr) throw std::bad_alloc();
    if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result, length);
    return result;
}

}  // namespace zvcom
