#pragma once
// Starting the service's torrent engine, where the build has one (Linux); elsewhere the
// service's engines leave torrents out and no one calls this.

#include <memory>
#include <string>

#include "streaming/torrent_options.h"
#include "streaming/torrent_streamer.h"

namespace miravue::player_service {

// Starts the engine with its saved state. Null, with `error` set, when it cannot: a folder
// that cannot be made, or an engine that refuses its settings.
std::unique_ptr<TorrentStreamer> StartTorrentStreamer(const TorrentOptions& options,
                                                      std::string& error);

}  // namespace miravue::player_service
