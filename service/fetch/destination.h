#pragma once
// Where the service may fetch from. It fetches what the user copied; a page, a redirect or a
// resolver's answer must not turn that into a request to the user's own machine or network
// (a router's admin page, a database on 127.0.0.1) that the user never named.

#include <string>
#include <string_view>

namespace miravue::player_service {

// Loopback, private (RFC 1918, IPv6 unique local), link-local, unspecified, multicast and the
// like: any address that is not out on the internet. An address that is no IP literal counts as
// internal, so that what cannot be judged is not fetched.
bool IsInternalAddress(std::string_view ip_literal);

// Whether a request may go to `host` (a name or literal, as in a URL), whose name resolved to
// `address`: always to an address out on the internet, and to an internal one only when it is
// the very host the user's own address named.
bool MayFetchFrom(std::string_view host, std::string_view address, std::string_view users_host);

}  // namespace miravue::player_service
