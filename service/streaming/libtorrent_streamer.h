#pragma once
// The torrent streamer on libtorrent-rasterbar. No file but the engine's own includes it.
//
// The session, `LibtorrentStreamer` (this header), holds the libtorrent session, the registry
// of torrents by hash, the alert thread that hands each alert to its torrent, and the download
// cap; each torrent, `LibtorrentTorrent`, owns its readers, deadlines, the proof of what is on
// disk, and its state. Which file defines what:
//   libtorrent_streamer.cpp       the streamer's calls: adding, status, open, reads, files
//   libtorrent_alerts.cpp         the alert thread: dispatch, turns, leaving, the stop
//   libtorrent_session.cpp        the engine's settings; starting it with its saved state
//   libtorrent_add_params.*       a parsed magnet link (and resume data) as the engine's params
//   libtorrent_registry.h         the torrents by hash
//   libtorrent_torrent.h          one torrent:
//     libtorrent_torrent_use.cpp      played again, status, the file that plays, open
//     libtorrent_torrent_reads.cpp    readers, deadlines, reads from disk or the engine
//     libtorrent_torrent_events.cpp   its alerts, its turn, leaving, the stop
//   libtorrent_readers.*          a torrent's readers, their windows and piece deadlines
//   libtorrent_file_reader.*      one reader of one file, as the HTTP side holds it
//   libtorrent_disk_reads.*       reads of proven pieces from the files; the hash proof
//   libtorrent_basics.*           the clock, limits and hash texts all of them share
// and, with no engine header, piece_proof.* (what may be read from disk), read_ahead.* (the
// deadlines' plan), piece_cache.* (pieces handed over, until read).

#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "streaming/libtorrent_basics.h"
#include "streaming/libtorrent_file_reader.h"
#include "streaming/libtorrent_registry.h"
#include "streaming/libtorrent_torrent.h"
#include "streaming/piece_cache.h"
#include "streaming/resume_store.h"
#include "streaming/torrent_engine.h"

namespace miravue::player_service::engine {

class LibtorrentStreamer final : public TorrentStreamer, public FileReadEngine {
  public:
    LibtorrentStreamer(const TorrentOptions& options, lt::session_params params);
    // Stops as Shutdown does: the alert thread is joined on every path.
    ~LibtorrentStreamer() override;

    bool Add(const MagnetLink& magnet) override;
    std::optional<TorrentStatus> Status(const std::string& info_hash) override;
    bool ChooseFile(const std::string& info_hash, int file_index) override;
    bool Prefetch(const std::string& info_hash, int file_index) override;
    OpenResult Open(const std::string& info_hash, int file_index, FileUse use) override;
    void Shutdown() override;

    // What a file reader asks of the engine.
    void MoveReader(const std::string& info_hash, int file_index, std::uint64_t reader,
                    std::int64_t offset) override;
    void EndReader(const std::string& info_hash, std::uint64_t reader) override;
    void NoteFileHead(const std::string& info_hash, int file_index,
                      std::span<const char> head) override;
    ReadResult Read(const std::string& info_hash, const FileRead& read) override;

  private:
    TorrentContext Context() { return {options_, resume_, cache_, given_peers_, debug_}; }
    fs::path TorrentDir(const std::string& hash) const { return options_.download_dir / hash; }
    bool AddNewLocked(const MagnetLink& magnet);
    bool StartSessionLocked();
    void TrimDownloadsLocked();
    // What each other download under way will still write: room the disk has but is promised.
    std::vector<std::int64_t> StillToWriteBesides(const std::string& hash) const;

    // The alert thread (libtorrent_alerts.cpp).
    void AlertLoop();
    void Dispatch(lt::alert* alert);
    void OnMetadata(const lt::torrent_handle& handle);
    void Tick();
    void SaveResume(const lt::save_resume_data_alert& saved);
    void QueueLeaving(const std::string& hash);
    void LeaveIdleTorrents(Clock::time_point now);
    void FinishLeaving();
    // True for the first call, which goes on to stop.
    bool BeginStop();
    void SaveStateOnStop();

    TorrentOptions options_;
    // Started with the first torrent: a service that never plays one never joins the swarm.
    lt::session_params params_;
    ResumeStore resume_;
    const std::vector<lt::tcp::endpoint> given_peers_;
    const bool debug_;  // every alert to stderr
    std::unique_ptr<lt::session> session_;
    std::mutex mutex_;
    TorrentRegistry registry_;
    PieceCache cache_{kPieceCacheBytes};
    std::vector<std::string> leave_now_;  // leaving torrents whose resume data is saved
    // Set under the lock, so that no torrent and no alert thread starts once the stop began;
    // read without it by the alert thread's loop.
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> next_reader_{1};
    std::thread alert_thread_;
};

}  // namespace miravue::player_service::engine
