#pragma once
// The player page for a magnet link that the service streams: it polls the torrent's status,
// plays the chosen file as it downloads and lists the files.

#include <string>
#include <string_view>

namespace miravue::player_service {

// The 40 lower-case hex digits of a magnet link's info hash, also when the link gives it in
// base32; empty when it has none.
std::string MagnetHexHash(std::string_view magnet_link);

// `info_hash` is 40 lower-case hex digits; `magnet_link` is shown as the user's address.
std::string RenderTorrentPage(std::string_view magnet_link, std::string_view info_hash);

}  // namespace miravue::player_service
