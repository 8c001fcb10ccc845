// Builds without the BitTorrent engine: magnet links are shown with their info hash.

#include "torrent_engine.h"

namespace miravue::player_service {

std::unique_ptr<TorrentStreamer> StartTorrentStreamer(const TorrentOptions&, std::string& error) {
    error = "this build streams no torrents; magnet links are shown, not played";
    return nullptr;
}

}  // namespace miravue::player_service
