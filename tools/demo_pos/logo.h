#pragma once
// The demo shop's logo, drawn with GDI and saved as a 1-bit BMP file.
#include <string>

namespace demo {

// Writes the logo to path; false when the file cannot be written.
bool WriteLogo(const std::wstring& path);

}  // namespace demo
