// The chapter readers over small files made here byte by byte: Matroska's Chapters (in front,
// behind the clusters by the SeekHead or by walking), MP4's chapter list and chapter track,
// and chapter data that lies about its lengths, refused whole.
#include "streaming/container_chapters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace miravue::player_service {
namespace {

// Writes the low `width` bytes of value, most significant first, and drops any higher bytes; value
// 0x0102 with width 3 gives 00 01 02.
std::string BigEndianBytes(std::uint64_t value, int width) {
    std::string bytes;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((value >> shift) & 0xFF);
    }
    return bytes;
}

// --- Matroska ---

std::string Id(std::uint32_t id) {
    // Uses the fewest bytes that hold the ID, so the ID's own leading byte is kept as given:
    // 0x45B9 takes 2 bytes and 0x1A45DFA3 takes 4.
    int width = id > 0xFFFFFF ? 4 : id > 0xFFFF ? 3 : id > 0xFF ? 2 : 1;
    return BigEndianBytes(id, width);
}
// Every size as 8 bytes, as muxers that fix sizes up later write them.
std::string El(std::uint32_t id, const std::string& content) {
    // The byte 0x01 opens an eight-byte size field, and the seven bytes after it hold the
    // content's length, so every header is the ID plus 8 bytes.
    return Id(id) + '\x01' + BigEndianBytes(content.size(), 7) + content;
}
// Any unsigned value is stored in a full 8 bytes of content.
std::string UInt(std::uint32_t id, std::uint64_t value) {
    return El(id, BigEndianBytes(value, 8));
}
// start_ns is in nanoseconds and is written under two child IDs, with a display holding the title
// and "eng"; 12'500'000'000 yields the 12.5 s in kThree.
std::string Atom(std::uint64_t start_ns, const std::string& title) {
    return El(0xB6, UInt(0x73C4, start_ns) + UInt(0x91, start_ns) +
                        El(0x80, El(0x85, title) + El(0x437C, "eng")));
}
std::string ThreeAtoms() {
    return Atom(0, "Opening") + Atom(5'000'000'000, "Middle") + Atom(12'500'000'000, "End");
}
std::string Chapters(const std::string& editions) {
    return El(0x1043A770, editions);
}
std::string Edition(const std::string& atoms) {
    return El(0x45B9, atoms);
}
// Zero-filled content of `bytes` bytes, used to push later elements far from the file's start.
std::string Cluster(std::size_t bytes) {
    return El(0x1F43B675, std::string(bytes, '\x00'));
}
// The EBML header comes first, then a segment whose content is `segment`; SeekHead positions count
// from the start of that content.
std::string Matroska(const std::string& segment) {
    return El(0x1A45DFA3, El(0x4282, "matroska")) + El(0x18538067, segment);
}
// A SeekHead naming the Chapters at `position` from the segment's content.
std::string SeekHead(std::uint64_t position) {
    return El(0x114D9B74, El(0x4DBB, El(0x53AB, Id(0x1043A770)) + UInt(0x53AC, position)));
}
// The SeekHead's full size: a 4-byte ID and 8-byte size, then one entry of 2+8 header bytes
// holding an ID element (2+8+4) and a position element (2+8+8). The cases add 12 for a cluster's
// header (4-byte ID plus 8-byte size) to point past a cluster.
constexpr std::size_t kSeekHeadBytes = 4 + 8 + (2 + 8 + (2 + 8 + 4) + (2 + 8 + 8));

// --- MP4 ---

