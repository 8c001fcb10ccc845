#pragma once
// What the user copied, read once: the kind of address it is and, for a magnet link (or an
// info hash copied alone), the link as parsed. The page and the torrent engine take this value
// and read the text no further.

#include <string>
#include <string_view>

#include "resolve/magnet_link.h"

namespace miravue::player_service {

enum class AddressKind {
    kEmpty,   // nothing was on the clipboard
    kMedia,   // an http or https URL: played, or resolved first
    kMagnet,  // a magnet link
    kText,    // anything else, shown as it stands
};

// Of an address already trimmed, as a request gives it.
AddressKind ClassifyAddress(std::string_view utf8_address);

struct Address {
    AddressKind kind = AddressKind::kEmpty;
    // UTF-8, trimmed as the request gave it; an info hash copied alone becomes its magnet link.
    std::string text;
    // For kMagnet: the link as parsed, or why it is not one this player can use.
    MagnetParse magnet;
};

// Of an address already trimmed, as a request gives it.
Address ReadAddress(std::string_view utf8_address);

}  // namespace miravue::player_service
