/*
 * Keeps the first resolution of the user's host, and a table of such pins by host. A PinnedHost is
 * a handle on a shared Pin, so all copies resolve at most once through call_once and then see the
 * same addresses. HostPins hands out new pins under a mutex, dropping entries older than
 * kPinLifetime and evicting the oldest once kMaxPins is reached.
 */
#include "fetch/pinned_host.h"

#include <algorithm>

#include "os/host_addresses.h"
#include "text/ascii.h"

namespace miravue::player_service {

struct PinnedHost::Pin {
    std::string host;
    HostResolver resolve;
    std::once_flag resolved;
    std::vector<std::string> addresses;
};

std::string ComparableHost(std::string_view host) {
    // e.g. "[FE80::1]" compares as "fe80::1", and "Example.COM" as "example.com".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return AsciiLowered(host);
}

PinnedHost::PinnedHost(std::string_view host, HostResolver resolve)
    : pin_(std::make_shared<Pin>()) {
    pin_->host = ComparableHost(host);
    pin_->resolve = resolve ? std::move(resolve) : HostResolver(AddressesOf);
}

const std::string& PinnedHost::host() const {
    // A default-made PinnedHost has no Pin; the static empty string gives a reference that
    // outlives the call.
    static const std::string kNone;
    return pin_ ? pin_->host : kNone;
}

bool PinnedHost::Names(std::string_view host) const {
    return pin_ && !pin_->host.empty() && ComparableHost(host) == pin_->host;
}

std::vector<std::string> PinnedHost::Addresses() const {
    if (!pin_ || pin_->host.empty()) {
        return {};
    }
    // call_once runs the resolver once per Pin, even with concurrent callers; a resolver that
    // throws leaves the flag unset, so a later call tries again.
    std::call_once(pin_->resolved,
                   [pin = pin_.get()] { pin->addresses = pin->resolve(pin->host); });
    return pin_->addresses;
}

HostPins::HostPins(HostResolver resolve) : resolve_(std::move(resolve)) {}

PinnedHost HostPins::Pin(std::string_view host, Clock::time_point now) {
    // The pin is made outside the lock, since making it resolves nothing yet.
    PinnedHost pin(host, resolve_);
    std::lock_guard lock(mutex_);
    std::erase_if(pins_,
                  [now](const auto& entry) { return now - entry.second.made > kPinLifetime; });
    // Eviction is needed only when a new host would push the count past kMaxPins; pinning a host
    // already held just replaces its entry.
    if (pins_.size() >= kMaxPins && pins_.find(pin.host()) == pins_.end()) {
        pins_.erase(std::min_element(pins_.begin(), pins_.end(), [](const auto& a, const auto& b) {
            return a.second.made < b.second.made;
        }));
    }
    pins_[pin.host()] = Entry{pin, now};
    return pin;
}

PinnedHost HostPins::Find(std::string_view host, Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    const auto found = pins_.find(ComparableHost(host));
    // An expired entry is not removed here, since Find is const; the next Pin clears it.
    if (found == pins_.end() || now - found->second.made > kPinLifetime) {
        return {};
    }
    return found->second.pin;
}

}  // namespace miravue::player_service
