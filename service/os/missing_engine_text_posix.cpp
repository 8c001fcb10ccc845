#include "os/missing_engine_text.h"

namespace miravue::player_service {

std::string NoPageResolverText() {
    return "this address is a web page, and this service has no resolver to find the video in it";
}

std::string NoTorrentStreamerText() {
    return "Open the link in a BitTorrent client to fetch the files.";
}

}  // namespace miravue::player_service
