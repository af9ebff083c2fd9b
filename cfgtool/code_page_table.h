#pragma once
// The Code Page combo's rows {display name, code byte}, in combo order. The
// code byte is what Save stores as CodePage and what Set sends.
#include <array>
#include <cstdint>

namespace cfgtool {

struct CodePageRow {
    const wchar_t* name;
    std::uint8_t code;
};

extern const std::array<CodePageRow, 54> kCodePageTable;
constexpr int kDefaultCodePageRow = 6;  // CP437

}  // namespace cfgtool
