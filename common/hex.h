#pragma once
// Hex digits, written and read: the one table of them in the tree.

#include <string>

namespace miravue {

enum class HexCase { kLower, kUpper };

constexpr char HexDigit(unsigned value, HexCase letters = HexCase::kLower) {
    constexpr char kDigits[] = "0123456789abcdef";
    const char digit = kDigits[value & 15];
    return letters == HexCase::kUpper && digit >= 'a' ? static_cast<char>(digit - 'a' + 'A')
                                                      : digit;
}

// The value of a hex digit of either case, or -1.
constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

constexpr bool IsHexDigit(char c) {
    return HexValue(c) >= 0;
}

inline void AppendHexByte(std::string& out, unsigned char byte, HexCase letters = HexCase::kLower) {
    out += HexDigit(byte >> 4, letters);
    out += HexDigit(byte, letters);
}

}  // namespace miravue
