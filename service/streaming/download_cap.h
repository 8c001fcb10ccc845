#pragma once
// Keeping the torrent download folder under its size cap.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace miravue::player_service {

// True for the 40 lower-case hex digits the streamer names each torrent's folder after.
bool IsInfoHashName(const std::string& name);

// Removes whole torrent folders of `download_dir` (only those named by an info hash, never
// anything else a user keeps there), least recently changed first, until what is left fits in
// `cap` bytes. Folders in `in_use` are never removed. Returns the info hashes removed.
std::vector<std::string> TrimDownloads(const std::filesystem::path& download_dir, std::int64_t cap,
                                       const std::set<std::string>& in_use);

}  // namespace miravue::player_service
