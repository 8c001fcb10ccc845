/*
 * Builds the engines for POSIX: the yt-dlp page resolver always, and the torrent streamer unless
 * torrents were turned off. Default folders come from a copy of HOME and the XDG variables, and
 * the service's own folders are narrowed before the streamer starts; a download folder the user
 * named is left as it is. A streamer that fails to start leaves engines.torrents empty and only
 * logs to stderr.
 */
#include "resolve/ytdlp_resolver.h"
#include "setup/engines_default.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "os/private_file.h"
#include "streaming/torrent_engine.h"

namespace miravue::player_service {

Engines MakeDefaultEngines(const Options& options) {
    Engines engines;
    YtDlpSettings ytdlp;
    ytdlp.program = options.yt_dlp;
    ytdlp.config_file = options.yt_dlp_config;
    ytdlp.cookies_from_browser = options.cookies_from_browser;
    engines.page_resolver = MakeYtDlpResolver(std::move(ytdlp));
    if (options.torrents) {
        std::map<std::string, std::string> environment;
        // Only variables that are set go into the map, so an unset one is absent rather than
        // empty.
        for (const char* name : {"HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
            if (const char* value = std::getenv(name)) {
                environment[name] = value;
            }
        }
        TorrentOptions torrent = options.torrent;
        torrent.state_dir = DefaultStateDir(environment);
        NarrowOwnFolder(torrent.state_dir);
        NarrowOwnFolder(torrent.state_dir / "resume");
        if (torrent.download_dir.empty()) {
            // Ours, unlike a folder the user named with --download-dir.
            torrent.download_dir = DefaultDownloadDir(environment);
            NarrowOwnFolder(torrent.download_dir.parent_path());
            NarrowOwnFolder(torrent.download_dir);
        }
        std::string error;
        engines.torrents = StartTorrentStreamer(torrent, error);
        if (!engines.torrents) {
            // The rest of the player still works: magnet links are shown instead of played.
            std::fprintf(stderr, "miravue-player-service: torrents: %s\n", error.c_str());
        }
    }
    return engines;
}

}  // namespace miravue::player_service
