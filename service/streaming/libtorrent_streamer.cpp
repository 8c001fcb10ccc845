// The torrent streamer on libtorrent-rasterbar: the one file that includes the engine.

#include "streaming/torrent_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>
#include <libtorrent/write_resume_data.hpp>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "streaming/download_cap.h"
#include "streaming/magnet_link.h"
#include "streaming/piece_cache.h"
#include "streaming/playable_files.h"
#include "streaming/read_ahead.h"
#include "streaming/resume_store.h"
#include "streaming/torrent_messages.h"
#include "web/hex.h"

namespace miravue::player_service {

namespace {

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

bool IsDiskFull(const lt::error_code& error) {
    return error == boost::system::errc::no_space_on_device ||
           error == boost::system::errc::file_too_large;
}

// The engine already cleans names as it stores them; this second look makes sure no file of
// a torrent can ever land outside the torrent's own folder, whatever the engine does.
bool StaysInside(const std::string& relative) {
    const fs::path path(relative);
    if (path.is_absolute() || path.has_root_name() || relative.empty()) {
        return false;
    }
    for (const fs::path& part : path) {
        if (part == ".." || part == ".") {
            return false;
        }
    }
    return true;
}

// The engine's buffer stays alive for as long as any reader copies out of the cached piece.
CachedPiece CachedFrom(const boost::shared_array<char>& buffer, int size) {
    return CachedPiece{std::shared_ptr<const char[]>(buffer.get(), [keep = buffer](const char*) {}),
                       size};
}

struct Reader {
    int file = 0;
    std::int64_t offset = 0;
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
    std::vector<bool> on_disk;   // pieces known to be written out, readable from the file
    std::vector<bool> flushing;  // what a pending flush will make known
    bool flush_pending = false;
    bool finished = false;  // every piece of the chosen file is in
    int part_file_retries = 0;
    bool pieces_since_flush = false;
    std::set<int> read_failed;  // pieces the engine could not hand over
    Clock::time_point last_peer_retry;
    Clock::time_point last_resume_save;
};

std::string Hex(const lt::sha1_hash& hash) {
    std::string text;
    for (const char byte : hash) {
        AppendHexByte(text, static_cast<unsigned char>(byte));
    }
    return text;
}

std::string HashOf(const lt::torrent_handle& handle) {
    return Hex(handle.info_hashes().v1);
}

class LibtorrentStreamer final : public TorrentStreamer {
  public:
    LibtorrentStreamer(const TorrentOptions& options, lt::session_params params)
        : options_(options),
          params_(std::move(params)),
          resume_(options.state_dir),
          given_peers_(GivenPeers(options)),
          debug_(std::getenv("MIRAVUE_TORRENT_DEBUG") != nullptr) {}

    ~LibtorrentStreamer() override { Shutdown(); }

    bool Add(const std::string& info_hash) override;
    std::optional<TorrentStatus> Status(const std::string& info_hash) override;
    bool ChooseFile(const std::string& info_hash, int file_index) override;
    OpenResult Open(const std::string& info_hash, int file_index) override;
    void Shutdown() override;

    // What a file reader asks of the engine.
    void MoveReader(const std::string& info_hash, int file_index, std::uint64_t reader,
                    std::int64_t offset);
    void EndReader(const std::string& info_hash, std::uint64_t reader);
    ReadResult Read(const std::string& info_hash, int file_index, std::int64_t offset,
                    std::span<char> into);

  private:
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
    void SetChosenFile(Torrent& torrent, int file_index);
    void PlaceDeadlines(Torrent& torrent);
    void StartFlush(Torrent& torrent);
    void SaveResume(const lt::save_resume_data_alert& saved);
    std::int64_t BufferedAhead(Torrent& torrent);
    void TrimDownloadsLocked();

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
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> next_reader_{1};
    std::thread alert_thread_;
};

class LibtorrentFileReader final : public TorrentFileReader {
  public:
    LibtorrentFileReader(LibtorrentStreamer& engine, std::string hash, int file, std::uint64_t id,
                         TorrentFile entry)
        : engine_(engine), hash_(std::move(hash)), file_(file), id_(id), entry_(std::move(entry)) {}
    ~LibtorrentFileReader() override { engine_.EndReader(hash_, id_); }