std::string Box(const std::string& type, const std::string& body) {
    // The 4-byte big-endian size counts the 8-byte header too, so an empty body gives a size of 8.
    return BigEndianBytes(8 + body.size(), 4) + type + body;
}
// One version byte and three zero flag bytes come before the body.
std::string FullBox(const std::string& type, int version, const std::string& body) {
    return Box(
        type, BigEndianBytes(static_cast<std::uint64_t>(version), 1) + std::string(3, '\0') + body);
}
// An ftyp of 8 + 16 = 24 bytes, placed first in every MP4 case.
const std::string kFtyp = Box("ftyp", "isom" + BigEndianBytes(0, 4) + "isommp41");
// count is written apart from the list, so a case can claim more entries than follow. After 4 zero
// bytes and the one-byte count, each entry is its start in seconds times 10^7 as 8 bytes, a
// one-byte title length, then the title.
std::string Chpl(std::uint64_t count, const std::vector<std::pair<double, std::string>>& list) {
    std::string body = BigEndianBytes(0, 4) + BigEndianBytes(count, 1);
    for (const auto& [seconds, title] : list) {
        body += BigEndianBytes(static_cast<std::uint64_t>(seconds * 1e7), 8) +
                BigEndianBytes(title.size(), 1) + title;
    }
    return FullBox("chpl", 1, body);
}
std::string Tkhd(std::uint32_t id) {
    // Eight zero bytes come before the 4-byte track ID, and 68 zero bytes fill the rest of the
    // body.
    return FullBox("tkhd", 0, BigEndianBytes(0, 8) + BigEndianBytes(id, 4) + std::string(68, '\0'));
}
std::string TextSample(const std::string& title) {
    // A 2-byte length, then the title, so "Opening" takes 2 + 7 bytes, matching the sizes written
    // in stsz.
    return BigEndianBytes(title.size(), 2) + title;
}

// The defaults build a readable file. Each failure case changes one field: a sample count above
// three, an offset far past the file, or a chapter track ID that no trak carries.
struct TrackTables {
    std::uint64_t sample_count = 3;
    std::uint64_t chunk_offset = 0;  // where the samples are
    std::uint32_t chapter_track = 2;
};
// A file whose track 1 names track 2 as its chapter track; track 2's three samples lie one
// after the other in the mdat, at 0 s, 5 s and 12 s.
std::string WithChapterTrack(const TrackTables& tables, std::uint64_t* samples_at = nullptr) {
    const std::string samples = TextSample("Opening") + TextSample("Middle") + TextSample("End");
    const std::string mdat = Box("mdat", samples);
    // Zero means the samples' real place: kFtyp's 24 bytes plus the mdat header's 8, so the first
    // text sample starts at offset 32.
    const std::uint64_t offset = tables.chunk_offset != 0 ? tables.chunk_offset : kFtyp.size() + 8;
    if (samples_at != nullptr) {
        *samples_at = offset;
    }
    // Three entries of one sample each, lasting 5000, 7000 and 3000. With mdhd's timescale of 1000
    // the samples start at 0, 5 and 12 seconds, which is why kThreeTrack ends at 12 rather than
    // 12.5.
    const std::string stts =
        FullBox("stts", 0,
                BigEndianBytes(3, 4) + BigEndianBytes(1, 4) + BigEndianBytes(5000, 4) +
                    BigEndianBytes(1, 4) + BigEndianBytes(7000, 4) + BigEndianBytes(1, 4) +
                    BigEndianBytes(3000, 4));
    // A zero default size means sizes are listed per sample. Three sizes always follow, whatever
    // sample_count says, so a count of 4 claims one size more than is given.
    const std::string stsz =
        FullBox("stsz", 0,
                BigEndianBytes(0, 4) + BigEndianBytes(tables.sample_count, 4) +
                    BigEndianBytes(2 + 7, 4) + BigEndianBytes(2 + 6, 4) + BigEndianBytes(2 + 3, 4));
    // One run from chunk 1 with three samples per chunk, so all three samples sit back to back in
    // the single chunk that stco places at offset.
    const std::string stsc = FullBox(
        "stsc", 0,
        BigEndianBytes(1, 4) + BigEndianBytes(1, 4) + BigEndianBytes(3, 4) + BigEndianBytes(1, 4));
    const std::string stco = FullBox("stco", 0, BigEndianBytes(1, 4) + BigEndianBytes(offset, 4));
    // Timescale 1000 and duration 15000, so 15 seconds.
    const std::string mdhd = FullBox("mdhd", 0,
                                     BigEndianBytes(0, 8) + BigEndianBytes(1000, 4) +
                                         BigEndianBytes(15000, 4) + BigEndianBytes(0, 4));
    const std::string text_trak = Box(
        "trak", Tkhd(2) + Box("mdia", mdhd + Box("minf", Box("stbl", stts + stsz + stsc + stco))));
    // Track 1 refers to chapter_track through a chap reference and has no sample tables of its
    // own.
    const std::string video_trak =
        Box("trak", Tkhd(1) + Box("tref", Box("chap", BigEndianBytes(tables.chapter_track, 4))));
    return kFtyp + mdat + Box("moov", video_trak + text_trak);
}

