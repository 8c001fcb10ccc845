#include "setup/engines_default.h"

namespace miravue::player_service {

// Both engines (yt-dlp as a subprocess, the torrent engine) are Linux-only: the page says
// where such links play.
Engines MakeDefaultEngines(const Options&) {
    return {};
}

}  // namespace miravue::player_service
