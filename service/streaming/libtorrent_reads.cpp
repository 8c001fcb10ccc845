// Reading a torrent's file while it downloads: readers' windows become piece deadlines, and
// bytes come from the file once flushed, else from the engine.

#include "streaming/libtorrent_streamer.h"

#include <fcntl.h>
#include <unistd.h>
#include <libtorrent/hasher.hpp>
#include <libtorrent/torrent_status.hpp>

#include <algorithm>
#include <cstdio>

#include "streaming/container_index.h"
#include "streaming/read_ahead.h"

namespace miravue::player_service::engine {

// Does nothing while a flush is outstanding or before metadata exists. Otherwise it takes a
// snapshot of the pieces the engine has into flushing, clears pieces_since_flush and asks the
// engine to flush.
void LibtorrentStreamer::StartFlush(Torrent& torrent) {
    if (torrent.flush_pending || !torrent.has_metadata) {
        return;
    }
    // A piece that passed its check may still sit in the engine's write queue; only a finished
    // flush proves it is in the file. Until then its bytes come through the engine.
    const auto status = torrent.handle.status(lt::torrent_handle::query_pieces);
    // The snapshot is taken before flush_cache, so only pieces present at this moment are ones the
    // finished flush can vouch for.
    for (size_t i = 0; i < torrent.flushing.size(); ++i) {
        torrent.flushing[i] = status.pieces.get_bit(lt::piece_index_t(static_cast<int>(i)));
    }
    torrent.flush_pending = true;
    torrent.pieces_since_flush = false;
    torrent.handle.flush_cache();
}

void LibtorrentStreamer::PlaceDeadlines(Torrent& torrent) {
    const auto info = torrent.info;
    // Without the torrent's info there is no piece map to plan over.
    if (!info) {
        return;
    }
    const lt::file_storage& storage = info->files();
    std::vector<const Reader*> readers;
    for (const auto& [id, reader] : torrent.readers) {
        readers.push_back(&reader);
    }
    // The order matters: PlanDeadlines gets the windows newest-moved first, and the index window
    // goes only right after the first window.
    std::sort(readers.begin(), readers.end(),
              [](const Reader* a, const Reader* b) { return a->moved > b->moved; });
    std::vector<ReaderWindow> windows;
    for (const Reader* reader : readers) {
        const lt::file_index_t file(reader->file);
        const std::int64_t size = storage.file_size(file);
        if (size > 0) {
            // Example: with 1 MiB pieces, a reader that began at byte 0 and now reads at 8 MiB
            // passes 1 MiB and 8 MiB to WindowPieces. The result becomes the window's piece count.
            windows.push_back(ReaderWindow{
                reader->first_piece, static_cast<int>(storage.map_file(file, size - 1, 1).piece),
                WindowPieces(storage.piece_length(), reader->offset - reader->started_at)});
        }
        // Right behind the first bytes comes the index the player needs before its first frame.
        if (windows.size() == 1 && torrent.index_window && torrent.chosen_file == reader->file) {
            windows.push_back(*torrent.index_window);
        }
    }
    const std::map<int, int> wanted = PlanDeadlines(windows);
    const auto status = torrent.handle.status(lt::torrent_handle::query_pieces);
    // Deadlines no longer wanted are taken back, but a piece a read waits on keeps its alert
    // deadline.
    for (const int piece : torrent.deadlines) {
        if (wanted.count(piece) == 0 && torrent.alert_wanted.count(piece) == 0) {
            torrent.handle.reset_piece_deadline(lt::piece_index_t(piece));
        }
    }
    torrent.deadlines.clear();
    for (const auto& [piece, deadline] : wanted) {
        if (status.pieces.get_bit(lt::piece_index_t(piece))) {
            continue;
        }
        // A waited-on piece is set again at deadline 0 with an alert, so replanning does not lose
        // its hand-over.
        const bool alert = torrent.alert_wanted.count(piece) != 0;
        torrent.handle.set_piece_deadline(
            lt::piece_index_t(piece), alert ? 0 : deadline,
            alert ? lt::torrent_handle::alert_when_available : lt::deadline_flags_t{});
        torrent.deadlines.insert(piece);
    }
}

void LibtorrentStreamer::MoveReader(const std::string& info_hash, int file_index,
                                    std::uint64_t reader, std::int64_t offset) {
    std::unique_lock lock(mutex_);
    const auto it = torrents_.find(info_hash);
    // Without metadata there is no piece map, so the move is dropped; the reader's next read moves
    // it again.
    if (it == torrents_.end() || !it->second.has_metadata) {
        return;
    }
    Torrent& torrent = it->second;
    torrent.last_seen = Clock::now();
    const auto info = torrent.info;
    const lt::file_index_t file(file_index);
    // Bad file indexes and offsets outside the file map to no piece of it, so they are ignored.
    if (!info || file_index < 0 || file_index >= info->files().num_files() || offset < 0 ||
        offset >= info->files().file_size(file)) {
        return;
    }
    // The piece holding the byte at offset: with 4 MiB pieces and the file starting at torrent
    // byte 0, offset 9 MiB lies in piece 2.
    const int piece = static_cast<int>(info->files().map_file(file, offset, 1).piece);
    // An unseen reader id is created here with first_piece -1, so its first valid move counts as
    // moving to a new piece.
    Reader& entry = torrent.readers[reader];
    const bool moved_piece = entry.first_piece != piece;
    entry.file = file_index;
    entry.offset = offset;
    if (entry.started_at < 0) {
        entry.started_at = offset;
    }
    if (moved_piece) {
        entry.first_piece = piece;
        entry.moved = Clock::now();
        // A complete file needs no deadlines, and asking the engine for its pieces at every
        // step would only slow the reads down.
        if (!torrent.finished) {
            PlaceDeadlines(torrent);
        }
    }
}

void LibtorrentStreamer::EndReader(const std::string& info_hash, std::uint64_t reader) {
    std::unique_lock lock(mutex_);
    const auto it = torrents_.find(info_hash);
    // Unknown torrent or reader: nothing changed, so there is no replanning.
    if (it == torrents_.end() || it->second.readers.erase(reader) == 0) {
        return;
    }
    // A handle that has left the session cannot take deadlines.
    if (it->second.handle.is_valid()) {
        PlaceDeadlines(it->second);
    }
}

void LibtorrentStreamer::NoteFileHead(const std::string& info_hash, int file_index,
                                      std::span<const char> head) {
    std::unique_lock lock(mutex_);
    const auto it = torrents_.find(info_hash);
    // A second head of the same file returns early. A head of another file replaces the kept
    // index, since only one is held.
    if (it == torrents_.end() || !it->second.has_metadata || it->second.index_file == file_index) {
        return;
    }
    Torrent& torrent = it->second;
    torrent.index_file = file_index;
    // The old window is dropped before parsing, so a head that points to no far index leaves none.
    torrent.index_window.reset();
    const lt::file_storage& storage = torrent.info->files();
    const lt::file_index_t file(file_index);
    // When the head shows the container's index lying past these bytes, this gives the index's
    // first and last byte offsets in the file.
    const auto index = IndexBeyondHead(head, storage.file_size(file));
    if (!index) {
        return;
    }
    const int first = static_cast<int>(storage.map_file(file, index->first, 1).piece);
    const int last = static_cast<int>(storage.map_file(file, index->last, 1).piece);
    // Example: an index whose first byte is in piece 120 and last byte in piece 122 gives window
    // 120 to 122, holding 3 pieces.
    torrent.index_window = ReaderWindow{first, last, last - first + 1};
    if (debug_) {
        std::fprintf(stderr, "torrent %s file %d: index at bytes %lld-%lld, fetched next\n",
                     info_hash.c_str(), file_index, static_cast<long long>(index->first),
                     static_cast<long long>(index->last));
    }
    if (!torrent.finished) {
        PlaceDeadlines(torrent);
    }
}

ReadResult LibtorrentStreamer::Read(const std::string& info_hash, int file_index, FileUse use,
                                    std::int64_t offset, std::span<char> into) {
    ReadResult result;
    // One deadline for this call covers both the metadata wait and the piece wait. It is taken
    // before the lock, so time spent getting the lock counts too.
    const auto deadline = Clock::now() + options_.stream_wait;
    std::unique_lock lock(mutex_);
    const auto it = torrents_.find(info_hash);
    if (it == torrents_.end()) {
        result.outcome = ReadResult::Outcome::kNotFound;
        return result;
    }
    Torrent& torrent = it->second;
    // Stopping, a handle that left the session, or an engine error all end the waits below. Each
    // wake checks them again.
    const auto broken = [&] {
        return stopping_ || !torrent.handle.is_valid() || !torrent.error.empty();
    };
    // wait_until with a predicate returns false only when the deadline passed with the predicate
    // still false.
    if (!changed_.wait_until(lock, deadline, [&] { return torrent.has_metadata || broken(); })) {
        result.outcome = ReadResult::Outcome::kTimedOut;
        return result;
    }
    if (broken()) {
        result.outcome = stopping_ ? ReadResult::Outcome::kStopped : ReadResult::Outcome::kFailed;
        return result;
    }
    const auto info = torrent.info;
    const lt::file_storage& storage = info->files();
    if (file_index < 0 || file_index >= storage.num_files() ||
        storage.pad_file_at(lt::file_index_t(file_index))) {
        result.outcome = ReadResult::Outcome::kNotFound;
        return result;
    }
    const lt::file_index_t file(file_index);
    const std::int64_t size = storage.file_size(file);
    if (offset < 0 || offset >= size || into.empty()) {
        result.outcome = ReadResult::Outcome::kNotFound;
        return result;
    }
    // Example: a 64 KiB buffer at 10 bytes before the file's end reads 10 bytes.
    const std::int64_t length = std::min(static_cast<std::int64_t>(into.size()), size - offset);
    lt::peer_request request =
        storage.map_file(file, offset, static_cast<int>(std::min<std::int64_t>(length, 1 << 30)));
    // Example: with 4 MiB pieces, start 3.5 MiB and length 1 MiB, the request is cut to 0.5 MiB.
    request.length = std::min(request.length, info->piece_size(request.piece) - request.start);
    if (use == FileUse::kPlay && torrent.chosen_file != file_index) {
        // A file the viewer picked from the list: it plays now, the old one stops fetching.
        SetChosenFile(info_hash, torrent, file_index);
    } else if (use == FileUse::kBeside && torrent.handle.file_priority(file) == lt::dont_download) {
        // Fetched beside the file that plays, which keeps its place.
        torrent.handle.file_priority(file, lt::default_priority);
        torrent.finished = false;
    }
    const int piece = static_cast<int>(request.piece);
    // A flushed piece not yet proven on disk is hashed from its files. The result decides whether
    // later reads of it use the file or the engine.
    if (!torrent.on_disk[static_cast<size_t>(piece)] &&
        torrent.flushed[static_cast<size_t>(piece)]) {
        // Proven once, outside the lock; then read as the proof says.
        const fs::path dir = TorrentDir(info_hash);
        // Hashing reads a whole piece from disk, so the lock is let go for it, and the torrent is
        // looked up again afterwards.
        lock.unlock();
        const bool whole = PieceIsWholeOnDisk(*info, dir, piece);
        lock.lock();
        if (const auto again = torrents_.find(info_hash);
            again != torrents_.end() && again->second.has_metadata) {
            if (whole) {
                again->second.on_disk[static_cast<size_t>(piece)] = true;
            } else {
                // A failed proof clears flushed, so the piece goes through the engine and is not
                // hashed again until flushed is set again.
                again->second.flushed[static_cast<size_t>(piece)] = false;
            }
        }
        lock.unlock();
        // The retry starts with a fresh deadline. When the same entry is still there, it finds
        // this piece's flags settled by the proof.
        return Read(info_hash, file_index, use, offset, into);
    }
    if (torrent.on_disk[static_cast<size_t>(piece)]) {
        // Written out and flushed: on through the following pieces that are too.
        std::int64_t span = request.length;
        // Example: with pieces 5, 6 and 8 on disk, a read starting in piece 5 runs through piece
        // 6, capped at length, and stops before 7.
        for (int next = piece + 1; span < length && next < info->num_pieces() &&
                                   torrent.on_disk[static_cast<size_t>(next)];
             ++next) {
            span = std::min<std::int64_t>(length, span + info->piece_size(lt::piece_index_t(next)));
        }
        const fs::path path = TorrentDir(info_hash) / storage.file_path(file);
        // The file is read without the lock; pread may return fewer bytes than asked, and the
        // caller gets that shorter length.
        lock.unlock();
        if (const ReadResult from_file = ReadFromFile(path, offset, into.first(span));
            from_file.outcome == ReadResult::Outcome::kData) {
            return from_file;
        }
        lock.lock();
        // Found again: while the lock was let go, the torrent may have left the session and
        // come back as another entry.
        const auto again = torrents_.find(info_hash);
        if (again == torrents_.end() || !again->second.has_metadata) {
            ReadResult gone;
            gone.outcome = ReadResult::Outcome::kFailed;
            return gone;
        }
        // Moved or deleted: ask the engine.
        again->second.on_disk[static_cast<size_t>(piece)] = false;
        again->second.flushed[static_cast<size_t>(piece)] = false;
        return ReadThroughEngine(lock, info_hash, again->second, request, into, deadline);
    }
    return ReadThroughEngine(lock, info_hash, torrent, request, into, deadline);
}

// One open, one pread and one close per call. Zero bytes read, as past the file's end, counts as
// kFailed.
ReadResult LibtorrentStreamer::ReadFromFile(const fs::path& path, std::int64_t offset,
                                            std::span<char> into) {
    // Straight from the file, without a round trip to the engine.
    ReadResult result;
    result.outcome = ReadResult::Outcome::kFailed;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const ssize_t got = ::pread(fd, into.data(), into.size(), offset);
        ::close(fd);
        if (got > 0) {
            result.length = static_cast<size_t>(got);
            result.outcome = ReadResult::Outcome::kData;
        }
    }
    return result;
}

