#include "resolve/hls_playlist_rewrite.h"

#include <optional>

#include "fetch/guarded_fetch.h"
#include "text/ascii.h"

namespace miravue::player_service {

namespace {

// The relayed form of one address, or nothing when it names no http(s) place.
std::optional<std::string> Relayed(std::string_view address, bool playlist, const HttpUrl& base,
                                   const RelayAddress& relayed) {
    const std::optional<HttpUrl> absolute = NextHop(base, address);
    if (!absolute) {
        return std::nullopt;
    }
    return relayed(absolute->Origin() + absolute->target, playlist);
}

// The tags whose URI attribute names a playlist rather than a segment, key or init section.
bool TagNamesPlaylist(std::string_view line) {
    return line.starts_with("#EXT-X-MEDIA:") || line.starts_with("#EXT-X-I-FRAME-STREAM-INF:") ||
           line.starts_with("#EXT-X-RENDITION-REPORT:");
}

// A tag line with each URI="..." attribute's value relayed. The attribute is found only where
// an attribute may start (after the tag's ':' or a ','), never inside another quoted value.
std::string RewriteTag(std::string_view line, const HttpUrl& base, const RelayAddress& relayed) {
    const bool playlist = TagNamesPlaylist(line);
    std::string out;
    bool quoted = false;
    bool attribute_start = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (!quoted && attribute_start && line.substr(i).starts_with("URI=\"")) {
            const size_t value_start = i + 5;
            const size_t value_end = line.find('"', value_start);
            if (value_end == std::string_view::npos) {
                out.append(line.substr(i));
                return out;
            }
            const std::string_view value = line.substr(value_start, value_end - value_start);
            out += "URI=\"";
            out += Relayed(value, playlist, base, relayed).value_or(std::string(value));
            out += '"';
            i = value_end;
            attribute_start = false;
            continue;
        }
        out += c;
        if (c == '"') {
            quoted = !quoted;
        }
        attribute_start = !quoted && (c == ':' || c == ',');
    }
    return out;
}

}  // namespace

bool IsHlsPlaylist(std::string_view path, std::string_view content_type) {
    const std::string type = AsciiLowered(content_type);
    if (type.find("mpegurl") != std::string::npos) {
        return true;
    }
    const std::string lowered = AsciiLowered(path.substr(0, path.find('?')));
    return lowered.ends_with(".m3u8") || lowered.ends_with(".m3u");
}

std::string RewritePlaylistAddresses(std::string_view playlist, const HttpUrl& base,
                                     const RelayAddress& relayed) {
    std::string out;
    out.reserve(playlist.size());
    bool variant_next = false;  // the address after #EXT-X-STREAM-INF is a variant's playlist
    while (!playlist.empty()) {
        const size_t end = playlist.find('\n');
        std::string_view line = playlist.substr(0, end);
        playlist = end == std::string_view::npos ? std::string_view() : playlist.substr(end + 1);
        const bool had_return = line.ends_with('\r');
        if (had_return) {
            line.remove_suffix(1);
        }
        const std::string_view trimmed = TrimAscii(line);
        if (trimmed.starts_with("#EXT")) {
            out += RewriteTag(line, base, relayed);
            variant_next = trimmed.starts_with("#EXT-X-STREAM-INF:");
        } else if (!trimmed.empty() && !trimmed.starts_with('#')) {
            out += Relayed(trimmed, variant_next, base, relayed).value_or(std::string(line));
            variant_next = false;
        } else {
            out += line;
        }
        if (had_return) {
            out += '\r';
        }
        if (end != std::string_view::npos) {
            out += '\n';
        }
    }
    return out;
}

}  // namespace miravue::player_service
