#pragma once
// The service's command line: one table of options, each with its help line and how its value
// is taken, so a new option is one entry.

#include <string>
#include <vector>

#include "http/service_defaults.h"
#include "streaming/torrent_options.h"

namespace miravue::player_service {

struct Options {
    int port = kDefaultPort;
    std::string host = kDefaultHost;
    std::string log_path;
    std::string key_file;  // empty: the login's usual place
    std::string yt_dlp = "yt-dlp";
    std::string yt_dlp_config;  // empty: yt-dlp reads no configuration
    std::string cookies_from_browser;
    bool history = true;  // --no-history: nothing played is remembered, and the old is forgotten //
                          // empty: yt-dlp reads no browser's cookies
    bool torrents = true;  // stream magnet links (where the build has the engine)
    TorrentOptions torrent;
    bool logon = false;  // started at logon: a failure to start is also shown on the desktop
};

struct OptionsOutcome {
    enum class Action { kRun, kHelp, kFail } action = Action::kRun;
    std::string message;  // the usage for kHelp, the reason for kFail
};

std::string Usage();

// argv[0] is the program's name and is skipped.
OptionsOutcome ParseOptions(const std::vector<std::string>& argv, Options& options);

}  // namespace miravue::player_service
