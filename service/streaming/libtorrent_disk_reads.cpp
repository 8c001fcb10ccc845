/*
 * Reads a torrent's files straight from disk and checks whether a piece there is whole.
 * ReadFromFile opens, preads once and closes on each call. PieceIsWholeOnDisk maps the piece onto
 * its file slices and reads each slice in full through ReadWhole, which loops over ReadFromFile.
 * It then compares the SHA-1 of the joined bytes with the piece's v1 hash.
 */
#include "streaming/libtorrent_disk_reads.h"

#include <fcntl.h>
#include <unistd.h>
#include <libtorrent/hasher.hpp>

#include <vector>

namespace miravue::player_service::engine {

ReadResult ReadFromFile(const std::filesystem::path& path, std::int64_t offset,
                        std::span<char> into) {
    ReadResult result;
    result.outcome = ReadResult::Outcome::kFailed;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const ssize_t got = ::pread(fd, into.data(), into.size(), offset);
        ::close(fd);
        // A read of zero bytes, as past the file's end, stays kFailed, so ReadWhole stops there
        // instead of looping without progress.
        if (got > 0) {
            result.length = static_cast<size_t>(got);
            result.outcome = ReadResult::Outcome::kData;
        }
    }
    return result;
}

namespace {

// All of `bytes` from `path` at `offset`, however many reads it takes.
bool ReadWhole(const std::filesystem::path& path, std::int64_t offset, std::vector<char>& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ReadResult read = ReadFromFile(path, offset + static_cast<std::int64_t>(done),
                                             std::span<char>(bytes).subspan(done));
        if (read.outcome != ReadResult::Outcome::kData) {
            return false;
        }
        done += read.length;
    }
    return true;
}

}  // namespace

bool PieceIsWholeOnDisk(const lt::torrent_info& info, const std::filesystem::path& dir, int piece) {
    if (!info.info_hashes().has_v1()) {
        return false;  // no piece hashes of the kind checked here: the engine reads it
    }
    const lt::piece_index_t index(piece);
    const lt::file_storage& storage = info.files();
    lt::hasher hash;
    std::vector<char> bytes;
    // A piece can span several files. The slices come in piece order, so hashing them one after
    // another gives the hash of the whole piece.
    for (const lt::file_slice& slice : storage.map_block(index, 0, info.piece_size(index))) {
        // Pad files are zeros that no file holds.
        bytes.assign(static_cast<size_t>(slice.size), 0);
        if (!storage.pad_file_at(slice.file_index) &&
            !ReadWhole(dir / storage.file_path(slice.file_index), slice.offset, bytes)) {
            return false;
        }
        hash.update(bytes.data(), static_cast<int>(bytes.size()));
    }
    return hash.final() == info.hash_for_piece(index);
}

}  // namespace miravue::player_service::engine
