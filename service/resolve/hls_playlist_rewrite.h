#pragma once
// An HLS playlist whose server wants headers the page cannot send is handed to the page with
// every address in it (variants, renditions, segments, keys, init sections) pointing at the
// service's relay, which fetches each with those headers.

#include <functional>
#include <string>
#include <string_view>

#include "fetch/http_url.h"

namespace miravue::player_service {

// Whether an answer is an HLS playlist by its address's path or its Content-Type, for those a
// playlist names without saying what they are.
bool IsHlsPlaylist(std::string_view path, std::string_view content_type);

// Gives the relayed form of an absolute address; `playlist` says the playlist names it as a
// playlist of its own (a variant, a rendition), whose addresses must be relayed in turn.
using RelayAddress = std::function<std::string(const std::string& absolute, bool playlist)>;

// `playlist` with each address (URI lines and URI="..." attributes) resolved against `base`
// and replaced by what `relayed` gives. Addresses that are no http(s) place (data:, skd:)
// stay as they are: nothing can be relayed there.
std::string RewritePlaylistAddresses(std::string_view playlist, const HttpUrl& base,
                                     const RelayAddress& relayed);

}  // namespace miravue::player_service
