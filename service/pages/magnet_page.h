#pragma once
// The part of the player page that a magnet link gets.

#include <string>
#include <string_view>

namespace miravue::player_service {

// Appends the page's main part for a magnet link.
void AppendMagnetSection(std::string& html, std::string_view link);

}  // namespace miravue::player_service
