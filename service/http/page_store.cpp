/*
 * Keeps the handed-out pages in a list ordered by recent use, with two maps of list iterators:
 * by_token_ from page token, and grants_ from capability or ticket token to its Held record and
 * owning page. Every public method takes mutex_, and Touch, AddGrant and DropLast assume it is
 * held. Splicing a std::list keeps its iterators valid, so both maps survive reordering. Dropping
 * a page erases its grants and reports its relay capabilities to on_drop_.
 */
#include "http/page_store.h"

#include <algorithm>
#include <array>

#include "common/hex.h"
#include "os/random_bytes.h"

namespace miravue::player_service {

std::optional<std::string> NewRandomToken() {
    // The 16 bytes become 32 hex characters through AppendHexByte.
    std::array<unsigned char, 16> bytes{};
    if (!FillWithSystemRandom(bytes)) {
        return std::nullopt;
    }
    std::string text;
    for (const unsigned char byte : bytes) {
        AppendHexByte(text, byte);
    }
    return text;
}

PageStore::PageStore(size_t max_pages, std::function<void(const std::vector<std::string>&)> on_drop)
    : max_pages_(std::max<size_t>(max_pages, 1)), on_drop_(std::move(on_drop)) {}

std::optional<std::string> PageStore::Open(PageFacts facts) {
    // The token is made before the lock is taken.
    std::optional<std::string> token = NewRandomToken();
    if (!token) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    // Evicts least recently used pages until one slot is free. With the default of 64, the 65th
    // Open drops the oldest page.
    while (pages_.size() >= max_pages_) {
        DropLast();
    }
    pages_.push_front(Page{*token, std::move(facts), {}});
    by_token_.emplace(*token, pages_.begin());
    return token;
}

PageStore::Pages::iterator PageStore::Touch(std::string_view token) {
    const auto found = by_token_.find(token);
    if (found == by_token_.end()) {
        return pages_.end();
    }
    // Moving the page to the front keeps the same node, so by_token_ and each grant's page
    // iterator still point to it.
    pages_.splice(pages_.begin(), pages_, found->second);
    return found->second;
}

std::optional<PageFacts> PageStore::Find(std::string_view token) {
    std::lock_guard lock(mutex_);
    const auto page = Touch(token);
    return page == pages_.end() ? std::nullopt : std::optional<PageFacts>(page->facts);
}

bool PageStore::NoteReached(std::string_view token, const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto page = Touch(token);
    if (page == pages_.end()) {
        return false;
    }
    std::vector<std::string>& reached = page->facts.reached;
    if (std::find(reached.begin(), reached.end(), address) == reached.end()) {
        // The oldest address goes first, so a 17th distinct address pushes out the first one.
        if (reached.size() >= kMaxReachedPerPage) {
            reached.erase(reached.begin());
        }
        reached.push_back(address);
    }
    return true;
}

std::optional<std::string> PageStore::AddGrant(Pages::iterator page, Held grant) {
    // Tickets and capabilities share this one per-page limit.
    if (page->grants.size() >= kMaxGrantsPerPage) {
        return std::nullopt;
    }
    std::optional<std::string> capability;
    if (grant.resource && grant.resource->kind == MediaResource::Kind::kRelay) {
        // The relay's own token is already unguessable and names that one stream.
        capability = grant.resource->key;
    } else {
        capability = NewRandomToken();
    }
    // If another page already holds this relay token, the grant is refused rather than shared.
    // This keeps grants_ at one owner per key.
    if (!capability || grants_.contains(*capability)) {
        return std::nullopt;
    }
    grant.page = page;
    grants_.emplace(*capability, std::move(grant));
    page->grants.push_back(*capability);
    return capability;
}

std::optional<std::string> PageStore::Grant(std::string_view token, const MediaResource& resource) {
    std::lock_guard lock(mutex_);
    const auto page = Touch(token);
    if (page == pages_.end()) {
        return std::nullopt;
    }
    // A linear scan of up to 1024 grants returns the existing capability for an equal resource, so
    // repeated asks do not use up the limit. Tickets have no resource and never match.
    for (const std::string& held : page->grants) {
        const auto grant = grants_.find(held);
        if (grant != grants_.end() && grant->second.resource == resource) {
            return held;
        }
    }
    return AddGrant(page, {page, resource, std::nullopt});
}

std::optional<MediaResource> PageStore::Resource(std::string_view capability) const {
    std::lock_guard lock(mutex_);
    const auto grant = grants_.find(capability);
    // No Touch here, because this method is const.
    return grant == grants_.end() ? std::nullopt : grant->second.resource;
}

std::optional<std::string> PageStore::IssueTicket(std::string_view token, Ticket ticket) {
    std::lock_guard lock(mutex_);
    const auto page = Touch(token);
    if (page == pages_.end()) {
        return std::nullopt;
    }
    return AddGrant(page, {page, std::nullopt, std::move(ticket)});
}

std::optional<Ticket> PageStore::Redeem(std::string_view ticket, Ticket::Kind kind) {
    std::lock_guard lock(mutex_);
    const auto grant = grants_.find(ticket);
    // A ticket asked for with the wrong kind stays in place, usable for its own kind.
    if (grant == grants_.end() || !grant->second.ticket || grant->second.ticket->kind != kind) {
        return std::nullopt;
    }
    std::optional<Ticket> redeemed = std::move(grant->second.ticket);
    std::vector<std::string>& held = grant->second.page->grants;
    // Erasing it from both the page's list and grants_ is what makes a ticket work only once.
    held.erase(std::find(held.begin(), held.end(), grant->first));
    grants_.erase(grant);
    return redeemed;
}

size_t PageStore::size() const {
    std::lock_guard lock(mutex_);
    return pages_.size();
}

void PageStore::DropLast() {
    Page& last = pages_.back();
    std::vector<std::string> relays;
    for (const std::string& held : last.grants) {
        const auto grant = grants_.find(held);
        if (grant != grants_.end() && grant->second.resource &&
            grant->second.resource->kind == MediaResource::Kind::kRelay) {
            relays.push_back(held);
        }
        // Erasing by key also covers a token already absent from grants_.
        grants_.erase(held);
    }
    by_token_.erase(last.token);
    pages_.pop_back();
    // Runs under the store's lock, with an empty vector when the page held no relays.
    if (on_drop_) {
        on_drop_(relays);
    }
}

}  // namespace miravue::player_service