// Counts each read call and the bytes returned, so a test can bound how much of the file the
// reader touched.
struct ReadLog {
    int reads = 0;
    std::int64_t bytes = 0;
};

ReadAt ReaderOf(const std::string& file, ReadLog& log) {
    // file and log are captured by reference, so both must outlive every call. An offset past the
    // end fails, while a length running past the end returns only the bytes that exist, since
    // substr clamps it.
    return [&file, &log](std::int64_t offset, std::int64_t length) -> std::optional<std::string> {
        ++log.reads;
        if (offset < 0 || length < 0 || offset > static_cast<std::int64_t>(file.size())) {
            return std::nullopt;
        }
        std::string bytes = file.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
        log.bytes += static_cast<std::int64_t>(bytes.size());
        return bytes;
    };
}

// Without a caller's log, reads are counted into a local one that is then discarded.
std::optional<std::vector<Chapter>> Read(const std::string& file, ReadLog* log = nullptr) {
    ReadLog own;
    return ReadChapters(ReaderOf(file, log != nullptr ? *log : own),
                        static_cast<std::int64_t>(file.size()));
}

const std::vector<Chapter> kThree = {{0, "Opening"}, {5, "Middle"}, {12.5, "End"}};
const std::vector<Chapter> kThreeTrack = {{0, "Opening"}, {5, "Middle"}, {12, "End"}};

struct FileCase {
    const char* name;
    std::string file;
    std::optional<std::vector<Chapter>> expected;  // nullopt: refused
};

class ChapterFiles : public testing::TestWithParam<FileCase> {};

TEST_P(ChapterFiles, ReadAsExpected) {
    // A refused file reads as nullopt, which differs from an empty vector: the None cases expect
    // an empty list, the broken ones nullopt.
    EXPECT_EQ(Read(GetParam().file), GetParam().expected);
}

// An atom whose display claims more bytes than the atom holds.
std::string OverrunAtom() {
    // The display's size is written as 1000 by hand while only a short title element follows, so
    // its claimed end lies past the atom's end.
    return El(0xB6, UInt(0x91, 0) + Id(0x80) + '\x01' + BigEndianBytes(1000, 7) + El(0x85, "x"));
}

