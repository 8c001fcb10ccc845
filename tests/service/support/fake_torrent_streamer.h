/*
 * Stands in for the torrent engine with torrents held as strings in memory, registered under their
 * hash by `Put` and shared by pointer with every reader opened on them. `Add`, `Status`,
 * `ChooseFile`, `Prefetch` and `Open` answer from that table and record what they were asked, for
 * tests to read back. Each `Read` on a reader first passes a gate that `HoldReads` closes and
 * `LetReadsGo` opens, so a test can keep reads pending and count them with `WaitForHeldReads`.
 * Live readers are counted so `AllReadersLetGo` can wait until the server has dropped every one.
 * `StopEngine` or `Shutdown` makes `Add` refuse and `Open` and every later `Read` report
 * `kStopped`, on readers already open too.
 */
#pragma once
// Test double of the torrent engine: torrents whose files are strings in memory, with the
// engine's failures (no file list yet, pieces that do not come, a stopped engine) on demand.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "streaming/torrent_streamer.h"

namespace miravue::player_service {

class FakeTorrentStreamer final : public TorrentStreamer {
  public:
    // `has_metadata` false makes `Status` report metadata still being fetched with no files, and
    // makes `Open` fail with `kNoMetadata`.
    struct FakeTorrent {
        bool has_metadata = true;
        bool pieces_arrive = true;          // false: every read times out
        std::vector<std::string> contents;  // file i holds contents[i]
    };
    // The torrent's file paths, for tests where names matter; "file<i>.mp4" otherwise.
    void SetPaths(const std::string& hash, std::vector<std::string> paths) {
        std::lock_guard lock(mutex_);
        paths_[hash] = std::move(paths);
    }
    // Falls back to "file<i>.mp4" both when the hash has no paths set and when `file` is past the
    // end of the paths given. For example, with two paths set, file 2 gets "file2.mp4".
    std::string PathOf(const std::string& hash, size_t file) const {
        std::lock_guard lock(mutex_);
        const auto it = paths_.find(hash);
        return it != paths_.end() && file < it->second.size()
                   ? it->second[file]
                   : "file" + std::to_string(file) + ".mp4";
    }
    // The files opened so far, with what for, in order.
    std::vector<std::pair<int, FileUse>> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }

    // Replaces any torrent already stored under `hash`. Readers opened before the replacement keep
    // the old torrent alive through their own shared pointer.
    void Put(const std::string& hash, FakeTorrent torrent) {
        std::lock_guard lock(mutex_);
        torrents_[hash] = std::make_shared<FakeTorrent>(std::move(torrent));
    }
    // `stopped_` is atomic, so this takes no lock, and readers already open see the change on
    // their next `Read`.
    void StopEngine() { stopped_ = true; }
    // Reads wait from now on until let go, as they do on a torrent whose pieces are slow.
    void HoldReads() {
        std::lock_guard lock(hold_mutex_);
        holding_ = true;
    }
    void LetReadsGo() {
        std::lock_guard lock(hold_mutex_);
        holding_ = false;
        // Wakes both the reads parked in `Read` and any `WaitForHeldReads` caller.
        hold_changed_.notify_all();
    }
    // Until `count` reads are held at once.
    bool WaitForHeldReads(int count, std::chrono::seconds wait) {
        std::unique_lock lock(hold_mutex_);
        // `held_` counts reads currently inside the gate. Each read also passes through it briefly
        // when nothing is held, so the count only stays up while the gate is closed.
        return hold_changed_.wait_for(lock, wait, [&] { return held_ >= count; });
    }
    // Each HTTP response must give its reader back; the server does that once the answer has
    // gone out, which may be just after the client has it all.
    bool AllReadersLetGo(std::chrono::seconds wait) {
        std::unique_lock lock(readers_mutex_);
        return readers_changed_.wait_for(lock, wait, [this] { return open_readers_ == 0; });
    }
    // Every hash given to `Add`, in call order, including duplicates and refused ones.
    std::vector<std::string> added() const {
        std::lock_guard lock(mutex_);
        return added_;
    }

