#pragma once
// The host of the address the user copied: the one host that may be on this machine or its
// network. A name can be made to resolve to another address between two requests (DNS
// rebinding), so the host stands for the addresses its name resolved to the first time it was
// asked, and every later request for it, whoever makes it, goes to one of those.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace miravue::player_service {

// A host name's addresses as IP literals; the system's resolver unless a test stands in.
using HostResolver = std::function<std::vector<std::string>(const std::string& host)>;

// The host name as requests compare it: lower case, an IPv6 literal without its brackets.
std::string ComparableHost(std::string_view host);

class PinnedHost {
  public:
    // No host: nothing internal may be asked.
    PinnedHost() = default;
    // `resolve` is asked once, on the first Addresses(); empty: the system's resolver.
    explicit PinnedHost(std::string_view host, HostResolver resolve = {});

    const std::string& host() const;  // as ComparableHost has it; empty for none
    bool Names(std::string_view host) const;
    // The addresses the host resolved to the first time this was asked (by any copy of this
    // pin), the same ever after; empty when it did not resolve then.
    std::vector<std::string> Addresses() const;

  private:
    struct Pin;
    std::shared_ptr<Pin> pin_;  // shared by copies: they are the same pin
};

// The pins of the hosts the user copied, so that every request made for the page the user
// opened (its probe, its subtitles, its page reader's) finds the same addresses.
class HostPins {
  public:
    using Clock = std::chrono::steady_clock;
    explicit HostPins(HostResolver resolve = {});

    // The user opened an address on `host`: a new pin, resolved when first used, replaces any
    // earlier one (the user's own new request may rightly find the name elsewhere).
    PinnedHost Pin(std::string_view host, Clock::time_point now = Clock::now());
    // The pin of a host the user opened; an empty PinnedHost when the user opened none there.
    PinnedHost Find(std::string_view host, Clock::time_point now = Clock::now()) const;

  private:
    struct Entry {
        PinnedHost pin;
        Clock::time_point made;
    };
    HostResolver resolve_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> pins_;
};

// A page stays open for a film and more; past that the user opens the address anew.
inline constexpr std::chrono::hours kPinLifetime{12};
// One user opens a few addresses an hour.
inline constexpr size_t kMaxPins = 256;

}  // namespace miravue::player_service
