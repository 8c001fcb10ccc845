/*
 * Reads a trimmed address once: its case-insensitive prefix chooses the kind, and only magnet
 * links are parsed. Plain text that InfoHashHex accepts becomes a magnet link, so later code sees
 * one kind for both.
 */
#include "resolve/address.h"

#include "text/ascii.h"

namespace miravue::player_service {

AddressKind ClassifyAddress(std::string_view address) {
    if (address.empty()) {
        return AddressKind::kEmpty;
    }
    if (StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://")) {
        return AddressKind::kMedia;
    }
    if (StartsWithNoCase(address, "magnet:")) {
        return AddressKind::kMagnet;
    }
    return AddressKind::kText;
}

Address ReadAddress(std::string_view utf8_address) {
    Address address;
    address.text = std::string(utf8_address);
    address.kind = ClassifyAddress(address.text);
    if (address.kind == AddressKind::kMagnet) {
        address.magnet = ParseMagnet(address.text);
    } else if (address.kind == AddressKind::kText) {
        // An info hash copied alone (from a tracker's page, a chat) is that torrent's link.
        if (std::string hash = InfoHashHex(address.text); !hash.empty()) {
            // The magnet result is filled in directly rather than parsed: ok is set and only the
            // info hash is stored, while the text becomes MagnetOfHash's link so that the text
            // agrees with the kind.
            address.kind = AddressKind::kMagnet;
            address.text = MagnetOfHash(hash);
            address.magnet.ok = true;
            address.magnet.link.info_hash = std::move(hash);
        }
    }
    return address;
}

}  // namespace miravue::player_service
