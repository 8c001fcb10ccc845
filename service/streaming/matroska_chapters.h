#pragma once
// Matroska's chapters: the `Chapters` element of the segment, found by the SeekHead or by
// walking the segment's top elements from its start.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "streaming/chapter.h"

namespace miravue::player_service {

// `head`: the file's first bytes, which start with the EBML header.
std::optional<std::vector<Chapter>> MatroskaChapters(const ReadAt& read, std::int64_t file_size,
                                                     std::span<const char> head);

// The chapters in the content of a `Chapters` element; nullopt when it is malformed.
std::optional<std::vector<Chapter>> ParseMatroskaChapters(std::span<const char> content);

}  // namespace miravue::player_service
