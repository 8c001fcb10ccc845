/*
 * Percent-encodes a byte string: hyphens, dots, ASCII letters and digits are copied unchanged, and
 * every other byte becomes '%' plus two uppercase hex digits.
 */
#include "web/url_encode.h"

#include "common/hex.h"

namespace miravue {
namespace {

bool IsKept(unsigned char b) {
    return b == '-' || b == '.' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
           (b >= 'a' && b <= 'z');
}

}  // namespace

Text UrlEncode(std::string_view text) {
    Text out;
    // Each byte yields at most three characters, so this reserve is the worst case.
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // Unsigned, so bytes above 0x7F shift as 128–255 rather than negative values.
        const auto b = static_cast<unsigned char>(c);
        if (IsKept(b)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(HexDigit(b >> 4, HexCase::kUpper));
            out.push_back(HexDigit(b, HexCase::kUpper));
        }
    }
    return out;
}

}  // namespace miravue
