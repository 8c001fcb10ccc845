#pragma once
// The trackers a torrent is announced to: those its magnet link names, or, for a link that
// names none (a bare info hash, a dropped .torrent's link), a few long-running public ones, so
// that peers are found without the DHT as well.

#include <string>
#include <vector>

#include "resolve/magnet_link.h"

namespace miravue::player_service {

// Open trackers that have answered for years and need no sign-up; `--no-default-trackers`
// leaves them out.
const std::vector<std::string>& DefaultTrackers();

std::vector<std::string> TrackersFor(const MagnetLink& link, bool add_defaults);

}  // namespace miravue::player_service
