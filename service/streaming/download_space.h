#pragma once

#include <cstdint>
#include <span>

namespace miravue::player_service {

// The free bytes a new download may count on: what the disk has now, less what the downloads
// already under way will still write there. The disk's free space alone says nothing of them:
// two files started a moment apart each see it whole, and together fill the disk.
std::int64_t SpaceForNewDownload(std::int64_t available,
                                 std::span<const std::int64_t> still_to_write);

}  // namespace miravue::player_service
