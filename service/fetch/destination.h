#pragma once
// Where the service may fetch from. It fetches what the user copied; a page, a redirect or a
// resolver's answer must not turn that into a request to the user's own machine or network
// (a router's admin page, a database on 127.0.0.1) that the user never named.

#include <string>
#include <string_view>

#include "fetch/pinned_host.h"

namespace miravue::player_service {

// Loopback, private (RFC 1918, IPv6 unique local), link-local, unspecified, multicast and the
// like: any address that is not out on the internet. An address that is no IP literal counts as
// internal, so that what cannot be judged is not fetched.
bool IsInternalAddress(std::string_view ip_literal);

// Whether a request may go to `host` (a name or literal, as in a URL), whose name resolved to
// `address`: always to an address out on the internet, and to an internal one only when it is
// the very host the user's own address named, at an address that host is pinned to.
bool MayFetchFrom(std::string_view host, std::string_view address, const PinnedHost& users_host);

// Where a request for `host` goes: the address to connect to, or why there is none.
struct CheckedDestination {
    std::string address;   // empty when refused or unresolved
    bool refused = false;  // internal, and not the user's host at its pinned addresses
    std::string error;     // when no address: why, in words for the page
};

// Resolves `host` (the user's host: its pinned addresses, never a new resolution) and picks the
// first address a request may go to. The caller connects to that very address, so the name
// cannot resolve elsewhere between the check and the connection.
CheckedDestination CheckDestination(std::string_view host, const PinnedHost& users_host,
                                    const HostResolver& resolve);

}  // namespace miravue::player_service
