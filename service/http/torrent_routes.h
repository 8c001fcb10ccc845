#pragma once
// The HTTP side of torrent streaming: a torrent's status and its files by index.

#include <httplib.h>

#include "streaming/torrent_streamer.h"

namespace miravue::player_service {

//   GET /torrent/<info hash>/status      the status JSON the page polls
//   GET /stream/<info hash>/<file index> the file, with Range
// Only torrents the streamer holds and files by their index are served: no request ever names
// a path on disk.
void AddTorrentRoutes(httplib::Server& server, TorrentStreamer& streamer);

// httplib refuses a malformed Range itself, before any route: for a stream, this adds what a
// 416 answer tells the client, the file's length. Other responses are left as they are.
void CompleteRangeRefusal(TorrentStreamer& streamer, const httplib::Request& request,
                          httplib::Response& response);

}  // namespace miravue::player_service
