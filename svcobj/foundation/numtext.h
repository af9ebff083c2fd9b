#pragma once
// Decimal text of numbers, as the log and the registry write them.
#include <sstream>
#include <string>
#include <type_traits>

#include "svcobj/foundation/errors.h"

template <typename T>
std::string NumToString(T value) {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "NumToString takes integers");
    std::ostringstream out;
    // 8-bit values are numbers here, not characters.
    if constexpr (std::is_enum_v<T>) {
        out << static_cast<long long>(value);
    } else if constexpr (sizeof(T) == 1) {
        out << static_cast<int>(value);
    } else {
        out << value;
    }
    if (out.fail()) throw StringError("NumToString");
    return out.str();
}
