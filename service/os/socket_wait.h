#pragma once
// Waiting on many connections at once, as the connection gate does.

#include <httplib.h>

#include <chrono>
#include <vector>

namespace miravue::player_service {

struct SocketWatch {
    socket_t socket;
    bool ready = false;  // set when it can be read without blocking, or the peer hung up
};

// Waits until one of `watches` is ready or `timeout` passes (never when negative). False when
// the system cannot wait on them at all.
bool WaitForSockets(std::vector<SocketWatch>& watches, std::chrono::milliseconds timeout);

}  // namespace miravue::player_service
