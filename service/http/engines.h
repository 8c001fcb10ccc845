#pragma once
// The engines the service plays through. Each is optional: a build or a machine without one
// still serves the page, which then says what it cannot do.

#include <memory>

#include "resolve/page_resolver.h"
#include "streaming/torrent_streamer.h"

namespace miravue::player_service {

struct Engines {
    std::unique_ptr<PageResolver> page_resolver;  // web page links to their media
    std::unique_ptr<TorrentStreamer> torrents;    // magnet links, streamed as they download
};

}  // namespace miravue::player_service
