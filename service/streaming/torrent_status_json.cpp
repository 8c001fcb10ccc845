/*
 * Serializes a TorrentStatus for the page. Enums become fixed strings, each file gets its playable
 * kind and media type from its path, and the episode order from EpisodesOf is added as "series"
 * only when there are at least two episodes. That matches the rule in ChooseFileToPlay, so the
 * page and the service agree on what a series is.
 */
#include "streaming/torrent_status_json.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "streaming/playable_files.h"
#include "streaming/series.h"

namespace miravue::player_service {

namespace {

using Json = nlohmann::json;

std::string_view PhaseName(TorrentPhase phase) {
    switch (phase) {
        case TorrentPhase::kFetchingMetadata:
            return "metadata";
        case TorrentPhase::kDownloading:
            return "downloading";
        case TorrentPhase::kComplete:
            return "complete";
        case TorrentPhase::kFailed:
            return "failed";
    }
    // Reached only by a value outside the enum's named cases; it then reads as a failure.
    return "failed";
}

std::string_view KindName(PlayableKind kind) {
    switch (kind) {
        case PlayableKind::kVideo:
            return "video";
        case PlayableKind::kAudio:
            return "audio";
        case PlayableKind::kNone:
            break;
    }
    // kNone becomes the empty string, which the page reads as "not playable".
    return "";
}

}  // namespace

std::string StatusJson(const TorrentStatus& status) {
    Json files = Json::array();
    for (const TorrentFile& file : status.files) {
        files.push_back({{"index", file.index},
                         {"path", file.path},
                         {"size", file.size},
                         {"playable", KindName(PlayableKindOf(file.path))},
                         {"type", MediaTypeOf(file.path)}});
    }
    // "seconds" is rounded to tenths: 12.345 becomes 123.45, rounds to 123, and is shown as 12.3.
    // "chosen" is null until a file is chosen.
    Json json = {
        {"phase", PhaseName(status.phase)},
        {"name", status.name},
        {"peers", status.peers},
        {"downloadRate", status.download_rate},
        {"uploadRate", status.upload_rate},
        {"progress", status.progress},
        {"bufferedAhead", status.buffered_ahead},
        {"startNeeded", status.start_needed},
        {"startHave", status.start_have},
        {"error", status.error},
        {"seconds", std::round(status.seconds_since_added * 10) / 10},
        {"chosen", status.chosen_file ? Json(*status.chosen_file) : Json(nullptr)},
        {"files", std::move(files)},
    };
    // The episodes in play order, where there are several: the page's next and previous.
    if (const std::vector<int> episodes = EpisodesOf(status.files); episodes.size() >= 2) {
        json["series"] = episodes;
    }
    // Compact output, with no indent and non-ASCII characters left as they are. The replace
    // handler puts U+FFFD in for invalid UTF-8 instead of throwing.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace miravue::player_service
