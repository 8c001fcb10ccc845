#pragma once
// The part of the player page that a magnet link gets.

#include <string>
#include <string_view>

#include "common/i18n/language.h"

namespace miravue::player_service {

// Appends the page's main part for a magnet link and the info hash read from it (empty: none).
void AppendMagnetSection(std::string& html, std::string_view link, std::string_view info_hash,
                         i18n::Language language);

}  // namespace miravue::player_service
