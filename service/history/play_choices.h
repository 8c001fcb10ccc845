#pragma once
// What the viewer chose for one file, besides where it stopped: the audio track, the subtitle
// track (or none) and how far its cues were moved, the quality and the speed. Each is kept only
// where the viewer changed it; the next play of the same file starts with them.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace miravue::player_service {

struct TrackChoice {
    int index = 0;         // in the list the page had; -1 for "none" (subtitles only)
    std::string language;  // what the list called it, to find it again if the list moved
    std::string label;
    bool operator==(const TrackChoice&) const = default;
};

struct QualityChoice {
    int level = -1;  // -1: the library chooses
    int height = 0;  // 0 while unknown
    bool operator==(const QualityChoice&) const = default;
};

struct PlayChoices {
    std::optional<TrackChoice> audio;
    std::optional<TrackChoice> subtitle;
    std::optional<int> subtitle_offset_ms;
    std::optional<QualityChoice> quality;
    std::optional<double> speed;

    bool empty() const { return !audio && !subtitle && !subtitle_offset_ms && !quality && !speed; }
    bool operator==(const PlayChoices&) const = default;
};

// The page's and the history file's form. Only what is there and within its bounds is read:
// a field that is missing, of the wrong type or out of range is left unchosen.
nlohmann::json ChoicesToJson(const PlayChoices& choices);
PlayChoices ChoicesFromJson(const nlohmann::json& json);

}  // namespace miravue::player_service
