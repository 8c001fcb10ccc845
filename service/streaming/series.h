#pragma once
// A torrent of several episodes, as the page plays them: in natural order ("E2" before "E10"),
// without the samples and trailers that travel with them.

#include <string_view>
#include <vector>

#include "streaming/torrent_streamer.h"

namespace miravue::player_service {

// Case-insensitive, with runs of digits compared by their value ("Show 2" < "Show 10").
bool NaturalLess(std::string_view a, std::string_view b);

// The indices of the torrent's episodes in play order; fewer than two means no series.
std::vector<int> EpisodesOf(const std::vector<TorrentFile>& files);

}  // namespace miravue::player_service
