#pragma once
// The torrent streamer on libtorrent-rasterbar, shared by the engine's own files (the torrents
// and their status, reads, alerts, the session's settings): no other file includes the engine.

#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "streaming/piece_cache.h"
#include "streaming/read_ahead.h"
#include "streaming/resume_store.h"
#include "streaming/torrent_engine.h"

namespace miravue::player_service::engine {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Uploads are a courtesy to the swarm, not the point: a rate that leaves a home line free.
constexpr int kUploadLimit = 1 << 20;
// Pieces kept in memory between the engine's read and the HTTP side; enough for a few readers.
constexpr std::int64_t kPieceCacheBytes = 48 << 20;
constexpr auto kTickInterval = std::chrono::milliseconds(500);
constexpr auto kPeerRetryInterval = std::chrono::seconds(3);
constexpr auto kResumeSaveInterval = std::chrono::seconds(30);
constexpr int kPartFileRetries = 5;
// What a stopping service waits for the engine's resume data; the whole stop must fit in 2 s.
constexpr auto kShutdownSaveWait = std::chrono::milliseconds(1200);

bool IsDiskFull(const lt::error_code& error);
// The engine's buffer stays alive for as long as any reader copies out of the cached piece.
CachedPiece CachedFrom(const boost::shared_array<char>& buffer, int size);
std::string Hex(const lt::sha1_hash& hash);
std::string HashOf(const lt::torrent_handle& handle);
lt::settings_pack SettingsFor(const TorrentOptions& options);

struct Reader {
    int file = 0;
    std::int64_t offset = 0;
    std::int64_t started_at = -1;  // where in the file it began: its window grows from there
    int first_piece = -1;
    Clock::time_point moved;
};

struct Torrent {
    lt::torrent_handle handle;
    // Kept from the metadata on: asking the handle is a round trip to the engine's thread.
    std::shared_ptr<const lt::torrent_info> info;
    Clock::time_point added;
    bool has_metadata = false;
    bool ever_had_peers = false;
    std::string error;
    std::vector<TorrentFile> files;
    std::optional<int> chosen_file;
    std::map<std::uint64_t, Reader> readers;
    std::set<int> deadlines;     // pieces we gave a deadline to
    std::set<int> alert_wanted;  // pieces a Read waits for the engine to hand over
    // Pieces proven whole in their files (their bytes hash to the piece's hash): read from
    // there without the engine.
    std::vector<bool> on_disk;
    // Pieces the engine's flush says are written out. Its word is not enough: a piece can pass
    // its check while its bytes still wait in the engine's write queue, and the file then holds
    // zeros where they belong. They are proven by their hash before they are read from the file.
    std::vector<bool> flushed;
    std::vector<bool> flushing;  // what a pending flush will add to `flushed`
    bool flush_pending = false;
    bool finished = false;  // every piece of the chosen file is in
    int part_file_retries = 0;
    bool pieces_since_flush = false;
    std::set<int> read_failed;  // pieces the engine could not hand over
    Clock::time_point last_peer_retry;
    Clock::time_point last_resume_save;
    // When a page last asked after it (its status, a read): a torrent no page shows any more
    // leaves the swarm after the grace period.
    Clock::time_point last_seen;
    // The container's index of the file that plays, when it lies past the file's first bytes
    // (a `moov` at the end, Matroska's Cues): wanted right after them.
    int index_file = -1;  // the file whose first bytes were looked at
    std::optional<ReaderWindow> index_window;
    bool leaving = false;  // its resume data is asked for; it leaves once that is saved
    int opening = 0;       // requests waiting for its file list: they show it too
};

class LibtorrentStreamer final : public TorrentStreamer {
  public:
    LibtorrentStreamer(const TorrentOptions& options, lt::session_params params)
        : options_(options),
          params_(std::move(params)),
          resume_(options.state_dir),
          given_peers_(GivenPeers(options)),
          debug_(std::getenv("MIRAVUE_TORRENT_DEBUG") != nullptr) {}

    ~LibtorrentStreamer() override { Shutdown(); }

    bool Add(const MagnetLink& magnet) override;
    std::optional<TorrentStatus> Status(const std::string& info_hash) override;
    bool ChooseFile(const std::string& info_hash, int file_index) override;
    bool Prefetch(const std::string& info_hash, int file_index) override;
    OpenResult Open(const std::string& info_hash, int file_index, FileUse use) override;
    void Shutdown() override;

