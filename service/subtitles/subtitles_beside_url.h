#pragma once
// Where a subtitle file made for a copied media address would be: beside it on the same server,
// with the same name and a subtitle's extension. A server lists no folder, so the names are
// guessed, never searched for.

#include <string>
#include <string_view>
#include <vector>

namespace miravue::player_service {

// For ".../Film.mp4?token" the addresses ".../Film.vtt" and ".../Film.srt" (a signed query
// belongs to the media file, not to its neighbours); none when the address is no http(s) URL
// or names no file with an extension.
std::vector<std::string> SubtitleAddressesBeside(std::string_view media_url);

}  // namespace miravue::player_service
