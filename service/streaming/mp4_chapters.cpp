/*
 * Reads an MP4's chapters from its moov box without loading the rest of the file. ReadMoov walks
 * the top-level box headers, taking them from `head` where it covers them and reading them from
 * the file otherwise, then reads the moov body whole, and Mp4Chapters splits that body into boxes.
 * A trak whose tref/chap names a track id leads to that track's sample tables: Samples joins stts,
 * stsz, stco or co64, and stsc into each sample's offset, size and start, and each sample's title
 * is then read from the file. Without such a track, the first udta holding a chpl list is parsed
 * instead. Nullopt means something was malformed or unreadable; an empty list means there are no
 * chapters.
 */
#include "streaming/mp4_chapters.h"

#include <algorithm>
#include <string_view>

#include "streaming/ebml.h"
#include "streaming/mp4_boxes.h"

namespace miravue::player_service {

namespace {

// A film's sample tables are a few megabytes at most; a moov past this is not read.
constexpr std::int64_t kMaxMoovBytes = 32 << 20;
// A chapter's sample: a short title (and perhaps a style or an encoding box).
constexpr std::int64_t kMaxSampleBytes = 4096;
// ReadMoov looks at no more than this many top-level headers; a moov beyond them is treated as
// absent, which yields no chapters rather than an error.
constexpr int kMaxTopBoxes = 64;
// A start of 600000000 in the list is therefore 60 seconds.
constexpr double kChplUnitsPerSecond = 1e7;

// Nero's list: version, flags, (a reserved word in version 1), a count, and for each chapter
// its start in 100 ns units and a title of a length byte's bytes.
std::optional<std::vector<Chapter>> ChapterList(Bytes chpl) {
    BoxFields fields(chpl);
    const auto version = fields.Next(1);
    if (!version || !fields.Skip(3) || (*version == 1 && !fields.Skip(4))) {
        return std::nullopt;
    }
    // The count is a single byte, so a list holds at most 255 chapters.
    const auto count = fields.Next(1);
    if (!count) {
        return std::nullopt;
    }
    std::vector<Chapter> chapters;
    for (std::uint64_t i = 0; i < *count; ++i) {
        const auto start = fields.Next(8);
        // Each field is read only if the one before it was, so any shortfall in any chapter
        // rejects the whole list rather than returning part of it.
        const auto length = start ? fields.Next(1) : std::nullopt;
        // The length is one byte, so a title is at most 255 bytes, copied as they are with no
        // decoding.
        const auto title = length ? fields.Text(static_cast<size_t>(*length)) : std::nullopt;
        if (!title) {
            return std::nullopt;
        }
        chapters.push_back({static_cast<double>(*start) / kChplUnitsPerSecond, *title});
    }
    return TidyChapters(std::move(chapters));
}

// The tkhd body is version and flags, then creation and modification times of 4 bytes each in
// version 0 and 8 each in version 1, then the 4-byte track id; any version other than 1 is read as
// version 0.
std::optional<std::uint64_t> TrackId(Bytes trak) {
    const auto tkhd = FindBox(trak, {"tkhd"});
    if (!tkhd) {
        return std::nullopt;
    }
    BoxFields fields(*tkhd);
    const auto version = fields.Next(1);
    if (!version || !fields.Skip(3) || !fields.Skip(*version == 1 ? 16 : 8)) {
        return std::nullopt;
    }
    return fields.Next(4);
}

// The mdhd body has the same layout as tkhd up to the 4-byte timescale; zero is rejected because
// sample times are divided by it.
std::optional<std::uint64_t> Timescale(Bytes trak) {
    const auto mdhd = FindBox(trak, {"mdia", "mdhd"});
    if (!mdhd) {
        return std::nullopt;
    }
    BoxFields fields(*mdhd);
    const auto version = fields.Next(1);
    if (!version || !fields.Skip(3) || !fields.Skip(*version == 1 ? 16 : 8)) {
        return std::nullopt;
    }
    const auto timescale = fields.Next(4);
    return timescale && *timescale > 0 ? timescale : std::nullopt;
}

// A full box's entry count, then `count` entries read by `entry`; false when malformed or
// more than a chapter track holds.
template <typename Entry>
bool Entries(Bytes box, Entry entry) {
    // The first 4 bytes are the full box's version and flags; a count above kMaxChapters is
    // rejected before any entry is read.
    BoxFields fields(box);
    const auto count = fields.Skip(4) ? fields.Next(4) : std::nullopt;
    if (!count || *count > kMaxChapters) {
        return false;
    }
    for (std::uint64_t i = 0; i < *count; ++i) {
        if (!entry(fields)) {
            return false;
        }
    }
    return true;
}

// The sample's byte offset in the file, its size in bytes, and its start in seconds; a start of -1
// marks a sample without an stts time, which Samples rejects.
struct Sample {
    std::int64_t offset = 0;
    std::int64_t size = 0;
    double start = 0;
};

// The start times of the samples, by the time-to-sample table.
std::optional<std::vector<double>> SampleStarts(Bytes stbl, double timescale) {
    const auto stts = FindBox(stbl, {"stts"});
    std::vector<double> starts;
    // Each stts entry is a run of samples that all last `delta` ticks, and `time` carries on
    // across entries: entries (2, 3000) and (1, 1500) at timescale 1000 give starts 0, 3 and 6
    // seconds.
    std::uint64_t time = 0;
    const bool ok = stts && Entries(*stts, [&](BoxFields& f) {
                        const auto count = f.Next(4), delta = f.Next(4);
                        // The cap applies to the samples of all entries together, not to each
                        // entry.
                        if (!count || !delta || starts.size() + *count > kMaxChapters) {
                            return false;
                        }
                        for (std::uint64_t i = 0; i < *count; ++i, time += *delta) {
                            starts.push_back(static_cast<double>(time) / timescale);
                        }
                        return true;
                    });
    return ok ? std::optional(starts) : std::nullopt;
}

std::optional<std::vector<std::int64_t>> SampleSizes(Bytes stbl) {
    const auto stsz = FindBox(stbl, {"stsz"});
    if (!stsz) {
        return std::nullopt;
    }
    BoxFields fields(*stsz);
    // A nonzero uniform size means every sample has that size and no table follows; zero means a
    // 4-byte size per sample: a uniform size of 20 with a count of 3 gives 20, 20, 20.
    const auto same = fields.Skip(4) ? fields.Next(4) : std::nullopt;
    const auto count = same ? fields.Next(4) : std::nullopt;
    if (!count || *count > kMaxChapters) {
        return std::nullopt;
    }
    std::vector<std::int64_t> sizes;
    for (std::uint64_t i = 0; i < *count; ++i) {
        const auto size = *same != 0 ? same : fields.Next(4);
        if (!size) {
            return std::nullopt;
        }
        sizes.push_back(static_cast<std::int64_t>(*size));
    }
    return sizes;
}

std::optional<std::vector<std::int64_t>> ChunkOffsets(Bytes stbl) {
    const auto stco = FindBox(stbl, {"stco"});
    // co64 is looked for only when there is no stco, so stco's 4-byte offsets win when both are
    // present.
    const auto co64 = stco ? std::nullopt : FindBox(stbl, {"co64"});
    if (!stco && !co64) {
        return std::nullopt;
    }
    std::vector<std::int64_t> offsets;
    const std::size_t width = stco ? 4 : 8;
    const bool ok = Entries(stco ? *stco : *co64, [&](BoxFields& f) {
        const auto offset = f.Next(width);
        // Offsets below 2^62 stay positive as int64 and leave headroom for the sample sizes
        // Samples adds to them.
        if (!offset || *offset >= (std::uint64_t{1} << 62)) {
            return false;
        }
        offsets.push_back(static_cast<std::int64_t>(*offset));
        return true;
    });
    return ok ? std::optional(offsets) : std::nullopt;
}

// Where each sample lies: the sample-to-chunk runs over the chunks' offsets and the sizes.
std::optional<std::vector<Sample>> Samples(Bytes stbl, double timescale) {
    const auto starts = SampleStarts(stbl, timescale);
    const auto sizes = SampleSizes(stbl);
    const auto chunks = ChunkOffsets(stbl);
    const auto stsc = FindBox(stbl, {"stsc"});
    // An stsc entry: the 1-based first chunk of a run and its samples per chunk; the entry's
    // 4-byte sample description index is skipped.
    struct Run {
        std::uint64_t first_chunk, per_chunk;
    };
    std::vector<Run> runs;
    // Runs must start at chunk 1 or later and in strictly increasing order; a run is stored before
    // it is checked, but any failed check rejects the whole table.
    if (!starts || !sizes || !chunks || !stsc || !Entries(*stsc, [&](BoxFields& f) {
            const auto first = f.Next(4), per = f.Next(4);
            runs.push_back({first.value_or(0), per.value_or(0)});
            return first && per && f.Skip(4) && *first >= 1 &&
                   (runs.size() == 1 || *first > runs[runs.size() - 2].first_chunk);
        })) {
        return std::nullopt;
    }
    std::vector<Sample> samples;
    for (std::size_t chunk = 0; chunk < chunks->size() && samples.size() < sizes->size(); ++chunk) {
        std::uint64_t per = 0;
        for (const Run& run : runs) {
            // The last run starting at or before this 1-based chunk applies; chunks before the
            // first run hold no samples. With runs (1, 2) and (3, 1), chunks 1 and 2 hold two
            // samples each and chunk 3 holds one.
            per = run.first_chunk <= chunk + 1 ? run.per_chunk : per;
        }
        std::int64_t offset = (*chunks)[chunk];
        for (std::uint64_t i = 0; i < per && samples.size() < sizes->size(); ++i) {
            const std::size_t index = samples.size();
            samples.push_back(
                {offset, (*sizes)[index], index < starts->size() ? (*starts)[index] : -1});
            // Samples in a chunk lie back to back: a chunk at 1000 with sizes 10 and 12 places
            // them at 1000 and 1010.
            offset += (*sizes)[index];
        }
    }
    // Every sample stsz counts must be placed by the chunks and have an stts start, or the whole
    // track is rejected.
    if (samples.size() != sizes->size() || starts->size() < samples.size()) {
        return std::nullopt;
    }
    return samples;
}

// A text sample: a 16-bit length and that many bytes of the title.
std::optional<std::string> SampleTitle(const ReadAt& read, const Sample& sample,
                                       std::int64_t file_size) {
    // Two bytes are the least that holds the length; comparing against file_size minus the size
    // keeps a sample from running past the end without forming offset plus size.
    if (sample.size < 2 || sample.size > kMaxSampleBytes ||
        sample.offset > file_size - sample.size) {
        return std::nullopt;
    }
    const auto bytes = read(sample.offset, sample.size);
    if (!bytes || static_cast<std::int64_t>(bytes->size()) != sample.size) {
        return std::nullopt;
    }
    BoxFields fields(Bytes(bytes->data(), bytes->size()));
    // Bytes after the title (a style or encoding box, say) are ignored; a length past the sample's
    // end yields nullopt.
    const auto length = fields.Next(2);
    return length ? fields.Text(static_cast<size_t>(*length)) : std::nullopt;
}

// The trak that `moov` names as a chapter track; nullopt when none does; an empty span when
// the one named is not there.
std::optional<Bytes> ChapterTrack(const std::vector<Box>& moov) {
    std::optional<std::uint64_t> wanted;
    for (const Box& box : moov) {
        // Only the first trak with a chap reference of at least 4 bytes counts, and only the first
        // id in it.
        const auto chap = box.type == "trak" ? FindBox(box.body, {"tref", "chap"}) : std::nullopt;
        if (chap && chap->size() >= 4) {
            wanted = BigEndian(chap->first(4));
            break;
        }
    }
    if (!wanted) {
        return std::nullopt;
    }
    for (const Box& box : moov) {
        // A trak without a readable tkhd gives nullopt, which never equals the wanted id.
        if (box.type == "trak" && TrackId(box.body) == wanted) {
            return box.body;
        }
    }
    // The empty span lets Mp4Chapters tell a named but absent track from no chapter track at all.
    return Bytes();
}

std::optional<std::vector<Chapter>> ChapterTrackChapters(const ReadAt& read, Bytes trak,
                                                         std::int64_t file_size) {
    const auto timescale = Timescale(trak);
    const auto stbl = FindBox(trak, {"mdia", "minf", "stbl"});
    const auto samples =
        timescale && stbl ? Samples(*stbl, static_cast<double>(*timescale)) : std::nullopt;
    if (!samples) {
        return std::nullopt;
    }
    std::vector<Chapter> chapters;
    // One chapter per sample; a single unreadable title fails the whole track.
    for (const Sample& sample : *samples) {
        const auto title = SampleTitle(read, sample, file_size);
        if (!title) {
            return std::nullopt;
        }
        chapters.push_back({sample.start, *title});
    }
    return TidyChapters(std::move(chapters));
}

// The moov box's body, found among the top boxes by their headers alone.
std::optional<std::string> ReadMoov(const ReadAt& read, std::int64_t file_size, Bytes head) {
    std::int64_t at = 0;
    // The walk stops after kMaxTopBoxes headers or when fewer than 8 bytes remain; `at` is an
    // absolute file offset.
    for (int step = 0; step < kMaxTopBoxes && at + 8 <= file_size; ++step) {
        std::optional<std::string> read_header;
        Bytes header;
        if (at + 16 <= static_cast<std::int64_t>(head.size())) {
            header = head.subspan(static_cast<size_t>(at), 16);
        } else {
            read_header = read(at, std::min<std::int64_t>(16, file_size - at));
            if (!read_header || read_header->size() < 8) {
                return std::nullopt;
            }
            header = Bytes(read_header->data(), read_header->size());
        }
        std::uint64_t size = BigEndian(header.first(4));
        std::int64_t header_size = 8;
        // A size of 1 means a 64-bit size follows; when fewer than 16 header bytes could be read,
        // the size stays 1 and fails the check below as smaller than the 8-byte header.
        if (size == 1 && header.size() >= 16) {
            size = BigEndian(header.subspan(8, 8));
            header_size = 16;
        } else if (size == 0) {
            size = static_cast<std::uint64_t>(file_size - at);
        }
        // A size at least the header's also makes `at` move forward each step.
        if (size < static_cast<std::uint64_t>(header_size) ||
            size > static_cast<std::uint64_t>(file_size - at)) {
            return std::nullopt;
        }
        if (std::string_view(header.data() + 4, 4) == "moov") {
            const std::int64_t body = static_cast<std::int64_t>(size) - header_size;
            if (body > kMaxMoovBytes) {
                return std::nullopt;
            }
            auto bytes = read(at + header_size, body);
            // A short read rejects the moov rather than parsing part of it.
            return bytes && static_cast<std::int64_t>(bytes->size()) == body ? bytes : std::nullopt;
        }
        at += static_cast<std::int64_t>(size);
    }
    return std::string();  // no moov among the first boxes: nothing to read chapters from
}

}  // namespace

std::optional<std::vector<Chapter>> Mp4Chapters(const ReadAt& read, std::int64_t file_size,
                                                std::span<const char> head) {
    const std::optional<std::string> moov = ReadMoov(read, file_size, head);
    if (!moov) {
        return std::nullopt;
    }
    const Bytes bytes(moov->data(), moov->size());
    // An empty moov body, as ReadMoov returns when none was found, splits into no boxes and so
    // ends in the empty list below.
    const auto boxes = ChildBoxes(bytes);
    if (!boxes) {
        return std::nullopt;
    }
    // A chapter track is used in preference to a chpl list when both are present.
    if (const auto track = ChapterTrack(*boxes)) {
        if (track->empty()) {
            return std::nullopt;  // a chapter track named that is not there
        }
        return ChapterTrackChapters(read, *track, file_size);
    }
    // A muxer's own udta (its name, the tags) may come before the one with the list.
    for (const Box& box : *boxes) {
        if (const auto chpl = box.type == "udta" ? FindBox(box.body, {"chpl"}) : std::nullopt) {
            return ChapterList(*chpl);
        }
    }
    // An empty list, not nullopt: the file is readable but has no chapters.
    return std::vector<Chapter>();
}

}  // namespace miravue::player_service
