#pragma once
// A film's chapter as the container readers give it, what they read bytes through, and what
// every reader does with its list last.

#include <cstdint>
#include <functional>
#include <optional>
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

constexpr std::size_t kMaxChapters = 1000;

// The chapters in order, one per start, each title text or nothing, no more than kMaxChapters.
std::vector<Chapter> TidyChapters(std::vector<Chapter> chapters);

}  // namespace miravue::player_service
