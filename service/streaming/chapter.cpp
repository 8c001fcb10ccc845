/*
 * Normalizes a reader's chapter list: sorts it by start, keeps the first chapter at each start,
 * blanks titles too long or not valid UTF-8, and caps the count at kMaxChapters.
 */
#include "streaming/chapter.h"

#include <algorithm>

#include "text/utf8.h"

namespace miravue::player_service {

namespace {

constexpr std::size_t kMaxTitle = 200;

}  // namespace

std::vector<Chapter> TidyChapters(std::vector<Chapter> chapters) {
    // stable_sort keeps the reader's order among equal starts, so unique keeps the first one
    // listed. For example, starts 0(a),5,0(b) become 0(a),5.
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const Chapter& a, const Chapter& b) { return a.start < b.start; });
    chapters.erase(
        std::unique(chapters.begin(), chapters.end(),
                    [](const Chapter& a, const Chapter& b) { return a.start == b.start; }),
        chapters.end());
    for (Chapter& chapter : chapters) {
        if (chapter.title.size() > kMaxTitle || !IsValidUtf8(chapter.title)) {
            chapter.title.clear();
        }
    }
    if (chapters.size() > kMaxChapters) {
        chapters.resize(kMaxChapters);
    }
    return chapters;
}

}  // namespace miravue::player_service
