#pragma once
// Reads of a torrent's files on disk, without the engine: bytes that are proven there, and the
// proof itself.

#include <libtorrent/torrent_info.hpp>

#include <cstdint>
#include <filesystem>
#include <span>

#include "streaming/torrent_streamer.h"

namespace miravue::player_service::engine {

ReadResult ReadFromFile(const std::filesystem::path& path, std::int64_t offset,
                        std::span<char> into);

// Whether the piece's bytes in its files under `dir` hash to the piece's hash.
bool PieceIsWholeOnDisk(const lt::torrent_info& info, const std::filesystem::path& dir, int piece);

}  // namespace miravue::player_service::engine
