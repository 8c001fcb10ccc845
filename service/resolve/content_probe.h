#pragma once
// Asking a media server what an address holds, before the page commits to a player.

#include <chrono>
#include <string>

#include "fetch/pinned_host.h"

namespace miravue::player_service {

struct ProbeResult {
    bool reached = false;      // an HTTP answer came back
    int status = 0;            // its status, after redirects
    std::string content_type;  // its Content-Type, as sent
    std::string error;         // when not reached: why
};

// The probe is a ranged GET of the first byte rather than a HEAD: servers of signed links
// often sign one method only, and some refuse HEAD outright. The body is never read.
// Redirects are followed, to no internal host but `users_host`, the host of the address the
// user opened, at its pinned addresses. Bounded by `timeout` for connecting and for the answer
// of each hop.
ProbeResult ProbeMedia(const std::string& url, const PinnedHost& users_host,
                       std::chrono::milliseconds timeout);

}  // namespace miravue::player_service
