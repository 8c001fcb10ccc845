/*
 * Builds the shared state the routes read. The constructor initializes the members in their
 * declaration order. The request log gets the capability's secret. The resolver's callbacks probe
 * media and find embedded players using the pin of each URL's host. The page store's callback
 * makes the relay forget a departing page's relays.
 */
#include "http/service_parts.h"

#include <optional>

#include "fetch/http_url.h"
#include "resolve/content_probe.h"
#include "resolve/embedded_players.h"

namespace miravue::player_service {

namespace {

// For the HTML of a page whose players are looked for; the resolver already waited on it once.
constexpr std::chrono::milliseconds kPageFetchTimeout{8000};

Capability CapabilityFrom(const std::string& secret) {
    if (!secret.empty()) {
        // A given secret is used as it stands.
        return Capability(secret);
    }
    // Without the system's random bytes nobody gets in, rather than anybody.
    std::optional<Capability> fresh = NewCapability();
    return fresh ? *fresh : Capability("");
}

}  // namespace

void Notices::Set(std::vector<std::string> notices) {
    std::lock_guard lock(mutex_);
    notices_ = std::move(notices);
}

// Returns a copy taken under the lock, so a caller reads it while another thread calls Set.
std::vector<std::string> Notices::Get() const {
    std::lock_guard lock(mutex_);
    return notices_;
}

// Members are built in declaration order, not the order written here. So capability exists before
// log reads its secret, and relay exists before pages stores a callback into it.
ServiceParts::ServiceParts(const ServiceSettings& settings, Engines engines_given)
    : capability(CapabilityFrom(settings.secret)),
      engines(std::move(engines_given)),
      log(settings.log_path, capability.secret()),
      history(settings.history_path),
      resolver(
          [this](const std::string& url) { return ProbeMedia(url, PinOf(url), kProbeTimeout); },
          engines.page_resolver.get(),
          [this](const std::string& url) {
              return FindEmbeddedPlayers(url, PinOf(url), kPageFetchTimeout);
          },
          [this](const std::string& url) { return PinOf(url); }),
      pages(kMaxPages, [this](const std::vector<std::string>& relays) { relay.Forget(relays); }) {}

PinnedHost ServiceParts::PinOf(const std::string& url) const {
    const std::optional<HttpUrl> parsed = ParseHttpUrl(url);
    // A URL that does not parse as HTTP gets an empty PinnedHost.
    return parsed ? pins.Find(parsed->host) : PinnedHost();
}

}  // namespace miravue::player_service