    // For a caller that makes millions of requests and never asks what was added.
    void ForgetAdded() {
        std::lock_guard lock(mutex_);
        added_.clear();
    }

    // `on_add` runs before `mutex_` is taken, so the hook may call the locked accessors such as
    // `added()` without deadlocking on the non-recursive mutex. The hash is recorded even when the
    // call returns false. False means the engine was stopped or no torrent was `Put` under the
    // hash.
    bool Add(const MagnetLink& magnet) override {
        if (on_add) {
            on_add();
        }
        std::lock_guard lock(mutex_);
        added_.push_back(magnet.info_hash);
        last_added_ = magnet;
        return !stopped_ && torrents_.count(magnet.info_hash) != 0;
    }
    // Called as a torrent is added, before anything else; set before serving starts.
    std::function<void()> on_add;
    MagnetLink last_added() const {
        std::lock_guard lock(mutex_);
        return last_added_;
    }

    // Returns nullopt only for an unknown hash and ignores `stopped_`. With metadata, each string
    // in `contents` is listed as a file with its index, its `PathOf` path and its length, and
    // `chosen_file` is set to 0 whatever `ChooseFile` was asked.
    std::optional<TorrentStatus> Status(const std::string& info_hash) override {
        const auto torrent = Find(info_hash);
        if (!torrent) {
            return std::nullopt;
        }
        TorrentStatus status;
        status.phase =
            torrent->has_metadata ? TorrentPhase::kDownloading : TorrentPhase::kFetchingMetadata;
        if (torrent->has_metadata) {
            for (size_t i = 0; i < torrent->contents.size(); ++i) {
                status.files.push_back(
                    TorrentFile{static_cast<int>(i), PathOf(info_hash, i),
                                static_cast<std::int64_t>(torrent->contents[i].size())});
            }
            status.chosen_file = 0;
        }
        return status;
    }

    // Only checks that the torrent is known and the index is in range; it records nothing and
    // ignores metadata and the stop flag.
    bool ChooseFile(const std::string& info_hash, int file_index) override {
        const auto torrent = Find(info_hash);
        return torrent && file_index >= 0 &&
               file_index < static_cast<int>(torrent->contents.size());
    }

    // Indexes are appended in call order, repeats included, and only after the range check passes.
    bool Prefetch(const std::string& info_hash, int file_index) override {
        const auto torrent = Find(info_hash);
        if (!torrent || file_index < 0 ||
            file_index >= static_cast<int>(torrent->contents.size())) {
            return false;
        }
        std::lock_guard lock(mutex_);
        prefetched_.push_back(file_index);
        return true;
    }
    std::vector<int> prefetched() const {
        std::lock_guard lock(mutex_);
        return prefetched_;
    }

    // The attempt is recorded before any check, so `opened()` also lists refused opens. The checks
    // run in a fixed order: an unknown hash on a stopped engine still gives `kUnknownTorrent`.
    OpenResult Open(const std::string& info_hash, int file_index, FileUse use) override {
        {
            std::lock_guard lock(mutex_);
            opened_.emplace_back(file_index, use);
        }
        OpenResult result;
        const auto torrent = Find(info_hash);
        if (!torrent) {
            result.outcome = OpenResult::Outcome::kUnknownTorrent;
        } else if (stopped_) {
            result.outcome = OpenResult::Outcome::kStopped;
        } else if (!torrent->has_metadata) {
            result.outcome = OpenResult::Outcome::kNoMetadata;
        } else if (file_index < 0 || file_index >= static_cast<int>(torrent->contents.size())) {
            result.outcome = OpenResult::Outcome::kNoSuchFile;
        } else {
            result.outcome = OpenResult::Outcome::kOpened;
            result.reader = std::make_unique<Reader>(
                *this, torrent, PathOf(info_hash, static_cast<size_t>(file_index)), file_index);
        }
        return result;
    }

