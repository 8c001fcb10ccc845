/*
 * Percent-encodes every byte outside the unreserved letters, digits, "-", ".", "_" and "~", so an
 * address can sit in a query value: "a b/" becomes "a%20b%2F".
 */
#include "text/percent_encode.h"

#include "common/hex.h"

namespace miravue::player_service {

std::string PercentEncodeComponent(std::string_view text) {
    std::string out;
    // Three output bytes per input byte is the worst case, so the string never regrows.
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            AppendHexByte(out, byte, HexCase::kUpper);
        }
    }
    return out;
}

}  // namespace miravue::player_service
