#pragma once
// A film's chapters, as its container lists them: Matroska's `Chapters`, and MP4's chapter
// track (a text track that another track names in `tref/chap`) or its chapter list (`chpl`).
// Every length and count in them is checked against the bytes there are before it is used.

#include <cstdint>
#include <optional>
#include <vector>

#include "streaming/chapter.h"

namespace miravue::player_service {

// As much as the first read asks for, which holds the start of either container.
constexpr std::int64_t kChapterHeadBytes = 64 * 1024;

// The chapters in start order (empty for a file that has none, or is of another container);
// nullopt when the chapter data is malformed (refused, nothing of it used) or could not be read.
std::optional<std::vector<Chapter>> ReadChapters(const ReadAt& read, std::int64_t file_size);

}  // namespace miravue::player_service