bool LibtorrentStreamer::PieceIsWholeOnDisk(const lt::torrent_info& info, const fs::path& dir,
                                            int piece) {
    if (!info.info_hashes().has_v1()) {
        return false;  // no piece hashes of the kind checked here: the engine reads it
    }
    const lt::piece_index_t index(piece);
    const lt::file_storage& storage = info.files();
    lt::hasher hash;
    std::vector<char> bytes;
    for (const lt::file_slice& slice : storage.map_block(index, 0, info.piece_size(index))) {
        // Zero-filled before reading, so pad-file slices hash as the zeros they stand for.
        bytes.assign(static_cast<size_t>(slice.size), 0);
        if (!storage.pad_file_at(slice.file_index)) {
            const fs::path path = dir / storage.file_path(slice.file_index);
            // pread can return fewer bytes than asked, so each slice is read until it is full.
            for (size_t done = 0; done < bytes.size();) {
                const ReadResult read =
                    ReadFromFile(path, slice.offset + static_cast<std::int64_t>(done),
                                 std::span<char>(bytes).subspan(done));
                if (read.outcome != ReadResult::Outcome::kData) {
                    return false;
                }
                done += read.length;
            }
        }
        hash.update(bytes.data(), static_cast<int>(bytes.size()));
    }
    return hash.final() == info.hash_for_piece(index);
}

