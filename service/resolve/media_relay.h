#pragma once
// Media whose server wants request headers a <video> cannot send (a Referer, a Cookie) is
// fetched by the service with those headers and handed to the page under /relay/<token>.
// An HLS stream's playlists are handed over rewritten, each address in them relayed in turn
// under /relay/<token>/<n>. Only what a resolver returned, and what its playlists name, is
// ever relayed: the service is no open proxy.

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "resolve/page_resolver.h"

namespace miravue::player_service {

class MediaRelay {
  public:
    struct Target {
        std::string url;
        HeaderPairs headers;
        std::string users_host;  // of the page the user copied: the one internal host allowed
    };

    enum class Kind { kMedia, kHlsStream };

    // Returns the path the page plays ("/relay/<token>").
    std::string Register(const std::string& url, const HeaderPairs& headers,
                         const std::string& users_host, Kind kind = Kind::kMedia);

    // Answers GET /relay/<token> and /relay/<token>/<n>, Range requests included.
    void Serve(const httplib::Request& request, httplib::Response& response);

  private:
    using Clock = std::chrono::steady_clock;
    // What one relayed address is: where, with what, and whether it is a playlist to rewrite.
    struct Found {
        Target target;
        bool playlist = false;
    };
    // An address a stream's playlist named, and whether it is a playlist of its own.
    struct Named {
        std::string url;
        bool playlist = false;
    };
    struct Entry {
        Target target;
        Clock::time_point registered;
        Kind kind = Kind::kMedia;
        // What the stream's playlists named, by number; a live stream names new segments for
        // as long as it plays, so the oldest go first past a bound.
        std::map<std::int64_t, Named> named;
        std::map<std::string, std::int64_t> number_of;
        std::int64_t next_number = 0;
    };

    std::optional<Found> Find(const std::string& token, const std::string& part);
    // The relay path of `url` as `token`'s stream names it.
    std::string NameInStream(const std::string& token, const std::string& url, bool playlist);
    void ServePlaylist(const std::string& token, const Target& target, httplib::Response& response);

    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

}  // namespace miravue::player_service
