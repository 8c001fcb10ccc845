#pragma once
// The order a torrent plays in: a torrent of several episodes in natural order ("E2" before
// "E10"), without the samples and trailers that travel with them, and the file it starts with.

#include <optional>
#include <string_view>
#include <vector>

#include "streaming/torrent_streamer.h"

namespace miravue::player_service {

// Case-insensitive, with runs of digits compared by their value ("Show 2" < "Show 10").
bool NaturalLess(std::string_view a, std::string_view b);

// The indices of the torrent's episodes in play order; fewer than two means no series.
std::vector<int> EpisodesOf(const std::vector<TorrentFile>& files);

// The file played last, when there is one and it plays; else a series' first episode; else the
// largest video file, else the largest audio file; nullopt when there is none of these.
std::optional<int> ChooseFileToPlay(const std::vector<TorrentFile>& files,
                                    std::optional<int> played_last = std::nullopt);

}  // namespace miravue::player_service
