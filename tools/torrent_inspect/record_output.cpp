// The inspection command's two output forms.

#include "record_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "json_text.h"

namespace miravue::inspect {

namespace {

void AppendNumber(double value, std::string& out) {
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void AppendNumber(std::int64_t value, std::string& out) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// The date-time value as "YYYY-MM-DD hh:mm:ss" (to the nearest second), or a note when
// the record holds the empty date.
std::string DateText(double ole_date) {
    if (ole_date == kEmptyDate) {
        return "(none)";
    }
    const auto total_seconds = static_cast<std::int64_t>(std::llround(ole_date * 86400.0));
    std::int64_t days = total_seconds / 86400;
    std::int64_t seconds = total_seconds % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01; 1899-12-30 is 25569 days before it.
    const std::int64_t z = days - 25569 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld",
                  static_cast<long long>(year), static_cast<long long>(month),
                  static_cast<long long>(day), static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

// Room for a record whose text is about `room` bytes, a chunk at most: the rest of a long
// file list goes out chunk by chunk through the same buffer.
void Reserve(std::string& out, std::size_t room) {
    out.reserve(out.size() + std::min(room, 2 * kOutputChunk));
}

void FlushFullChunk(std::string& out, const OutputFlush& flush) {
    if (out.size() >= kOutputChunk) {
        flush(out);
    }
}

}  // namespace

void AppendRecordJson(const std::string& path, const TorrentFileInfo& record, std::string& out,
                      const OutputFlush& flush) {
    // Room for the file list: its paths with a few bytes each for quotes, commas and
    // escapes, and up to 20 digits per size.
    std::size_t room = 512 + path.size() + record.Trackers.size() + record.Comment.size() +
                       record.CreatedBy.size() + record.Name.size();
    for (const Text& file_path : record.FilePaths) {
        room += file_path.size() * 2 + 24;
    }
    Reserve(out, room);
    const auto field = [&out](const char* name, std::string_view text) {
        out += name;
        AppendJsonString(text, out);
    };
    field("{\"path\":", path);
    field(",\"trackers\":", record.Trackers);
    field(",\"comment\":", record.Comment);
    field(",\"created_by\":", record.CreatedBy);
    field(",\"name\":", record.Name);
    out += ",\"total_size\":";
    AppendNumber(record.TotalSize, out);
    out += ",\"piece_length\":";
    AppendNumber(std::int64_t{record.PieceLength}, out);
    out += ",\"piece_count\":";
    AppendNumber(std::int64_t{record.PieceCount}, out);
    out += ",\"file_sizes\":[";
    for (std::size_t i = 0; i < record.FileSizes.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        AppendNumber(record.FileSizes[i], out);
        FlushFullChunk(out, flush);
    }
    out += "],\"file_paths\":[";
    for (std::size_t i = 0; i < record.FilePaths.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        AppendJsonString(record.FilePaths[i], out);
        FlushFullChunk(out, flush);
    }
    field("],\"info_hash\":", record.InfoHash);
    out += ",\"creation_date\":";
    AppendNumber(record.CreationDate, out);
    field(",\"magnet\":", kMagnetPrefix + record.InfoHash);
    out += '}';
}

void AppendRecordText(const std::string& path, const TorrentFileInfo& record, std::string& out,
                      const OutputFlush& flush) {
    std::size_t room = 1024 + path.size() + record.Trackers.size() + record.Comment.size() +
                       record.CreatedBy.size() + record.Name.size();
    for (const Text& file_path : record.FilePaths) {
        room += file_path.size() + 26;
    }
    Reserve(out, room);
    const auto line = [&out](const char* label, std::string_view value) {
        out += label;
        out += value;
        out += '\n';
    };
    const auto number_line = [&out](const char* label, std::int64_t value) {
        out += label;
        AppendNumber(value, out);
        out += '\n';
    };
    line("File:          ", path);
    line("Name:          ", record.Name);
    line("Info hash:     ", record.InfoHash);
    line("Magnet:        ", kMagnetPrefix + record.InfoHash);
    line("Trackers:      ", record.Trackers);
    line("Comment:       ", record.Comment);
    line("Created by:    ", record.CreatedBy);
    out += "Creation date: ";
    out += DateText(record.CreationDate);
    out += " (";
    AppendNumber(record.CreationDate, out);
    out += ")\n";
    number_line("Total size:    ", record.TotalSize);
    number_line("Piece length:  ", record.PieceLength);
    number_line("Piece count:   ", record.PieceCount);
    number_line("Files:         ", static_cast<std::int64_t>(record.FilePaths.size()));
    for (std::size_t i = 0; i < record.FilePaths.size(); ++i) {
        out += "  ";
        AppendNumber(record.FileSizes[i], out);
        out += "  ";
        out += record.FilePaths[i];
        out += '\n';
        FlushFullChunk(out, flush);
    }
    out += '\n';
}

}  // namespace miravue::inspect
