#pragma once
// Test helper: what a player page's script reads and asks, as the page does it: its token from
// its HTML, and the address it is handed for a file of its torrent.

#include <httplib.h>

#include <string>

namespace miravue::player_service {

// The token that a page's HTML hands its own script; empty when it has none.
inline std::string PageTokenIn(const std::string& html) {
    const std::string meta = "<meta name=\"miravue-page\" content=\"";
    const size_t at = html.find(meta);
    return at == std::string::npos ? std::string() : html.substr(at + meta.size(), 32);
}

// The address a torrent page's script (`page`, with its token) is handed for a file of its
// torrent; empty when the service handed none.
inline std::string StreamPath(httplib::Client& page, const std::string& hash, int file) {
    const auto answer = page.Get("/torrent/" + hash + "/stream/" + std::to_string(file));
    if (!answer || answer->status != 200) {
        return {};
    }
    const size_t at = answer->body.find("\"/stream/");
    return at == std::string::npos
               ? std::string()
               : answer->body.substr(at + 1, answer->body.find('"', at + 1) - at - 1);
}

}  // namespace miravue::player_service
