// A torrent's side of the engine's alerts and of the session's turns: its metadata, pieces
// handed over, flushed and finished, errors of its files, the periodic work, leaving and the
// stop.

#include <libtorrent/torrent_status.hpp>

#include <cstdio>

#include "streaming/download_space.h"
#include "streaming/libtorrent_torrent.h"
#include "streaming/series.h"
#include "streaming/torrent_messages.h"
#include "streaming/torrent_paths.h"

namespace miravue::player_service::engine {

LibtorrentTorrent::LibtorrentTorrent(const TorrentContext& context, std::string hash,
                                     lt::torrent_handle handle)
    : context_(context),
      hash_(std::move(hash)),
      dir_(context.options.download_dir / hash_),
      handle_(std::move(handle)),
      added_(Clock::now()),
      last_seen_(added_),
      last_resume_save_(added_) {}

bool LibtorrentTorrent::OnMetadata(
    const std::function<std::vector<std::int64_t>()>& others_still_to_write) {
    const auto info = handle_.torrent_file();
    if (!info || info_) {
        return true;
    }
    info_ = info;
    // Whatever comes next, a read that waits for the file list has its answer.
    Wake();
    if (!ListFiles(info->files())) {
        handle_.pause();
        return false;
    }
    proof_.Reset(info->num_pieces(), false);
    const auto chosen = ChooseFileToPlay(files_, context_.resume.LoadLastFile(hash_));
    // Free space is judged before anything is fetched: a file that cannot fit is not started,
    // rather than filling the disk and failing at the end.
    if (chosen && !RoomFor(*chosen, others_still_to_write())) {
        return true;
    }
    // Nothing is fetched but what plays: the rest of a season pack can wait for its turn. One
    // call: with nothing wanted for a moment the torrent would count as finished and drop its
    // peers.
    std::vector<lt::download_priority_t> priorities(static_cast<size_t>(info->files().num_files()),
                                                    lt::dont_download);
    if (chosen) {
        priorities[static_cast<size_t>(*chosen)] = lt::default_priority;
        chosen_file_ = *chosen;
    }
    handle_.prioritize_files(priorities);
    // A resumed torrent has pieces on disk already; a new one has nothing to flush yet.
    if (handle_.status().num_pieces > 0) {
        proof_.NotePieceDone();
    }
    return true;
}

bool LibtorrentTorrent::ListFiles(const lt::file_storage& storage) {
    for (const lt::file_index_t index : storage.file_range()) {
        if (storage.pad_file_at(index)) {
            continue;
        }
        const std::string path = storage.file_path(index);
        if (!StaysInsideItsFolder(path)) {
            error_ = UnsafeFileNameText(path);
            return false;
        }
        files_.push_back(TorrentFile{static_cast<int>(index), path, storage.file_size(index)});
    }
    return true;
}

bool LibtorrentTorrent::RoomFor(int file, const std::vector<std::int64_t>& others_still_to_write) {
    const std::int64_t size = info_->files().file_size(lt::file_index_t(file));
    std::error_code error;
    const auto space = fs::space(dir_, error);
    const std::int64_t missing =
        size - static_cast<std::int64_t>(handle_.status().total_wanted_done);
    const std::int64_t available =
        SpaceForNewDownload(static_cast<std::int64_t>(space.available), others_still_to_write);
    if (error || available >= missing) {
        return true;
    }
    error_ = NotEnoughSpaceText(missing, available, context_.options.download_dir.string());
    chosen_file_ = file;
    handle_.pause();
    return false;
}

std::optional<std::int64_t> LibtorrentTorrent::StillToWrite() const {
    if (!info_ || !chosen_file_ || !error_.empty() || finished_ || leaving_) {
        return std::nullopt;
    }
    return info_->files().file_size(lt::file_index_t(*chosen_file_)) -
           static_cast<std::int64_t>(handle_.status().total_wanted_done);
}

void LibtorrentTorrent::OnPieceRead(const lt::read_piece_alert& read) {
    const int piece = static_cast<int>(read.piece);
    readers_.HandedOver(piece);
    if (!read.error && read.buffer) {
        context_.cache.Put(hash_, piece, CachedFrom(read.buffer, read.size));
    } else if (read.error != boost::asio::error::operation_aborted &&
               read.error != boost::system::errc::operation_canceled) {
        read_failed_.insert(piece);
        std::fprintf(stderr, "torrent %s: the engine could not read piece %d: %s\n", hash_.c_str(),
                     piece, read.error.message().c_str());
    }
    // Else the engine gave up a deadline (the file that holds the piece was set aside, the
    // torrent paused) rather than failing a read: a reader still waiting asks again.
    Wake();
}

void LibtorrentTorrent::OnFinished() {
    // Also posted when nothing is wanted yet, just before a file is picked; and the engine
    // applies the picked file's priority later still, so that its own "finished" may hold a
    // moment after the pick. Taken for the file that plays, that stale answer left the whole
    // download without deadlines: the picture then waited on pieces fetched in no order, half
    // a minute of stalls in one run of five. Only the file's own pieces say whether it is
    // complete.
    finished_ = ChosenFileComplete();
    if (context_.debug) {
        std::fprintf(stderr, "torrent: the file that plays is %s; the engine says %s\n",
                     finished_ ? "complete" : "not complete",
                     handle_.status().is_finished ? "finished" : "not finished");
    }
    proof_.NotePieceDone();
    handle_.save_resume_data(lt::torrent_handle::save_info_dict);
}

bool LibtorrentTorrent::ChosenFileComplete() const {
    if (!chosen_file_ || !info_) {
        return false;
    }
    const lt::file_index_t file(*chosen_file_);
    const auto done = handle_.file_progress(lt::torrent_handle::piece_granularity);
    const auto index = static_cast<size_t>(*chosen_file_);
    return index < done.size() && done[index] == info_->files().file_size(file);
}

void LibtorrentTorrent::OnFileError(const lt::error_code& error) {
    // libtorrent 2.0.8 now and then fails moving a piece's bytes of an unwanted file into its
    // part file with "end of file", and pauses the torrent. Retried, the piece is fetched again
    // and written; only a lasting failure is the user's.
    if (error == boost::asio::error::eof && part_file_retries_ < kPartFileRetries) {
        ++part_file_retries_;
        handle_.clear_error();
        handle_.resume();
        return;
    }
    error_ = IsDiskFull(error) ? DiskFullText(context_.options.download_dir.string())
                               : StoreFailedText(error.message());
    // Nothing more is fetched into a full disk; the page says why.
    handle_.pause();
    Wake();
}

void LibtorrentTorrent::Tick(Clock::time_point now) {
    if (!handle_.is_valid()) {
        return;
    }
    if (proof_.FlushDue()) {
        StartFlush();
    }
    // A given peer that refused once is otherwise left alone for a minute, far longer than a
    // viewer waits; asking again costs nothing when it is connected.
    if (!context_.options.peers.empty() && now - last_peer_retry_ >= kPeerRetryInterval) {
        last_peer_retry_ = now;
        if (handle_.status().num_peers == 0) {
            for (const lt::tcp::endpoint& peer : context_.given_peers) {
                handle_.connect_peer(peer);
            }
        }
    }
    if (info_ && now - last_resume_save_ >= kResumeSaveInterval) {
        last_resume_save_ = now;
        handle_.save_resume_data(lt::torrent_handle::save_info_dict);
    }
}

void LibtorrentTorrent::StartFlush() {
    // A piece that passed its check may still sit in the engine's write queue; only a finished
    // flush proves it is in the file. Until then its bytes come through the engine.
    const auto status = handle_.status(lt::torrent_handle::query_pieces);
    proof_.StartFlush([&](int piece) { return status.pieces.get_bit(lt::piece_index_t(piece)); });
    handle_.flush_cache();
}

bool LibtorrentTorrent::Idle(Clock::time_point now) const {
    return readers_.empty() && opening_ == 0 && now - last_seen_ >= context_.options.idle_grace;
}

bool LibtorrentTorrent::BeginLeaving() {
    leaving_ = true;
    if (handle_.is_valid() && info_) {
        // It leaves once its resume data is on disk: played again, it picks up there.
        handle_.save_resume_data(lt::torrent_handle::save_info_dict |
                                 lt::torrent_handle::flush_disk_cache);
        return false;
    }
    return true;
}

void LibtorrentTorrent::Left() {
    left_ = true;
    Wake();
}

void LibtorrentTorrent::Stop() {
    stopped_ = true;
    Wake();
}

bool LibtorrentTorrent::SaveForStop() {
    if (!handle_.is_valid() || !info_) {
        return false;
    }
    handle_.save_resume_data(lt::torrent_handle::save_info_dict |
                             lt::torrent_handle::flush_disk_cache);
    return true;
}

bool LibtorrentTorrent::Broken() const {
    return stopped_ || left_ || !handle_.is_valid() || !error_.empty();
}

ReadResult LibtorrentTorrent::BrokenResult() const {
    ReadResult result;
    result.outcome = stopped_ ? ReadResult::Outcome::kStopped : ReadResult::Outcome::kFailed;
    return result;
}

}  // namespace miravue::player_service::engine
