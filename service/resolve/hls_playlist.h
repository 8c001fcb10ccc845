#pragma once
// Reading an HLS playlist line by line: where lines end, what kind each line is, and a tag's
// attribute list by the grammar the HLS format gives it. Nothing here judges addresses; the
// rewrite does (hls_playlist_rewrite.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace miravue::player_service {

// The lines of `playlist`, each ended by CRLF, CR or LF (a player splits at any of them, so a
// line the rewrite did not see as one would reach the player unread).
std::vector<std::string_view> SplitPlaylistLines(std::string_view playlist);

enum class HlsLineKind { kBlank, kTag, kComment, kUri, kUnreadable };

struct HlsLine {
    HlsLineKind kind = HlsLineKind::kBlank;
    std::string_view name;   // a tag's name with its '#' ("#EXT-X-KEY")
    std::string_view value;  // a tag's text after ':', a URI line's address, a comment's text
    bool has_value = false;  // a tag with ':'
};

// What one line (without its line end) is. Unreadable: it holds a control character or a
// line end a page's script would split at (U+2028, U+2029), or "#EXT" (in any case) anywhere
// but at its start, which a player's pattern matching might read as a tag of its own.
HlsLine ReadPlaylistLine(std::string_view line);

struct HlsAttribute {
    std::string name;
    std::string value;    // without the quotes of a quoted string
    bool quoted = false;  // a quoted string rather than a number or an enumerated value
};
using HlsAttributes = std::vector<HlsAttribute>;

// NAME=VALUE pairs separated by commas, a space after a comma tolerated; nothing when `text`
// does not follow the grammar.
std::optional<HlsAttributes> ParseAttributeList(std::string_view text);
std::string WriteAttributeList(const HlsAttributes& attributes);

}  // namespace miravue::player_service