    void Shutdown() override { stopped_ = true; }

  private:
    // Counts itself in the owner's `open_readers_` from construction to destruction. The owner
    // must therefore outlive every reader it hands out.
    class Reader final : public TorrentFileReader {
      public:
        Reader(FakeTorrentStreamer& owner, std::shared_ptr<FakeTorrent> torrent, std::string path,
               int file)
            : owner_(owner),
              torrent_(std::move(torrent)),
              path_(std::move(path)),
              bytes_(torrent_->contents[static_cast<size_t>(file)]) {
            std::lock_guard lock(owner_.readers_mutex_);
            ++owner_.open_readers_;
        }
        ~Reader() override {
            std::lock_guard lock(owner_.readers_mutex_);
            --owner_.open_readers_;
            owner_.readers_changed_.notify_all();
        }

        std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
        const std::string& path() const override { return path_; }

        // Every read first registers in `held_` and notifies, then waits while `holding_` is set.
        // Outcomes are then tried in order: stopped, pieces not arriving, offset outside [0, size)
        // or an empty buffer. Otherwise it copies what fits: with 10 bytes, offset 7 and an 8-byte
        // buffer, `length` is 3.
        ReadResult Read(std::int64_t offset, std::span<char> into) override {
            {
                std::unique_lock lock(owner_.hold_mutex_);
                ++owner_.held_;
                owner_.hold_changed_.notify_all();
                owner_.hold_changed_.wait(lock, [this] { return !owner_.holding_; });
                --owner_.held_;
            }
            ReadResult result;
            if (owner_.stopped_) {
                result.outcome = ReadResult::Outcome::kStopped;
            } else if (!torrent_->pieces_arrive) {
                result.outcome = ReadResult::Outcome::kTimedOut;
            } else if (offset < 0 || offset >= size() || into.empty()) {
                result.outcome = ReadResult::Outcome::kNotFound;
            } else {
                // The earlier range check makes `offset` non-negative and below the size, so the
                // cast to `size_t` and the subtraction cannot wrap.
                result.length = std::min(into.size(), bytes_.size() - static_cast<size_t>(offset));
                std::copy_n(bytes_.data() + offset, result.length, into.data());
                result.outcome = ReadResult::Outcome::kData;
            }
            return result;
        }

      private:
        FakeTorrentStreamer& owner_;
        std::shared_ptr<FakeTorrent> torrent_;
        std::string path_;
        // Refers into `torrent_->contents`. It stays valid because `torrent_` keeps that torrent
        // alive even after `Put` replaces the hash.
        const std::string& bytes_;
    };

    // The gate has its own mutex, so reads parked here never block `Put`, `added()` or other
    // bookkeeping done under `mutex_`.
    std::mutex hold_mutex_;
    std::condition_variable hold_changed_;
    bool holding_ = false;
    int held_ = 0;

    // Hands back a shared pointer and releases the lock before returning. That lets `Status` call
    // `PathOf`, which locks `mutex_` again, without deadlocking.
    std::shared_ptr<FakeTorrent> Find(const std::string& hash) const {
        std::lock_guard lock(mutex_);
        const auto it = torrents_.find(hash);
        return it == torrents_.end() ? nullptr : it->second;
    }

    // `mutable` so the const accessors can lock it.
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<FakeTorrent>> torrents_;
    std::map<std::string, std::vector<std::string>> paths_;
    std::vector<std::string> added_;
    std::vector<std::pair<int, FileUse>> opened_;
    std::vector<int> prefetched_;
    MagnetLink last_added_;
    std::atomic<bool> stopped_{false};
    std::mutex readers_mutex_;
    std::condition_variable readers_changed_;
    int open_readers_ = 0;
};

}  // namespace miravue::player_service
