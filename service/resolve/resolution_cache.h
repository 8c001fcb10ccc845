#pragma once
// Recently resolved page links, so that reloading the page or pressing F9 again on the same
// link does not wait for the resolver a second time.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "resolve/page_resolver.h"

namespace miravue::player_service {

class ResolutionCache {
  public:
    using Clock = std::chrono::steady_clock;

    // Media links that sites hand out expire within minutes to hours; five minutes stays
    // well inside that. A handful of entries is all one user's clipboard needs.
    explicit ResolutionCache(std::chrono::seconds lifetime = std::chrono::minutes(5),
                             size_t capacity = 32);

    std::optional<Resolution> Find(const std::string& page_url, Clock::time_point now);
    void Store(const std::string& page_url, const Resolution& resolution, Clock::time_point now);

  private:
    struct Entry {
        Resolution resolution;
        Clock::time_point stored;
    };
    std::chrono::seconds lifetime_;
    size_t capacity_;
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

}  // namespace miravue::player_service
