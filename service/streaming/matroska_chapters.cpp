/*
 * Finds a Matroska file's chapter list and turns it into titled start times in seconds.
 * MatroskaChapters checks that the head starts with the EBML header and a Segment. It then walks
 * the top-level elements from the segment's content start, reading each header from the head when
 * it lies there and through the ReadAt callback otherwise. A SeekHead may send the walk once
 * straight to where it says the Chapters are. The Chapters content is read whole and handed to
 * ParseMatroskaChapters, which picks one edition and collects its shown atoms. A malformed step
 * yields nullopt, while a file that simply has no chapters yields an empty list.
 */
#include "streaming/matroska_chapters.h"

#include <algorithm>

#include "streaming/ebml.h"

namespace miravue::player_service {

namespace {

constexpr std::uint64_t kEbml = 0x1A45DFA3;
constexpr std::uint64_t kSegment = 0x18538067;
constexpr std::uint64_t kSeekHead = 0x114D9B74;
constexpr std::uint64_t kSeek = 0x4DBB;
constexpr std::uint64_t kSeekId = 0x53AB;
constexpr std::uint64_t kSeekPosition = 0x53AC;
constexpr std::uint64_t kChapters = 0x1043A770;
constexpr std::uint64_t kEditionEntry = 0x45B9;
constexpr std::uint64_t kEditionFlagHidden = 0x45BD;
constexpr std::uint64_t kEditionFlagDefault = 0x45DB;
constexpr std::uint64_t kChapterAtom = 0xB6;
constexpr std::uint64_t kChapterTimeStart = 0x91;
constexpr std::uint64_t kChapterFlagHidden = 0x98;
constexpr std::uint64_t kChapterFlagEnabled = 0x4598;
constexpr std::uint64_t kChapterDisplay = 0x80;
constexpr std::uint64_t kChapString = 0x85;

// A film's Chapters element, even with many languages, is far smaller.
constexpr std::int64_t kMaxChaptersBytes = 1 << 20;
// A larger SeekHead is not read: ReadContent refuses it, so no jump is taken and the walk goes on
// element by element.
constexpr std::int64_t kMaxSeekHeadBytes = 64 * 1024;
// Top elements walked from the segment's start: the header's few, and a short file's clusters.
constexpr int kMaxTopSteps = 256;
// An element header is an ID of up to 4 bytes and a size of up to 8.
constexpr std::int64_t kHeaderBytes = 12;
// Past this many children in one parent, the whole list counts as malformed.
constexpr std::size_t kMaxChildren = 100000;

// The children of the content [begin, end) of `bytes`, in order; nullopt when one runs past
// the end or has no known size.
std::optional<std::vector<Element>> Children(std::span<const char> bytes, std::int64_t begin,
                                             std::int64_t end) {
    std::vector<Element> children;
    // Cutting `bytes` at `end` stops ReadElement from taking a header that starts inside the
    // parent but runs past its content; `end` must not exceed `bytes.size()`.
    const std::span<const char> within = bytes.first(static_cast<size_t>(end));
    for (std::int64_t at = begin; at < end;) {
        const auto child = ReadElement(within, at);
        // A negative size means unknown size, which a child cannot have here. For example, with
        // end 100 and a child whose data starts at 90 with size 20, 20 > 10 fails the whole list.
        if (!child || child->size < 0 || child->size > end - child->data ||
            children.size() >= kMaxChildren) {
            return std::nullopt;
        }
        children.push_back(*child);
        at = child->data + child->size;
    }
    return children;
}

std::optional<std::uint64_t> Unsigned(std::span<const char> bytes, const Element& element) {
    // More than 8 bytes cannot fit a uint64_t, so the field counts as malformed.
    if (element.size > 8) {
        return std::nullopt;
    }
    return BigEndian(
        bytes.subspan(static_cast<size_t>(element.data), static_cast<size_t>(element.size)));
}

// The first ChapString of the atom's first ChapterDisplay; empty when there is none.
std::optional<std::string> Title(std::span<const char> bytes, const Element& display) {
    const auto fields = Children(bytes, display.data, display.data + display.size);
    if (!fields) {
        return std::nullopt;
    }
    for (const Element& field : *fields) {
        if (field.id == kChapString) {
            std::string text(bytes.data() + field.data, static_cast<size_t>(field.size));
            return text.substr(0, text.find('\0'));  // a string may be padded with zeros
        }
    }
    return std::string();
}

// Adds the atom's chapter to `chapters` unless it is hidden or off; false when malformed.
bool ReadAtom(std::span<const char> bytes, const Element& atom, std::vector<Chapter>& chapters) {
    const auto fields = Children(bytes, atom.data, atom.data + atom.size);
    if (!fields) {
        return false;
    }
    std::optional<std::uint64_t> start;
    bool shown = true;
    std::optional<std::string> title;
    for (const Element& field : *fields) {
        if (field.id == kChapterTimeStart) {
            start = Unsigned(bytes, field);
            if (!start) {
                return false;
            }
        } else if (field.id == kChapterFlagHidden || field.id == kChapterFlagEnabled) {
            const auto flag = Unsigned(bytes, field);
            if (!flag) {
                return false;
            }
            // Once either flag hides the chapter it stays hidden: it needs a zero hidden flag and
            // a nonzero enabled flag, so enabled 1 with hidden 1 is not shown.
            shown = shown && (field.id == kChapterFlagHidden ? *flag == 0 : *flag != 0);
        } else if (field.id == kChapterDisplay && !title) {
            title = Title(bytes, field);
            if (!title) {
                return false;
            }
        }
    }
    if (!start) {
        return false;  // a chapter must say where it starts
    }
    if (shown) {
        // The start is divided by 1e9, so 90,000,000,000 becomes 90.0 seconds; a missing title
        // becomes an empty string.
        chapters.push_back({static_cast<double>(*start) / 1e9, title.value_or("")});
    }
    return true;
}

// The edition that plays: the one marked default and not hidden, else the first.
std::optional<Element> EditionToPlay(std::span<const char> bytes,
                                     const std::vector<Element>& editions) {
    for (const Element& edition : editions) {
        const auto fields = Children(bytes, edition.data, edition.data + edition.size);
        if (!fields) {
            return std::nullopt;
        }
        bool is_default = false, hidden = false;
        for (const Element& field : *fields) {
            // Fields other than the two flags get a placeholder 0, so only a flag too long to read
            // can fail the edition.
            const auto flag = field.id == kEditionFlagDefault || field.id == kEditionFlagHidden
                                  ? Unsigned(bytes, field)
                                  : std::optional<std::uint64_t>(0);
            if (!flag) {
                return std::nullopt;
            }
            is_default = is_default || (field.id == kEditionFlagDefault && *flag != 0);
            hidden = hidden || (field.id == kEditionFlagHidden && *flag != 0);
        }
        // The first edition both marked default and not hidden wins. A malformed edition met
        // before it fails the whole result.
        if (is_default && !hidden) {
            return edition;
        }
    }
    // Safe to take because the caller passes only a non-empty list.
    return editions.front();
}

// An element's header at `at`, from the head where it lies there, else read.
std::optional<Element> TopElementAt(const ReadAt& read, std::span<const char> head,
                                    std::int64_t at) {
    // The head fast path needs all 12 possible header bytes inside the head, and offsets there are
    // already absolute.
    if (at + kHeaderBytes <= static_cast<std::int64_t>(head.size())) {
        return ReadElement(head, at);
    }
    const std::optional<std::string> bytes = read(at, kHeaderBytes);
    if (!bytes) {
        return std::nullopt;
    }
    // Offsets here are relative to the fetched bytes, so the data position is shifted back by
    // `at`. Near the file's end the callback may return fewer bytes, and ReadElement decides
    // whether they suffice.
    auto element = ReadElement(std::span<const char>(bytes->data(), bytes->size()), 0);
    if (element) {
        element->data += at;
    }
    return element;
}

std::optional<std::string> ReadContent(const ReadAt& read, const Element& element,
                                       std::int64_t limit) {
    // Unknown (negative) or oversized content is refused before anything is read.
    if (element.size < 0 || element.size > limit) {
        return std::nullopt;
    }
    std::optional<std::string> bytes = read(element.data, element.size);
    // A short read counts as a failure, so a parse never sees truncated content.
    if (!bytes || static_cast<std::int64_t>(bytes->size()) != element.size) {
        return std::nullopt;
    }
    return bytes;
}

// Where the SeekHead says the Chapters are, from the segment's content start; nullopt when
// it names none (or cannot be read).
std::optional<std::int64_t> ChaptersBySeekHead(const ReadAt& read, const Element& seek_head) {
    const auto content = ReadContent(read, seek_head, kMaxSeekHeadBytes);
    if (!content) {
        return std::nullopt;
    }
    const std::span<const char> bytes(content->data(), content->size());
    const auto seeks = Children(bytes, 0, static_cast<std::int64_t>(bytes.size()));
    // Unparsable SeekHead content gives an empty list, so the walk goes on rather than failing.
    for (const Element& seek : seeks.value_or(std::vector<Element>())) {
        const auto fields =
            seek.id == kSeek ? Children(bytes, seek.data, seek.data + seek.size) : std::nullopt;
        std::optional<std::uint64_t> id, position;
        for (const Element& field : fields.value_or(std::vector<Element>())) {
            if (field.id == kSeekId) {
                id = Unsigned(bytes, field);
            } else if (field.id == kSeekPosition) {
                position = Unsigned(bytes, field);
            }
        }
        // The bound keeps the cast to int64_t positive and leaves room for adding the segment
        // start.
        if (id == kChapters && position && *position < (std::uint64_t{1} << 56)) {
            return static_cast<std::int64_t>(*position);
        }
    }
    return std::nullopt;
}

std::optional<std::vector<Chapter>> ChaptersElement(const ReadAt& read, const Element& element) {
    const auto content = ReadContent(read, element, kMaxChaptersBytes);
    if (!content) {
        return std::nullopt;
    }
    return ParseMatroskaChapters(std::span<const char>(content->data(), content->size()));
}

}  // namespace

std::optional<std::vector<Chapter>> ParseMatroskaChapters(std::span<const char> content) {
    // Only the EditionEntry children of the Chapters content matter; other children are skipped.
    const auto children = Children(content, 0, static_cast<std::int64_t>(content.size()));
    if (!children) {
        return std::nullopt;
    }
    std::vector<Element> editions;
    std::copy_if(children->begin(), children->end(), std::back_inserter(editions),
                 [](const Element& e) { return e.id == kEditionEntry; });
    // Chapters with no edition means no chapters, not a failure.
    if (editions.empty()) {
        return std::vector<Chapter>();
    }
    const auto edition = EditionToPlay(content, editions);
    const auto atoms =
        edition ? Children(content, edition->data, edition->data + edition->size) : std::nullopt;
    if (!atoms) {
        return std::nullopt;
    }
    std::vector<Chapter> chapters;
    for (const Element& atom : *atoms) {
        // Non-atom children are ignored, but one malformed atom fails the whole list.
        if (atom.id == kChapterAtom && !ReadAtom(content, atom, chapters)) {
            return std::nullopt;
        }
    }
    return TidyChapters(std::move(chapters));
}

std::optional<std::vector<Chapter>> MatroskaChapters(const ReadAt& read, std::int64_t file_size,
                                                     std::span<const char> head) {
    // The EBML header must sit at byte 0 of the head with a known size, and the Segment must
    // follow it directly.
    const auto ebml = ReadElement(head, 0);
    if (!ebml || ebml->id != kEbml || ebml->size < 0) {
        return std::nullopt;
    }
    const auto segment = ReadElement(head, ebml->data + ebml->size);
    if (!segment || segment->id != kSegment) {
        return std::nullopt;
    }
    // An unknown-size segment runs to the file's end; a known one is still clipped to the file
    // size.
    const std::int64_t end =
        segment->size < 0 ? file_size : std::min(file_size, segment->data + segment->size);
    // Allows at most one jump, so a SeekHead met again after the jump, even one the position
    // points back to, is walked past instead of looping.
    bool jumped = false;
    std::int64_t at = segment->data;
    for (int step = 0; step < kMaxTopSteps && at < end; ++step) {
        const auto element = TopElementAt(read, head, at);
        // A header that ends past the segment's end is treated as malformed.
        if (!element || element->data > end) {
            return std::nullopt;
        }
        if (element->id == kChapters) {
            return ChaptersElement(read, *element);
        }
        if (element->id == kSeekHead && !jumped) {
            if (const auto position = ChaptersBySeekHead(read, *element)) {
                jumped = true;
                // The position counts from the segment's content start: with content at 52 and
                // position 4000, the walk resumes at 4052 and goes on from there if no Chapters
                // sits at that spot.
                at = segment->data + *position;
                continue;
            }
        }
        // An element of unknown size cannot be stepped over.
        if (element->size < 0) {
            break;  // a cluster of unknown size: nothing more is found by walking
        }
        at = element->data + element->size;
    }
    // Reaching the end or the step limit without Chapters means the file has none, as far as the
    // walk can tell.
    return std::vector<Chapter>();
}

}  // namespace miravue::player_service
