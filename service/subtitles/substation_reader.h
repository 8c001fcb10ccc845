#pragma once
// SubStation Alpha (.ssa) and Advanced SubStation Alpha (.ass) events as cues: the [Events]
// section's Dialogue lines, by its Format line's columns; italic and bold overrides kept.

#include <string_view>
#include <vector>

#include "subtitles/subtitle_cues.h"

namespace miravue::player_service::subtitle_cues {

std::vector<Cue> ParseSubStation(std::string_view text);

}  // namespace miravue::player_service::subtitle_cues
