/*
 * Takes the running downloads' unwritten bytes from the free space, ignoring negative entries and
 * flooring at zero. For example, 10 GB free with 4 and 7 GB still to write gives 0.
 */
#include "streaming/download_space.h"

#include <algorithm>

namespace miravue::player_service {

std::int64_t SpaceForNewDownload(std::int64_t available,
                                 std::span<const std::int64_t> still_to_write) {
    std::int64_t promised = 0;
    for (const std::int64_t bytes : still_to_write) {
        promised += std::max<std::int64_t>(0, bytes);
    }
    return std::max<std::int64_t>(0, available - promised);
}

}  // namespace miravue::player_service
