/*
 * Picks the chapter reader from the file's first bytes. The EBML magic selects Matroska, an `ftyp`
 * type in bytes 4..7 selects MP4, and any other head yields no chapters. The head read here is
 * handed on with `read` and the size.
 */
#include "streaming/container_chapters.h"

#include <algorithm>

#include "streaming/ebml.h"
#include "streaming/matroska_chapters.h"
#include "streaming/mp4_chapters.h"

namespace miravue::player_service {

namespace {

constexpr std::uint64_t kEbmlMagic = 0x1A45DFA3;

}  // namespace

std::optional<std::vector<Chapter>> ReadChapters(const ReadAt& read, std::int64_t file_size) {
    // An empty or negatively sized file counts as one with no chapters, not as an error.
    if (file_size <= 0) {
        return std::vector<Chapter>();
    }
    const std::optional<std::string> head = read(0, std::min(file_size, kChapterHeadBytes));
    if (!head) {
        return std::nullopt;
    }
    const std::span<const char> bytes(head->data(), head->size());
    if (bytes.size() >= 4 && BigEndian(bytes.first(4)) == kEbmlMagic) {
        return MatroskaChapters(read, file_size, bytes);
    }
    // An MP4 file starts with a box: a 4-byte size, then its 4-byte type.
    if (bytes.size() >= 8 && std::string_view(bytes.data() + 4, 4) == "ftyp") {
        return Mp4Chapters(read, file_size, bytes);
    }
    return std::vector<Chapter>();
}

}  // namespace miravue::player_service