ReadResult LibtorrentStreamer::ReadThroughEngine(std::unique_lock<std::mutex>& lock,
                                                 const std::string& info_hash, Torrent& torrent,
                                                 const lt::peer_request& request,
                                                 std::span<char> into, Clock::time_point deadline) {
    ReadResult result;
    const int piece = static_cast<int>(request.piece);
    const auto broken = [&] {
        return stopping_ || !torrent.handle.is_valid() || !torrent.error.empty();
    };
    // A loop, not one wait: the piece may leave the cache before this reader wakes, and is
    // then asked for again.
    while (true) {
        if (const auto cached = cache_.Find(info_hash, piece)) {
            // start and length are clamped to the cached size, so a shorter cached piece yields
            // fewer bytes, down to none.
            const int start = std::min(request.start, cached->size);
            const int count = std::min(request.length, cached->size - start);
            std::copy_n(cached->data.get() + start, count, into.data());
            result.length = static_cast<size_t>(count);
            result.outcome = ReadResult::Outcome::kData;
            return result;
        }
        // erase both checks for and clears a failed read of this piece. Only the first reader to
        // see the failure fails; the others ask the engine again.
        if (broken() || torrent.read_failed.erase(piece) != 0) {
            result.outcome =
                stopping_ ? ReadResult::Outcome::kStopped : ReadResult::Outcome::kFailed;
            return result;
        }
        // Only the first waiter on a piece sets the alert deadline; the others wait on the same
        // hand-over.
        if (torrent.alert_wanted.insert(piece).second) {
            // Hands the piece over as soon as it is there, at once when it already is.
            torrent.handle.set_piece_deadline(request.piece, 0,
                                              lt::torrent_handle::alert_when_available);
            torrent.deadlines.insert(piece);
        }
        // Wakes when the piece is cached, the torrent breaks, or the piece leaves alert_wanted.
        // The loop then checks each case again.
        const bool woke = changed_.wait_until(lock, deadline, [&] {
            return cache_.Has(info_hash, piece) || broken() ||
                   torrent.alert_wanted.count(piece) == 0;
        });
        if (!woke) {
            result.outcome = ReadResult::Outcome::kTimedOut;
            return result;
        }
    }
}
}  // namespace miravue::player_service::engine
