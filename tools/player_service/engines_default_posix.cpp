#include "engines_default.h"
#include "ytdlp_resolver.h"

namespace miravue::player_service {

Engines MakeDefaultEngines(const Options& options) {
    Engines engines;
    YtDlpSettings ytdlp;
    ytdlp.program = options.yt_dlp;
    engines.page_resolver = MakeYtDlpResolver(std::move(ytdlp));
    return engines;
}

std::string NoPageResolverText() {
    return "this address is a web page, and this service has no resolver to find the video in it";
}

std::string NoTorrentStreamerText() {
    return "Open the link in a BitTorrent client to fetch the files.";
}

}  // namespace miravue::player_service
