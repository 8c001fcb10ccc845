#pragma once
// An HLS playlist whose server wants headers the page cannot send is handed to the page with
// every address in it (variants, renditions, segments, keys, init sections) pointing at the
// service's relay, which fetches each with those headers. The playlist is read line by line
// (hls_playlist.h) and written anew: what the rewrite cannot read is left out, never passed on,
// since an address the relay missed would reach the page as it is, and a relative one would
// then name the service's own origin.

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

// `playlist` written anew with LF line ends, each address (URI lines and the URI attribute of
// the tags that carry one) resolved against `base` and replaced by what `relayed` gives.
// data: and skd: addresses of segments, keys and the like stay as they are: they are read in
// place, never fetched from a server; as a playlist they are left out. A line naming any other
// address that is no http(s) place, a tag that may carry an address whose attribute list is
// malformed, and any line that is no tag, comment, address or blank are left out.
std::string RewritePlaylistAddresses(std::string_view playlist, const HttpUrl& base,
                                     const RelayAddress& relayed);

}  // namespace miravue::player_service
