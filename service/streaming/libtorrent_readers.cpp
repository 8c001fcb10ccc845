/*
 * Keeps a torrent's readers keyed by id and turns them into piece deadlines for the engine. Move
 * and End update the map, and SetIndex keeps the index window found for one file. PlaceDeadlines
 * builds windows with the newest-moved reader first, plans deadlines from them, resets stale ones
 * and sets new ones. WaitForHandOver marks pieces a read is blocked on; PlaceDeadlines keeps these
 * at deadline 0 with an alert until HandedOver clears them.
 */
#include "streaming/libtorrent_readers.h"

#include <libtorrent/torrent_status.hpp>

#include <algorithm>
#include <vector>

namespace miravue::player_service::engine {

bool TorrentReaders::Move(std::uint64_t id, int file, std::int64_t offset, int piece) {
    // operator[] creates an unseen reader with first_piece -1, so its first Move counts as moved
    // for any real piece.
    Reader& entry = readers_[id];
    const bool moved_piece = entry.first_piece != piece;
    entry.file = file;
    entry.offset = offset;
    // started_at is set once, at the first offset. Later moves grow offset - started_at, which
    // widens the reader's window.
    if (entry.started_at < 0) {
        entry.started_at = offset;
    }
    if (moved_piece) {
        entry.first_piece = piece;
        entry.moved = Clock::now();
    }
    return moved_piece;
}

bool TorrentReaders::End(std::uint64_t id) {
    return readers_.erase(id) != 0;
}

const Reader* TorrentReaders::NewestOf(int file) const {
    const Reader* newest = nullptr;
    for (const auto& [id, reader] : readers_) {
        if (reader.file == file && (!newest || reader.moved > newest->moved)) {
            newest = &reader;
        }
    }
    return newest;
}

void TorrentReaders::SetIndex(int file, std::optional<ReaderWindow> window) {
    index_file_ = file;
    index_window_ = window;
}

std::optional<ReaderWindow> TorrentReaders::IndexOf(int file) const {
    // Only one file's index is kept; asking about any other file gives nullopt.
    return index_file_ == file ? index_window_ : std::nullopt;
}

namespace {

// The readers' windows, the one that moved last first, with the index of the file that plays
// right behind the first.
std::vector<ReaderWindow> WindowsOf(const std::map<std::uint64_t, Reader>& readers,
                                    const lt::file_storage& storage,
                                    const std::optional<ReaderWindow>& index_window,
                                    std::optional<int> chosen_file) {
    std::vector<const Reader*> newest_first;
    for (const auto& [id, reader] : readers) {
        newest_first.push_back(&reader);
    }
    std::sort(newest_first.begin(), newest_first.end(),
              [](const Reader* a, const Reader* b) { return a->moved > b->moved; });
    std::vector<ReaderWindow> windows;
    for (const Reader* reader : newest_first) {
        const lt::file_index_t file(reader->file);
        const std::int64_t size = storage.file_size(file);
        // An empty file gives no window, since size - 1 would map to a byte before the file.
        if (size > 0) {
            windows.push_back(ReaderWindow{
                reader->first_piece, static_cast<int>(storage.map_file(file, size - 1, 1).piece),
                WindowPieces(storage.piece_length(), reader->offset - reader->started_at)});
        }
        // Right behind the first bytes comes the index the player needs before its first frame.
        if (windows.size() == 1 && index_window && chosen_file == reader->file) {
            windows.push_back(*index_window);
        }
    }
    return windows;
}

}  // namespace

void TorrentReaders::PlaceDeadlines(lt::torrent_handle& handle, const lt::torrent_info& info,
                                    std::optional<int> chosen_file) {
    const std::map<int, int> wanted =
        PlanDeadlines(WindowsOf(readers_, info.files(), index_window_, chosen_file));
    const auto status = handle.status(lt::torrent_handle::query_pieces);
    // Stale deadlines are reset first, except for pieces a read waits on, which keep their alert
    // deadline.
    for (const int piece : deadlines_) {
        if (wanted.count(piece) == 0 && alert_wanted_.count(piece) == 0) {
            handle.reset_piece_deadline(lt::piece_index_t(piece));
        }
    }
    // deadlines_ is rebuilt below from wanted, so a waited-on piece that is no longer wanted stays
    // tracked only in alert_wanted_.
    deadlines_.clear();
    for (const auto& [piece, deadline] : wanted) {
        // Pieces the engine already has get no deadline.
        if (status.pieces.get_bit(lt::piece_index_t(piece))) {
            continue;
        }
        const bool alert = alert_wanted_.count(piece) != 0;
        handle.set_piece_deadline(
            lt::piece_index_t(piece), alert ? 0 : deadline,
            alert ? lt::torrent_handle::alert_when_available : lt::deadline_flags_t{});
        deadlines_.insert(piece);
    }
}

void TorrentReaders::WaitForHandOver(lt::torrent_handle& handle, int piece) {
    // insert's second is false for a piece already waited on, so the alert deadline is set only
    // once per wait.
    if (alert_wanted_.insert(piece).second) {
        // Hands the piece over as soon as it is there, at once when it already is.
        handle.set_piece_deadline(lt::piece_index_t(piece), 0,
                                  lt::torrent_handle::alert_when_available);
        deadlines_.insert(piece);
    }
}

}  // namespace miravue::player_service::engine
