/*
 * Keeps pieces in a map keyed by torrent and piece index, each entry holding its place in a list
 * of keys ordered from least to most recently used. Put, Find and DropTorrent keep the map, the
 * list and the byte total in step.
 */
#include "streaming/piece_cache.h"

#include <climits>

namespace miravue::player_service {

void PieceCache::Put(const std::string& torrent, int piece, CachedPiece data) {
    Key key{torrent, piece};
    if (entries_.count(key) != 0 || data.size < 0) {
        return;
    }
    bytes_ += data.size;
    use_order_.push_back(key);
    entries_.emplace(std::move(key), Entry{std::move(data), std::prev(use_order_.end())});
    // Eviction stops at one entry, so a single piece larger than the budget is still kept and
    // bytes() can exceed the budget.
    while (bytes_ > budget_ && use_order_.size() > 1) {
        const auto oldest = entries_.find(use_order_.front());
        bytes_ -= oldest->second.piece.size;
        entries_.erase(oldest);
        use_order_.pop_front();
    }
}

std::optional<CachedPiece> PieceCache::Find(const std::string& torrent, int piece) {
    const auto it = entries_.find(Key{torrent, piece});
    if (it == entries_.end()) {
        return std::nullopt;
    }
    use_order_.splice(use_order_.end(), use_order_, it->second.use);
    return it->second.piece;
}

bool PieceCache::Has(const std::string& torrent, int piece) const {
    return entries_.count(Key{torrent, piece}) != 0;
}

void PieceCache::DropTorrent(const std::string& torrent) {
    // Keys order by torrent, then piece, so a torrent's pieces form one run starting at the lower
    // bound for INT_MIN.
    for (auto it = entries_.lower_bound(Key{torrent, INT_MIN});
         it != entries_.end() && it->first.first == torrent;) {
        bytes_ -= it->second.piece.size;
        use_order_.erase(it->second.use);
        it = entries_.erase(it);
    }
}

}  // namespace miravue::player_service
