#pragma once
// Media whose server wants request headers a <video> cannot send (a Referer, a Cookie) is
// fetched by the service with those headers and handed to the page under /relay/<token>.
// Only what a resolver returned is ever relayed: the service is no open proxy.

#include <httplib.h>

#include <chrono>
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

    // Returns the path the page plays ("/relay/<token>").
    std::string Register(const std::string& url, const HeaderPairs& headers,
                         const std::string& users_host);
    std::optional<Target> Find(const std::string& token);

    // Answers GET /relay/<token>, Range requests included.
    void Serve(const httplib::Request& request, httplib::Response& response);

  private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Target target;
        Clock::time_point registered;
    };
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

}  // namespace miravue::player_service
