#pragma once
// The listening socket's ties to the system: its options, and why binding it failed.

#include <httplib.h>

#include <string>

namespace miravue::player_service {

// Options for the listener: while the service holds its port, no other program may bind it
// too, and a restart does not wait for the connections of the last run to time out.
void SetListenerOptions(socket_t sock);

// Forgets any earlier socket error, so that LastBindFailure reads only the bind's own.
void ClearSocketError();

struct BindFailure {
    bool in_use = false;  // another program holds the port
    std::string reason;   // the system's words for any other failure; empty when it gave none
};

// Why the bind just made failed.
BindFailure LastBindFailure();

// The address a listening socket handed over by a service manager is bound to: host (an IPv6
// one in brackets) and port. False, with `error`, for a socket that is no IP socket.
bool ListeningAddress(socket_t sock, std::string& host, int& port, std::string& error);

}  // namespace miravue::player_service
