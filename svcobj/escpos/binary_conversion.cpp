/*
 * Converts between raw bytes and the text forms used under BinaryConversion, and renders control
 * characters readable. Encode and Decode undo each other for nibble mode on any bytes, and for
 * decimal mode on triples whose value is at most 255. BC_NONE passes text through unchanged in
 * both directions, and any mode value other than BC_NONE or BC_NIBBLE is treated as decimal.
 */
#include "svcobj/escpos/binary_conversion.h"

std::string EncodeBinaryConversion(const std::string& bytes, int mode) {
    if (mode == BC_NONE) return bytes;
    std::string out;
    for (const char c : bytes) {
        const unsigned b = static_cast<unsigned char>(c);
        if (mode == BC_NIBBLE) {
            // Example: byte 0xAB gives 0x3A then 0x3B, so halves above 9 come out as the
            // characters after '9', not as hex letters.
            out += static_cast<char>(0x30 + (b >> 4));
            out += static_cast<char>(0x30 + (b & 0x0F));
        } else {
            // Every byte takes three digits with leading zeros: 7 becomes "007" and 255 becomes
            // "255".
            out += static_cast<char>('0' + b / 100);
            out += static_cast<char>('0' + b / 10 % 10);
            out += static_cast<char>('0' + b % 10);
        }
    }
    return out;
}

std::string DecodeBinaryConversion(const std::string& text, int mode) {
    if (mode == BC_NONE) return text;
    std::string out;
    const auto at = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(text[i])); };
    if (mode == BC_NIBBLE) {
        // An empty or odd-length text gives the empty result rather than a partial decode.
        if (text.size() < 2 || text.size() % 2 != 0) return {};
        // Only the low four bits of each character count, because the shift followed by the 0xFF
        // mask drops the rest of the first one. For example '3','A' (0x33, 0x41) gives 0x31.
        for (std::size_t i = 0; i < text.size(); i += 2)
            out += static_cast<char>(((at(i) << 4) | (at(i + 1) & 0x0F)) & 0xFF);
    } else {
        // Each digit contributes only its low four bits, and a triple above 255 keeps its low
        // eight bits, so "300" gives 44.
        if (text.size() < 3 || text.size() % 3 != 0) return {};
        for (std::size_t i = 0; i < text.size(); i += 3)
            out += static_cast<char>(((at(i) & 0x0F) * 100 + (at(i + 1) & 0x0F) * 10 + (at(i + 2) & 0x0F)) & 0xFF);
    }
    return out;
}

std::string NameControlCharacters(const std::string& text) {
    static const char* const kNames[32] = {
        "<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEl>", "<BS>",  "<HT>",  "<LF>",
        "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",  "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>",
        "<SYN>", "<ETB>", "<CAN>", "<EN>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>"};
    std::string out;
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        // Bytes 0..31 index the name table directly and 127 has its own name. Every other byte,
        // including those above 127, is copied unchanged.
        if (b < 32) out += kNames[b];
        else if (b == 127) out += "<DEL>";
        else out += c;
    }
    return out;
}
