#pragma once
// Where a play starts and with what, as the page learns it before its first frame: in the play
// page itself, in the answer that hands it a page link's media, or a torrent file's stream.

#include <nlohmann/json.hpp>

#include <optional>

#include "history/play_history.h"

namespace miravue::player_service {

// {"position": seconds, "duration": seconds} when the play resumes, and {"choices": {...}}
// when the viewer chose anything for it; an empty object for a first play.
nlohmann::json ResumeJson(const std::optional<HistoryEntry>& entry);

}  // namespace miravue::player_service
