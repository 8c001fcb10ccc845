#pragma once
// What the page says of a link that needs an engine this build does not have: a web page link
// with no page resolver, a magnet link with no torrent streamer. Each system's build has its own
// engines, so each says it in its own words.

#include <string>

namespace miravue::player_service {

std::string NoPageResolverText();
std::string NoTorrentStreamerText();

}  // namespace miravue::player_service
