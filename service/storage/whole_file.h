#pragma once
// Small state files read whole and written so that a crash mid-write never leaves half of one.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace miravue::player_service {

// Empty when there is none, it cannot be read, or it is larger than `max_bytes`: a damaged or
// foreign file that size is not worth reading.
std::vector<char> ReadWholeFile(const std::filesystem::path& path, std::uintmax_t max_bytes);

// Written beside and renamed over; the file is its owner's alone.
bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<char>& data);

}  // namespace miravue::player_service
