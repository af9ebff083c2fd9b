#pragma once
// Method arguments between COM's wide strings and the narrow text of the
// system ANSI code page that the printer and the log work in.
#include <windows.h>
#include <oleauto.h>

#include <string>

namespace zvcom {

// A null or empty BSTR is the empty text.
std::string AnsiFromBstr(BSTR text);
// The text in the given code page; a character the code page lacks becomes
// its replacement character, never a look-alike.
std::string TextFromBstr(BSTR text, unsigned codePage);
std::string TextFromWide(const wchar_t* text, int length, unsigned codePage);
// Throws std::bad_alloc when no string can be allocated.
BSTR BstrFromAnsi(const std::string& text);

}  // namespace zvcom
