#pragma once
// The dialog programs' message texts by PO_ERR name, in English and
// Simplified Chinese. The two programs share the table and differ in one or
// two rows, which each passes as its own rows (looked up first).
#include <cstddef>
#include <span>

namespace dialogs {

struct PoTextRow {
    const char* name;
    const wchar_t* english;
    const wchar_t* chinese;
};

// The rows both programs have.
extern const std::span<const PoTextRow> kCommonPoTexts;

// Buffer size of BaseGetPOText's callers, in UTF-16 units.
constexpr std::size_t kPoTextBufferSize = 260;

// Copies the text of name (program rows first, then the common ones) into
// buffer, cut to kPoTextBufferSize units; returns false and leaves the
// buffer untouched for an unknown name.
bool CopyPoText(std::span<const PoTextRow> programRows, const char* name, bool chinese, wchar_t* buffer);

// The Chinese column is for a system whose default language is 0x0804.
constexpr bool IsSimplifiedChineseLanguage(unsigned short languageId) { return languageId == 0x0804; }

}  // namespace dialogs
