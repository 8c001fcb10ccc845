#pragma once
// The start of a magnet link that names a torrent by its BitTorrent v1 info hash: the program
// plays a dropped torrent as this prefix followed by the hash, and everything that writes or
// reads such a link uses this one definition.

namespace miravue {

inline constexpr char kMagnetPrefix[] = "magnet:?xt=urn:btih:";

}  // namespace miravue
