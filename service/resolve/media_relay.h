#pragma once
// Media whose server wants request headers a <video> cannot send (a Referer, a Cookie) is
// fetched by the service with those headers and handed to the page under /relay/<token>.
// An HLS stream's playlists are handed over rewritten, each address in them relayed in turn
// under /relay/<token>/<n>. Only what a resolver returned, and what its playlists name, is
// ever relayed: the service is no open proxy.

#include <httplib.h>

#include <mutex>
#include <string>
#include <vector>

#include "resolve/relay_book.h"

namespace miravue::player_service {

class MediaRelay {
  public:
    using Target = RelayTarget;
    using Kind = RelayKind;

    // Returns the path the page plays ("/relay/<token>").
    std::string Register(const std::string& url, const HeaderPairs& headers,
                         const PinnedHost& users_host, Kind kind = Kind::kMedia);

    // Forgets the streams of these tokens: their page has gone.
    void Forget(const std::vector<std::string>& tokens);

    // Answers GET /relay/<token> and, with `part` <n>, /relay/<token>/<n>; httplib answers the
    // Range requests from it.
    void Serve(const std::string& token, const std::string& part, httplib::Response& response);

  private:
    // The relay path of `url` as `token`'s stream names it.
    std::string NameInStream(const std::string& token, const std::string& url, bool playlist);
    // The playlist at `target` as `token`'s stream hands it to the page.
    void ServePlaylist(const std::string& token, const Target& target, httplib::Response& response);

    std::mutex mutex_;
    RelayBook book_;
};

}  // namespace miravue::player_service
