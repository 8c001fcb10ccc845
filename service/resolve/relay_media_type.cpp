/*
 * Picks the Content-Type of relayed bytes from two fixed tables: the upstream type's base must
 * match a kMediaTypes entry exactly, else the path's extension picks one, else
 * application/octet-stream is used.
 */
#include "resolve/relay_media_type.h"

#include <array>
#include <string>
#include <utility>

#include "text/ascii.h"

namespace miravue::player_service {

namespace {

constexpr std::string_view kOctets = "application/octet-stream";

// What media elements, hls.js and dash.js play or read; none of them is rendered as a page.
constexpr std::array kMediaTypes = {
    "video/mp4",        "video/mp2t",
    "video/webm",       "video/ogg",
    "video/x-matroska", "audio/mp4",
    "audio/mpeg",       "audio/aac",
    "audio/webm",       "audio/ogg",
    "audio/flac",       "audio/wav",
    "text/vtt",         "application/vnd.apple.mpegurl",
    "application/mp4",
};

// Matched as a suffix of the lowered path: "/seg/Chunk1.TS?x=1" becomes "/seg/chunk1.ts" and
// answers video/mp2t.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kByExtension = {{
    {".mp4", "video/mp4"},
    {".m4v", "video/mp4"},
    {".m4s", "video/mp4"},
    {".cmfv", "video/mp4"},
    {".ts", "video/mp2t"},
    {".webm", "video/webm"},
    {".mkv", "video/x-matroska"},
    {".m4a", "audio/mp4"},
    {".cmfa", "audio/mp4"},
    {".aac", "audio/aac"},
    {".mp3", "audio/mpeg"},
    {".ogg", "audio/ogg"},
    {".flac", "audio/flac"},
    {".vtt", "text/vtt"},
    {".webvtt", "text/vtt"},
    {".m3u8", "application/vnd.apple.mpegurl"},
}};

}  // namespace

std::string_view RelayedMediaType(std::string_view path, std::string_view upstream_type) {
    // Parameters after ';' are cut, then the rest trimmed and lowered: "Video/MP4; codecs=avc1"
    // becomes "video/mp4".
    const std::string base =
        AsciiLowered(TrimAscii(upstream_type.substr(0, upstream_type.find(';'))));
    for (const std::string_view type : kMediaTypes) {
        if (base == type) {
            return type;
        }
    }
    // Query and fragment are cut first so "list.m3u8?token=x" still ends in ".m3u8"; a path with
    // no listed extension falls through to octets.
    const std::string lowered = AsciiLowered(path.substr(0, path.find_first_of("?#")));
    for (const auto& [extension, type] : kByExtension) {
        if (lowered.ends_with(extension)) {
            return type;
        }
    }
    // Every result points into static constant data, so the view outlives the call.
    return kOctets;
}

}  // namespace miravue::player_service