// In DefaultEditionAndHiddenChapter the first edition holds only "Other", and the second carries a
// flag set to 1 and an extra flagged atom at 7 s, yet kThree is expected. ChaptersPastTheFile cuts
// the file to 120 bytes, inside the chapters. Each broken child refuses the whole file, not only
// its atom.
INSTANTIATE_TEST_SUITE_P(
    Matroska, ChapterFiles,
    testing::Values(
        FileCase{"InFront", Matroska(Chapters(Edition(ThreeAtoms())) + Cluster(100)), kThree},
        FileCase{"BehindTheClustersBySeekHead",
                 Matroska(SeekHead(kSeekHeadBytes + 12 + 200000) + Cluster(200000) +
                          Chapters(Edition(ThreeAtoms()))),
                 kThree},
        FileCase{"BehindTheClustersByWalking",
                 Matroska(Cluster(100000) + Cluster(100000) + Chapters(Edition(ThreeAtoms()))),
                 kThree},
        FileCase{
            "DefaultEditionAndHiddenChapter",
            Matroska(Chapters(Edition(Atom(0, "Other")) +
                              El(0x45B9, UInt(0x45DB, 1) + ThreeAtoms() +
                                             El(0xB6, UInt(0x91, 7'000'000'000) + UInt(0x98, 1))))),
            kThree},
        FileCase{"None", Matroska(Cluster(100)), std::vector<Chapter>()},
        FileCase{"ChildPastItsParent", Matroska(Chapters(Edition(OverrunAtom()))), std::nullopt},
        FileCase{"StartOfNineBytes",
                 Matroska(Chapters(Edition(El(0xB6, El(0x91, std::string(9, '\x01')))))),
                 std::nullopt},
        FileCase{"NoStart", Matroska(Chapters(Edition(El(0xB6, El(0x80, El(0x85, "x")))))),
                 std::nullopt},
        FileCase{"ChaptersPastTheFile", Matroska(Chapters(Edition(ThreeAtoms()))).substr(0, 120),
                 std::nullopt}),
    [](const testing::TestParamInfo<FileCase>& param) { return param.param.name; });

// ChapterListInASecondUserData needs a later udta to be searched after an earlier one without a
// chapter list. BoxPastTheFile declares a 4096-byte moov in a far shorter file.
INSTANTIATE_TEST_SUITE_P(
    Mp4, ChapterFiles,
    testing::Values(
        FileCase{
            "ChapterList",
            kFtyp + Box("mdat", std::string(64, 'x')) +
                Box("moov", Box("udta", Chpl(3, {{0, "Opening"}, {5, "Middle"}, {12.5, "End"}}))),
            kThree},
        FileCase{
            "ChapterListInASecondUserData",
            kFtyp + Box("moov",
                        Box("udta", Box("\xA9too", "muxer")) +
                            Box("udta", Chpl(3, {{0, "Opening"}, {5, "Middle"}, {12.5, "End"}}))),
            kThree},
        FileCase{"ChapterTrack", WithChapterTrack({}), kThreeTrack},
        FileCase{"None", kFtyp + Box("moov", Box("mvhd", std::string(100, '\0'))),
                 std::vector<Chapter>()},
        FileCase{"ListCountsMoreThanItHolds",
                 kFtyp + Box("moov", Box("udta", Chpl(5, {{0, "Opening"}, {5, "Middle"}}))),
                 std::nullopt},
        FileCase{"SampleOutsideTheFile", WithChapterTrack({3, 1u << 30, 2}), std::nullopt},
        FileCase{"MoreSizesCountedThanGiven", WithChapterTrack({4, 0, 2}), std::nullopt},
        FileCase{"NamedTrackMissing", WithChapterTrack({3, 0, 9}), std::nullopt},
        FileCase{"BoxPastTheFile",
                 kFtyp + BigEndianBytes(4096, 4) + "moov" + Box("udta", std::string()),
                 std::nullopt}),
    [](const testing::TestParamInfo<FileCase>& param) { return param.param.name; });

TEST(ChapterFiles, OtherContainersHaveNone) {
    // A file of neither container, and an empty one, give an empty list rather than a refusal.
    EXPECT_EQ(Read("RIFF\0\0\0\0AVI LIST"), std::vector<Chapter>());
    EXPECT_EQ(Read(""), std::vector<Chapter>());
}

// A Chapters element far down the file is read by its place, not by reading up to it.
TEST(ChapterFiles, ReadsOnlyAroundWhatItNeeds) {
    // The SeekHead points past a 4'000'000-byte cluster, so the byte bound below shows the cluster
    // was skipped rather than read.
    const std::string file = Matroska(SeekHead(kSeekHeadBytes + 12 + 4'000'000) +
                                      Cluster(4'000'000) + Chapters(Edition(ThreeAtoms())));
    ReadLog log;
    EXPECT_EQ(Read(file, &log), kThree);
    // The bound is tied to kChapterHeadBytes from the code under test, far below the cluster's
    // four million bytes.
    EXPECT_LT(log.bytes, 2 * kChapterHeadBytes);
}

TEST(ChapterFiles, TitlesThatAreNoTextAreLeftOut) {
    const std::string file =
        Matroska(Chapters(Edition(Atom(0, "Opening") + Atom(5'000'000'000, "\xFF\xFE"))));
    // A title made of bytes that are not text keeps its chapter and start time but reads as an
    // empty string.
    EXPECT_EQ(Read(file), (std::vector<Chapter>{{0, "Opening"}, {5, ""}}));
}

}  // namespace
}  // namespace miravue::player_service
