/*
 * Turns a remembered play, if there is one, into the page's start hints: a resume point and the
 * viewer's earlier choices.
 */
#include "history/resume_plan.h"

namespace miravue::player_service {

nlohmann::json ResumeJson(const std::optional<HistoryEntry>& entry) {
    nlohmann::json answer = nlohmann::json::object();
    if (!entry) {
        return answer;
    }
    // The duration goes out only with a position, so a play that is finished or barely begun sends
    // neither.
    if (const auto position = ResumePosition(*entry)) {
        answer["position"] = *position;
        answer["duration"] = entry->duration;
    }
    if (!entry->choices.empty()) {
        answer["choices"] = ChoicesToJson(entry->choices);
    }
    return answer;
}

}  // namespace miravue::player_service
