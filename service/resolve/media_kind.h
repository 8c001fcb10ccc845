#pragma once
// What an http(s) address points at, judged from its extension or from the Content-Type its
// server sends. The page picks its player from this.

#include <string>
#include <string_view>

namespace miravue::player_service {

enum class MediaKind {
    kUnknown,  // nothing tells yet: ask the server, then the page resolver
    kVideo,    // a file a <video> plays as it is (MP4, WebM, Matroska, Ogg, ...)
    kAudio,    // a file an <audio> plays as it is (MP3, AAC, FLAC, Opus, ...)
    kHls,      // an HLS playlist, played through Media Source Extensions
    kDash,     // a DASH manifest, played through Media Source Extensions
    kWebPage,  // an HTML page that may hold a video somewhere
};

struct MediaType {
    MediaKind kind = MediaKind::kUnknown;
    std::string mime;  // what the page hands the element or the stream library; may be empty

    bool operator==(const MediaType&) const = default;
};

std::string_view MediaKindName(MediaKind kind);

// By the extension of the URL's path (query and fragment ignored, letters in any case).
// kUnknown when the path has no extension the page knows.
MediaType MediaTypeFromUrl(std::string_view url);

// By the extension of a file's name, the last part of a "/"-separated path (a torrent's files).
MediaType MediaTypeFromFileName(std::string_view path);

// By a Content-Type header value (parameters ignored). kUnknown for types that say nothing,
// such as application/octet-stream.
MediaType MediaTypeFromContentType(std::string_view content_type);

}  // namespace miravue::player_service
