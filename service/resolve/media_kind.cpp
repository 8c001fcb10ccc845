/*
 * Maps a URL, a file name or a Content-Type value to a MediaKind and a MIME type through two fixed
 * tables. MediaTypeFromUrl strips the scheme, authority, query and fragment and hands the path to
 * MediaTypeFromFileName, which looks up the lower-cased extension of the last path segment.
 * MediaTypeFromContentType matches the bare lower-cased type against exact entries before falling
 * back to the video/ and audio/ prefixes. A miss yields the default MediaType: kUnknown with an
 * empty mime.
 */
#include "resolve/media_kind.h"

#include <array>

#include "text/ascii.h"

namespace miravue::player_service {

namespace {

// One row per extension, written in lower case without the dot; mime is the type the result
// carries for it.
struct ExtensionType {
    std::string_view extension;
    MediaKind kind;
    std::string_view mime;
};

// Searched front to back by exact comparison, so the first row with a matching extension decides;
// ts and m2ts both give video/mp2t, and ogg counts as audio while ogv counts as video.
constexpr std::array kExtensions = {
    ExtensionType{"mp4", MediaKind::kVideo, "video/mp4"},
    ExtensionType{"m4v", MediaKind::kVideo, "video/mp4"},
    ExtensionType{"mov", MediaKind::kVideo, "video/quicktime"},
    ExtensionType{"webm", MediaKind::kVideo, "video/webm"},
    ExtensionType{"mkv", MediaKind::kVideo, "video/x-matroska"},
    ExtensionType{"ogv", MediaKind::kVideo, "video/ogg"},
    ExtensionType{"ts", MediaKind::kVideo, "video/mp2t"},
    ExtensionType{"avi", MediaKind::kVideo, "video/x-msvideo"},
    ExtensionType{"m2ts", MediaKind::kVideo, "video/mp2t"},
    ExtensionType{"mpg", MediaKind::kVideo, "video/mpeg"},
    ExtensionType{"mpeg", MediaKind::kVideo, "video/mpeg"},
    ExtensionType{"flv", MediaKind::kVideo, "video/x-flv"},
    ExtensionType{"f4v", MediaKind::kVideo, "video/mp4"},
    ExtensionType{"wmv", MediaKind::kVideo, "video/x-ms-wmv"},
    ExtensionType{"asf", MediaKind::kVideo, "video/x-ms-asf"},
    ExtensionType{"3gp", MediaKind::kVideo, "video/3gpp"},
    ExtensionType{"ogg", MediaKind::kAudio, "audio/ogg"},
    ExtensionType{"oga", MediaKind::kAudio, "audio/ogg"},
    ExtensionType{"opus", MediaKind::kAudio, "audio/ogg"},
    ExtensionType{"mp3", MediaKind::kAudio, "audio/mpeg"},
    ExtensionType{"m4a", MediaKind::kAudio, "audio/mp4"},
    ExtensionType{"aac", MediaKind::kAudio, "audio/aac"},
    ExtensionType{"flac", MediaKind::kAudio, "audio/flac"},
    ExtensionType{"wav", MediaKind::kAudio, "audio/wav"},
    ExtensionType{"mka", MediaKind::kAudio, "audio/x-matroska"},
    ExtensionType{"weba", MediaKind::kAudio, "audio/webm"},
    ExtensionType{"wma", MediaKind::kAudio, "audio/x-ms-wma"},
    ExtensionType{"m3u8", MediaKind::kHls, "application/vnd.apple.mpegurl"},
    ExtensionType{"mpd", MediaKind::kDash, "application/dash+xml"},
    ExtensionType{"html", MediaKind::kWebPage, "text/html"},
    ExtensionType{"htm", MediaKind::kWebPage, "text/html"},
    ExtensionType{"php", MediaKind::kWebPage, "text/html"},
};

// Listed only for types whose kind differs from what their prefix would give, or that have no
// audio/ or video/ prefix at all, such as application/ogg read as video.
struct ContentTypeKind {
    std::string_view type;
    MediaKind kind;
};

// Exact types first: some of them carry an audio/ or video/ prefix and yet are playlists.
constexpr std::array kContentTypes = {
    ContentTypeKind{"application/vnd.apple.mpegurl", MediaKind::kHls},
    ContentTypeKind{"application/x-mpegurl", MediaKind::kHls},
    ContentTypeKind{"audio/mpegurl", MediaKind::kHls},
    ContentTypeKind{"audio/x-mpegurl", MediaKind::kHls},
    ContentTypeKind{"application/dash+xml", MediaKind::kDash},
    ContentTypeKind{"video/vnd.mpeg.dash.mpd", MediaKind::kDash},
    ContentTypeKind{"text/html", MediaKind::kWebPage},
    ContentTypeKind{"application/xhtml+xml", MediaKind::kWebPage},
    ContentTypeKind{"application/ogg", MediaKind::kVideo},
};

// The path part of a URL: after the authority, before "?" or "#".
std::string_view UrlPath(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme != std::string_view::npos) {
        url.remove_prefix(scheme + 3);
        const size_t slash = url.find_first_of("/?#");
        url.remove_prefix(slash == std::string_view::npos ? url.size() : slash);
    }
    return url.substr(0, url.find_first_of("?#"));
}

}  // namespace

// kUnknown falls out of the switch to the shared "unknown" return, which also covers any value
// outside the listed cases.
std::string_view MediaKindName(MediaKind kind) {
    switch (kind) {
        case MediaKind::kVideo:
            return "video";
        case MediaKind::kAudio:
            return "audio";
        case MediaKind::kHls:
            return "hls";
        case MediaKind::kDash:
            return "dash";
        case MediaKind::kWebPage:
            return "page";
        case MediaKind::kUnknown:
            break;
    }
    return "unknown";
}

MediaType MediaTypeFromUrl(std::string_view url) {
    return MediaTypeFromFileName(UrlPath(url));
}

MediaType MediaTypeFromFileName(std::string_view path) {
    const size_t slash = path.rfind('/');
    // Only the part after the last '/' is searched for a dot, so in a.b/file the directory's dot
    // gives no extension.
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The last dot picks the extension: clip.tar.webm is webm, and a name ending in a dot has an
    // empty extension that matches nothing.
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    const std::string extension = AsciiLowered(name.substr(dot + 1));
    for (const ExtensionType& known : kExtensions) {
        if (known.extension == extension) {
            return {known.kind, std::string(known.mime)};
        }
    }
    return {};
}

MediaType MediaTypeFromContentType(std::string_view content_type) {
    // Parameters after ';' are dropped and the rest is trimmed and lower-cased: " Video/MP4;
    // codecs=x" becomes "video/mp4".
    const std::string type =
        AsciiLowered(TrimAscii(content_type.substr(0, content_type.find(';'))));
    for (const ContentTypeKind& known : kContentTypes) {
        if (known.type == type) {
            // The mime returned is the normalised type that was sent, not a spelling taken from
            // the table.
            return {known.kind, type};
        }
    }
    if (type.starts_with("video/")) {
        return {MediaKind::kVideo, type};
    }
    if (type.starts_with("audio/")) {
        return {MediaKind::kAudio, type};
    }
    return {};
}

}  // namespace miravue::player_service
