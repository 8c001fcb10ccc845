#pragma once
// The players a web page embeds from elsewhere (<iframe> and <embed> sources), for the pages
// whose own markup holds no video: most sites put their player in a frame.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "fetch/http_url.h"
#include "fetch/pinned_host.h"

namespace miravue::player_service {

// At most this many are tried: a page's first frames are its players; later ones are ads.
constexpr size_t kMaxEmbeddedPlayers = 4;
// The part of a page that is read for them.
constexpr size_t kMaxPageBytes = 2 * 1024 * 1024;

// The http(s) addresses of the page's <iframe src> and <embed src>, made absolute against
// `page`, each once, in the page's order, at most kMaxEmbeddedPlayers.
std::vector<std::string> EmbeddedPlayers(std::string_view html, const HttpUrl& page);

struct EmbeddedPlayer {
    std::string url;
    std::string refusal;  // when set, why it is not asked (an internal host the user did not name)
};

// The players embedded in the page at `page_url`, fetched with the service's checks on every
// hop, each player's host checked as well; empty when the page cannot be read.
std::vector<EmbeddedPlayer> FindEmbeddedPlayers(const std::string& page_url,
                                                const PinnedHost& users_host,
                                                std::chrono::milliseconds timeout);

}  // namespace miravue::player_service
