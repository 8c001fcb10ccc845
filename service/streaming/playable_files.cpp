#include "streaming/playable_files.h"

#include <string>
#include <utility>

#include "resolve/media_kind.h"
#include "streaming/series.h"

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

std::optional<int> ChooseFileToPlay(const std::vector<TorrentFile>& files,
                                    std::optional<int> played_last) {
    if (played_last) {
        for (const TorrentFile& file : files) {
            if (file.index == *played_last && file.size > 0 &&
                PlayableKindOf(file.path) != PlayableKind::kNone) {
                return file.index;
            }
        }
    }
    if (const std::vector<int> episodes = EpisodesOf(files); episodes.size() >= 2) {
        return episodes.front();
    }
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
