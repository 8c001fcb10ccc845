#pragma once
// Where a file keeps the index that a player reads before its first frame, when it lies past
// the file's first bytes: MP4's `moov` written after the media (`mdat`), and Matroska's `Cues`
// that its SeekHead points at. Fetched right after the first bytes, the index no longer waits
// for the browser to ask for it.

#include <cstdint>
#include <optional>
#include <span>

namespace miravue::player_service {

struct ByteSpan {
    std::int64_t first = 0;
    std::int64_t last = 0;  // inclusive
};

// From the file's first bytes (`head`, as much as one read gave) and its size: the bytes of
// the index when they lie past `head`; nullopt when the index is in front (a faststart MP4),
// the container is another, or the bytes do not say.
std::optional<ByteSpan> IndexBeyondHead(std::span<const char> head, std::int64_t file_size);

}  // namespace miravue::player_service
