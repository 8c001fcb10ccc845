// Reading a torrent's file while it downloads: readers' windows become piece deadlines, and
// bytes come from the file once proven there, else from the engine.

#include <libtorrent/torrent_status.hpp>

#include <algorithm>
#include <cstdio>

#include "streaming/container_index.h"
#include "streaming/libtorrent_disk_reads.h"
#include "streaming/libtorrent_torrent.h"

namespace miravue::player_service::engine {

void LibtorrentTorrent::PlaceDeadlines() {
    if (info_) {
        readers_.PlaceDeadlines(handle_, *info_, chosen_file_);
    }
}

void LibtorrentTorrent::MoveReader(std::uint64_t reader, int file, std::int64_t offset) {
    if (!info_) {
        return;
    }
    last_seen_ = Clock::now();
    const lt::file_storage& storage = info_->files();
    if (file < 0 || file >= storage.num_files() || offset < 0 ||
        offset >= storage.file_size(lt::file_index_t(file))) {
        return;
    }
    const int piece = static_cast<int>(storage.map_file(lt::file_index_t(file), offset, 1).piece);
    // A complete file needs no deadlines, and asking the engine for its pieces at every step
    // would only slow the reads down.
    if (readers_.Move(reader, file, offset, piece) && !finished_) {
        PlaceDeadlines();
    }
}

void LibtorrentTorrent::EndReader(std::uint64_t reader) {
    if (readers_.End(reader) && handle_.is_valid()) {
        PlaceDeadlines();
    }
}

void LibtorrentTorrent::NoteFileHead(int file, std::span<const char> head) {
    if (!info_ || readers_.HeadSeen(file)) {
        return;
    }
    readers_.SetIndex(file, std::nullopt);
    const lt::file_storage& storage = info_->files();
    const lt::file_index_t index_of(file);
    const auto index = IndexBeyondHead(head, storage.file_size(index_of));
    if (!index) {
        return;
    }
    const int first = static_cast<int>(storage.map_file(index_of, index->first, 1).piece);
    const int last = static_cast<int>(storage.map_file(index_of, index->last, 1).piece);
    readers_.SetIndex(file, ReaderWindow{first, last, last - first + 1});
    if (context_.debug) {
        std::fprintf(stderr, "torrent %s file %d: index at bytes %lld-%lld, fetched next\n",
                     hash_.c_str(), file, static_cast<long long>(index->first),
                     static_cast<long long>(index->last));
    }
    if (!finished_) {
        PlaceDeadlines();
    }
}

std::optional<ReadResult> LibtorrentTorrent::Read(std::unique_lock<std::mutex>& lock,
                                                  const FileRead& read,
                                                  Clock::time_point deadline) {
    if (auto early = WaitForMetadata(lock, deadline)) {
        return early;
    }
    std::int64_t length = 0;
    const std::optional<lt::peer_request> request = Locate(read, length);
    if (!request) {
        return ReadResult{ReadResult::Outcome::kNotFound, 0};
    }
    TakeFileFor(read);
    const int piece = static_cast<int>(request->piece);
    if (proof_.NeedsCheck(piece)) {
        // Proven once, outside the lock; then read as the proof says.
        CheckOnDisk(lock, piece);
        return std::nullopt;
    }
    if (proof_.OnDisk(piece)) {
        return ReadOnDisk(lock, read, *request, length, deadline);
    }
    return ReadThroughEngine(lock, *request, read.into, deadline);
}

std::optional<ReadResult> LibtorrentTorrent::WaitForMetadata(std::unique_lock<std::mutex>& lock,
                                                             Clock::time_point deadline) {
    if (!changed_.wait_until(lock, deadline, [&] { return info_ || Broken(); })) {
        return ReadResult{ReadResult::Outcome::kTimedOut, 0};
    }
    if (Broken()) {
        return BrokenResult();
    }
    return std::nullopt;
}

// The piece the read starts in, and the part of it the read takes; `length` is what the read
// may take in all. Nullopt when there is no such file or byte.
std::optional<lt::peer_request> LibtorrentTorrent::Locate(const FileRead& read,
                                                          std::int64_t& length) const {
    const lt::file_storage& storage = info_->files();
    if (read.file < 0 || read.file >= storage.num_files() ||
        storage.pad_file_at(lt::file_index_t(read.file))) {
        return std::nullopt;
    }
    const lt::file_index_t file(read.file);
    const std::int64_t size = storage.file_size(file);
    if (read.offset < 0 || read.offset >= size || read.into.empty()) {
        return std::nullopt;
    }
    length = std::min(static_cast<std::int64_t>(read.into.size()), size - read.offset);
    lt::peer_request request = storage.map_file(
        file, read.offset, static_cast<int>(std::min<std::int64_t>(length, 1 << 30)));
    request.length = std::min(request.length, info_->piece_size(request.piece) - request.start);
    return request;
}

void LibtorrentTorrent::TakeFileFor(const FileRead& read) {
    const lt::file_index_t file(read.file);
    if (read.use == FileUse::kPlay && chosen_file_ != read.file) {
        // A file the viewer picked from the list: it plays now, the old one stops fetching.
        SetChosenFile(read.file);
    } else if (read.use == FileUse::kBeside && handle_.file_priority(file) == lt::dont_download) {
        // Fetched beside the file that plays, which keeps its place.
        handle_.file_priority(file, lt::default_priority);
        finished_ = false;
    }
}

// Hashes the piece in its files with the lock let go.
void LibtorrentTorrent::CheckOnDisk(std::unique_lock<std::mutex>& lock, int piece) {
    const std::shared_ptr<const lt::torrent_info> info = info_;
    lock.unlock();
    const bool whole = PieceIsWholeOnDisk(*info, dir_, piece);
    lock.lock();
    // Left the session meanwhile: the read is asked again of what holds the hash now.
    if (!left_) {
        proof_.Checked(piece, whole);
    }
}

ReadResult LibtorrentTorrent::ReadOnDisk(std::unique_lock<std::mutex>& lock, const FileRead& read,
                                         const lt::peer_request& request, std::int64_t length,
                                         Clock::time_point deadline) {
    // On through the following pieces that are on disk too.
    const int piece = static_cast<int>(request.piece);
    std::int64_t span = request.length;
    for (int next = piece + 1; span < length && proof_.OnDisk(next); ++next) {
        span = std::min<std::int64_t>(length, span + info_->piece_size(lt::piece_index_t(next)));
    }
    const fs::path path = dir_ / info_->files().file_path(lt::file_index_t(read.file));
    lock.unlock();
    if (const ReadResult from_file = ReadFromFile(path, read.offset, read.into.first(span));
        from_file.outcome == ReadResult::Outcome::kData) {
        return from_file;
    }
    lock.lock();
    // While the lock was let go, the torrent may have left the session.
    if (left_) {
        return ReadResult{ReadResult::Outcome::kFailed, 0};
    }
    // Moved or deleted: ask the engine.
    proof_.Forget(piece);
    return ReadThroughEngine(lock, request, read.into, deadline);
}

ReadResult LibtorrentTorrent::ReadThroughEngine(std::unique_lock<std::mutex>& lock,
                                                const lt::peer_request& request,
                                                std::span<char> into, Clock::time_point deadline) {
    const int piece = static_cast<int>(request.piece);
    // A failed read of a piece the engine holds is asked again before the viewer hears of it:
    // a piece can move between the engine's part file and its file while it is read (a file
    // taken up beside the one that plays), and the next read finds it where it is.
    constexpr int kEngineReadAttempts = 3;
    int failed_reads = 0;
    // A loop, not one wait: the piece may leave the cache before this reader wakes, and is
    // then asked for again.
    while (true) {
        if (const auto cached = context_.cache.Find(hash_, piece)) {
            const int start = std::min(request.start, cached->size);
            const int count = std::min(request.length, cached->size - start);
            std::copy_n(cached->data.get() + start, count, into.data());
            return ReadResult{ReadResult::Outcome::kData, static_cast<size_t>(count)};
        }
        if (Broken()) {
            return BrokenResult();
        }
        if (read_failed_.erase(piece) != 0 && ++failed_reads == kEngineReadAttempts) {
            return ReadResult{ReadResult::Outcome::kFailed, 0};
        }
        readers_.WaitForHandOver(handle_, piece);
        const bool woke = changed_.wait_until(lock, deadline, [&] {
            return context_.cache.Has(hash_, piece) || Broken() || !readers_.AwaitsHandOver(piece);
        });
        if (!woke) {
            return ReadResult{ReadResult::Outcome::kTimedOut, 0};
        }
    }
}

}  // namespace miravue::player_service::engine
