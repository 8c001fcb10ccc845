/*
 * Splits an HLS playlist into lines, sorts each line into blank, tag, comment, address or
 * unreadable, and reads and writes a tag's NAME=VALUE attribute list. The rewrite calls
 * SplitPlaylistLines first, then ReadPlaylistLine on each piece, then ParseAttributeList on a
 * tag's value, and WriteAttributeList puts the attributes back together. The views returned point
 * into the caller's playlist text, which must outlive them.
 */
#include "resolve/hls_playlist.h"

#include <algorithm>

#include "text/ascii.h"

namespace miravue::player_service {

namespace {

// Attribute names take only upper-case letters, digits and '-', so a lower-case name makes the
// whole list fail.
bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsControl(char c) {
    // The cast keeps UTF-8 bytes of 0x80 and up, which are negative as a signed char, from passing
    // the < 0x20 test; tab is the one byte below 0x20 let through, and DEL counts as control.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
}

// U+2028 and U+2029 in UTF-8: line ends to a script's regular expressions.
bool HasScriptLineEnd(std::string_view line) {
    return line.find("\xe2\x80\xa8") != std::string_view::npos ||
           line.find("\xe2\x80\xa9") != std::string_view::npos;
}

// One value at the start of `text`, which is left after it; nothing when it is malformed.
std::optional<HlsAttribute> TakeValue(std::string_view& text) {
    HlsAttribute attribute;
    if (text.starts_with('"')) {
        // A quoted string ends at the next quote, with no escapes: for text "x",B=1 the value is x
        // and the text left is ,B=1.
        const size_t close = text.find('"', 1);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        attribute.value = text.substr(1, close - 1);
        attribute.quoted = true;
        text.remove_prefix(close + 1);
        return attribute;
    }
    // An unquoted value runs to the next comma or the end: for text 1,B the value is 1 and the
    // text left is ,B.
    const size_t end = std::min(text.find(','), text.size());
    attribute.value = text.substr(0, end);
    text.remove_prefix(end);
    // An empty value, as in A=,B=1, makes the list malformed.
    if (attribute.value.empty()) {
        return std::nullopt;
    }
    for (const char c : attribute.value) {
        if (c == '"' || IsAsciiSpace(c)) {
            return std::nullopt;
        }
    }
    return attribute;
}

}  // namespace

std::vector<std::string_view> SplitPlaylistLines(std::string_view playlist) {
    std::vector<std::string_view> lines;
    // A line end at the very end of the text yields no empty last line, since the loop stops once
    // nothing is left.
    while (!playlist.empty()) {
        const size_t end = playlist.find_first_of("\r\n");
        lines.push_back(playlist.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        // A CR followed directly by LF counts as one end, so a\r\nb gives two lines, while a\n\rb
        // gives a, an empty line and b.
        const bool crlf = playlist[end] == '\r' && playlist.substr(end + 1).starts_with('\n');
        playlist.remove_prefix(end + (crlf ? 2 : 1));
    }
    return lines;
}

HlsLine ReadPlaylistLine(std::string_view line) {
    // After trimming, a line of spaces only is blank.
    line = TrimAscii(line);
    HlsLine read;
    if (line.empty()) {
        return read;
    }
    // In any case: what a player matches without regard to case must not slip by as a comment.
    const std::string lowered = AsciiLowered(line);
    // The find from index 1 catches "#ext" anywhere past the first byte; the last test catches a
    // start such as "#ext-x-key" or "#Ext" that is not the exact upper-case tag prefix.
    const bool unreadable = std::ranges::any_of(line, IsControl) || HasScriptLineEnd(line) ||
                            lowered.find("#ext", 1) != std::string::npos ||
                            (lowered.starts_with("#ext") && !line.starts_with("#EXT"));
    if (unreadable) {
        read.kind = HlsLineKind::kUnreadable;
    } else if (line.starts_with("#EXT")) {
        read.kind = HlsLineKind::kTag;
        // The name runs to the first colon: "#EXT-X-KEY:METHOD=NONE" gives name "#EXT-X-KEY" and
        // value "METHOD=NONE"; with no colon the whole line is the name.
        const size_t colon = line.find(':');
        read.name = line.substr(0, colon);
        read.has_value = colon != std::string_view::npos;
        read.value = read.has_value ? line.substr(colon + 1) : std::string_view();
    } else if (line.starts_with('#')) {
        read.kind = HlsLineKind::kComment;
        read.value = line;
    } else if (std::ranges::any_of(line, IsAsciiSpace)) {
        read.kind = HlsLineKind::kUnreadable;  // an address holds no space
    } else {
        read.kind = HlsLineKind::kUri;
        read.value = line;
    }
    return read;
}

std::optional<HlsAttributes> ParseAttributeList(std::string_view text) {
    HlsAttributes attributes;
    while (true) {
        // Each round reads one name up to '=', which must be non-empty and all name characters, so
        // "A B=1" and "=1" both fail.
        const size_t equals = text.find('=');
        if (equals == 0 || equals == std::string_view::npos ||
            !std::ranges::all_of(text.substr(0, equals), IsNameChar)) {
            return std::nullopt;
        }
        const std::string name(text.substr(0, equals));
        text.remove_prefix(equals + 1);
        std::optional<HlsAttribute> attribute = TakeValue(text);
        if (!attribute) {
            return std::nullopt;
        }
        attribute->name = name;
        attributes.push_back(std::move(*attribute));
        // Text that ends right after a value is the only success; a trailing comma, as in "A=1,",
        // leaves empty text whose next round finds no '=' and fails, and empty input fails the
        // same way.
        if (text.empty()) {
            return attributes;
        }
        if (!text.starts_with(',')) {
            return std::nullopt;
        }
        text.remove_prefix(1);
        // Players read "A=1, B=2" as two attributes; so do we, or B would slip by unread.
        while (text.starts_with(' ') || text.starts_with('\t')) {
            text.remove_prefix(1);
        }
    }
}

// Pairs are joined with bare commas and quoted values get their quotes back, so parsing A=1, B="x"
// and writing it gives A=1,B="x".
std::string WriteAttributeList(const HlsAttributes& attributes) {
    std::string text;
    for (const HlsAttribute& attribute : attributes) {
        if (!text.empty()) {
            text += ',';
        }
        text += attribute.name;
        text += '=';
        text += attribute.quoted ? '"' + attribute.value + '"' : attribute.value;
    }
    return text;
}

}  // namespace miravue::player_service
