#include "streaming/torrent_options.h"

#include <cctype>
#include <charconv>

namespace miravue::player_service {

namespace {

bool ParseInt(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& out) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

// Four decimal parts of 0..255, no leading zeros (which some readers take for octal).
bool IsIpv4Literal(std::string_view text) {
    int parts = 0;
    while (true) {
        const size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        std::int64_t value = 0;
        if (part.size() > 1 && part.front() == '0') {
            return false;
        }
        if (!ParseInt(part, 0, 255, value)) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            return parts == 4;
        }
        text.remove_prefix(dot + 1);
    }
}

// The shape of an IPv6 literal (hex groups, colons, at most one "::", an IPv4 tail); the
// engine's own reading of the address is the final word.
bool IsIpv6Literal(std::string_view text) {
    if (text.size() < 2 || text.size() > 45 || text.find(':') == std::string_view::npos) {
        return false;
    }
    const size_t double_colon = text.find("::");
    if (double_colon != std::string_view::npos &&
        text.find("::", double_colon + 1) != std::string_view::npos) {
        return false;
    }
    const size_t last_colon = text.rfind(':');
    const std::string_view tail = text.substr(last_colon + 1);
    const bool ipv4_tail = tail.find('.') != std::string_view::npos;
    if (ipv4_tail && !IsIpv4Literal(tail)) {
        return false;
    }
    const std::string_view groups = ipv4_tail ? text.substr(0, last_colon + 1) : text;
    int digits = 0;
    for (const char c : groups) {
        if (c == ':') {
            digits = 0;
        } else if (std::isxdigit(static_cast<unsigned char>(c)) && ++digits <= 4) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

std::string Lookup(const std::map<std::string, std::string>& environment, const std::string& key) {
    const auto it = environment.find(key);
    return it == environment.end() ? std::string() : it->second;
}

// An XDG variable counts only when it holds an absolute path.
std::filesystem::path XdgBase(const std::map<std::string, std::string>& environment,
                              const std::string& variable, const char* fallback_under_home) {
    const std::filesystem::path value = Lookup(environment, variable);
    if (value.is_absolute()) {
        return value;
    }
    return std::filesystem::path(Lookup(environment, "HOME")) / fallback_under_home;
}

}  // namespace

std::optional<PeerAddress> ParsePeerAddress(std::string_view text) {
    std::string host;
    std::string_view port_text;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            return std::nullopt;
        }
        host = std::string(text.substr(1, close - 1));
        port_text = text.substr(close + 2);
        if (!IsIpv6Literal(host)) {
            return std::nullopt;
        }
    } else {
        const size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        host = std::string(text.substr(0, colon));
        port_text = text.substr(colon + 1);
        if (host == "localhost") {
            host = "127.0.0.1";
        }
        if (!IsIpv4Literal(host)) {
            return std::nullopt;
        }
    }
    std::int64_t port = 0;
    if (!ParseInt(port_text, 1, 65535, port)) {
        return std::nullopt;
    }
    return PeerAddress{host, static_cast<int>(port)};
}

std::filesystem::path DefaultStateDir(const std::map<std::string, std::string>& environment) {
    return XdgBase(environment, "XDG_STATE_HOME", ".local/state") / "miravue";
}

std::filesystem::path DefaultDownloadDir(const std::map<std::string, std::string>& environment) {
    return XdgBase(environment, "XDG_CACHE_HOME", ".cache") / "miravue" / "torrents";
}

const std::vector<TorrentOptionSpec>& TorrentOptionSpecs() {
    static const std::vector<TorrentOptionSpec> specs = {
        {"--download-dir", "DIR",
         "where torrents are stored (default $XDG_CACHE_HOME/miravue/torrents)"},
        {"--download-cap", "GIB", "remove the oldest torrents beyond this size (default 10)"},
        {"--keep", "", "never remove downloaded torrents"},
        {"--peer", "HOST:PORT", "a peer added to every torrent (repeatable)"},
        {"--no-dht", "", "find no peers in the DHT (nor by local discovery)"},
        {"--listen-port", "N", "BitTorrent port (default: one the engine picks)"},
        {"--listen-address", "IP", "BitTorrent address (default 0.0.0.0)"},
        {"--no-peers-after", "S", "say \"no peers\" after S seconds without one (default 30)"},
        {"--stream-wait", "S", "how long a read waits for its pieces (default 20)"},
    };
    return specs;
}

bool SetTorrentOption(std::string_view name, std::string_view value, TorrentOptions& options,
                      std::string& error) {
    const std::string text(value);
    std::int64_t number = 0;
    if (name == "--keep") {
        options.keep = true;
    } else if (name == "--no-dht") {
        options.dht = false;
    } else if (name == "--download-dir") {
        if (text.empty()) {
            error = "--download-dir needs a folder";
        }
        options.download_dir = text;
    } else if (name == "--download-cap") {
        // Whole GiB: a cap of a few bytes would only ever remove what is playing next.
        if (!ParseInt(text, 1, std::int64_t{1} << 20, number)) {
            error = "bad download cap \"" + text + "\" (whole GiB, at least 1)";
        }
        options.download_cap = number << 30;
    } else if (name == "--peer") {
        if (const auto peer = ParsePeerAddress(text)) {
            options.peers.push_back(*peer);
        } else {
            error = "bad peer \"" + text + "\" (IP:PORT, [IPv6]:PORT or localhost:PORT)";
        }
    } else if (name == "--listen-port") {
        if (!ParseInt(text, 0, 65535, number)) {
            error = "bad listen port \"" + text + "\" (0..65535)";
        }
        options.listen_port = static_cast<int>(number);
    } else if (name == "--listen-address") {
        if (!IsIpv4Literal(text) && !IsIpv6Literal(text)) {
            error = "bad listen address \"" + text + "\" (an IP address)";
        }
        options.listen_address = text;
    } else if (name == "--no-peers-after" || name == "--stream-wait") {
        if (!ParseInt(text, 1, 24 * 3600, number)) {
            error = "bad time \"" + text + "\" for " + std::string(name) + " (seconds, at least 1)";
        }
        (name == "--stream-wait" ? options.stream_wait : options.no_peers_after) =
            std::chrono::seconds(number);
    } else {
        error = "unknown torrent option " + std::string(name);
    }
    return error.empty();
}

}  // namespace miravue::player_service
