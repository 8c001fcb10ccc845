#include "subtitles/subtitle_encoding.h"

#include <algorithm>
#include <string>

#include "subtitles/legacy_text.h"
#include "text/utf8.h"

namespace miravue::player_service {

namespace {

std::string FromUtf16(std::string_view bytes, bool little_endian) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] =
            static_cast<char16_t>(little_endian ? first | (second << 8) : (first << 8) | second);
    }
    return Utf16ToUtf8(units);
}

// UTF-16 written without its mark: in subtitle text most characters are ASCII, so one byte of
// each pair is zero, on the same side throughout.
std::optional<bool> Utf16WithoutMark(std::string_view bytes) {
    const size_t sample = std::min<size_t>(bytes.size() & ~size_t{1}, 4096);
    if (sample < 8) {
        return std::nullopt;
    }
    size_t even_zeros = 0;
    size_t odd_zeros = 0;
    for (size_t i = 0; i < sample; ++i) {
        if (bytes[i] == '\0') {
            (i % 2 == 0 ? even_zeros : odd_zeros) += 1;
        }
    }
    const size_t pairs = sample / 2;
    if (odd_zeros * 10 >= pairs * 6 && even_zeros * 10 < pairs) {
        return true;  // "A\0": little-endian
    }
    if (even_zeros * 10 >= pairs * 6 && odd_zeros * 10 < pairs) {
        return false;
    }
    return std::nullopt;
}

}  // namespace

std::optional<DecodedText> DecodeSubtitleBytes(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
        if (!IsValidUtf8(bytes)) {
            return std::nullopt;
        }
        return DecodedText{std::string(bytes), "UTF-8"};
    }
    if (bytes.substr(0, 2) == "\xFF\xFE") {
        return DecodedText{FromUtf16(bytes.substr(2), true), "UTF-16LE"};
    }
    if (bytes.substr(0, 2) == "\xFE\xFF") {
        return DecodedText{FromUtf16(bytes.substr(2), false), "UTF-16BE"};
    }
    if (const auto little_endian = Utf16WithoutMark(bytes)) {
        return DecodedText{FromUtf16(bytes, *little_endian),
                           *little_endian ? "UTF-16LE" : "UTF-16BE"};
    }
    if (bytes.find('\0') != std::string_view::npos) {
        return std::nullopt;  // binary, whatever its name says
    }
    // Valid UTF-8 is what it says: a legacy code page that happens to read as valid UTF-8 is
    // vanishingly rare past a few characters.
    if (IsValidUtf8(bytes)) {
        return DecodedText{std::string(bytes), "UTF-8"};
    }
    return DecodeLegacyText(bytes);
}

}  // namespace miravue::player_service
