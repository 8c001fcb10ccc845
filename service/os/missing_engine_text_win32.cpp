#include "os/missing_engine_text.h"

namespace miravue::player_service {

namespace {

// Both engines (yt-dlp as a subprocess, the torrent engine) are Linux-only here; a deployment
// that builds the program with its own key endpoint can serve these links from elsewhere.
constexpr const char* kElsewhere =
    "needs the Linux player service, or a player service given at build time";

}  // namespace

std::string NoPageResolverText() {
    return std::string("this address is a web page: finding the video in it ") + kElsewhere;
}

std::string NoTorrentStreamerText() {
    return std::string("Playing a magnet link ") + kElsewhere +
           ". Meanwhile, open the link in a BitTorrent client to fetch the files.";
}

}  // namespace miravue::player_service
