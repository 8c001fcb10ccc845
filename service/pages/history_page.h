#pragma once
// The history page: what was played, newest first, each one click from playing again and one
// from removal.

#include <cstdint>
#include <string>
#include <vector>

#include "history/play_history.h"

namespace miravue::player_service {

// `now` (Unix time) says how long ago each play was; `enabled` false: the history is off.
std::string RenderHistoryPage(const std::vector<HistoryEntry>& entries, std::int64_t now,
                              bool enabled);

// "41:07", "1:02:03": a position as players show it.
std::string ClockText(double seconds);

// "just now", "5 min ago", "3 h ago", "2 days ago".
std::string AgoText(std::int64_t seconds);

}  // namespace miravue::player_service
