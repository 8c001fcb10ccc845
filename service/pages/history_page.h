#pragma once
// The history page: what was played, newest first, each one click from playing again and one
// from removal.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/i18n/language.h"
#include "history/play_history.h"

namespace miravue::player_service {

// What the history page's links lead to: its token, for its own script's changes, and the
// address that plays an entry again (one the service hands out for it).
struct HistoryLinks {
    std::string page_token;
    std::function<std::string(const HistoryEntry&)> play;
    i18n::Language language;  // the viewer's
};

// `now` (Unix time) says how long ago each play was; `enabled` false: the history is off;
// `notice`, when not empty, is said above the list.
std::string RenderHistoryPage(const std::vector<HistoryEntry>& entries, std::int64_t now,
                              bool enabled, std::string_view notice = {},
                              const HistoryLinks& links = {});

// "41:07", "1:02:03": a position as players show it.
std::string ClockText(double seconds);

// "just now", "5 min ago", "3 h ago", "2 days ago", in `language`.
std::string AgoText(std::int64_t seconds, i18n::Language language = i18n::kEnglish);

}  // namespace miravue::player_service
