// What the streamer asks of a torrent, besides its reads: played again, its status, the file
// that plays, the next one fetched below it, a file opened.

#include <libtorrent/announce_entry.hpp>
#include <libtorrent/torrent_status.hpp>

#include <algorithm>
#include <set>

#include "streaming/libtorrent_torrent.h"
#include "streaming/torrent_messages.h"

namespace miravue::player_service::engine {

void LibtorrentTorrent::PlayedAgain(const MagnetLink& magnet) {
    last_seen_ = Clock::now();
    // Played again after it found nobody: the viewer waits anew, so the wait before "no peers"
    // starts again rather than showing the old verdict at once, and the search is asked for
    // again now rather than at the engine's next turn.
    if (!ever_had_peers_) {
        added_ = last_seen_;
    }
    if (!handle_.is_valid()) {
        return;
    }
    // The same torrent copied again, from a link that knows more trackers.
    for (const std::string& tracker : magnet.trackers) {
        handle_.add_tracker(lt::announce_entry(tracker));
    }
    if (!ever_had_peers_) {
        for (const lt::tcp::endpoint& peer : context_.given_peers) {
            handle_.connect_peer(peer);
        }
        handle_.force_reannounce();
        handle_.force_dht_announce();
    }
}

TorrentStatus LibtorrentTorrent::Status() {
    last_seen_ = Clock::now();
    TorrentStatus result;
    result.seconds_since_added = std::chrono::duration<double>(Clock::now() - added_).count();
    result.files = files_;
    result.chosen_file = chosen_file_;
    if (!handle_.is_valid()) {
        result.phase = TorrentPhase::kFailed;
        result.error = error_.empty() ? RemovedText() : error_;
        return result;
    }
    const lt::torrent_status status = handle_.status();
    ReadEngineStatus(status, result);
    result.buffered_ahead = BufferedAhead();
    CountStartBytes(result);
    result.error = ErrorOf(status, result.phase);
    if (!result.error.empty() && (status.errc || !error_.empty())) {
        result.phase = TorrentPhase::kFailed;
    }
    return result;
}

void LibtorrentTorrent::ReadEngineStatus(const lt::torrent_status& status, TorrentStatus& result) {
    result.name = status.name;
    result.peers = status.num_peers;
    result.download_rate = status.download_payload_rate;
    result.upload_rate = status.upload_payload_rate;
    // Of the file that plays: the engine's own figure counts only what is wanted, which is
    // everything (nothing at all) before a file is picked.
    if (chosen_file_ && info_) {
        const std::int64_t size = info_->files().file_size(lt::file_index_t(*chosen_file_));
        const auto done = handle_.file_progress(lt::torrent_handle::piece_granularity);
        const auto index = static_cast<size_t>(*chosen_file_);
        if (size > 0 && index < done.size()) {
            result.progress = static_cast<double>(done[index]) / static_cast<double>(size);
        }
    }
    if (status.num_peers > 0) {
        ever_had_peers_ = true;
    }
    if (!status.has_metadata) {
        result.phase = TorrentPhase::kFetchingMetadata;
    } else if (status.is_finished && chosen_file_) {
        result.phase = TorrentPhase::kComplete;
    } else {
        result.phase = TorrentPhase::kDownloading;
    }
}

std::string LibtorrentTorrent::ErrorOf(const lt::torrent_status& status, TorrentPhase phase) const {
    const TorrentOptions& options = context_.options;
    const auto waited = Clock::now() - added_;
    if (!error_.empty()) {
        return error_;
    }
    if (status.errc) {
        return IsDiskFull(status.errc) ? DiskFullText(options.download_dir.string())
                                       : DownloadFailedText(status.errc.message());
    }
    if (status.num_peers == 0 && !ever_had_peers_ && phase != TorrentPhase::kComplete &&
        waited >= options.no_peers_after) {
        return NoPeersText(options.no_peers_after);
    }
    if (!status.has_metadata && waited >= options.metadata_timeout) {
        return NoMetadataText(status.num_peers, options.metadata_timeout);
    }
    return {};
}

std::int64_t LibtorrentTorrent::BufferedAhead() const {
    if (!chosen_file_ || !info_) {
        return 0;
    }
    const Reader* newest = readers_.NewestOf(*chosen_file_);
    if (newest == nullptr) {
        return 0;
    }
    const lt::file_storage& storage = info_->files();
    const lt::file_index_t file(newest->file);
    const std::int64_t size = storage.file_size(file);
    if (newest->offset >= size) {
        return 0;
    }
    const auto status = handle_.status(lt::torrent_handle::query_pieces);
    const std::int64_t file_start = storage.file_offset(file);
    std::int64_t position = newest->offset;
    while (position < size) {
        const lt::peer_request at = storage.map_file(file, position, 1);
        if (!status.pieces.get_bit(at.piece)) {
            break;
        }
        const std::int64_t piece_end =
            static_cast<std::int64_t>(static_cast<int>(at.piece) + 1) * storage.piece_length();
        position = std::min(size, piece_end - file_start);
    }
    return position - newest->offset;
}

void LibtorrentTorrent::CountStartBytes(TorrentStatus& result) const {
    if (!chosen_file_ || !info_) {
        return;
    }
    const lt::file_storage& storage = info_->files();
    const lt::file_index_t file(*chosen_file_);
    const std::int64_t size = storage.file_size(file);
    if (size <= 0) {
        return;
    }
    // The first bytes a player reads to learn the stream; the index, once its place is known.
    std::set<int> pieces;
    const std::int64_t head = std::min(size, kStartBytes);
    const int head_first = static_cast<int>(storage.map_file(file, 0, 1).piece);
    const int head_last = static_cast<int>(storage.map_file(file, head - 1, 1).piece);
    for (int piece = head_first; piece <= head_last; ++piece) {
        pieces.insert(piece);
    }
    if (const auto index = readers_.IndexOf(*chosen_file_)) {
        for (int piece = index->first_piece; piece <= index->last_piece; ++piece) {
            pieces.insert(piece);
        }
    }
    const auto status = handle_.status(lt::torrent_handle::query_pieces);
    for (const int piece : pieces) {
        const std::int64_t bytes = info_->piece_size(lt::piece_index_t(piece));
        result.start_needed += bytes;
        if (status.pieces.get_bit(lt::piece_index_t(piece))) {
            result.start_have += bytes;
        }
    }
}

bool LibtorrentTorrent::HasFile(int file) const {
    return std::any_of(files_.begin(), files_.end(),
                       [&](const TorrentFile& entry) { return entry.index == file; });
}

bool LibtorrentTorrent::Choose(int file) {
    if (!info_ || !HasFile(file)) {
        return false;
    }
    SetChosenFile(file);
    return true;
}

void LibtorrentTorrent::SetChosenFile(int file) {
    if (chosen_file_ == file || !info_) {
        return;
    }
    std::vector<lt::download_priority_t> priorities(static_cast<size_t>(info_->files().num_files()),
                                                    lt::dont_download);
    priorities[static_cast<size_t>(file)] = lt::default_priority;
    handle_.prioritize_files(priorities);
    chosen_file_ = file;
    readers_.ForgetIndex();  // the new file's first bytes say where its index is
    finished_ = false;       // until the engine says the new file is complete
    // A series played again goes on from here.
    context_.resume.SaveLastFile(hash_, file);
}

bool LibtorrentTorrent::Prefetch(int file) {
    if (!info_ || !handle_.is_valid() || !HasFile(file)) {
        return false;
    }
    const lt::file_index_t index(file);
    // Below the file that plays: the next episode takes only what the playing one leaves.
    if (chosen_file_ != file && handle_.file_priority(index) == lt::dont_download) {
        handle_.file_priority(index, lt::low_priority);
        finished_ = false;
    }
    return true;
}

OpenResult::Outcome LibtorrentTorrent::Open(std::unique_lock<std::mutex>& lock, int file,
                                            TorrentFile& entry) {
    ++opening_;
    changed_.wait_for(lock, context_.options.stream_wait, [&] { return info_ || Broken(); });
    --opening_;
    last_seen_ = Clock::now();
    if (stopped_) {
        return OpenResult::Outcome::kStopped;
    }
    if (!info_ || Broken()) {
        return OpenResult::Outcome::kNoMetadata;
    }
    const auto found = std::find_if(files_.begin(), files_.end(),
                                    [&](const TorrentFile& f) { return f.index == file; });
    if (found == files_.end()) {
        return OpenResult::Outcome::kNoSuchFile;
    }
    entry = *found;
    return OpenResult::Outcome::kOpened;
}

}  // namespace miravue::player_service::engine
