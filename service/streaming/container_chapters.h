#pragma once
// A film's chapters, as its container lists them: Matroska's `Chapters`, and MP4's chapter
// track (a text track that another track names in `tref/chap`) or its chapter list (`chpl`).
// Every length and count in them is checked against the bytes there are before it is used.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace miravue::player_service {

struct Chapter {
    double start = 0;   // seconds
    std::string title;  // UTF-8; empty when the file gave none that reads as text
    bool operator==(const Chapter&) const = default;
};

// Up to `length` bytes of the file from `offset`: fewer only at the file's end; nullopt when
// they cannot be had.
using ReadAt = std::function<std::optional<std::string>(std::int64_t offset, std::int64_t length)>;

// As much as the first read asks for, which holds the start of either container.
constexpr std::int64_t kChapterHeadBytes = 64 * 1024;
constexpr std::size_t kMaxChapters = 1000;

// The chapters in start order (empty for a file that has none, or is of another container);
// nullopt when the chapter data is malformed (refused, nothing of it used) or could not be read.
std::optional<std::vector<Chapter>> ReadChapters(const ReadAt& read, std::int64_t file_size);

// What both readers do last: the chapters in order, one per start, each title text or nothing.
std::vector<Chapter> TidyChapters(std::vector<Chapter> chapters);

}  // namespace miravue::player_service
