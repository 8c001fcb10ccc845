/*
 * Encodes bytes as padded standard Base64, packing three input bytes into a 24-bit value and
 * writing it as four 6-bit characters.
 */
#include "text/base64.h"

namespace miravue::player_service {

std::string Base64(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t at = 0; at < bytes.size(); at += 3) {
        // `left` counts the bytes still unread; a last group of one or two pads its missing slots
        // with "=": "Ma" packs to 0x4D6100 and gives "TWE=".
        const size_t left = bytes.size() - at;
        unsigned value = static_cast<unsigned char>(bytes[at]) << 16;
        if (left > 1) {
            value |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        }
        if (left > 2) {
            value |= static_cast<unsigned char>(bytes[at + 2]);
        }
        out += kAlphabet[(value >> 18) & 63];
        out += kAlphabet[(value >> 12) & 63];
        out += left > 1 ? kAlphabet[(value >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[value & 63] : '=';
    }
    return out;
}

}  // namespace miravue::player_service
