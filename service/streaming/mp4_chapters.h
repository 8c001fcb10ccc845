#pragma once
// MP4's chapters: a chapter track (a text track that another track names in `tref/chap`,
// one sample a chapter), else Nero's chapter list (`moov/udta/chpl`).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "streaming/chapter.h"

namespace miravue::player_service {

// `head`: the file's first bytes, which start with the `ftyp` box.
std::optional<std::vector<Chapter>> Mp4Chapters(const ReadAt& read, std::int64_t file_size,
                                                std::span<const char> head);

}  // namespace miravue::player_service