    // What a file reader asks of the engine.
    void MoveReader(const std::string& info_hash, int file_index, std::uint64_t reader,
                    std::int64_t offset);
    void EndReader(const std::string& info_hash, std::uint64_t reader);
    // The first bytes of a file that plays, as a read brought them: they say where its index is.
    void NoteFileHead(const std::string& info_hash, int file_index, std::span<const char> head);
    ReadResult Read(const std::string& info_hash, int file_index, FileUse use, std::int64_t offset,
                    std::span<char> into);
    static ReadResult ReadFromFile(const fs::path& path, std::int64_t offset, std::span<char> into);
    // Whether the piece's bytes in its files hash to the piece's hash.
    static bool PieceIsWholeOnDisk(const lt::torrent_info& info, const fs::path& dir, int piece);
    ReadResult ReadThroughEngine(std::unique_lock<std::mutex>& lock, const std::string& info_hash,
                                 Torrent& torrent, const lt::peer_request& request,
                                 std::span<char> into, Clock::time_point deadline);

  private:
    friend class LibtorrentFileReader;
    static std::vector<lt::tcp::endpoint> GivenPeers(const TorrentOptions& options) {
        std::vector<lt::tcp::endpoint> peers;
        for (const PeerAddress& peer : options.peers) {
            lt::error_code error;
            const auto address = lt::make_address(peer.ip, error);
            if (!error) {
                peers.emplace_back(address, static_cast<std::uint16_t>(peer.port));
            }
        }
        return peers;
    }
    fs::path TorrentDir(const std::string& hash) const { return options_.download_dir / hash; }

    void AlertLoop();
    void Handle(lt::alert* alert);
    void Tick();
    Torrent* Find(const lt::torrent_handle& handle);
    void OnMetadata(const std::string& hash, Torrent& torrent);
    void SetChosenFile(const std::string& hash, Torrent& torrent, int file_index);
    // What each other download under way will still write: room the disk has but is promised.
    std::vector<std::int64_t> StillToWriteBesides(const std::string& hash);
    void PlaceDeadlines(Torrent& torrent);
    // Whether every byte of the file that plays is in (not whether the engine has all it wants).
    bool ChosenFileComplete(Torrent& torrent);
    void StartFlush(Torrent& torrent);
    void SaveResume(const lt::save_resume_data_alert& saved);
    std::int64_t BufferedAhead(Torrent& torrent);
    void CountStartBytes(Torrent& torrent, TorrentStatus& result);
    void TrimDownloadsLocked();
    void LeaveIdleTorrents(Clock::time_point now);
    void QueueLeaving(const std::string& hash);
    void FinishLeaving();

    TorrentOptions options_;
    // Started with the first torrent: a service that never plays one never joins the swarm.
    lt::session_params params_;
    ResumeStore resume_;
    const std::vector<lt::tcp::endpoint> given_peers_;
    const bool debug_;  // every alert to stderr
    std::unique_ptr<lt::session> session_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Torrent> torrents_;
    PieceCache cache_{kPieceCacheBytes};
    std::vector<std::string> leave_now_;  // leaving torrents whose resume data is saved
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> next_reader_{1};
    std::thread alert_thread_;
};

class LibtorrentFileReader final : public TorrentFileReader {
  public:
    LibtorrentFileReader(LibtorrentStreamer& engine, std::string hash, int file, FileUse use,
                         std::uint64_t id, TorrentFile entry)
        : engine_(engine),
          hash_(std::move(hash)),
          file_(file),
          use_(use),
          id_(id),
          entry_(std::move(entry)) {}
    ~LibtorrentFileReader() override { engine_.EndReader(hash_, id_); }

    std::int64_t size() const override { return entry_.size; }
    const std::string& path() const override { return entry_.path; }

    ReadResult Read(std::int64_t offset, std::span<char> into) override {
        engine_.MoveReader(hash_, file_, id_, offset);
        ReadResult result = engine_.Read(hash_, file_, use_, offset, into);
        if (use_ == FileUse::kPlay && offset == 0 && result.outcome == ReadResult::Outcome::kData) {
            engine_.NoteFileHead(hash_, file_, into.first(result.length));
        }
        return result;
    }

  private:
    LibtorrentStreamer& engine_;
    std::string hash_;
    int file_;
    FileUse use_;
    std::uint64_t id_;
    TorrentFile entry_;
};

}  // namespace miravue::player_service::engine
