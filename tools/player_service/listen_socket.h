#pragma once
// Options of the service's listening socket.

#include <httplib.h>

#include <string>

namespace miravue::player_service {

// Address reuse alone: it skips the TIME_WAIT of a previous run, but never lets a second
// service bind the same port and split the requests between the two.
void ReuseAddressOnly(socket_t sock);

// The address a listening socket handed over by a service manager is bound to: host (an IPv6
// one in brackets) and port. False, with `error`, for a socket that is no IP socket.
bool ListeningAddress(socket_t sock, std::string& host, int& port, std::string& error);

}  // namespace miravue::player_service
