// The engine's own thread: each alert handed to the torrent it concerns, the periodic turn
// (flushes, peers, resume data, idle torrents leaving) and the stop that saves what a restart
// needs.

#include <libtorrent/alert_types.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <cstdio>

#include "os/stop_signals.h"
#include "streaming/libtorrent_streamer.h"

namespace miravue::player_service::engine {

void LibtorrentStreamer::AlertLoop() {
    // Starting at now makes the first batch also run the first Tick.
    auto next_tick = Clock::now();
    while (!stopping_) {
        // Waiting at most 200 ms lets Tick run close to every kTickInterval and lets a stop be
        // seen within one wait.
        session_->wait_for_alert(std::chrono::milliseconds(200));
        std::vector<lt::alert*> alerts;
        // Alert pointers stay valid only until the next pop_alerts, so the whole batch is handled
        // before the next wait.
        session_->pop_alerts(&alerts);
        // One batch is handled entirely under mutex_, the lock that BeginStop and SaveStateOnStop
        // also take.
        std::unique_lock lock(mutex_);
        for (lt::alert* alert : alerts) {
            if (debug_) {
                std::fprintf(stderr, "torrent: %s\n", alert->message().c_str());
            }
            Dispatch(alert);
        }
        if (Clock::now() >= next_tick) {
            Tick();
            next_tick = Clock::now() + kTickInterval;
        }
    }
}

// Routes each alert by type. An alert whose handle or hash is not found in registry_ is dropped,
// as happens after its torrent has left.
void LibtorrentStreamer::Dispatch(lt::alert* alert) {
    if (const auto* metadata = lt::alert_cast<lt::metadata_received_alert>(alert)) {
        OnMetadata(metadata->handle);
    } else if (const auto* added = lt::alert_cast<lt::add_torrent_alert>(alert)) {
        // A resumed torrent comes with its metadata: no metadata alert follows.
        if (!added->error && added->handle.torrent_file()) {
            OnMetadata(added->handle);
        }
    } else if (const auto* read = lt::alert_cast<lt::read_piece_alert>(alert)) {
        if (const auto torrent = registry_.Find(read->handle)) {
            torrent->OnPieceRead(*read);
        }
    } else if (const auto* piece = lt::alert_cast<lt::piece_finished_alert>(alert)) {
        if (const auto torrent = registry_.Find(piece->handle)) {
            torrent->OnPieceFinished();
        }
    } else if (const auto* flushed = lt::alert_cast<lt::cache_flushed_alert>(alert)) {
        if (const auto torrent = registry_.Find(flushed->handle)) {
            torrent->OnCacheFlushed();
        }
    } else if (const auto* done = lt::alert_cast<lt::torrent_finished_alert>(alert)) {
        if (const auto torrent = registry_.Find(done->handle)) {
            torrent->OnFinished();
        }
    } else if (const auto* saved = lt::alert_cast<lt::save_resume_data_alert>(alert)) {
        // The resume data is saved first, then a leaving torrent is queued. A failed save queues
        // it too, so leaving does not hang on the save.
        SaveResume(*saved);
        QueueLeaving(Hex(saved->params.info_hashes.v1));
    } else if (const auto* failed = lt::alert_cast<lt::save_resume_data_failed_alert>(alert)) {
        QueueLeaving(HashOf(failed->handle));
    } else if (const auto* file_error = lt::alert_cast<lt::file_error_alert>(alert)) {
        if (const auto torrent = registry_.Find(file_error->handle)) {
            torrent->OnFileError(file_error->error);
        }
    }
}

void LibtorrentStreamer::OnMetadata(const lt::torrent_handle& handle) {
    const std::string hash = HashOf(handle);
    const auto torrent = registry_.Find(hash);
    if (!torrent) {
        return;
    }
    // The lambda lets the torrent ask for StillToWriteBesides(hash) while this thread still holds
    // mutex_.
    if (!torrent->OnMetadata([&] { return StillToWriteBesides(hash); })) {
        // Files that would land outside the torrent's folder: nothing of it stays.
        session_->remove_torrent(torrent->handle(), lt::session::delete_files);
        return;
    }
    StopPoint("metadata");
}

void LibtorrentStreamer::Tick() {
    const auto now = Clock::now();
    // Torrents removed here are no longer in registry_ when the rest are ticked.
    LeaveIdleTorrents(now);
    for (const auto& [hash, torrent] : registry_.entries()) {
        torrent->Tick(now);
    }
}

void LibtorrentStreamer::SaveResume(const lt::save_resume_data_alert& saved) {
    // By the data's own hash: the torrent may have left the session since it was asked for.
    resume_.SaveTorrent(Hex(saved.params.info_hashes.v1), lt::write_resume_data_buf(saved.params));
}

void LibtorrentStreamer::QueueLeaving(const std::string& hash) {
    // Only a torrent already leaving is queued; FinishLeaving empties the queue.
    if (const auto torrent = registry_.Find(hash); torrent && torrent->leaving()) {
        leave_now_.push_back(hash);
    }
}

void LibtorrentStreamer::LeaveIdleTorrents(Clock::time_point now) {
    for (const auto& [hash, torrent] : registry_.entries()) {
        // A torrent whose BeginLeaving returns true is queued now. One left leaving otherwise can
        // be queued later by QueueLeaving, when its resume-data alert arrives.
        if (!torrent->leaving() && torrent->Idle(now) && torrent->BeginLeaving()) {
            leave_now_.push_back(hash);
        }
    }
    FinishLeaving();
}

void LibtorrentStreamer::FinishLeaving() {
    bool left = false;
    for (const std::string& hash : leave_now_) {
        const auto torrent = registry_.Find(hash);
        if (!torrent) {
            continue;
        }
        // A page that asked again meanwhile keeps it.
        if (!torrent->Idle(Clock::now())) {
            torrent->StayAfterAll();
            continue;
        }
        // With an invalid handle there is nothing to take out of the session, but the cache and
        // registry entries still go.
        if (torrent->handle().is_valid()) {
            session_->remove_torrent(torrent->handle());
        }
        std::fprintf(stderr,
                     "miravue-player-service: torrent %s left the swarm (no page shows it)\n",
                     hash.c_str());
        cache_.DropTorrent(hash);
        registry_.Remove(hash);
        // Cache and registry entries are dropped before Left(), so no lookup by hash finds the
        // torrent afterwards.
        torrent->Left();
        left = true;
    }
    leave_now_.clear();
    // Trimming runs once per call, however many torrents left.
    if (left) {
        TrimDownloadsLocked();
    }
}

void LibtorrentStreamer::Shutdown() {
    // Only the first caller goes on; later calls return at once.
    if (!BeginStop()) {
        return;
    }
    if (alert_thread_.joinable()) {
        // The alert thread is joined before the final save, so from then on only this thread pops
        // alerts.
        alert_thread_.join();
    }
    SaveStateOnStop();
}

bool LibtorrentStreamer::BeginStop() {
    std::unique_lock lock(mutex_);
    if (stopping_) {
        return false;
    }
    // The alert loop sees this after its current wait, at most 200 ms, and exits.
    stopping_ = true;
    // Whoever waits on a torrent is answered now, not at the end of its wait.
    for (const auto& [hash, torrent] : registry_.entries()) {
        torrent->Stop();
    }
    return true;
}

// Resume data of every torrent with metadata, then the DHT's nodes, within a bounded wait.
void LibtorrentStreamer::SaveStateOnStop() {
    std::unique_lock lock(mutex_);
    if (!session_) {
        return;
    }
    // Pausing stops further transfers while the resume saves are awaited.
    session_->pause();
    int outstanding = 0;
    for (const auto& [hash, torrent] : registry_.entries()) {
        // Each true from SaveForStop is one save alert to wait for.
        outstanding += torrent->SaveForStop() ? 1 : 0;
    }
    const auto deadline = Clock::now() + kShutdownSaveWait;
    // Each saved or failed alert counts one down. Past kShutdownSaveWait the session state is
    // written anyway, and saves that arrive later are not written.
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
    // The session state, with the DHT's, is written last, whether or not every torrent's save
    // arrived.
    resume_.SaveSession(
        lt::write_session_params_buf(session_->session_state(lt::session_handle::save_dht_state)));
}

}  // namespace miravue::player_service::engine
