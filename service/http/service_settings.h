#pragma once
// What a player service is started with.

#include <cstddef>
#include <filesystem>
#include <string>

#include "http/connection_gate.h"

namespace miravue::player_service {

// Signed CDN links run to a few KB and percent-encoding triples them; 64 KiB leaves room.
constexpr size_t kMaxRequestTarget = 64 * 1024;

struct ServiceSettings {
    std::string log_path;  // empty: nothing is recorded
    // The login's secret (kept where a restarted service finds it); empty: a new one for this
    // service alone.
    std::string secret;
    GateLimits gate;
    // Where what was played is remembered; empty: nothing is (--no-history).
    std::filesystem::path history_path;
};

}  // namespace miravue::player_service
