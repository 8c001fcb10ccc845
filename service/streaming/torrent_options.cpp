/*
 * Builds the engine's settings from text and the environment. ParsePeerAddress checks a
 * "HOST:PORT" string of a manually given peer and accepts only literal addresses. The two folder
 * defaults share XdgBase, which looks up an XDG variable in the given map, not in the process
 * environment, and falls back to a folder under HOME.
 */
#include "streaming/torrent_options.h"

#include "os/ip_literal.h"
#include "text/whole_number.h"

namespace miravue::player_service {

namespace {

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
    // An unset HOME gives an empty string here, so the result is then the relative path, such as
    // ".local/state".
    return std::filesystem::path(Lookup(environment, "HOME")) / fallback_under_home;
}

}  // namespace

std::optional<PeerAddress> ParsePeerAddress(std::string_view text) {
    std::string host;
    std::string_view port_text;
    // With brackets, the host is what lies between them and a colon must follow the bracket at
    // once: "[::1]:6881" gives "::1" and "6881", while "[::1]6881" and "[::1]" are refused.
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
        // The last colon splits host from port. An unbracketed IPv6 address therefore leaves
        // colons in the host, and the IPv4 check refuses it.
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
    // Port 0 and anything above 65535 are refused, as is an empty port after the colon.
    const auto port = ParseWholeNumber(port_text, 1, 65535);
    if (!port) {
        return std::nullopt;
    }
    return PeerAddress{host, static_cast<int>(*port)};
}

std::filesystem::path DefaultStateDir(const std::map<std::string, std::string>& environment) {
    return XdgBase(environment, "XDG_STATE_HOME", ".local/state") / "miravue";
}

std::filesystem::path DefaultDownloadDir(const std::map<std::string, std::string>& environment) {
    return XdgBase(environment, "XDG_CACHE_HOME", ".cache") / "miravue" / "torrents";
}

}  // namespace miravue::player_service
