/*
 * Keeps each relay token's target and, for an HLS stream, the addresses named under it, counting
 * an estimated byte cost per entry and in total. Add sweeps out expired entries, replaces an entry
 * of the same token, evicts the earliest registered one at the entry cap, then charges the new
 * target and trims the total. Name hands out rising numbers per stream, reusing the number of an
 * address already named and dropping the lowest numbers first past the stream's bound. bytes_
 * equals the sum of every entry's target_bytes and named_bytes: Add and Name add to it, and Drop
 * and DropOldestName take off what they remove.
 */
#include "resolve/relay_book.h"

#include <algorithm>
#include <limits>

#include "text/whole_number.h"

namespace miravue::player_service {

namespace {

// A paused film may be resumed hours later; past that the site's link has expired anyway.
constexpr auto kRelayLifetime = std::chrono::hours(6);
// One user plays one thing at a time; old entries make room for new ones.
constexpr size_t kMaxRelays = 64;
// The maps' nodes around each kept string.
constexpr size_t kNodeBytes = 128;

// A 100-byte URL, a 20-byte host and one 7-byte header with a 30-byte value cost 128+100+20 +
// 7+30+128 = 413 bytes.
size_t TargetCost(const RelayTarget& target) {
    size_t cost = kNodeBytes + target.url.size() + target.users_host.host().size();
    for (const auto& [name, value] : target.headers) {
        cost += name.size() + value.size() + kNodeBytes;
    }
    return cost;
}

}  // namespace

// Doubled because the URL is kept twice, as a value in named and as a key in number_of; a 200-byte
// URL costs 2*(200+128) = 656.
size_t RelayBook::NamedCost(const std::string& url) {
    return 2 * (url.size() + kNodeBytes);
}

void RelayBook::Add(const std::string& token, RelayTarget target, RelayKind kind,
                    Clock::time_point now) {
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        // Taken before Drop, which erases `entry` and so invalidates it.
        const auto next = std::next(entry);
        if (now - entry->second.registered >= kRelayLifetime) {
            Drop(entry);
        }
        entry = next;
    }
    // Adding a token again drops its old entry and all it named, so numbering starts from 0 again.
    if (const auto same = entries_.find(token); same != entries_.end()) {
        Drop(same);
    }
    // The sweep and same-token drop ran first, so this evicts only when 64 live entries of other
    // tokens remain.
    if (entries_.size() >= kMaxRelays) {
        Drop(std::ranges::min_element(entries_, {},
                                      [](const auto& entry) { return entry.second.registered; }));
    }
    Entry& entry = entries_[token];
    entry.target = std::move(target);
    entry.registered = now;
    entry.kind = kind;
    entry.target_bytes = TargetCost(entry.target);
    bytes_ += entry.target_bytes;
    // The new token is passed as `keep`: other entries go first even when its own target alone is
    // past the total.
    KeepWithinTotal(token);
}

std::optional<RelayBook::Found> RelayBook::Find(const std::string& token, const std::string& part,
                                                Clock::time_point now) const {
    const auto found = entries_.find(token);
    // Find is const and cannot sweep; an expired entry stays stored until the next Add or Forget.
    if (found == entries_.end() || now - found->second.registered >= kRelayLifetime) {
        return std::nullopt;
    }
    const Entry& entry = found->second;
    if (part.empty()) {
        // Empty `part` answers the token itself, as a playlist exactly when it was added as an HLS
        // stream.
        return Found{entry.target, entry.kind == RelayKind::kHlsStream};
    }
    const std::optional<std::int64_t> number =
        ParseWholeNumber(part, 0, std::numeric_limits<std::int64_t>::max());
    // A `part` that does not parse, or names a number no longer kept, finds nothing.
    const auto named = number ? entry.named.find(*number) : entry.named.end();
    if (named == entry.named.end()) {
        return std::nullopt;
    }
    // A named address keeps the entry's headers and users_host; only its url is replaced.
    Found answer{entry.target, named->second.playlist};
    answer.target.url = named->second.url;
    return answer;
}

std::optional<std::int64_t> RelayBook::Name(const std::string& token, const std::string& url,
                                            bool playlist) {
    const auto found = entries_.find(token);
    const size_t cost = NamedCost(url);
    // An address whose cost alone exceeds the stream's bound is refused rather than emptying the
    // stream's names for it.
    if (found == entries_.end() || cost > stream_bytes_) {
        return std::nullopt;
    }
    Entry& entry = found->second;
    const auto known = entry.number_of.find(url);
    if (known != entry.number_of.end()) {
        Named& named = entry.named[known->second];
        // The playlist flag of a known address can be set by a later call but never cleared.
        named.playlist = named.playlist || playlist;
        return known->second;
    }
    // Ends because cost fits the bound and named_bytes reaches 0 once named is empty.
    while (entry.named_bytes + cost > stream_bytes_) {
        DropOldestName(entry);
    }
    // Numbers are never reused within an entry, so a dropped number never comes to answer a
    // different address.
    const std::int64_t number = entry.next_number++;
    entry.named[number] = Named{url, playlist};
    entry.number_of[url] = number;
    entry.named_bytes += cost;
    bytes_ += cost;
    KeepWithinTotal(token);
    return number;
}

void RelayBook::Forget(const std::string& token) {
    if (const auto found = entries_.find(token); found != entries_.end()) {
        Drop(found);
    }
}

size_t RelayBook::StreamBytes(const std::string& token) const {
    const auto found = entries_.find(token);
    return found == entries_.end() ? 0 : found->second.target_bytes + found->second.named_bytes;
}

void RelayBook::Drop(Entries::iterator entry) {
    bytes_ -= entry->second.target_bytes + entry->second.named_bytes;
    entries_.erase(entry);
}

// named is ordered by number, so begin() is the oldest name; callers reach here only while named
// is non-empty.
void RelayBook::DropOldestName(Entry& entry) {
    const auto oldest = entry.named.begin();
    const size_t cost = NamedCost(oldest->second.url);
    entry.number_of.erase(oldest->second.url);
    entry.named.erase(oldest);
    entry.named_bytes -= cost;
    bytes_ -= cost;
}

void RelayBook::KeepWithinTotal(const std::string& keep) {
    // Each pass scans for the earliest registered entry other than `keep` and drops it.
    while (bytes_ > total_bytes_) {
        auto oldest = entries_.end();
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
            if (entry->first != keep && (oldest == entries_.end() ||
                                         entry->second.registered < oldest->second.registered)) {
                oldest = entry;
            }
        }
        if (oldest == entries_.end()) {
            return;  // the one stream left is held to its own bound
        }
        Drop(oldest);
    }
}

}  // namespace miravue::player_service
