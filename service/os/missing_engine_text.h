#pragma once
// What the page says of a link that needs an engine this build does not have: a web page link
// with no page resolver, a magnet link with no torrent streamer. Each system's build has its own
// engines, so each says it in its own words. In English, as the catalog's key: the caller
// translates it (i18n::Tr) once it knows the viewer's language.

#include <string_view>

namespace miravue::player_service {

std::string_view NoPageResolverText();
std::string_view NoTorrentStreamerText();

}  // namespace miravue::player_service
