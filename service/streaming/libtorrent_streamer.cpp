// The streamer's calls: each finds its torrent under the session's lock and asks it. Adding a
// torrent starts the session with the first one.

#include "streaming/libtorrent_streamer.h"

#include <cstdio>
#include <cstdlib>
#include <set>

#include "os/stop_signals.h"
#include "streaming/download_cap.h"
#include "streaming/libtorrent_add_params.h"
#include "streaming/tracker_list.h"

namespace miravue::player_service::engine {

namespace {

std::vector<lt::tcp::endpoint> GivenPeers(const TorrentOptions& options) {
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

}  // namespace

LibtorrentStreamer::LibtorrentStreamer(const TorrentOptions& options, lt::session_params params)
    : options_(options),
      params_(std::move(params)),
      resume_(options.state_dir),
      given_peers_(GivenPeers(options)),
      debug_(std::getenv("MIRAVUE_TORRENT_DEBUG") != nullptr) {}

LibtorrentStreamer::~LibtorrentStreamer() {
    Shutdown();
}

bool LibtorrentStreamer::Add(const MagnetLink& magnet) {
    if (!IsInfoHashName(magnet.info_hash)) {
        return false;
    }
    std::unique_lock lock(mutex_);
    if (stopping_) {
        return false;
    }
    if (const auto known = registry_.Find(magnet.info_hash)) {
        known->PlayedAgain(magnet);
        return true;
    }
    return AddNewLocked(magnet);
}

bool LibtorrentStreamer::AddNewLocked(const MagnetLink& magnet) {
    const std::string& hash = magnet.info_hash;
    const fs::path dir = TorrentDir(hash);
    auto params = AddParamsFor(
        magnet, AddSources{resume_.LoadTorrent(hash),
                           TrackersFor(magnet, options_.default_trackers), given_peers_, dir});
    if (!params) {
        return false;
    }
    std::error_code fs_error;
    fs::create_directories(dir, fs_error);
    // The folder's time says when the torrent was last played: the size cap goes by it.
    fs::last_write_time(dir, fs::file_time_type::clock::now(), fs_error);
    if (!StartSessionLocked()) {
        return false;
    }
    lt::error_code error;
    lt::torrent_handle handle = session_->add_torrent(std::move(*params), error);
    if (error) {
        return false;
    }
    registry_.Add(hash, std::make_shared<LibtorrentTorrent>(Context(), hash, std::move(handle)));
    StopPoint("torrent added");
    TrimDownloadsLocked();
    return true;
}

// Under the lock, and never once the stop began: the stop then joins the thread started here.
bool LibtorrentStreamer::StartSessionLocked() {
    if (session_) {
        return true;
    }
    StopPoint("engine starting");
    try {
        session_ = std::make_unique<lt::session>(std::move(params_));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "miravue-player-service: cannot start the torrent engine: %s\n",
                     failure.what());
        return false;
    }
    alert_thread_ = std::thread([this] { AlertLoop(); });
    return true;
}

void LibtorrentStreamer::TrimDownloadsLocked() {
    if (options_.keep) {
        return;
    }
    // The session's torrents count against the cap like any other; only what a page shows
    // now is never removed (an idle one leaves the session first, its resume data kept).
    std::set<std::string> in_use;
    for (const auto& [hash, torrent] : registry_.entries()) {
        in_use.insert(hash);
    }
    for (const std::string& hash :
         TrimDownloads(options_.download_dir, options_.download_cap, in_use)) {
        resume_.RemoveTorrent(hash);
    }
}

std::vector<std::int64_t> LibtorrentStreamer::StillToWriteBesides(const std::string& hash) const {
    std::vector<std::int64_t> bytes;
    for (const auto& [other_hash, other] : registry_.entries()) {
        if (other_hash == hash) {
            continue;
        }
        if (const std::optional<std::int64_t> still = other->StillToWrite()) {
            bytes.push_back(*still);
        }
    }
    return bytes;
}

std::optional<TorrentStatus> LibtorrentStreamer::Status(const std::string& info_hash) {
    std::unique_lock lock(mutex_);
    const auto torrent = registry_.Find(info_hash);
    if (!torrent) {
        return std::nullopt;
    }
    return torrent->Status();
}

bool LibtorrentStreamer::ChooseFile(const std::string& info_hash, int file_index) {
    std::unique_lock lock(mutex_);
    const auto torrent = registry_.Find(info_hash);
    return torrent && torrent->Choose(file_index);
}

bool LibtorrentStreamer::Prefetch(const std::string& info_hash, int file_index) {
    std::unique_lock lock(mutex_);
    const auto torrent = registry_.Find(info_hash);
    return torrent && torrent->Prefetch(file_index);
}

OpenResult LibtorrentStreamer::Open(const std::string& info_hash, int file_index, FileUse use) {
    OpenResult result;
    std::unique_lock lock(mutex_);
    // Held while it waits for the file list, which lets the lock go.
    const auto torrent = registry_.Find(info_hash);
    if (!torrent) {
        result.outcome = OpenResult::Outcome::kUnknownTorrent;
        return result;
    }
    TorrentFile entry;
    result.outcome = torrent->Open(lock, file_index, entry);
    if (result.outcome == OpenResult::Outcome::kOpened) {
        result.reader = std::make_unique<LibtorrentFileReader>(*this, info_hash, use,
                                                               next_reader_++, std::move(entry));
    }
    return result;
}

void LibtorrentStreamer::MoveReader(const std::string& info_hash, int file_index,
                                    std::uint64_t reader, std::int64_t offset) {
    std::unique_lock lock(mutex_);
    if (const auto torrent = registry_.Find(info_hash)) {
        torrent->MoveReader(reader, file_index, offset);
    }
}

void LibtorrentStreamer::EndReader(const std::string& info_hash, std::uint64_t reader) {
    std::unique_lock lock(mutex_);
    if (const auto torrent = registry_.Find(info_hash)) {
        torrent->EndReader(reader);
    }
}

void LibtorrentStreamer::NoteFileHead(const std::string& info_hash, int file_index,
                                      std::span<const char> head) {
    std::unique_lock lock(mutex_);
    if (const auto torrent = registry_.Find(info_hash)) {
        torrent->NoteFileHead(file_index, head);
    }
}

ReadResult LibtorrentStreamer::Read(const std::string& info_hash, const FileRead& read) {
    StopPoint("reading");
    const auto deadline = Clock::now() + options_.stream_wait;
    std::unique_lock lock(mutex_);
    // Asked again when a read let the lock go and learnt how the piece is to be read; by the
    // hash, since the torrent may have left the session and come back meanwhile.
    while (true) {
        const auto torrent = registry_.Find(info_hash);
        if (!torrent) {
            return ReadResult{ReadResult::Outcome::kNotFound, 0};
        }
        if (std::optional<ReadResult> result = torrent->Read(lock, read, deadline)) {
            return *result;
        }
    }
}

}  // namespace miravue::player_service::engine
