// Where a file's index lies, read from its first bytes: MP4 boxes and Matroska's SeekHead,
// built here byte by byte in the layouts muxers write.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "streaming/container_index.h"

namespace miravue::player_service {
namespace {

// A literal's bytes, zeros included.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
    // N counts the literal's closing null, so N - 1 keeps every byte before it, embedded zeros
    // included, which a char* constructor would stop at.
    return std::string(literal, N - 1);
}

std::string BigEndian(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return out;
}

// Only a size and a type are written, so a box's declared size can differ from the body given; the
// cases use this to describe huge boxes that have no content.
std::string Box(const std::string& type, std::uint64_t size, const std::string& body = "") {
    return BigEndian(size, 4) + type + body;
}

// An EBML element: its ID bytes as given, a size of `size_bytes` bytes, its content.
std::string Element(const std::string& id, const std::string& content, int size_bytes = 1) {
    // Builds the size's marker bit by shifting 0x80 to the field's top byte, then right one bit
    // per extra byte: 1 byte gives 0x80, 2 give 0x4000, 8 give 0x01 then seven zero bytes. The
    // content size must fit below that bit.
    const std::uint64_t marker = std::uint64_t{0x80} << (8 * (size_bytes - 1)) >> (size_bytes - 1);
    return id + BigEndian(marker | content.size(), size_bytes) + content;
}

// Each entry pairs a target ID with a 4-byte position counted from the segment's content.
std::string Seek(const std::string& id, std::uint64_t position) {
    return Element("\x4D\xBB",
                   Element("\x53\xAB", id) + Element("\x53\xAC", BigEndian(position, 4)));
}

const std::string kEbmlHeader = Element("\x1A\x45\xDF\xA3", Element("\x42\x82", "matroska"));
const std::string kCuesId = "\x1C\x53\xBB\x6B";
const std::string kTagsId = "\x12\x54\xC3\x67";
const std::string kInfoId = "\x15\x49\xA9\x66";

// The segment's header with a size of 8 bytes, as muxers write it, then `children`.
std::string Segment(std::uint64_t size, const std::string& children) {
    // The top byte 0x01 marks an eight-byte size, and size fills the seven bytes below it.
    return "\x18\x53\x80\x67" + BigEndian((std::uint64_t{1} << 56) | size, 8) + children;
}

struct IndexCase {
    const char* name;
    std::string head;
    std::int64_t file_size;
    std::optional<ByteSpan> index;
};

TEST(IndexBeyondHeadTest, FindsTheIndexPastTheFirstBytes) {
    const std::string seek_head_cues_then_tags = Element(
        "\x11\x4D\x9B\x74", Seek(kInfoId, 60) + Seek(kCuesId, 90000) + Seek(kTagsId, 95000));
    const std::string seek_head_cues_last = Element("\x11\x4D\x9B\x74", Seek(kCuesId, 90000));
    // Segment content starts after the EBML header and the segment's 4-byte ID and 8-byte size, so
    // SeekHead position p lies at file offset segment_data + p.
    const std::int64_t segment_data = static_cast<std::int64_t>(kEbmlHeader.size()) + 12;
    // In Mp4MoovAtTheEnd, ftyp 24 + free 8 puts the mdat at 32, so the index starts at 1000032 and
    // runs to the file's last byte, 1001499. With a 64-bit mdat size, 16 + 5000000000 gives
    // 5000000016. Cues end one byte before the next SeekHead target (94999), or at the segment's
    // end (99000 - 1). Cues at position 10 fall inside the head, and a mdat of size 0 runs to the
    // end, so both give nullopt.
    const IndexCase cases[] = {
        {"Mp4MoovAtTheEnd",
         Box("ftyp", 24, Bytes("isom\0\0\0\0isomavc1")) + Box("free", 8) + Box("mdat", 1000000),
         1001500, ByteSpan{1000032, 1001499}},
        {"Mp4LargeMdat",
         Box("ftyp", 16, Bytes("isom\0\0\0\0")) + BigEndian(1, 4) + "mdat" +
             BigEndian(5000000000, 8),
         5000002000, ByteSpan{5000000016, 5000001999}},
        {"Mp4FaststartHasItInFront", Box("ftyp", 16, Bytes("isom\0\0\0\0")) + Box("moov", 5000),
         9000, std::nullopt},
        {"Mp4FragmentedNeedsNone", Box("ftyp", 16, Bytes("iso6\0\0\0\0")) + Box("moof", 500), 9000,
         std::nullopt},
        {"Mp4MdatToTheEndHasNoIndexAfterIt",
         Box("ftyp", 16, Bytes("isom\0\0\0\0")) + Box("mdat", 0), 9000, std::nullopt},
        {"Mp4BoxLargerThanTheFile", Box("ftyp", 16, Bytes("isom\0\0\0\0")) + Box("mdat", 99999),
         9000, std::nullopt},
        {"Mp4BoxSmallerThanItsHeader", Box("ftyp", 4) + Box("mdat", 100), 9000, std::nullopt},
        {"MatroskaCuesUpToTheTagsAfterThem", kEbmlHeader + Segment(99000, seek_head_cues_then_tags),
         200000, ByteSpan{segment_data + 90000, segment_data + 94999}},
        {"MatroskaCuesLastRunToTheSegmentsEnd", kEbmlHeader + Segment(99000, seek_head_cues_last),
         200000, ByteSpan{segment_data + 90000, segment_data + 98999}},
        {"MatroskaWithoutCues",
         kEbmlHeader + Segment(99000, Element("\x11\x4D\x9B\x74", Seek(kInfoId, 60))), 200000,
         std::nullopt},
        {"MatroskaCuesInsideTheHead",
         kEbmlHeader + Segment(99000, Element("\x11\x4D\x9B\x74", Seek(kCuesId, 10))), 200000,
         std::nullopt},
        {"MatroskaCuesPastTheFile", kEbmlHeader + Segment(99000, seek_head_cues_last), 50000,
         std::nullopt},
        {"MatroskaClusterBeforeAnySeekHead",
         kEbmlHeader + Segment(99000, Element("\x1F\x43\xB6\x75", "x")), 200000, std::nullopt},
        {"MatroskaSeekHeadCutShort",
         kEbmlHeader + Segment(99000, seek_head_cues_then_tags).substr(0, 40), 200000,
         std::nullopt},
        {"NeitherContainer", "just some text, nothing more", 9000, std::nullopt},
        {"TooShort", "\x1A\x45\xDF", 9000, std::nullopt},
    };
    // has_value is asserted first, so a mismatch stops before either optional is dereferenced.
    for (const IndexCase& c : cases) {
        const auto index = IndexBeyondHead(c.head, c.file_size);
        ASSERT_EQ(index.has_value(), c.index.has_value()) << c.name;
        if (index) {
            EXPECT_EQ(index->first, c.index->first) << c.name;
            EXPECT_EQ(index->last, c.index->last) << c.name;
        }
    }
}

}  // namespace
}  // namespace miravue::player_service
