#pragma once
// Whether the key endpoint may be asked at all. On a loopback address the port can be held
// by any user's program, and the request, with what is played after it, would then tell
// that program the user's clipboard: so the endpoint's listener must be this user's own.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/listener_owner.h"

namespace miravue {

struct LoopbackEndpoint {
    platform::LoopbackFamily family = platform::LoopbackFamily::kIpv4;
    std::uint16_t port = 0;
};

// Where a request to `url` connects, when that is a loopback address the program can check:
// the host as the request routine reads it, "127.0.0.1" or "localhost". No value for any
// other host, whose owner is the deployment's business, or for a port out of range.
std::optional<LoopbackEndpoint> LoopbackEndpointOf(std::string_view url);

enum class KeyEndpointCheck {
    kAsk,           // the endpoint is not on loopback, or it is this user's: ask it
    kUnreachable,   // nothing listens there: the request could only fail
    kForeign,       // another user's program holds the port
    kUnverifiable,  // the system would not say whose the port is
};

// Checks the key endpoint's listener right before it is asked.
KeyEndpointCheck CheckKeyEndpoint(std::string_view url);

}  // namespace miravue
