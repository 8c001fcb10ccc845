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

}  // namespace miravue::player_service
