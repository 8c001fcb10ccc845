#pragma once
// Turns the address of a web page into the media it holds. The service knows resolvers only
// through this interface; the engine behind one (a subprocess, say) stays in its own files.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "fetch/pinned_host.h"
#include "resolve/media_kind.h"

namespace miravue::player_service {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

// The one format of a page's media that the player page will play.
struct ResolvedMedia {
    std::string url;      // the media file, or the playlist of a stream
    MediaType type;       // kVideo, kAudio or kHls
    HeaderPairs headers;  // request headers the media server wants (Referer, Cookie, ...)
    std::string title;    // the page's name for it; may be empty
    std::string format;   // a short description of the chosen format, for diagnostics
};

struct Resolution {
    bool ok = false;
    ResolvedMedia media;  // when ok
    std::string error;    // when not ok: why, in words a user understands
    std::string details;  // when not ok: what was found and why none of it plays, for the curious
    bool busy = false;    // not tried: as many resolutions run already as the service allows
    std::string embedded_player;  // when the media came from a player the page embeds: its page
};

class PageResolver {
  public:
    virtual ~PageResolver() = default;

    // Blocks while the page is fetched and read; bounded by the resolver's own timeout.
    virtual Resolution Resolve(const std::string& page_url) = 0;

    // As Resolve, for a page the user opened on `users_host`: a resolver that fetches through
    // the service's guard may reach that host even when it is internal, at its pinned addresses.
    virtual Resolution ResolveOnUsersHost(const std::string& page_url,
                                          const PinnedHost& users_host) {
        static_cast<void>(users_host);
        return Resolve(page_url);
    }

    // The same for a player that another page embeds: `referer`, that page, is what the
    // player's site expects to be told; `time_left` is what remains of the page's budget;
    // `users_host` is the host of the page the user opened.
    virtual Resolution ResolveEmbedded(const std::string& player_url, const std::string& referer,
                                       std::chrono::milliseconds time_left,
                                       const PinnedHost& users_host) {
        static_cast<void>(referer);
        static_cast<void>(time_left);
        static_cast<void>(users_host);
        return Resolve(player_url);
    }

    // What resolved the link, for the page's diagnostics line ("yt-dlp 2023.03.04"); empty
    // when it cannot be told.
    virtual std::string Describe() = 0;
};

}  // namespace miravue::player_service
