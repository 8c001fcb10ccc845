#pragma once
// Splitting an http(s) address into what an HTTP client connects to and what it asks for.

#include <optional>
#include <string>
#include <string_view>

namespace miravue::player_service {

struct HttpUrl {
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // a name, an IPv4 address, or an IPv6 address in brackets
    int port = 0;
    std::string target;  // path and query, at least "/"; the fragment is dropped

    std::string Origin() const { return scheme + "://" + host + ":" + std::to_string(port); }
};

// Empty for anything but a well-formed http or https URL. User information before an "@" is
// dropped: a probe never sends credentials that were pasted into an address.
std::optional<HttpUrl> ParseHttpUrl(std::string_view url);

}  // namespace miravue::player_service