    std::int64_t size() const override { return entry_.size; }
    const std::string& path() const override { return entry_.path; }

    ReadResult Read(std::int64_t offset, std::span<char> into) override {
        engine_.MoveReader(hash_, file_, id_, offset);
        return engine_.Read(hash_, file_, offset, into);
    }

  private:
    LibtorrentStreamer& engine_;
    std::string hash_;
    int file_;
    std::uint64_t id_;
    TorrentFile entry_;
};

bool LibtorrentStreamer::Add(const std::string& info_hash) {
    if (!IsInfoHashName(info_hash) || stopping_) {
        return false;
    }
    std::unique_lock lock(mutex_);
    if (torrents_.count(info_hash) != 0) {
        return true;
    }
    lt::add_torrent_params params;
    const std::vector<char> resume = resume_.LoadTorrent(info_hash);
    lt::error_code error;
    if (!resume.empty()) {
        params = lt::read_resume_data(resume, error);
    }
    if (resume.empty() || error || Hex(params.info_hashes.v1) != info_hash) {
        params = lt::parse_magnet_uri(MagnetOfHash(info_hash), error);
        if (error) {
            return false;
        }
    }
    std::error_code fs_error;
    fs::create_directories(TorrentDir(info_hash), fs_error);
    // The folder's time says when the torrent was last played: the size cap goes by it.
    fs::last_write_time(TorrentDir(info_hash), fs::file_time_type::clock::now(), fs_error);
    params.save_path = TorrentDir(info_hash).string();
    // Nothing is fetched before we pick the file that plays. Were the engine to start on every
    // file and then be told to drop some, it would move their half-written data into its part
    // file, which fails on the bytes not there yet.
    params.flags |= lt::torrent_flags::default_dont_download;
    params.peers = given_peers_;
    if (!session_) {
        try {
            session_ = std::make_unique<lt::session>(std::move(params_));
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "miravue-player-service: cannot start the torrent engine: %s\n",
                         failure.what());
            return false;
        }
        alert_thread_ = std::thread([this] { AlertLoop(); });
    }
    Torrent torrent;
    torrent.added = Clock::now();
    torrent.last_resume_save = torrent.added;
    torrent.handle = session_->add_torrent(std::move(params), error);
    if (error) {
        return false;
    }
    torrents_.emplace(info_hash, std::move(torrent));
    TrimDownloadsLocked();
    return true;
}

void LibtorrentStreamer::TrimDownloadsLocked() {
    if (options_.keep) {
        return;
    }
    std::set<std::string> in_use;
    for (const auto& [hash, torrent] : torrents_) {
        in_use.insert(hash);
    }
    for (const std::string& hash :
         TrimDownloads(options_.download_dir, options_.download_cap, in_use)) {
        resume_.RemoveTorrent(hash);
    }
}

Torrent* LibtorrentStreamer::Find(const lt::torrent_handle& handle) {
    const auto it = torrents_.find(HashOf(handle));
    return it == torrents_.end() ? nullptr : &it->second;
}

void LibtorrentStreamer::OnMetadata(const std::string& hash, Torrent& torrent) {
    const auto info = torrent.handle.torrent_file();
    if (!info || torrent.has_metadata) {
        return;
    }
    torrent.has_metadata = true;
    torrent.info = info;
    const lt::file_storage& storage = info->files();
    std::vector<lt::download_priority_t> priorities(static_cast<size_t>(storage.num_files()),
                                                    lt::dont_download);
    for (const lt::file_index_t index : storage.file_range()) {
        if (storage.pad_file_at(index)) {
            continue;
        }
        const std::string path = storage.file_path(index);
        if (!StaysInside(path)) {
            torrent.error = UnsafeFileNameText(path);
            torrent.handle.pause();
            session_->remove_torrent(torrent.handle, lt::session::delete_files);
            return;
        }
        torrent.files.push_back(
            TorrentFile{static_cast<int>(index), path, storage.file_size(index)});
    }
    const int pieces = info->num_pieces();
    torrent.on_disk.assign(static_cast<size_t>(pieces), false);
    torrent.flushing.assign(static_cast<size_t>(pieces), false);
    const auto chosen = ChooseFileToPlay(torrent.files);
    // Nothing is fetched but what plays: the rest of a season pack can wait for its turn. One
    // call: with nothing wanted for a moment the torrent would count as finished and drop its
    // peers.
    if (chosen) {
        priorities[static_cast<size_t>(*chosen)] = lt::default_priority;
        torrent.chosen_file = *chosen;
    }
    torrent.handle.prioritize_files(priorities);
    if (chosen) {
        const std::int64_t size = storage.file_size(lt::file_index_t(*chosen));
        std::error_code error;
        const auto space = fs::space(TorrentDir(hash), error);
        const auto status = torrent.handle.status();
        const std::int64_t missing = size - static_cast<std::int64_t>(status.total_wanted_done);
        if (!error && static_cast<std::int64_t>(space.available) < missing) {
            torrent.error = NotEnoughSpaceText(missing, static_cast<std::int64_t>(space.available),
                                               options_.download_dir.string());
        }
    }
    // A resumed torrent has pieces on disk already; a new one has nothing to flush yet.
    torrent.pieces_since_flush = torrent.handle.status().num_pieces > 0;
}

void LibtorrentStreamer::SetChosenFile(Torrent& torrent, int file_index) {
    if (torrent.chosen_file == file_index) {
        return;
    }
    const auto info = torrent.info;
    if (!info) {
        return;
    }
    const int files = info->files().num_files();
    std::vector<lt::download_priority_t> priorities(static_cast<size_t>(files), lt::dont_download);
    priorities[static_cast<size_t>(file_index)] = lt::default_priority;
    torrent.handle.prioritize_files(priorities);
    torrent.chosen_file = file_index;
    torrent.finished = false;  // until the engine says the new file is complete
}

void LibtorrentStreamer::StartFlush(Torrent& torrent) {
    if (torrent.flush_pending || !torrent.has_metadata) {
        return;
    }
    // A piece that passed its check may still sit in the engine's write queue; only a finished
    // flush proves it is in the file. Until then its bytes come through the engine.
    const auto status = torrent.handle.status(lt::torrent_handle::query_pieces);
    for (size_t i = 0; i < torrent.flushing.size(); ++i) {
        torrent.flushing[i] = status.pieces.get_bit(lt::piece_index_t(static_cast<int>(i)));
    }
    torrent.flush_pending = true;
    torrent.pieces_since_flush = false;
    torrent.handle.flush_cache();
}

void LibtorrentStreamer::PlaceDeadlines(Torrent& torrent) {
    const auto info = torrent.info;
    if (!info) {
        return;
    }
    const lt::file_storage& storage = info->files();
    std::vector<const Reader*> readers;
    for (const auto& [id, reader] : torrent.readers) {
        readers.push_back(&reader);
    }
    std::sort(readers.begin(), readers.end(),
              [](const Reader* a, const Reader* b) { return a->moved > b->moved; });
    std::vector<ReaderWindow> windows;
    for (const Reader* reader : readers) {
        const lt::file_index_t file(reader->file);
        const std::int64_t size = storage.file_size(file);
        if (size > 0) {
            windows.push_back(ReaderWindow{
                reader->first_piece, static_cast<int>(storage.map_file(file, size - 1, 1).piece)});
        }
    }
    const std::map<int, int> wanted = PlanDeadlines(windows, WindowPieces(storage.piece_length()));
    const auto status = torrent.handle.status(lt::torrent_handle::query_pieces);
    for (const int piece : torrent.deadlines) {
        if (wanted.count(piece) == 0 && torrent.alert_wanted.count(piece) == 0) {
            torrent.handle.reset_piece_deadline(lt::piece_index_t(piece));
        }
    }
    torrent.deadlines.clear();
    for (const auto& [piece, deadline] : wanted) {
        if (status.pieces.get_bit(lt::piece_index_t(piece))) {
            continue;
        }
        const bool alert = torrent.alert_wanted.count(piece) != 0;
        torrent.handle.set_piece_deadline(
            lt::piece_index_t(piece), alert ? 0 : deadline,
            alert ? lt::torrent_handle::alert_when_available : lt::deadline_flags_t{});
        torrent.deadlines.insert(piece);
    }
}

std::optional<TorrentStatus> LibtorrentStreamer::Status(const std::string& info_hash) {
    std::unique_lock lock(mutex_);
    const auto it = torrents_.find(info_hash);
    if (it == torrents_.end()) {
        return std::nullopt;
    }
    Torrent& torrent = it->second;
    TorrentStatus result;
    result.seconds_since_added =
        std::chrono::duration<double>(Clock::now() - torrent.added).count();
    result.files = torrent.files;
    result.chosen_file = torrent.chosen_file;
    if (!torrent.handle.is_valid()) {
        result.phase = TorrentPhase::kFailed;
        result.error = torrent.error.empty() ? RemovedText() : torrent.error;
        return result;
    }
    const lt::torrent_status status = torrent.handle.status();
    result.name = status.name;
    result.peers = status.num_peers;
    result.download_rate = status.download_payload_rate;
    result.upload_rate = status.upload_payload_rate;
    // Of the file that plays: the engine's own figure counts only what is wanted, which is
    // everything (nothing at all) before a file is picked.
    if (torrent.chosen_file && torrent.info) {
        const std::int64_t size =
            torrent.info->files().file_size(lt::file_index_t(*torrent.chosen_file));
        const auto done = torrent.handle.file_progress(lt::torrent_handle::piece_granularity);
        const auto index = static_cast<size_t>(*torrent.chosen_file);
        if (size > 0 && index < done.size()) {
            result.progress = static_cast<double>(done[index]) / static_cast<double>(size);
        }
    }
    if (status.num_peers > 0) {
        torrent.ever_had_peers = true;
    }
    if (!status.has_metadata) {
        result.phase = TorrentPhase::kFetchingMetadata;
    } else if (status.is_finished && torrent.chosen_file) {
        result.phase = TorrentPhase::kComplete;
    } else {
        result.phase = TorrentPhase::kDownloading;
    }
    result.buffered_ahead = BufferedAhead(torrent);
    const auto waited = Clock::now() - torrent.added;
    if (!torrent.error.empty()) {
        result.error = torrent.error;
    } else if (status.errc) {
        result.error = IsDiskFull(status.errc) ? DiskFullText(options_.download_dir.string())
                                               : DownloadFailedText(status.errc.message());
    } else if (status.num_peers == 0 && !torrent.ever_had_peers &&
               result.phase != TorrentPhase::kComplete && waited >= options_.no_peers_after) {
        result.error = NoPeersText(options_.no_peers_after);
    } else if (!status.has_metadata && waited >= options_.metadata_timeout) {
        result.error = NoMetadataText(status.num_peers, options_.metadata_timeout);
    }
    if (!result.error.empty() && (status.errc || !torrent.error.empty())) {
        result.phase = TorrentPhase::kFailed;
    }
    return result;
}

std::int64_t LibtorrentStreamer::BufferedAhead(Torrent& torrent) {
    if (!torrent.chosen_file || torrent.readers.empty()) {
        return 0;
    }
    const auto info = torrent.info;
    if (!info) {
        return 0;
    }
    const Reader* newest = nullptr;
    for (const auto& [id, reader] : torrent.readers) {
        if (reader.file == *torrent.chosen_file && (!newest || reader.moved > newest->moved)) {
            newest = &reader;
        }
    }
    if (newest == nullptr) {
        return 0;
    }
    const lt::file_storage& storage = info->files();
    const lt::file_index_t file(newest->file);
    const std::int64_t size = storage.file_size(file);
    if (newest->offset >= size) {
        return 0;
    }
    const auto status = torrent.handle.status(lt::torrent_handle::query_pieces);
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

OpenResult LibtorrentStreamer::Open(const std::string& info_hash, int file_index) {
    OpenResult result;
    std::unique_lock lock(mutex_);
    const auto it = torrents_.find(info_hash);
    if (it == torrents_.end()) {
        result.outcome = OpenResult::Outcome::kUnknownTorrent;
        return result;
    }
    Torrent& torrent = it->second;
    changed_.wait_for(lock, options_.stream_wait, [&] {
        return torrent.has_metadata || stopping_ || !torrent.error.empty() ||
               !torrent.handle.is_valid();
    });
    if (stopping_) {
        result.outcome = OpenResult::Outcome::kStopped;
        return result;
    }
    if (!torrent.has_metadata || !torrent.error.empty() || !torrent.handle.is_valid()) {
        result.outcome = OpenResult::Outcome::kNoMetadata;
        return result;
    }
    const auto entry = std::find_if(torrent.files.begin(), torrent.files.end(),
                                    [&](const TorrentFile& f) { return f.index == file_index; });
    if (entry == torrent.files.end()) {
        result.outcome = OpenResult::Outcome::kNoSuchFile;
        return result;
    }
    result.outcome = OpenResult::Outcome::kOpened;
    result.reader = std::make_unique<LibtorrentFileReader>(*this, info_hash, file_index,
                                                           next_reader_++, *entry);
    return result;
}

bool LibtorrentStreamer::ChooseFile(const std::string& info_hash, int file_index) {
    std::unique_lock lock(mutex_);
    const auto it = torrents_.find(info_hash);
    if (it == torrents_.end() || !it->second.has_metadata) {
        return false;
    }
    const auto& files = it->second.files;
    if (std::none_of(files.begin(), files.end(),
                     [&](const TorrentFile& f) { return f.index == file_index; })) {
        return false;
    }
    SetChosenFile(it->second, file_index);
    return true;
}

void LibtorrentStreamer::MoveReader(const std::string& info_hash, int file_index,
                                    std::uint64_t reader, std::int64_t offset) {
    std::unique_lock lock(mutex_);
    const auto it = torrents_.find(info_hash);
    if (it == torrents_.end() || !it->second.has_metadata) {
        return;
    }
    Torrent& torrent = it->second;
    const auto info = torrent.info;
    const lt::file_index_t file(file_index);
    if (!info || file_index < 0 || file_index >= info->files().num_files() || offset < 0 ||
        offset >= info->files().file_size(file)) {
        return;
    }
    const int piece = static_cast<int>(info->files().map_file(file, offset, 1).piece);
    Reader& entry = torrent.readers[reader];
    const bool moved_piece = entry.first_piece != piece;
    entry.file = file_index;
    entry.offset = offset;
    if (moved_piece) {
        entry.first_piece = piece;
        entry.moved = Clock::now();
        // A complete file needs no deadlines, and asking the engine for its pieces at every
        // step would only slow the reads down.
        if (!torrent.finished) {
            PlaceDeadlines(torrent);
        }
    }
}

void LibtorrentStreamer::EndReader(const std::string& info_hash, std::uint64_t reader) {
    std::unique_lock lock(mutex_);
    const auto it = torrents_.find(info_hash);
    if (it == torrents_.end() || it->second.readers.erase(reader) == 0) {
        return;
    }
    if (it->second.handle.is_valid()) {
        PlaceDeadlines(it->second);
    }
}

ReadResult LibtorrentStreamer::Read(const std::string& info_hash, int file_index,
                                    std::int64_t offset, std::span<char> into) {
    ReadResult result;
    const auto deadline = Clock::now() + options_.stream_wait;
    std::unique_lock lock(mutex_);
    const auto it = torrents_.find(info_hash);
    if (it == torrents_.end()) {
        result.outcome = ReadResult::Outcome::kNotFound;
        return result;
    }
    Torrent& torrent = it->second;
    auto broken = [&] { return stopping_ || !torrent.handle.is_valid() || !torrent.error.empty(); };
    if (!changed_.wait_until(lock, deadline, [&] { return torrent.has_metadata || broken(); })) {
        result.outcome = ReadResult::Outcome::kTimedOut;
        return result;
    }
    if (broken()) {
        result.outcome = stopping_ ? ReadResult::Outcome::kStopped : ReadResult::Outcome::kFailed;
        return result;
    }
    const auto info = torrent.info;
    const lt::file_storage& storage = info->files();
    if (file_index < 0 || file_index >= storage.num_files() ||
        storage.pad_file_at(lt::file_index_t(file_index))) {
        result.outcome = ReadResult::Outcome::kNotFound;
        return result;
    }
    const lt::file_index_t file(file_index);
    const std::int64_t size = storage.file_size(file);
    if (offset < 0 || offset >= size || into.empty()) {
        result.outcome = ReadResult::Outcome::kNotFound;
        return result;
    }
    const std::int64_t length = std::min(static_cast<std::int64_t>(into.size()), size - offset);
    lt::peer_request request =
        storage.map_file(file, offset, static_cast<int>(std::min<std::int64_t>(length, 1 << 30)));
    const int piece = static_cast<int>(request.piece);
    request.length = std::min(request.length, info->piece_size(request.piece) - request.start);
    if (torrent.chosen_file != file_index) {
        // A file the viewer picked from the list: it plays now, the old one stops fetching.
        SetChosenFile(torrent, file_index);
    }

    if (torrent.on_disk[static_cast<size_t>(piece)]) {
        // Written out and flushed: straight from the file, without a round trip to the engine,
        // and on through the following pieces that are too.
        std::int64_t span = request.length;
        for (int next = piece + 1; span < length && next < info->num_pieces() &&
                                   torrent.on_disk[static_cast<size_t>(next)];
             ++next) {
            span = std::min<std::int64_t>(length, span + info->piece_size(lt::piece_index_t(next)));
        }
        const fs::path path = TorrentDir(info_hash) / storage.file_path(file);
        lock.unlock();
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            const ssize_t got = ::pread(fd, into.data(), static_cast<size_t>(span), offset);
            ::close(fd);
            if (got > 0) {
                result.length = static_cast<size_t>(got);
                result.outcome = ReadResult::Outcome::kData;
                return result;
            }
        }
        lock.lock();
        if (!torrents_.count(info_hash)) {
            result.outcome = ReadResult::Outcome::kFailed;
            return result;
        }
        torrent.on_disk[static_cast<size_t>(piece)] = false;  // moved or deleted: ask the engine
    }

    // A loop, not one wait: the piece may leave the cache before this reader wakes, and is
    // then asked for again.
    while (true) {
        if (const auto cached = cache_.Find(info_hash, piece)) {
            const int start = std::min(request.start, cached->size);
            const int count = std::min(request.length, cached->size - start);
            std::copy_n(cached->data.get() + start, count, into.data());
            result.length = static_cast<size_t>(count);
            result.outcome = ReadResult::Outcome::kData;
            return result;
        }
        if (broken() || torrent.read_failed.erase(piece) != 0) {
            result.outcome =
                stopping_ ? ReadResult::Outcome::kStopped : ReadResult::Outcome::kFailed;
            return result;
        }
        if (torrent.alert_wanted.insert(piece).second) {
            // Hands the piece over as soon as it is there, at once when it already is.
            torrent.handle.set_piece_deadline(request.piece, 0,
                                              lt::torrent_handle::alert_when_available);
            torrent.deadlines.insert(piece);
        }
        const bool woke = changed_.wait_until(lock, deadline, [&] {
            return cache_.Has(info_hash, piece) || broken() ||
                   torrent.alert_wanted.count(piece) == 0;
        });
        if (!woke) {
            result.outcome = ReadResult::Outcome::kTimedOut;
            return result;
        }
    }
}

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
        } else {
            torrent->read_failed.insert(piece);
        }
    } else if (const auto* finished = lt::alert_cast<lt::piece_finished_alert>(alert)) {
        if (Torrent* torrent = Find(finished->handle)) {
            torrent->pieces_since_flush = true;
        }
    } else if (const auto* flushed = lt::alert_cast<lt::cache_flushed_alert>(alert)) {
        if (Torrent* torrent = Find(flushed->handle); torrent && torrent->flush_pending) {
            for (size_t i = 0; i < torrent->on_disk.size(); ++i) {
                torrent->on_disk[i] = torrent->on_disk[i] || torrent->flushing[i];
            }
            torrent->flush_pending = false;
        }
    } else if (const auto* done = lt::alert_cast<lt::torrent_finished_alert>(alert)) {
        if (Torrent* torrent = Find(done->handle)) {
            // Also posted when nothing is wanted yet, just before a file is picked.
            torrent->finished =
                torrent->chosen_file.has_value() && torrent->handle.status().is_finished;
            torrent->pieces_since_flush = true;
            torrent->handle.save_resume_data(lt::torrent_handle::save_info_dict);
        }
    } else if (const auto* saved = lt::alert_cast<lt::save_resume_data_alert>(alert)) {
        SaveResume(*saved);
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
        }
    }
}

