// The engine's own thread: its alerts, the periodic work (flushes, peers, resume data) and the
// stop that saves what a restart needs.

#include "streaming/libtorrent_streamer.h"

#include <libtorrent/torrent_status.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <cstdio>

#include "streaming/torrent_messages.h"

namespace miravue::player_service::engine {

void LibtorrentStreamer::AlertLoop() {
    auto next_tick = Clock::now();
    while (!stopping_) {
        session_->wait_for_alert(std::chrono::milliseconds(200));
        std::vector<lt::alert*> alerts;
        session_->pop_alerts(&alerts);
        std::unique_lock lock(mutex_);
        for (lt::alert* alert : alerts) {
            if (debug_) {
                std::fprintf(stderr, "torrent: %s\n", alert->message().c_str());
            }
            Handle(alert);
        }
        if (Clock::now() >= next_tick) {
            Tick();
            next_tick = Clock::now() + kTickInterval;
        }
        lock.unlock();
        changed_.notify_all();
    }
}

void LibtorrentStreamer::Handle(lt::alert* alert) {
    if (const auto* metadata = lt::alert_cast<lt::metadata_received_alert>(alert)) {
        const std::string hash = HashOf(metadata->handle);
        if (Torrent* torrent = Find(metadata->handle)) {
            OnMetadata(hash, *torrent);
        }
    } else if (const auto* added = lt::alert_cast<lt::add_torrent_alert>(alert)) {
        // A resumed torrent comes with its metadata: no metadata alert follows.
        if (Torrent* torrent = Find(added->handle); torrent && !added->error) {
            if (added->handle.torrent_file()) {
                OnMetadata(HashOf(added->handle), *torrent);
            }
        }
    } else if (const auto* read = lt::alert_cast<lt::read_piece_alert>(alert)) {
        Torrent* torrent = Find(read->handle);
        if (torrent == nullptr) {
            return;
        }
        const int piece = static_cast<int>(read->piece);
        torrent->alert_wanted.erase(piece);
        if (!read->error && read->buffer) {
            cache_.Put(HashOf(read->handle), piece, CachedFrom(read->buffer, read->size));
        } else if (read->error != boost::asio::error::operation_aborted &&
                   read->error != boost::system::errc::operation_canceled) {
            torrent->read_failed.insert(piece);
        }
        // Else the engine gave up a deadline (the file that holds the piece was set aside, the
        // torrent paused) rather than failing a read: a reader still waiting asks again.
    } else if (const auto* finished = lt::alert_cast<lt::piece_finished_alert>(alert)) {
        if (Torrent* torrent = Find(finished->handle)) {
            torrent->pieces_since_flush = true;
        }
    } else if (const auto* flushed = lt::alert_cast<lt::cache_flushed_alert>(alert)) {
        if (Torrent* torrent = Find(flushed->handle); torrent && torrent->flush_pending) {
            for (size_t i = 0; i < torrent->flushed.size(); ++i) {
                torrent->flushed[i] = torrent->flushed[i] || torrent->flushing[i];
            }
            torrent->flush_pending = false;
        }
    } else if (const auto* done = lt::alert_cast<lt::torrent_finished_alert>(alert)) {
        if (Torrent* torrent = Find(done->handle)) {
            // Also posted when nothing is wanted yet, just before a file is picked; and the
            // engine applies the picked file's priority later still, so that its own "finished"
            // may hold a moment after the pick. Taken for the file that plays, that stale
            // answer left the whole download without deadlines: the picture then waited on
            // pieces fetched in no order, half a minute of stalls in one run of five. Only the
            // file's own pieces say whether it is complete.
            torrent->finished = ChosenFileComplete(*torrent);
            if (debug_) {
                std::fprintf(stderr, "torrent: the file that plays is %s; the engine says %s\n",
                             torrent->finished ? "complete" : "not complete",
                             torrent->handle.status().is_finished ? "finished" : "not finished");
            }
            torrent->pieces_since_flush = true;
            torrent->handle.save_resume_data(lt::torrent_handle::save_info_dict);
        }
    } else if (const auto* saved = lt::alert_cast<lt::save_resume_data_alert>(alert)) {
        SaveResume(*saved);
        QueueLeaving(Hex(saved->params.info_hashes.v1));
    } else if (const auto* failed = lt::alert_cast<lt::save_resume_data_failed_alert>(alert)) {
        QueueLeaving(HashOf(failed->handle));
    } else if (const auto* file_error = lt::alert_cast<lt::file_error_alert>(alert)) {
        if (Torrent* torrent = Find(file_error->handle)) {
            // libtorrent 2.0.8 now and then fails moving a piece's bytes of an unwanted file
            // into its part file with "end of file", and pauses the torrent. Retried, the
            // piece is fetched again and written; only a lasting failure is the user's.
            if (file_error->error == boost::asio::error::eof &&
                torrent->part_file_retries < kPartFileRetries) {
                ++torrent->part_file_retries;
                torrent->handle.clear_error();
                torrent->handle.resume();
                return;
            }
            torrent->error = IsDiskFull(file_error->error)
                                 ? DiskFullText(options_.download_dir.string())
                                 : StoreFailedText(file_error->error.message());
            // Nothing more is fetched into a full disk; the page says why.
            torrent->handle.pause();
        }
    }
}

bool LibtorrentStreamer::ChosenFileComplete(Torrent& torrent) {
    const auto info = torrent.info;
    if (!torrent.chosen_file || !info) {
        return false;
    }
    const lt::file_index_t file(*torrent.chosen_file);
    const auto done = torrent.handle.file_progress(lt::torrent_handle::piece_granularity);
    const auto index = static_cast<size_t>(*torrent.chosen_file);
    return index < done.size() && done[index] == info->files().file_size(file);
}

void LibtorrentStreamer::Tick() {
    const auto now = Clock::now();
    LeaveIdleTorrents(now);
    for (auto& [hash, torrent] : torrents_) {
        if (!torrent.handle.is_valid()) {
            continue;
        }
        if (torrent.pieces_since_flush) {
            StartFlush(torrent);
        }
        // A given peer that refused once is otherwise left alone for a minute, far longer
        // than a viewer waits; asking again costs nothing when it is connected.
        if (!options_.peers.empty() && now - torrent.last_peer_retry >= kPeerRetryInterval) {
            torrent.last_peer_retry = now;
            if (torrent.handle.status().num_peers == 0) {
                for (const lt::tcp::endpoint& peer : given_peers_) {
                    torrent.handle.connect_peer(peer);
                }
            }
        }
        if (torrent.has_metadata && now - torrent.last_resume_save >= kResumeSaveInterval) {
            torrent.last_resume_save = now;
            torrent.handle.save_resume_data(lt::torrent_handle::save_info_dict);
        }
    }
}

void LibtorrentStreamer::SaveResume(const lt::save_resume_data_alert& saved) {
    // By the data's own hash: the torrent may have left the session since it was asked for.
    resume_.SaveTorrent(Hex(saved.params.info_hashes.v1), lt::write_resume_data_buf(saved.params));
}

void LibtorrentStreamer::QueueLeaving(const std::string& hash) {
    if (const auto it = torrents_.find(hash); it != torrents_.end() && it->second.leaving) {
        leave_now_.push_back(hash);
    }
}

void LibtorrentStreamer::LeaveIdleTorrents(Clock::time_point now) {
    for (auto& [hash, torrent] : torrents_) {
        if (torrent.leaving || !torrent.readers.empty() || torrent.opening > 0 ||
            now - torrent.last_seen < options_.idle_grace) {
            continue;
        }
        torrent.leaving = true;
        if (torrent.handle.is_valid() && torrent.has_metadata) {
            // It leaves once its resume data is on disk: played again, it picks up there.
            torrent.handle.save_resume_data(lt::torrent_handle::save_info_dict |
                                            lt::torrent_handle::flush_disk_cache);
        } else {
            leave_now_.push_back(hash);
        }
    }
    FinishLeaving();
}

void LibtorrentStreamer::FinishLeaving() {
    bool left = false;
    for (const std::string& hash : leave_now_) {
        const auto it = torrents_.find(hash);
        if (it == torrents_.end()) {
            continue;
        }
        Torrent& torrent = it->second;
        // A page that asked again meanwhile keeps it.
        if (!torrent.readers.empty() || torrent.opening > 0 ||
            Clock::now() - torrent.last_seen < options_.idle_grace) {
            torrent.leaving = false;
            continue;
        }
        if (torrent.handle.is_valid()) {
            session_->remove_torrent(torrent.handle);
        }
        std::fprintf(stderr,
                     "miravue-player-service: torrent %s left the swarm (no page shows it)\n",
                     hash.c_str());
        cache_.DropTorrent(hash);
        torrents_.erase(it);
        left = true;
    }
    leave_now_.clear();
    if (left) {
        TrimDownloadsLocked();
    }
}

void LibtorrentStreamer::Shutdown() {
    if (stopping_.exchange(true)) {
        return;
    }
    changed_.notify_all();
    if (alert_thread_.joinable()) {
        alert_thread_.join();
    }
    // Resume data of every torrent with metadata, then the DHT's nodes, within a bounded wait.
    std::unique_lock lock(mutex_);
    if (!session_) {
        return;
    }
    session_->pause();
    int outstanding = 0;
    for (auto& [hash, torrent] : torrents_) {
        if (torrent.handle.is_valid() && torrent.has_metadata) {
            torrent.handle.save_resume_data(lt::torrent_handle::save_info_dict |
                                            lt::torrent_handle::flush_disk_cache);
            ++outstanding;
        }
    }
    const auto deadline = Clock::now() + kShutdownSaveWait;
    while (outstanding > 0 && Clock::now() < deadline) {
        session_->wait_for_alert(std::chrono::milliseconds(100));
        std::vector<lt::alert*> alerts;
        session_->pop_alerts(&alerts);
        for (lt::alert* alert : alerts) {
            if (const auto* saved = lt::alert_cast<lt::save_resume_data_alert>(alert)) {
                SaveResume(*saved);
                --outstanding;
            } else if (lt::alert_cast<lt::save_resume_data_failed_alert>(alert)) {
                --outstanding;
            }
        }
    }
    resume_.SaveSession(
        lt::write_session_params_buf(session_->session_state(lt::session_handle::save_dht_state)));
}

}  // namespace miravue::player_service::engine
