#pragma once
// Text forms of the printer's string properties and method arguments under
// BinaryConversion, and the readable form of a string for the trace.
#include <string>


enum BinaryConversionMode { BC_NONE = 0, BC_NIBBLE = 1, BC_DECIMAL = 2 };

// Property text on its way out: nibble gives two characters 0x30 + high and
// 0x30 + low half per byte, decimal three digits per byte.
std::string EncodeBinaryConversion(const std::string& bytes, int mode);
// Method text on its way in: nibble pairs or decimal triples back to bytes;
// a length that does not fit the mode gives the empty text.
std::string DecodeBinaryConversion(const std::string& text, int mode);
// Control characters as their names ("<NUL>" .. "<US>", "<DEL>").
std::string NameControlCharacters(const std::string& text);
