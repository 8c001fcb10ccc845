#pragma once
// A small file only its owner may read: where the service keeps its secret for the login.

#include <filesystem>
#include <optional>
#include <string>

namespace miravue::player_service {

// Creates the file with `text` only when there is none yet (readable and writable by its owner
// alone, in a folder made for the owner alone). False when the file was there already or could
// not be made; `error` says why in the second case.
bool CreatePrivateFile(const std::filesystem::path& path, const std::string& text,
                       std::string& error);

// The file's text when it is at most `limit` bytes and, where the system has owners and modes,
// belongs to this user and is readable by nobody else. Nullopt otherwise.
std::optional<std::string> ReadPrivateFile(const std::filesystem::path& path, size_t limit);

}  // namespace miravue::player_service