void LibtorrentStreamer::Tick() {
    const auto now = Clock::now();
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
    resume_.SaveTorrent(HashOf(saved.handle), lt::write_resume_data_buf(saved.params));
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

lt::settings_pack SettingsFor(const TorrentOptions& options) {
    lt::settings_pack settings;
    const std::string port = std::to_string(options.listen_port);
    const bool v6 = options.listen_address.find(':') != std::string::npos;
    settings.set_str(
        lt::settings_pack::listen_interfaces,
        (v6 ? "[" + options.listen_address + "]" : options.listen_address) + ":" + port);
    settings.set_int(lt::settings_pack::alert_mask,
                     lt::alert_category::error | lt::alert_category::status |
                         lt::alert_category::storage | lt::alert_category::piece_progress |
                         lt::alert_category::connect | lt::alert_category::peer);
    settings.set_bool(lt::settings_pack::enable_dht, options.dht);
    // With DHT off the user asked for a closed network: no multicast or router chatter either.
    settings.set_bool(lt::settings_pack::enable_lsd, options.dht);
    settings.set_bool(lt::settings_pack::enable_upnp, options.dht);
    settings.set_bool(lt::settings_pack::enable_natpmp, options.dht);
    settings.set_int(lt::settings_pack::upload_rate_limit, kUploadLimit);
    settings.set_int(lt::settings_pack::in_enc_policy, lt::settings_pack::pe_enabled);
    settings.set_int(lt::settings_pack::out_enc_policy, lt::settings_pack::pe_enabled);
    // Loopback and LAN peers count against the limits only when the user says so: not here.
    settings.set_bool(lt::settings_pack::rate_limit_ip_overhead, false);
    settings.set_int(lt::settings_pack::request_timeout, 10);
    // A peer that dropped us when the file playing was complete is needed again as soon as the
    // viewer picks another file; the engine's default waits a minute before calling it back.
    settings.set_int(lt::settings_pack::min_reconnect_time, 2);
    // Once the file playing is complete, the engine would drop every seed; the viewer's next
    // pick from the list would then find no peers at all.
    settings.set_bool(lt::settings_pack::close_redundant_connections, false);
    return settings;
}

}  // namespace

std::unique_ptr<TorrentStreamer> StartTorrentStreamer(const TorrentOptions& options,
                                                      std::string& error) {
    const ResumeStore store(options.state_dir);
    if (!store.Prepare(error)) {
        return nullptr;
    }
    std::error_code fs_error;
    fs::create_directories(options.download_dir, fs_error);
    if (fs_error) {
        error =
            "cannot make the folder " + options.download_dir.string() + ": " + fs_error.message();
        return nullptr;
    }
    lt::session_params params;
    if (const std::vector<char> state = store.LoadSession(); !state.empty()) {
        try {
            params = lt::read_session_params(state, lt::session_handle::save_dht_state);
        } catch (const std::exception&) {
            params = lt::session_params();  // a damaged state file costs only a slower start
        }
    }
    params.settings = SettingsFor(options);
    try {
        return std::make_unique<LibtorrentStreamer>(options, std::move(params));
    } catch (const std::exception& failure) {
        error = std::string("cannot start the torrent engine: ") + failure.what();
        return nullptr;
    }
}

}  // namespace miravue::player_service
