#pragma once
// A magnet link as people copy it: the info hash and everything that helps find the torrent's
// peers (trackers, peer addresses, web seeds) and its name.

#include <string>
#include <string_view>
#include <vector>

namespace miravue::player_service {

// A link's parameters beyond these are not read: real links carry a few dozen trackers.
constexpr size_t kMaxMagnetParameters = 256;

struct MagnetLink {
    std::string info_hash;               // 40 lower-case hex digits (a base32 hash is converted)
    std::string name;                    // "dn", decoded; empty when the link has none
    std::vector<std::string> trackers;   // "tr", decoded, each once, in the link's order
    std::vector<std::string> peers;      // "x.pe", HOST:PORT
    std::vector<std::string> web_seeds;  // "ws", decoded
};

struct MagnetParse {
    bool ok = false;
    MagnetLink link;
    std::string error;  // why the text is not a magnet link this player can use
};

// Reads "magnet:?xt=urn:btih:...&dn=...&tr=..." (the scheme in any case, "&amp;" separators
// as copied out of a web page's source), or a bare info hash copied alone (40 hex digits or
// 32 base32 letters), which plays as the magnet link of that hash.
MagnetParse ParseMagnet(std::string_view text);

// The magnet prefix followed by the info hash.
std::string MagnetOfHash(std::string_view info_hash);

// The info hash in either of its written forms, as 40 lower-case hex digits; empty when the
// text is neither.
std::string InfoHashHex(std::string_view hash);

}  // namespace miravue::player_service
