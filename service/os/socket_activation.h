#pragma once
// Socket activation: a service manager (systemd) listens on the service's address itself
// and hands the listening socket over when the first client connects.

#include <string>

namespace miravue::player_service {

struct PassedSocket {
    int fd = -1;        // the listening socket handed over; -1 when none was
    std::string error;  // why what was handed over cannot be served on; empty when fine
};

// Reads what the manager announced (LISTEN_PID naming this process, LISTEN_FDS counting
// the descriptors that start at 3) and removes the announcement from the environment, so
// that no child takes it for its own. The service listens on exactly one stream socket.
PassedSocket TakePassedSocket();

}  // namespace miravue::player_service
