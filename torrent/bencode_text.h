#pragma once
// Reading bencode's text, shared by the token decoder and the queries on its tokens: digits,
// an integer's decimal text, the kind a byte starts, and the order of keys by their text.
// Inline, since the decoder asks these once or more per value.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace miravue::bencode_detail {

inline bool IsDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// The white space that formatted decimal input skips in the "C" locale.
inline bool IsSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The integer whose "i" (or whatever byte stands in its place) is at p: formatted decimal
// input over the bytes after it, that is white space, one sign, then digits up to the
// first non-digit. Text beyond the 64-bit range saturates, as strtoll does; text with no
// digits at all ("ie", "i-e", "ixe") is 0.
inline std::int64_t ParseInteger(const std::uint8_t* data, std::size_t size, std::uint64_t p) {
    std::uint64_t q = p + 1;
    while (q < size && IsSpace(data[q])) {
        ++q;
    }
    bool negative = false;
    if (q < size && (data[q] == '+' || data[q] == '-')) {
        negative = data[q] == '-';
        ++q;
    }
    constexpr std::uint64_t kMaxMagnitude = std::numeric_limits<std::int64_t>::max();
    const std::uint64_t limit = negative ? kMaxMagnitude + 1 : kMaxMagnitude;
    std::uint64_t magnitude = 0;
    for (; q < size && IsDigit(data[q]); ++q) {
        const std::uint64_t digit = data[q] - '0';
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (!negative) {
        return static_cast<std::int64_t>(magnitude);
    }
    return magnitude == kMaxMagnitude + 1 ? std::numeric_limits<std::int64_t>::min()
                                          : -static_cast<std::int64_t>(magnitude);
}

// Orders keys by their text, as the value classes store them: each NUL byte of `key` reads
// as a space; so does each of `other` unless it is text already. Bytes compare unsigned and
// the shorter key comes first when one is a prefix of the other.
// `plain` tells that no NUL is involved, so that the bytes compare as they are.
inline int CompareKeyText(std::string_view key, std::string_view other, bool other_is_text,
                          bool plain) {
    if (plain) {
        return key.compare(other);
    }
    const std::size_t common = std::min(key.size(), other.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto a = static_cast<std::uint8_t>(key[i] == '\0' ? ' ' : key[i]);
        const auto b =
            static_cast<std::uint8_t>(other[i] == '\0' && !other_is_text ? ' ' : other[i]);
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    return key.size() < other.size() ? -1 : (key.size() > other.size() ? 1 : 0);
}

}  // namespace miravue::bencode_detail

namespace miravue {

// Number of characters of the signed decimal text of `value`: the sizes of encoded integers
// and string counts, which the decoder and the values must agree on.
inline std::int64_t DecimalLength(std::int64_t value) {
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // Compared with powers of ten rather than divided down: the decoder asks this for
    // every string and integer of a file.
    std::int64_t length = value < 0 ? 2 : 1;
    for (std::uint64_t power = 10; magnitude >= power; power *= 10) {
        ++length;
        if (power > std::numeric_limits<std::uint64_t>::max() / 10) {
            break;
        }
    }
    return length;
}

}  // namespace miravue
