#pragma once
// The torrent status the page polls, as JSON.

#include <string>

#include "streaming/torrent_streamer.h"

namespace miravue::player_service {

// {"phase": "metadata"|"downloading"|"complete"|"failed", "name", "peers", "downloadRate",
//  "uploadRate", "progress", "bufferedAhead", "error", "seconds", "chosen" (index or null),
//  "files": [{"index", "path", "size", "playable": "video"|"audio"|"", "type"}]}
// Bytes of a name that are not UTF-8 become U+FFFD, so that the page's parser never fails on a
// torrent's odd file name.
std::string StatusJson(const TorrentStatus& status);

}  // namespace miravue::player_service
