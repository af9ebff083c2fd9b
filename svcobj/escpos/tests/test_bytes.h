#pragma once
// Command bytes as hex text, so a failing comparison reads like the protocol.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "svcobj/escpos/cmd.h"

inline std::string HexOf(const std::uint8_t* p, int n) {
    std::string s;
    char b[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}
inline std::string HexOf(const Cmd& c) { return HexOf(c.Data(), c.Length()); }

// The bytes the named operations append to an empty buffer.
inline std::string Ops(const std::function<void(Cmd&)>& build) {
    EscCmd c;
    build(c);
    return HexOf(c);
}
