#pragma once
// How the service's torrent engine is set up, from the command line and the XDG folders.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace miravue::player_service {

struct PeerAddress {
    std::string ip;  // a literal IPv4 or IPv6 address
    int port = 0;
};

// Ten films' worth: enough for a season to stay, small beside today's disks.
constexpr std::int64_t kDefaultDownloadCapGiB = 10;

struct TorrentOptions {
    std::filesystem::path state_dir;     // DHT nodes and resume data
    std::filesystem::path download_dir;  // one folder per torrent, named by its info hash
    // Finished and earlier torrents beyond this many bytes are removed, oldest first.
    std::int64_t download_cap = kDefaultDownloadCapGiB << 30;
    bool keep = false;  // never remove downloads
    std::vector<PeerAddress> peers;
    bool dht = true;
    // Public trackers for magnet links that name none.
    bool default_trackers = true;
    int listen_port = 0;  // 0: the engine picks one
    std::string listen_address = "0.0.0.0";
    std::chrono::seconds no_peers_after{30};
    std::chrono::seconds metadata_timeout{60};
    // How long one HTTP read waits for its pieces before it ends with an error.
    std::chrono::seconds stream_wait{20};
    // How long a torrent stays in the swarm once no page shows it: long enough for a reload or
    // a second look, short enough that closing the player stops the uploads.
    std::chrono::seconds idle_grace{60};
};

// "HOST:PORT" with a literal IPv4 address, "localhost", or "[IPv6]:PORT". Nullopt otherwise.
std::optional<PeerAddress> ParsePeerAddress(std::string_view text);

// The folders the XDG base directory rules give for `environment` (HOME, XDG_STATE_HOME,
// XDG_CACHE_HOME): $XDG_STATE_HOME/miravue (default ~/.local/state/miravue) and
// $XDG_CACHE_HOME/miravue/torrents (default ~/.cache/miravue/torrents). A relative XDG value
// is ignored, as the rules say.
std::filesystem::path DefaultStateDir(const std::map<std::string, std::string>& environment);
std::filesystem::path DefaultDownloadDir(const std::map<std::string, std::string>& environment);

}  // namespace miravue::player_service
