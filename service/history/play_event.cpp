/*
 * Turns one playback event from a page into a history entry and says whether it should be written
 * at once. PlayFromEvent drops every event that is not a settled position report. It names a
 * torrent play by the magnet of its hash and a file index, and any other play by its http or https
 * address. It then copies the title, position, duration and choices. Checking the ranges of the
 * position and duration is left to PlayHistory::Note.
 */
#include "history/play_event.h"

#include <algorithm>
#include <array>
#include <string>

#include "resolve/magnet_link.h"
#include "text/ascii.h"

namespace miravue::player_service {

namespace {

using Json = nlohmann::json;

std::string StringField(const Json& event, const char* name) {
    return event.contains(name) && event[name].is_string() ? event[name].get<std::string>() : "";
}

// Lower-case hex only: an upper-case hash is refused, not folded.
bool IsHexHash(const std::string& text) {
    return text.size() == 40 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

std::optional<PlayReport> PlayFromEvent(const Json& event) {
    static constexpr std::array<std::string_view, 5> kPositionEvents = {"time", "playing", "pause",
                                                                        "seek", "ended"};
    const std::string type = StringField(event, "type");
    // Only once the page has started where the history said: its first reports, at 0, would
    // otherwise overwrite the position it is about to go to.
    const bool settled = event.contains("history") && event["history"] == true;
    // The "history" field must be JSON true; any other value leaves the event unsettled.
    if (!settled ||
        std::find(kPositionEvents.begin(), kPositionEvents.end(), type) == kPositionEvents.end() ||
        !event.contains("time") || !event["time"].is_number()) {
        return std::nullopt;
    }
    PlayReport report;
    HistoryEntry& entry = report.entry;
    if (StringField(event, "kind") == "torrent") {
        const std::string hash = StringField(event, "hash");
        // The file must be an integer from 0 to 1048576, and the same hash with another file is
        // another entry.
        if (!IsHexHash(hash) || !event.contains("file") || !event["file"].is_number_integer() ||
            event["file"].get<std::int64_t>() < 0 || event["file"].get<std::int64_t>() > 1 << 20) {
            return std::nullopt;
        }
        // The address is rebuilt from the hash, so all reports of one torrent share one address
        // whatever link was copied.
        entry.address = MagnetOfHash(hash);
        entry.file = event["file"].get<int>();
    } else {
        // The prefix is checked in any case; any other address, an empty one included, is refused.
        entry.address = StringField(event, "address");
        if (!StartsWithNoCase(entry.address, "http://") &&
            !StartsWithNoCase(entry.address, "https://")) {
            return std::nullopt;
        }
    }
    entry.title = StringField(event, "title");
    entry.position = event["time"].get<double>();
    if (event.contains("duration") && event["duration"].is_number()) {
        entry.duration = event["duration"].get<double>();
    }
    if (event.contains("choices")) {
        entry.choices = ChoicesFromJson(event["choices"]);
    }
    // An end moves the position to the duration, so ResumePosition sees the play as finished. When
    // no duration is known, the last reported time stays.
    if (type == "ended" && entry.duration > 0) {
        entry.position = entry.duration;
    }
    report.write_now = type == "pause" || type == "ended";
    return report;
}

}  // namespace miravue::player_service
