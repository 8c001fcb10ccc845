#pragma once
// What every request must show before a route runs. The service listens on loopback, where
// every web page of every browser on the machine can reach it: a page may send requests (an
// <img>, a form) and, with a name of its own that resolves to 127.0.0.1, read the answers. So
// a request is answered only when it names our own host, and work or data only when it
// carries the token of a page the service made (in a header no other origin can send without
// a preflight, which is refused).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/authority.h"

namespace miravue::player_service {

// Paths of our routes are short; a long one is nobody's and only costs to match.
constexpr size_t kMaxRequestPath = 1024;
// A playback event is a small JSON object; anything larger is not one of the page's.
constexpr size_t kMaxEventBody = 16 * 1024;

// The Host values we answer: "127.0.0.1:PORT" and "localhost:PORT", "[::1]:PORT" when bound
// there, and the bound address itself when it is another literal.
std::vector<std::string> AllowedHosts(std::string_view bound_host, int port);

struct RequestFacts {
    std::string_view method;
    std::string_view target;
    std::string_view path;
    std::string_view host;
    std::string_view transfer_encoding;
    std::optional<std::string_view> content_length;
    Authority authority = Authority::kPageToken;  // what the route asked for wants
    bool holds_page = false;  // its X-Miravue-Page header names a page the service made
};

struct Refusal {
    int status = 0;
    std::string reason;  // one line, for the answer's body
};

// Nullopt when the request may go on to its route.
std::optional<Refusal> GuardRequest(const RequestFacts& request,
                                    const std::vector<std::string>& allowed_hosts);

}  // namespace miravue::player_service
