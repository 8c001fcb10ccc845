#pragma once
// The engines this build of the service plays through, set up from its options.

#include <string>

#include "engines.h"
#include "options.h"

namespace miravue::player_service {

Engines MakeDefaultEngines(const Options& options);

// What the page says of a link that needs an engine this build does not have: a web page link
// with no page resolver, a magnet link with no torrent streamer.
std::string NoPageResolverText();
std::string NoTorrentStreamerText();

}  // namespace miravue::player_service
