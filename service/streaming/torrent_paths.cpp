/*
 * Checks a torrent's relative file name before it is stored. It is refused when empty or rooted.
 */
#include "streaming/torrent_paths.h"

#include <filesystem>

namespace miravue::player_service {

bool StaysInsideItsFolder(const std::string& relative) {
    const std::filesystem::path path(relative);
    if (relative.empty() || path.is_absolute() || path.has_root_name() ||
        path.has_root_directory()) {
        return false;
    }
    // Each part of the path is checked, so "a/../b" and "./a" are refused even though "a/b"
    // passes.
    for (const std::filesystem::path& part : path) {
        if (part == ".." || part == ".") {
            return false;
        }
    }
    return true;
}

}  // namespace miravue::player_service
