#pragma once
// From an http(s) address to what the page plays: its extension, else the Content-Type its
// server sends, else the page resolver.

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "resolve/content_probe.h"
#include "resolve/embedded_players.h"
#include "resolve/page_resolver.h"
#include "resolve/resolution_cache.h"

namespace miravue::player_service {

struct PlaySource {
    bool ok = false;
    MediaType type;
    std::string url;      // the media or playlist, as its server has it
    HeaderPairs headers;  // what its server wants sent along; the service relays then
    std::string title;
    std::string format;    // the resolver's format, for diagnostics
    std::string resolver;  // what resolved a page link; empty for direct media
    int http_status = 0;   // the media server's answer to the probe, when one was made
    std::string error;     // when not ok: the reason shown to the user
    std::string details;   // when not ok: what was tried, shown on request
    bool busy = false;     // not tried now: the service runs as many resolutions as it allows
};

class AddressResolver {
  public:
    using Probe = std::function<ProbeResult(const std::string& url)>;
    // The players a page embeds; empty: they are not looked for.
    using FindPlayers = std::function<std::vector<EmbeddedPlayer>(const std::string& page_url)>;
    // The pin of the host of an address the user opened; empty: no host is the user's.
    using PinOf = std::function<PinnedHost(const std::string& url)>;

    // `page_resolver` may be null: page links are then shown as links, with the reason.
    AddressResolver(Probe probe, PageResolver* page_resolver, FindPlayers find_players = {},
                    PinOf pin_of = {});
    AddressResolver(const AddressResolver&) = delete;
    AddressResolver& operator=(const AddressResolver&) = delete;

    PlaySource Resolve(const std::string& url);

  private:
    PlaySource FromPage(const std::string& url);
    // When the resolver finds nothing on the page itself: the players it embeds, in turn.
    std::optional<Resolution> FromEmbeddedPlayers(const std::string& url,
                                                  std::chrono::steady_clock::time_point deadline,
                                                  std::string& tried);

    // A page resolution whose answer the probe made needless: it runs on to its end (its
    // resolver's time limit bounds it) and is waited for before the resolver goes.
    void LetFinish(std::future<PlaySource> resolution);

    Probe probe_;
    PageResolver* page_resolver_;
    FindPlayers find_players_;
    PinOf pin_of_;
    ResolutionCache cache_;
    std::mutex unneeded_mutex_;
    std::vector<std::future<PlaySource>> unneeded_;  // last: the others outlive its waits
};

}  // namespace miravue::player_service
