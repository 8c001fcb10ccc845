#pragma once
// What the routes answer from: the login's capability, the engines, the request log, the
// history, the resolver and relay of web addresses, and what every page says on top.

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "fetch/pinned_host.h"
#include "history/history_keeper.h"
#include "http/capability.h"
#include "http/engines.h"
#include "http/page_store.h"
#include "http/request_log.h"
#include "http/service_settings.h"
#include "resolve/address_resolution.h"
#include "resolve/media_relay.h"

namespace miravue::player_service {

// Short: the page waits for a probe before it picks a player.
constexpr std::chrono::milliseconds kProbeTimeout{4000};

// Said on every page from now on (a missing decoder, say); set from another thread than the
// pages are made on.
class Notices {
  public:
    void Set(std::vector<std::string> notices);
    std::vector<std::string> Get() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> notices_;
};

struct ServiceParts {
    ServiceParts(const ServiceSettings& settings, Engines engines);
    ServiceParts(const ServiceParts&) = delete;
    ServiceParts& operator=(const ServiceParts&) = delete;

    // The pin of the host of `url` when the user opened an address there; else an empty one.
    PinnedHost PinOf(const std::string& url) const;

    Capability capability;
    HostPins pins;  // before the resolver and relay, which fetch by them
    Engines engines;
    RequestLog log;
    HistoryKeeper history;
    AddressResolver resolver;
    MediaRelay relay;
    // After the relay: a page that goes takes its relays with it.
    PageStore pages;
    Notices notices;
};

}  // namespace miravue::player_service
