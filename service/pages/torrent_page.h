#pragma once
// The player page for a magnet link that the service streams: it polls the torrent's status,
// plays the chosen file as it downloads and lists the files.

#include <string>
#include <string_view>

#include "common/i18n/language.h"

namespace miravue::player_service {

// `info_hash` is 40 lower-case hex digits; `magnet_link` is shown as the user's address;
// `page_token` is what the page's own script sends with its requests.
std::string RenderTorrentPage(std::string_view magnet_link, std::string_view info_hash,
                              std::string_view page_token = {},
                              i18n::Language language = i18n::kEnglish);

}  // namespace miravue::player_service
