/*
 * The same wait through WSAPoll, which takes POLLRDNORM for readable normal data.
 */
#include "os/socket_wait.h"

namespace miravue::player_service {

bool WaitForSockets(std::vector<SocketWatch>& watches, std::chrono::milliseconds timeout) {
    std::vector<WSAPOLLFD> polled;
    polled.reserve(watches.size());
    for (const SocketWatch& watch : watches) {
        polled.push_back(WSAPOLLFD{watch.socket, POLLRDNORM, 0});
    }
    const INT wait_ms = timeout.count() < 0 ? -1 : static_cast<INT>(timeout.count());
    // Unlike the POSIX wait, any failure returns false; a zero result means the timeout passed,
    // and every flag is then set false.
    if (::WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), wait_ms) == SOCKET_ERROR) {
        return false;
    }
    for (size_t i = 0; i < watches.size(); ++i) {
        watches[i].ready = (polled[i].revents & (POLLRDNORM | POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return true;
}

}  // namespace miravue::player_service
