// The torrents the engine holds: adding one, its file list, the file that plays, its status.

#include "streaming/libtorrent_streamer.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/announce_entry.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_status.hpp>

#include <algorithm>
#include <optional>

#include "streaming/download_cap.h"
#include "streaming/download_space.h"
#include "streaming/magnet_link.h"
#include "streaming/playable_files.h"
#include "streaming/torrent_messages.h"
#include "streaming/torrent_paths.h"
#include "streaming/tracker_list.h"
#include "web/hex.h"

namespace miravue::player_service::engine {

bool IsDiskFull(const lt::error_code& error) {
    return error == boost::system::errc::no_space_on_device ||
           error == boost::system::errc::file_too_large;
}

CachedPiece CachedFrom(const boost::shared_array<char>& buffer, int size) {
    return CachedPiece{std::shared_ptr<const char[]>(buffer.get(), [keep = buffer](const char*) {}),
                       size};
}

std::string Hex(const lt::sha1_hash& hash) {
    std::string text;
    for (const char byte : hash) {
        AppendHexByte(text, static_cast<unsigned char>(byte));
    }
    return text;
}

std::string HashOf(const lt::torrent_handle& handle) {
    // An alert may come for a torrent that has left the session since: its handle is no more.
    return handle.is_valid() ? Hex(handle.info_hashes().v1) : std::string();
}

namespace {

// What the link adds to the torrent's own: trackers and web seeds it does not have yet, and
// the peers the link names by address.
void AddWhatTheLinkKnows(lt::add_torrent_params& params, const MagnetLink& magnet,
                         const std::vector<std::string>& trackers) {
    for (const std::string& tracker : trackers) {
        if (std::find(params.trackers.begin(), params.trackers.end(), tracker) ==
            params.trackers.end()) {
            params.trackers.push_back(tracker);
        }
    }
    for (const std::string& seed : magnet.web_seeds) {
        if (std::find(params.url_seeds.begin(), params.url_seeds.end(), seed) ==
            params.url_seeds.end()) {
            params.url_seeds.push_back(seed);
        }
    }
    for (const std::string& peer : magnet.peers) {
        const std::optional<PeerAddress> address = ParsePeerAddress(peer);
        lt::error_code error;
        const auto ip = address ? lt::make_address(address->ip, error) : lt::address();
        if (address && !error) {
            params.peers.emplace_back(ip, static_cast<std::uint16_t>(address->port));
        }
    }
    if (params.name.empty() && !magnet.name.empty()) {
        params.name = magnet.name;
    }
}

}  // namespace

bool LibtorrentStreamer::Add(const MagnetLink& magnet) {
    const std::string& info_hash = magnet.info_hash;
    if (!IsInfoHashName(info_hash) || stopping_) {
        return false;
    }
    const std::vector<std::string> trackers = TrackersFor(magnet, options_.default_trackers);
    std::unique_lock lock(mutex_);
    if (const auto known = torrents_.find(info_hash); known != torrents_.end()) {
        Torrent& torrent = known->second;
        torrent.last_seen = Clock::now();
        // Played again after it found nobody: the viewer waits anew, so the wait before "no
        // peers" starts again rather than showing the old verdict at once, and the search is
        // asked for again now rather than at the engine's next turn.
        if (!torrent.ever_had_peers) {
            torrent.added = torrent.last_seen;
        }
        // The same torrent copied again, from a link that knows more trackers.
        if (torrent.handle.is_valid()) {
            for (const std::string& tracker : magnet.trackers) {
                torrent.handle.add_tracker(lt::announce_entry(tracker));
            }
            if (!torrent.ever_had_peers) {
                for (const lt::tcp::endpoint& peer : given_peers_) {
                    torrent.handle.connect_peer(peer);
                }
                torrent.handle.force_reannounce();
                torrent.handle.force_dht_announce();
            }
        }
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
    params.peers = given_peers_;
    AddWhatTheLinkKnows(params, magnet, trackers);
    // Nothing is fetched before we pick the file that plays. Were the engine to start on every
    // file and then be told to drop some, it would move their half-written data into its part
    // file, which fails on the bytes not there yet.
    params.flags |= lt::torrent_flags::default_dont_download;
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
    torrent.last_seen = torrent.added;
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
    // The session's torrents count against the cap like any other; only what a page shows
    // now is never removed (an idle one leaves the session first, its resume data kept).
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
        if (!StaysInsideItsFolder(path)) {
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
    torrent.flushed.assign(static_cast<size_t>(pieces), false);
    torrent.flushing.assign(static_cast<size_t>(pieces), false);
    const auto chosen = ChooseFileToPlay(torrent.files, resume_.LoadLastFile(hash));
    // Free space is judged before anything is fetched: a file that cannot fit is not started,
    // rather than filling the disk and failing at the end.
    if (chosen) {
        const std::int64_t size = storage.file_size(lt::file_index_t(*chosen));
        std::error_code error;
        const auto space = fs::space(TorrentDir(hash), error);
        const auto status = torrent.handle.status();
        const std::int64_t missing = size - static_cast<std::int64_t>(status.total_wanted_done);
        const std::int64_t available = SpaceForNewDownload(
            static_cast<std::int64_t>(space.available), StillToWriteBesides(hash));
        if (!error && available < missing) {
            torrent.error = NotEnoughSpaceText(missing, available, options_.download_dir.string());
            torrent.chosen_file = *chosen;
            torrent.handle.pause();
            return;
        }
    }
    // Nothing is fetched but what plays: the rest of a season pack can wait for its turn. One
    // call: with nothing wanted for a moment the torrent would count as finished and drop its
    // peers.
    if (chosen) {
        priorities[static_cast<size_t>(*chosen)] = lt::default_priority;
        torrent.chosen_file = *chosen;
    }
    torrent.handle.prioritize_files(priorities);
    // A resumed torrent has pieces on disk already; a new one has nothing to flush yet.
    torrent.pieces_since_flush = torrent.handle.status().num_pieces > 0;
}

std::vector<std::int64_t> LibtorrentStreamer::StillToWriteBesides(const std::string& hash) {
    std::vector<std::int64_t> bytes;
    for (const auto& [other_hash, other] : torrents_) {
        if (other_hash == hash || !other.info || !other.chosen_file || !other.error.empty() ||
            other.finished || other.leaving) {
            continue;
        }
        const lt::file_storage& storage = other.info->files();
        bytes.push_back(storage.file_size(lt::file_index_t(*other.chosen_file)) -
                        static_cast<std::int64_t>(other.handle.status().total_wanted_done));
    }
    return bytes;
}

void LibtorrentStreamer::SetChosenFile(const std::string& hash, Torrent& torrent, int file_index) {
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
    torrent.index_file = -1;  // the new file's first bytes say where its index is
    torrent.index_window.reset();
    torrent.finished = false;  // until the engine says the new file is complete
    // A series played again goes on from here.
    resume_.SaveLastFile(hash, file_index);
}

std::optional<TorrentStatus> LibtorrentStreamer::Status(const std::string& info_hash) {
    std::unique_lock lock(mutex_);
    const auto it = torrents_.find(info_hash);
    if (it == torrents_.end()) {
        return std::nullopt;
    }
    Torrent& torrent = it->second;
    torrent.last_seen = Clock::now();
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
    CountStartBytes(torrent, result);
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

void LibtorrentStreamer::CountStartBytes(Torrent& torrent, TorrentStatus& result) {
    const auto info = torrent.info;
    if (!torrent.chosen_file || !info) {
        return;
    }
    const lt::file_storage& storage = info->files();
    const lt::file_index_t file(*torrent.chosen_file);
    const std::int64_t size = storage.file_size(file);
    if (size <= 0) {
        return;
    }
    // The first bytes a player reads to learn the stream; the index, once its place is known.
    std::set<int> pieces;
    const std::int64_t head = std::min(size, kStartBytes);
    const int head_first = static_cast<int>(storage.map_file(file, 0, 1).piece);
    const int head_last = static_cast<int>(storage.map_file(file, head - 1, 1).piece);
    for (int piece = head_first; piece <= head_last; ++piece) {
        pieces.insert(piece);
    }
    if (torrent.index_window && torrent.index_file == *torrent.chosen_file) {
        for (int piece = torrent.index_window->first_piece;
             piece <= torrent.index_window->last_piece; ++piece) {
            pieces.insert(piece);
        }
    }
    const auto status = torrent.handle.status(lt::torrent_handle::query_pieces);
    for (const int piece : pieces) {
        const std::int64_t bytes = info->piece_size(lt::piece_index_t(piece));
        result.start_needed += bytes;
        if (status.pieces.get_bit(lt::piece_index_t(piece))) {
            result.start_have += bytes;
        }
    }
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

OpenResult LibtorrentStreamer::Open(const std::string& info_hash, int file_index, FileUse use) {
    OpenResult result;
    std::unique_lock lock(mutex_);
    const auto it = torrents_.find(info_hash);
    if (it == torrents_.end()) {
        result.outcome = OpenResult::Outcome::kUnknownTorrent;
        return result;
    }
    Torrent& torrent = it->second;
    ++torrent.opening;
    changed_.wait_for(lock, options_.stream_wait, [&] {
        return torrent.has_metadata || stopping_ || !torrent.error.empty() ||
               !torrent.handle.is_valid();
    });
    --torrent.opening;
    torrent.last_seen = Clock::now();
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
    result.reader = std::make_unique<LibtorrentFileReader>(*this, info_hash, file_index, use,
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
    SetChosenFile(info_hash, it->second, file_index);
    return true;
}

bool LibtorrentStreamer::Prefetch(const std::string& info_hash, int file_index) {
    std::unique_lock lock(mutex_);
    const auto it = torrents_.find(info_hash);
    if (it == torrents_.end() || !it->second.has_metadata || !it->second.handle.is_valid()) {
        return false;
    }
    Torrent& torrent = it->second;
    const auto& files = torrent.files;
    if (std::none_of(files.begin(), files.end(),
                     [&](const TorrentFile& f) { return f.index == file_index; })) {
        return false;
    }
    const lt::file_index_t file(file_index);
    // Below the file that plays: the next episode takes only what the playing one leaves.
    if (torrent.chosen_file != file_index &&
        torrent.handle.file_priority(file) == lt::dont_download) {
        torrent.handle.file_priority(file, lt::low_priority);
        torrent.finished = false;
    }
    return true;
}

}  // namespace miravue::player_service::engine
