#pragma once
// Starting the service's torrent engine. Each build links one implementation: the BitTorrent
// engine where it is available, or one that says torrents are not streamed.

#include <memory>
#include <string>

#include "torrent_options.h"
#include "torrent_streamer.h"

namespace miravue::player_service {

// Starts the engine with its saved state. Null, with `error` set, when it cannot: a folder
// that cannot be made, an engine that refuses its settings, or no engine in this build.
std::unique_ptr<TorrentStreamer> StartTorrentStreamer(const TorrentOptions& options,
                                                      std::string& error);

}  // namespace miravue::player_service
