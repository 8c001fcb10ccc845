#pragma once
// What the page and the HTTP side ask of a BitTorrent engine to stream a torrent's file while it
// downloads. The engine itself stays behind this interface, in its own files.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace miravue::player_service {

struct TorrentFile {
    int index = 0;
    std::string path;  // relative, '/'-separated, as the torrent names it
    std::int64_t size = 0;
};

enum class TorrentPhase {
    kFetchingMetadata,  // asking peers for the torrent's file list
    kDownloading,
    kComplete,  // every wanted piece is on disk
    kFailed,    // `error` says why; the torrent is not served
};

struct TorrentStatus {
    TorrentPhase phase = TorrentPhase::kFetchingMetadata;
    std::string name;
    int peers = 0;
    std::int64_t download_rate = 0;  // bytes per second
    std::int64_t upload_rate = 0;
    double progress = 0;  // of the chosen file, 0..1
    // Contiguous bytes on disk from the chosen file's newest read position onwards.
    std::int64_t buffered_ahead = 0;
    std::vector<TorrentFile> files;  // empty until the metadata is in
    std::optional<int> chosen_file;  // the file playing, once one is chosen
    // A plain reason for the user when something keeps the torrent from playing, else empty:
    // no peers found, metadata not received, disk full, unsafe file names.
    std::string error;
    double seconds_since_added = 0;
};

struct ReadResult {
    enum class Outcome {
        kData,      // `length` bytes, at least one, are at the start of the caller's buffer
        kTimedOut,  // the pieces did not arrive within the wait
        kNotFound,  // no such torrent or file
        kFailed,    // the engine cannot read it (disk error, torrent failed)
        kStopped,   // the service is shutting down
    };
    Outcome outcome = Outcome::kNotFound;
    std::size_t length = 0;
};

class TorrentStreamer {
  public:
    virtual ~TorrentStreamer() = default;

    // Starts fetching the torrent of a 40-digit lower-case hex info hash, or resumes it when it
    // is already known. False when the hash is not one.
    virtual bool Add(const std::string& info_hash) = 0;

    // Nullopt when the torrent was never added.
    virtual std::optional<TorrentStatus> Status(const std::string& info_hash) = 0;

    // Waits at most `wait` for the torrent's file list. False when it did not come (or the
    // torrent is unknown or failed).
    virtual bool WaitForMetadata(const std::string& info_hash, std::chrono::milliseconds wait) = 0;

    // Makes `file_index` the file that plays: only its pieces are fetched from now on.
    virtual bool ChooseFile(const std::string& info_hash, int file_index) = 0;

    // Tells the engine where a reader of the file is, so that the pieces from there on are
    // fetched first, in play order. A reader is one HTTP response; it is forgotten with
    // EndReader. A move (a seek) replaces the reader's old window at once.
    virtual void MoveReader(const std::string& info_hash, int file_index, std::uint64_t reader,
                            std::int64_t offset) = 0;
    virtual void EndReader(const std::string& info_hash, std::uint64_t reader) = 0;

    // Up to `into.size()` bytes of the file from `offset` (fewer at a piece's end) into `into`,
    // waiting at most `wait` for them to arrive. Pieces on disk come back without waiting. The
    // caller owns the buffer, so that a stream reuses one instead of paying for a new one (and
    // its page faults) at every read.
    virtual ReadResult Read(const std::string& info_hash, int file_index, std::int64_t offset,
                            std::span<char> into, std::chrono::milliseconds wait) = 0;

    // How long one HTTP read may wait for its pieces.
    virtual std::chrono::milliseconds ReadWait() const = 0;

    // Saves every torrent's resume data and the engine's state and stops it; later calls fail.
    virtual void Shutdown() = 0;
};

}  // namespace miravue::player_service
