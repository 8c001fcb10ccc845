#pragma once
// One torrent in the engine's session: its file list and the file that plays, its readers and
// their deadlines, the proof of which pieces are on disk, and what it tells the page. Its
// state is its own: the session hands it the alerts that concern it, and it wakes its own
// waiters. Every method runs under the session's lock, which the waiting ones take as an
// argument and let go while they wait.

#include <libtorrent/alert_types.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "streaming/libtorrent_basics.h"
#include "streaming/libtorrent_readers.h"
#include "streaming/piece_cache.h"
#include "streaming/piece_proof.h"
#include "streaming/resume_store.h"
#include "streaming/torrent_options.h"
#include "streaming/torrent_streamer.h"

namespace miravue::player_service::engine {

// What a torrent uses of its session, which outlives it.
struct TorrentContext {
    const TorrentOptions& options;
    const ResumeStore& resume;
    PieceCache& cache;  // shared by every torrent, within one budget of bytes
    const std::vector<lt::tcp::endpoint>& given_peers;
    bool debug = false;  // what the engine does, to stderr
};

// One read of a file of the torrent.
struct FileRead {
    int file = 0;
    FileUse use = FileUse::kPlay;
    std::int64_t offset = 0;
    std::span<char> into;
};

class LibtorrentTorrent {
  public:
    LibtorrentTorrent(const TorrentContext& context, std::string hash, lt::torrent_handle handle);
    LibtorrentTorrent(const LibtorrentTorrent&) = delete;
    LibtorrentTorrent& operator=(const LibtorrentTorrent&) = delete;

    const lt::torrent_handle& handle() const { return handle_; }

    // --- What the streamer asks (libtorrent_torrent_use.cpp, libtorrent_torrent_reads.cpp) ---
    // The same torrent copied again, maybe from a link that knows more trackers.
    void PlayedAgain(const MagnetLink& magnet);
    TorrentStatus Status();
    bool Choose(int file);
    bool Prefetch(int file);
    // Waits at most the read wait for the file list; `entry` is the file's when it is opened.
    OpenResult::Outcome Open(std::unique_lock<std::mutex>& lock, int file, TorrentFile& entry);
    void MoveReader(std::uint64_t reader, int file, std::int64_t offset);
    void EndReader(std::uint64_t reader);
    // The first bytes of a file that plays, as a read brought them: they say where its index is.
    void NoteFileHead(int file, std::span<const char> head);
    // Nullopt when the read is to be asked again from the start: the lock was let go, and
    // what it found out changed how the piece is read.
    std::optional<ReadResult> Read(std::unique_lock<std::mutex>& lock, const FileRead& read,
                                   Clock::time_point deadline);

    // --- What the session's alerts and its turns bring (libtorrent_torrent_events.cpp) ---
    // False when its files cannot be stored safely: the session then removes it with them.
    // `others_still_to_write` is asked only when a file is picked and room is to be judged.
    bool OnMetadata(const std::function<std::vector<std::int64_t>()>& others_still_to_write);
    void OnPieceRead(const lt::read_piece_alert& read);
    void OnPieceFinished() { proof_.NotePieceDone(); }
    void OnCacheFlushed() { proof_.FlushEnded(); }
    void OnFinished();
    void OnFileError(const lt::error_code& error);
    void Tick(Clock::time_point now);
    // What its download will still write to disk; nullopt when it writes nothing more.
    std::optional<std::int64_t> StillToWrite() const;

    // --- Leaving the session and the service's stop ---
    // No page shows it, no reader reads it, for the grace period.
    bool Idle(Clock::time_point now) const;
    bool leaving() const { return leaving_; }
    // True when it can leave at once; else it leaves once its resume data is saved.
    bool BeginLeaving();
    void StayAfterAll() { leaving_ = false; }
    void Left();
    void Stop();
    // Asks for its resume data at the stop; false when it has none to give.
    bool SaveForStop();

  private:
    bool Broken() const;
    ReadResult BrokenResult() const;
    void Wake() { changed_.notify_all(); }
    void SetChosenFile(int file);
    bool HasFile(int file) const;
    bool ListFiles(const lt::file_storage& storage);
    bool RoomFor(int file, const std::vector<std::int64_t>& others_still_to_write);
    bool ChosenFileComplete() const;
    void StartFlush();
    void PlaceDeadlines();
    // The status's parts.
    void ReadEngineStatus(const lt::torrent_status& status, TorrentStatus& result);
    std::string ErrorOf(const lt::torrent_status& status, TorrentPhase phase) const;
    std::int64_t BufferedAhead() const;
    void CountStartBytes(TorrentStatus& result) const;
    // The read's steps.
    std::optional<ReadResult> WaitForMetadata(std::unique_lock<std::mutex>& lock,
                                              Clock::time_point deadline);
    std::optional<lt::peer_request> Locate(const FileRead& read, std::int64_t& length) const;
    void TakeFileFor(const FileRead& read);
    void CheckOnDisk(std::unique_lock<std::mutex>& lock, int piece);
    ReadResult ReadOnDisk(std::unique_lock<std::mutex>& lock, const FileRead& read,
                          const lt::peer_request& request, std::int64_t length,
                          Clock::time_point deadline);
    ReadResult ReadThroughEngine(std::unique_lock<std::mutex>& lock,
                                 const lt::peer_request& request, std::span<char> into,
                                 Clock::time_point deadline);

    const TorrentContext context_;
    const std::string hash_;
    const fs::path dir_;  // its download folder
    lt::torrent_handle handle_;
    // Kept from the metadata on: asking the handle is a round trip to the engine's thread.
    std::shared_ptr<const lt::torrent_info> info_;
    std::vector<TorrentFile> files_;
    std::optional<int> chosen_file_;
    TorrentReaders readers_;
    PieceProof proof_;
    std::set<int> read_failed_;  // pieces the engine could not hand over
    std::string error_;
    bool finished_ = false;  // every piece of the chosen file is in
    bool ever_had_peers_ = false;
    int part_file_retries_ = 0;
    Clock::time_point added_;
    // When a page last asked after it (its status, a read): a torrent no page shows any more
    // leaves the swarm after the grace period.
    Clock::time_point last_seen_;
    Clock::time_point last_peer_retry_;
    Clock::time_point last_resume_save_;
    int opening_ = 0;       // requests waiting for its file list: they show it too
    bool leaving_ = false;  // its resume data is asked for; it leaves once that is saved
    bool left_ = false;     // out of the session: what still holds it reads nothing more
    bool stopped_ = false;  // the service is stopping
    std::condition_variable changed_;
};

}  // namespace miravue::player_service::engine
