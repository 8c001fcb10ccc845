#pragma once
// Options of the service's listening socket.

#include <httplib.h>

namespace miravue::player_service {

// Address reuse alone: it skips the TIME_WAIT of a previous run, but never lets a second
// service bind the same port and split the requests between the two.
void ReuseAddressOnly(socket_t sock);

}  // namespace miravue::player_service
