#pragma once
// The playback events the pages report are what the history is made of: a position report
// ("history": true once the page started where it resumes) names what plays (the copied address,
// or the torrent and its file) and where it is.

#include <nlohmann/json.hpp>

#include <optional>

#include "history/play_history.h"

namespace miravue::player_service {

struct PlayReport {
    HistoryEntry entry;
    bool write_now = false;  // a pause or an end: the viewer may close the window next
};

// Nullopt for an event that says nothing of where a play is.
std::optional<PlayReport> PlayFromEvent(const nlohmann::json& event);

}  // namespace miravue::player_service
