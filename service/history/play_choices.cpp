/*
 * Converts PlayChoices to and from JSON within bounds. ChoicesToJson writes only the choices that
 * are set. ChoicesFromJson reads each choice on its own through WholeIn, NameIn and TrackIn, so a
 * bad field drops only that choice and the rest still load.
 */
#include "history/play_choices.h"

#include <cmath>

#include "text/utf8.h"

namespace miravue::player_service {

namespace {

using Json = nlohmann::json;

// A page lists far fewer tracks and qualities than this.
constexpr int kMaxIndex = 255;
constexpr int kMaxHeight = 16384;
// As far as the subtitle keys move cues in any sensible use: ten minutes either way.
constexpr int kMaxOffsetMs = 600000;
// The page's own speeds run from a quarter to three times.
constexpr double kMinSpeed = 0.25;
constexpr double kMaxSpeed = 3;
constexpr std::size_t kMaxName = 100;

// Only JSON integers count, so 2.0 and "2" are refused. The value is read as 64-bit before the
// range check, so a number beyond int is refused rather than cut into range.
std::optional<int> WholeIn(const Json& json, const char* name, int low, int high) {
    if (!json.contains(name) || !json[name].is_number_integer()) {
        return std::nullopt;
    }
    const auto value = json[name].get<std::int64_t>();
    return value >= low && value <= high ? std::optional<int>(static_cast<int>(value))
                                         : std::nullopt;
}

// A name over 100 bytes or not valid UTF-8 becomes empty rather than cut; the track is still found
// by its index.
std::string NameIn(const Json& json, const char* name) {
    if (!json.contains(name) || !json[name].is_string()) {
        return "";
    }
    std::string text = json[name].get<std::string>();
    return text.size() <= kMaxName && IsValidUtf8(text) ? text : "";
}

// lowest is 0 for audio and -1 for subtitles, where -1 means none. Without a valid index the whole
// track is dropped, names and all.
std::optional<TrackChoice> TrackIn(const Json& json, const char* name, int lowest) {
    if (!json.contains(name) || !json[name].is_object()) {
        return std::nullopt;
    }
    const Json& track = json[name];
    const std::optional<int> index = WholeIn(track, "track", lowest, kMaxIndex);
    if (!index) {
        return std::nullopt;
    }
    return TrackChoice{*index, NameIn(track, "language"), NameIn(track, "label")};
}

Json TrackJson(const TrackChoice& track) {
    // Empty language and label are written too, so a track always has all three keys.
    return {{"track", track.index}, {"language", track.language}, {"label", track.label}};
}

}  // namespace

Json ChoicesToJson(const PlayChoices& choices) {
    Json json = Json::object();
    if (choices.audio) {
        json["audio"] = TrackJson(*choices.audio);
    }
    if (choices.subtitle) {
        json["subtitle"] = TrackJson(*choices.subtitle);
    }
    if (choices.subtitle_offset_ms) {
        // The key "offset" holds subtitle_offset_ms.
        json["offset"] = *choices.subtitle_offset_ms;
    }
    if (choices.quality) {
        json["quality"] = {{"level", choices.quality->level}, {"height", choices.quality->height}};
    }
    if (choices.speed) {
        json["speed"] = *choices.speed;
    }
    return json;
}

PlayChoices ChoicesFromJson(const Json& json) {
    PlayChoices choices;
    // Anything but an object gives no choices at all.
    if (!json.is_object()) {
        return choices;
    }
    choices.audio = TrackIn(json, "audio", 0);
    choices.subtitle = TrackIn(json, "subtitle", -1);
    // An offset of 600000 passes, while 600001 leaves the offset unchosen.
    choices.subtitle_offset_ms = WholeIn(json, "offset", -kMaxOffsetMs, kMaxOffsetMs);
    if (json.contains("quality") && json["quality"].is_object()) {
        const Json& quality = json["quality"];
        // A quality needs its level. A missing or out-of-range height becomes 0, meaning unknown.
        if (const auto level = WholeIn(quality, "level", -1, kMaxIndex)) {
            choices.quality =
                QualityChoice{*level, WholeIn(quality, "height", 0, kMaxHeight).value_or(0)};
        }
    }
    // Integers count as numbers here, so 1 reads as 1.0, while 4 or 0.1 leave the speed unchosen.
    if (json.contains("speed") && json["speed"].is_number()) {
        const double speed = json["speed"].get<double>();
        if (std::isfinite(speed) && speed >= kMinSpeed && speed <= kMaxSpeed) {
            choices.speed = speed;
        }
    }
    return choices;
}

}  // namespace miravue::player_service
