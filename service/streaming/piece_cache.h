#pragma once
// Pieces held in memory between the engine handing them over and the HTTP side reading them:
// least recently used out first, within a budget of bytes shared by every torrent.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace miravue::player_service {

struct CachedPiece {
    std::shared_ptr<const char[]> data;  // shared: a reader copies out of it after the lookup
    int size = 0;
};

class PieceCache {
  public:
    explicit PieceCache(std::int64_t budget_bytes) : budget_(budget_bytes) {}

    // Keeps the piece and makes room for it, oldest first. The piece just put is never the one
    // that goes: its reader is waiting for it.
    void Put(const std::string& torrent, int piece, CachedPiece data);
    // Nullopt when it is not held; a hit counts as a use.
    std::optional<CachedPiece> Find(const std::string& torrent, int piece);
    bool Has(const std::string& torrent, int piece) const;
    void DropTorrent(const std::string& torrent);
    std::int64_t bytes() const { return bytes_; }

  private:
    using Key = std::pair<std::string, int>;
    struct Entry {
        CachedPiece piece;
        std::list<Key>::iterator use;  // its place in the use order
    };

    std::int64_t budget_;
    std::int64_t bytes_ = 0;
    std::map<Key, Entry> entries_;
    std::list<Key> use_order_;  // least recently used first
};

}  // namespace miravue::player_service
