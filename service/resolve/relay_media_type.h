#pragma once
// The type the relay answers relayed bytes with: one of a few media types it chose itself, never
// the upstream server's word. A relayed answer comes from the service's own origin, where a
// text/html (or any XML or SVG) type would make it a page of that origin.

#include <string_view>

namespace miravue::player_service {

// One of a fixed set of media types: the upstream type when it is one of them, else the one
// the address's extension names, else application/octet-stream. `path` is the address's path
// (a query after it is ignored).
std::string_view RelayedMediaType(std::string_view path, std::string_view upstream_type);

}  // namespace miravue::player_service
