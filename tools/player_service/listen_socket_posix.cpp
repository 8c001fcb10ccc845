#include <sys/socket.h>

#include "listen_socket.h"

namespace miravue::player_service {

// httplib's own default also sets SO_REUSEPORT, which is what must not happen here.
void ReuseAddressOnly(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace miravue::player_service
