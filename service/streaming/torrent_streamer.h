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

#include "resolve/magnet_link.h"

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
    // What the chosen file needs before its first frame (its first bytes, and its index where
    // that lies elsewhere), and how much of it is in; both 0 until a file is chosen.
    std::int64_t start_needed = 0;
    std::int64_t start_have = 0;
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
        kTimedOut,  // the pieces did not arrive within the engine's read wait
        kNotFound,  // no such torrent or file, or an offset past the end
        kFailed,    // the engine cannot read it (disk error, torrent failed)
        kStopped,   // the service is shutting down
    };
    Outcome outcome = Outcome::kNotFound;
    std::size_t length = 0;
};

// One reader of one file of a torrent, as one HTTP response streams it. Where it reads tells
// the engine which pieces to fetch first, in play order; a read elsewhere (a seek) moves that
// window at once. Destroying it lets the window go.
class TorrentFileReader {
  public:
    virtual ~TorrentFileReader() = default;

    virtual std::int64_t size() const = 0;
    virtual const std::string& path() const = 0;

    // Up to `into.size()` bytes of the file from `offset` (fewer at a piece's end) into `into`,
    // waiting at most the engine's read wait for them. Pieces on disk come back without
    // waiting. The caller owns the buffer, so that a stream reuses one for all its reads.
    virtual ReadResult Read(std::int64_t offset, std::span<char> into) = 0;
};

// Why a file is read: the file that plays takes the download over; a file read beside it (its
// subtitles) is fetched too, and the one that plays stays.
enum class FileUse { kPlay, kBeside };

struct OpenResult {
    enum class Outcome {
        kOpened,
        kUnknownTorrent,  // never added
        kNoMetadata,      // the file list did not arrive within the read wait
        kNoSuchFile,
        kStopped,  // the service is shutting down
    };
    Outcome outcome = Outcome::kUnknownTorrent;
    std::unique_ptr<TorrentFileReader> reader;  // set when opened
};

class TorrentStreamer {
  public:
    virtual ~TorrentStreamer() = default;

    // Starts fetching the torrent of a magnet link (its info hash, 40 lower-case hex digits,
    // and whatever else the link says of where its peers are), or resumes it when it is already
    // known. False when the hash is not one.
    virtual bool Add(const MagnetLink& magnet) = 0;

    // Nullopt when the torrent was never added.
    virtual std::optional<TorrentStatus> Status(const std::string& info_hash) = 0;

    // Makes `file_index` the file that plays: only its pieces are fetched from now on.
    virtual bool ChooseFile(const std::string& info_hash, int file_index) = 0;

    // Starts fetching `file_index` below the file that plays (the next episode, near the end
    // of this one). False when there is no such file yet.
    virtual bool Prefetch(const std::string& info_hash, int file_index) = 0;

    // Opens a file of the torrent by its index, waiting at most the engine's read wait for the
    // torrent's file list. Reading a file opened to play makes it the one that plays.
    virtual OpenResult Open(const std::string& info_hash, int file_index, FileUse use) = 0;

    // Saves every torrent's resume data and the engine's state and stops it; later calls fail.
    virtual void Shutdown() = 0;
};

}  // namespace miravue::player_service
