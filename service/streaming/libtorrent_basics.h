#pragma once
// What every file of the libtorrent engine shares: its clock and limits, hashes as text, the
// engine's errors read, and the session's settings.

#include <libtorrent/error_code.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/sha1_hash.hpp>
#include <libtorrent/torrent_handle.hpp>

#include <boost/shared_array.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "streaming/piece_cache.h"
#include "streaming/torrent_options.h"

namespace miravue::player_service::engine {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Uploads are a courtesy to the swarm, not the point: a rate that leaves a home line free.
constexpr int kUploadLimit = 1 << 20;
// Pieces kept in memory between the engine's read and the HTTP side; enough for a few readers.
constexpr std::int64_t kPieceCacheBytes = 48 << 20;
constexpr auto kTickInterval = std::chrono::milliseconds(500);
constexpr auto kPeerRetryInterval = std::chrono::seconds(3);
constexpr auto kResumeSaveInterval = std::chrono::seconds(30);
constexpr int kPartFileRetries = 5;
// What a stopping service waits for the engine's resume data; the whole stop must fit in 2 s.
constexpr auto kShutdownSaveWait = std::chrono::milliseconds(1200);

bool IsDiskFull(const lt::error_code& error);
// The engine's buffer stays alive for as long as any reader copies out of the cached piece.
CachedPiece CachedFrom(const boost::shared_array<char>& buffer, int size);
std::string Hex(const lt::sha1_hash& hash);
// The hash of 40 hex digits; nullopt when the text is not one.
std::optional<lt::sha1_hash> HashOfHex(std::string_view hex);
std::string HashOf(const lt::torrent_handle& handle);
lt::settings_pack SettingsFor(const TorrentOptions& options);

}  // namespace miravue::player_service::engine
