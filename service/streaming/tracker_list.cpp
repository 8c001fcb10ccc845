/*
 * Picks the trackers for a magnet link, and keeps the built-in list in a function-local static
 * built once.
 */
#include "streaming/tracker_list.h"

namespace miravue::player_service {

const std::vector<std::string>& DefaultTrackers() {
    static const std::vector<std::string> trackers = {
        "udp://tracker.opentrackr.org:1337/announce", "udp://open.stealth.si:80/announce",
        "udp://tracker.torrent.eu.org:451/announce",  "udp://exodus.desync.com:6969/announce",
        "udp://open.demonii.com:1337/announce",
    };
    return trackers;
}

std::vector<std::string> TrackersFor(const MagnetLink& link, bool add_defaults) {
    // A link's own trackers always win. With defaults turned off, a link that names none gets an
    // empty list.
    if (!link.trackers.empty() || !add_defaults) {
        return link.trackers;
    }
    return DefaultTrackers();
}

}  // namespace miravue::player_service
