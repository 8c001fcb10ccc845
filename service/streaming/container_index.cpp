/*
 * Finds the byte range of a file's seek index when it lies past the head. IndexBeyondHead checks
 * the EBML magic and sends Matroska heads to MatroskaIndex; every other head goes to Mp4Index.
 * Both walk only the head bytes, through the EBML and big-endian helpers. They return an inclusive
 * span, or nullopt as soon as the layout differs from what they expect.
 */
#include "streaming/container_index.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "streaming/ebml.h"

namespace miravue::player_service {

namespace {

// Walks the top-level boxes within the head. A moov or moof found first gives nullopt; the first
// mdat that ends before the file does gives the rest of the file.
std::optional<ByteSpan> Mp4Index(std::span<const char> head, std::int64_t file_size) {
    std::int64_t offset = 0;
    const auto available = static_cast<std::int64_t>(head.size());
    while (offset + 8 <= available) {
        // Each box header is a 32-bit size, then a 4-byte type. For example, a size of 0x20 makes
        // a 32-byte box, so the next box starts 32 bytes later.
        std::uint64_t size = BigEndian(head.subspan(static_cast<size_t>(offset), 4));
        const std::string_view type(head.data() + offset + 4, 4);
        std::int64_t header = 8;
        // Size 1 means a 64-bit size follows the type, which makes the header 16 bytes.
        if (size == 1) {
            if (offset + 16 > available) {
                return std::nullopt;
            }
            size = BigEndian(head.subspan(static_cast<size_t>(offset) + 8, 8));
            header = 16;
        } else if (size == 0) {
            size = static_cast<std::uint64_t>(file_size - offset);  // to the end of the file
        }
        // Since every accepted size is at least its header, `offset` always advances and the loop
        // ends.
        if (size < static_cast<std::uint64_t>(header) ||
            size > static_cast<std::uint64_t>(file_size - offset)) {
            return std::nullopt;  // not a box: not an MP4, or a damaged one
        }
        if (type == "moov" || type == "moof") {
            return std::nullopt;  // in front, where the first read finds it
        }
        if (type == "mdat") {
            const std::int64_t end = offset + static_cast<std::int64_t>(size);
            // An mdat that reaches the file's end leaves no room for a moov after it.
            if (end >= file_size) {
                return std::nullopt;
            }
            // For example, in a 1000-byte file whose mdat ends at 900, the span is 900..999.
            return ByteSpan{end, file_size - 1};
        }
        offset += static_cast<std::int64_t>(size);
    }
    return std::nullopt;
}

// These IDs keep their length-marker bits, as ReadVarInt returns them with keep_marker.
constexpr std::uint64_t kEbml = 0x1A45DFA3;
constexpr std::uint64_t kSegment = 0x18538067;
constexpr std::uint64_t kSeekHead = 0x114D9B74;
constexpr std::uint64_t kSeek = 0x4DBB;
constexpr std::uint64_t kSeekId = 0x53AB;
constexpr std::uint64_t kSeekPosition = 0x53AC;
constexpr std::uint64_t kCues = 0x1C53BB6B;
constexpr std::uint64_t kCluster = 0x1F43B675;

// The SeekHead's entries: element ID -> position from the segment's content.
std::map<std::uint64_t, std::int64_t> ReadSeekHead(std::span<const char> head,
                                                   const Element& seek_head) {
    std::map<std::uint64_t, std::int64_t> positions;
    const std::int64_t end = seek_head.data + seek_head.size;
    // Bounds rely on the caller having checked that the SeekHead lies wholly within `head`. The
    // first malformed Seek ends the walk, keeping the entries found so far.
    for (std::int64_t at = seek_head.data; at < end;) {
        const auto seek = ReadElement(head, at);
        if (!seek || seek->size < 0 || seek->data + seek->size > end) {
            break;
        }
        std::optional<std::uint64_t> id;
        std::optional<std::int64_t> position;
        for (std::int64_t field_at = seek->data; field_at < seek->data + seek->size;) {
            const auto field = ReadElement(head, field_at);
            // A value over 8 bytes cannot fit in a uint64, so it stops this Seek's fields.
            if (!field || field->size < 0 || field->size > 8 ||
                field->data + field->size > seek->data + seek->size) {
                break;
            }
            const auto value = BigEndian(
                head.subspan(static_cast<size_t>(field->data), static_cast<size_t>(field->size)));
            if (field->id == kSeekId) {
                id = value;
            } else if (field->id == kSeekPosition && value < (std::uint64_t{1} << 56)) {
                position = static_cast<std::int64_t>(value);
            }
            field_at = field->data + field->size;
        }
        // Only complete Seek entries count, and a later entry for the same ID overwrites an
        // earlier one.
        if (seek->id == kSeek && id && position) {
            positions[*id] = *position;
        }
        at = seek->data + seek->size;
    }
    return positions;
}

std::optional<ByteSpan> MatroskaIndex(std::span<const char> head, std::int64_t file_size) {
    // The EBML header must come first and have a known size, since the Segment is read right after
    // it.
    const auto ebml = ReadElement(head, 0);
    if (!ebml || ebml->id != kEbml || ebml->size < 0) {
        return std::nullopt;
    }
    const auto segment = ReadElement(head, ebml->data + ebml->size);
    if (!segment || segment->id != kSegment) {
        return std::nullopt;
    }
    // A segment of unknown size runs to the file's end.
    const std::int64_t segment_end =
        segment->size < 0 ? file_size : std::min(file_size, segment->data + segment->size);
    // The SeekHead comes first in the segment, before any cluster; only the head is looked at.
    for (std::int64_t at = segment->data; at < static_cast<std::int64_t>(head.size());) {
        const auto element = ReadElement(head, at);
        // A Cluster means media has begun before any SeekHead, and an element of unknown size
        // cannot be stepped over.
        if (!element || element->size < 0 || element->id == kCluster) {
            return std::nullopt;
        }
        if (element->id == kSeekHead) {
            if (element->data + element->size > static_cast<std::int64_t>(head.size())) {
                return std::nullopt;
            }
            const auto positions = ReadSeekHead(head, *element);
            const auto cues = positions.find(kCues);
            if (cues == positions.end()) {
                return std::nullopt;
            }
            // A SeekPosition counts from the segment's content. For example, data at 40 with
            // position 5000 puts the Cues at 5040.
            const std::int64_t first = segment->data + cues->second;
            // Cues that start inside the head came with it, so there is nothing more to fetch.
            if (first < static_cast<std::int64_t>(head.size()) || first >= segment_end) {
                return std::nullopt;
            }
            // The Cues run to the next element the SeekHead names after them, else to the
            // segment's end: no guess at their size.
            std::int64_t end = segment_end;
            // The map includes the Cues' own entry, which `start > first` skips. Example: Cues at
            // 5040, other entries at 4000 and 9000, segment end 20000 gives 5040..8999.
            for (const auto& [id, position] : positions) {
                const std::int64_t start = segment->data + position;
                if (start > first && start < end) {
                    end = start;
                }
            }
            return ByteSpan{first, end - 1};
        }
        at = element->data + element->size;
    }
    return std::nullopt;
}

}  // namespace

std::optional<ByteSpan> IndexBeyondHead(std::span<const char> head, std::int64_t file_size) {
    // Eight bytes cover both an MP4 box header and the 4-byte EBML test.
    if (head.size() < 8 || file_size <= 0) {
        return std::nullopt;
    }
    if (BigEndian(head.first(4)) == kEbml) {
        return MatroskaIndex(head, file_size);
    }
    // Any head that is not Matroska is tried as MP4; Mp4Index refuses it when its first box does
    // not fit the file.
    return Mp4Index(head, file_size);
}

}  // namespace miravue::player_service
