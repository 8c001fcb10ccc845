/*
 * Maps the media kind found from a file name's extension to what the page plays: only video and
 * audio count, and every other kind plays as nothing and is served as application/octet-stream.
 */
#include "streaming/playable_files.h"

#include <string>
#include <utility>

#include "resolve/media_kind.h"

namespace miravue::player_service {

PlayableKind PlayableKindOf(std::string_view path) {
    switch (MediaTypeFromFileName(path).kind) {
        case MediaKind::kVideo:
            return PlayableKind::kVideo;
        case MediaKind::kAudio:
            return PlayableKind::kAudio;
        default:
            return PlayableKind::kNone;
    }
}

std::string MediaTypeOf(std::string_view path) {
    MediaType type = MediaTypeFromFileName(path);
    if (type.kind != MediaKind::kVideo && type.kind != MediaKind::kAudio) {
        return "application/octet-stream";
    }
    return std::move(type.mime);
}

}  // namespace miravue::player_service
