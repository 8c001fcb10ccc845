#pragma once
// The part of the player page that a magnet link gets.

#include <string>
#include <string_view>

namespace miravue::player_service {

// The BitTorrent info hash of a magnet link's "xt=urn:btih:" parameter: 40 hex digits (given
// lower-case) or 32 base32 letters (given upper-case). Empty when the link has none or the
// value is neither.
std::string MagnetInfoHash(std::string_view magnet);

// Appends the page's main part for a magnet link.
void AppendMagnetSection(std::string& html, std::string_view link);

}  // namespace miravue::player_service
