/*
 * Decides by header names alone: any header whose lowered name is outside the five a browser sends
 * anyway calls for the relay; values are ignored and an empty list needs none.
 */
#include "resolve/relay_need.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "text/ascii.h"

namespace miravue::player_service {

namespace {

constexpr std::array<std::string_view, 5> kBrowserHeaders = {
    "user-agent", "accept", "accept-language", "accept-encoding", "sec-fetch-mode"};

}  // namespace

bool NeedsRelay(const HeaderPairs& headers) {
    return std::any_of(headers.begin(), headers.end(), [](const auto& header) {
        const std::string name = AsciiLowered(header.first);
        return std::find(kBrowserHeaders.begin(), kBrowserHeaders.end(), name) ==
               kBrowserHeaders.end();
    });
}

}  // namespace miravue::player_service
