/*
 * Keeps Resolutions by exact page URL under one mutex, each stamped with the time it was stored.
 * Find discards an expired entry on sight; Store sweeps all expired ones first, then makes room if
 * needed before writing.
 */
#include "resolve/resolution_cache.h"

#include <algorithm>

namespace miravue::player_service {

ResolutionCache::ResolutionCache(std::chrono::seconds lifetime, size_t capacity)
    : lifetime_(lifetime), capacity_(capacity) {}

std::optional<Resolution> ResolutionCache::Find(const std::string& page_url,
                                                Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(page_url);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    // Expiry is inclusive: an entry stored at t is gone at exactly t plus lifetime.
    if (now - found->second.stored >= lifetime_) {
        entries_.erase(found);
        return std::nullopt;
    }
    return found->second.resolution;
}

void ResolutionCache::Store(const std::string& page_url, const Resolution& resolution,
                            Clock::time_point now) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_,
                  [&](const auto& entry) { return now - entry.second.stored >= lifetime_; });
    // Overwriting a URL already kept needs no room; only a new URL at capacity evicts the earliest
    // stored entry.
    if (entries_.size() >= capacity_ && entries_.find(page_url) == entries_.end()) {
        const auto oldest = std::min_element(
            entries_.begin(), entries_.end(),
            [](const auto& a, const auto& b) { return a.second.stored < b.second.stored; });
        entries_.erase(oldest);
    }
    entries_[page_url] = Entry{resolution, now};
}

}  // namespace miravue::player_service
