#include "os/missing_engine_text.h"

#include "common/i18n/translate.h"

namespace miravue::player_service {

using i18n::N_;

// Both engines (yt-dlp as a subprocess, the torrent engine) are Linux-only here; a deployment
// that builds the program with its own key endpoint can serve these links from elsewhere.

std::string_view NoPageResolverText() {
    return N_(
        "this address is a web page: finding the video in it needs the Linux player "
        "service, or a player service given at build time");
}

std::string_view NoTorrentStreamerText() {
    return N_(
        "Playing a magnet link needs the Linux player service, or a player service given "
        "at build time. Meanwhile, open the link in a BitTorrent client to fetch the "
        "files.");
}

}  // namespace miravue::player_service
