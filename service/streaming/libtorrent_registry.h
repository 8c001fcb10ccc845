#pragma once
// The session's torrents by info hash. Shared, so that a read or an open that waits on a
// torrent keeps it while the lock is let go, even when it leaves the session meanwhile.

#include <libtorrent/torrent_handle.hpp>

#include <map>
#include <memory>
#include <string>

#include "streaming/libtorrent_basics.h"
#include "streaming/libtorrent_torrent.h"

namespace miravue::player_service::engine {

class TorrentRegistry {
  public:
    using Entries = std::map<std::string, std::shared_ptr<LibtorrentTorrent>>;

    std::shared_ptr<LibtorrentTorrent> Find(const std::string& hash) const {
        const auto it = torrents_.find(hash);
        return it == torrents_.end() ? nullptr : it->second;
    }
    // The torrent an alert is about; null when it has left the session since.
    std::shared_ptr<LibtorrentTorrent> Find(const lt::torrent_handle& handle) const {
        return Find(HashOf(handle));
    }
    void Add(const std::string& hash, std::shared_ptr<LibtorrentTorrent> torrent) {
        torrents_.emplace(hash, std::move(torrent));
    }
    void Remove(const std::string& hash) { torrents_.erase(hash); }
    const Entries& entries() const { return torrents_; }

  private:
    Entries torrents_;
};

}  // namespace miravue::player_service::engine
