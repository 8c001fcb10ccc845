#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "os/listen_socket.h"

namespace miravue::player_service {

// httplib's own default also sets SO_REUSEPORT, which would let a second service bind the same
// port silently and split the requests between the two. Address reuse alone only skips the
// TIME_WAIT of a previous run.
void SetListenerOptions(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void ClearSocketError() {
    errno = 0;
}

BindFailure LastBindFailure() {
    const int error = errno;
    if (error == EADDRINUSE) {
        return {true, {}};
    }
    return {false, error != 0 ? std::strerror(error) : std::string()};
}

}  // namespace miravue::player_service
