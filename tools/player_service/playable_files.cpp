#include "playable_files.h"

#include <array>
#include <string>
#include <utility>

namespace miravue::player_service {

namespace {

struct Extension {
    std::string_view suffix;
    PlayableKind kind;
    std::string_view media_type;
};

constexpr std::array kExtensions = {
    Extension{"mp4", PlayableKind::kVideo, "video/mp4"},
    Extension{"m4v", PlayableKind::kVideo, "video/mp4"},
    Extension{"mov", PlayableKind::kVideo, "video/quicktime"},
    Extension{"webm", PlayableKind::kVideo, "video/webm"},
    Extension{"mkv", PlayableKind::kVideo, "video/x-matroska"},
    Extension{"ogv", PlayableKind::kVideo, "video/ogg"},
    Extension{"avi", PlayableKind::kVideo, "video/x-msvideo"},
    Extension{"ts", PlayableKind::kVideo, "video/mp2t"},
    Extension{"m2ts", PlayableKind::kVideo, "video/mp2t"},
    Extension{"mpg", PlayableKind::kVideo, "video/mpeg"},
    Extension{"mpeg", PlayableKind::kVideo, "video/mpeg"},
    Extension{"mp3", PlayableKind::kAudio, "audio/mpeg"},
    Extension{"m4a", PlayableKind::kAudio, "audio/mp4"},
    Extension{"aac", PlayableKind::kAudio, "audio/aac"},
    Extension{"flac", PlayableKind::kAudio, "audio/flac"},
    Extension{"ogg", PlayableKind::kAudio, "audio/ogg"},
    Extension{"oga", PlayableKind::kAudio, "audio/ogg"},
    Extension{"opus", PlayableKind::kAudio, "audio/ogg"},
    Extension{"wav", PlayableKind::kAudio, "audio/wav"},
};

const Extension* Find(std::string_view path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return nullptr;
    }
    std::string suffix(path.substr(dot + 1));
    for (char& c : suffix) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    for (const Extension& extension : kExtensions) {
        if (extension.suffix == suffix) {
            return &extension;
        }
    }
    return nullptr;
}

}  // namespace

PlayableKind PlayableKindOf(std::string_view path) {
    const Extension* extension = Find(path);
    return extension == nullptr ? PlayableKind::kNone : extension->kind;
}

std::string_view MediaTypeOf(std::string_view path) {
    const Extension* extension = Find(path);
    return extension == nullptr ? "application/octet-stream" : extension->media_type;
}

std::optional<int> ChooseFileToPlay(const std::vector<TorrentFile>& files) {
    const TorrentFile* best = nullptr;
    PlayableKind best_kind = PlayableKind::kNone;
    for (const TorrentFile& file : files) {
        const PlayableKind kind = PlayableKindOf(file.path);
        if (kind == PlayableKind::kNone || file.size <= 0) {
            continue;
        }
        // A video beats any audio file: an album's sample track is no reason to skip the film.
        const bool better_kind = best_kind != PlayableKind::kVideo && kind == PlayableKind::kVideo;
        if (best == nullptr || better_kind || (kind == best_kind && file.size > best->size)) {
            best = &file;
            best_kind = kind;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return best->index;
}

}  // namespace miravue::player_service
