/*
 * Waits with poll(), turning each watch into a POLLIN entry in the same order and copying
 * readiness back by index.
 */
#include <poll.h>

#include <cerrno>

#include "os/socket_wait.h"

namespace miravue::player_service {

bool WaitForSockets(std::vector<SocketWatch>& watches, std::chrono::milliseconds timeout) {
    std::vector<pollfd> polled;
    polled.reserve(watches.size());
    for (const SocketWatch& watch : watches) {
        polled.push_back(pollfd{watch.socket, POLLIN, 0});
    }
    // A negative timeout becomes -1, poll's wait without end.
    const int wait_ms = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
    const int result = ::poll(polled.data(), polled.size(), wait_ms);
    if (result < 0) {
        // An interrupted wait counts as a wait: true, with every ready flag left as it was.
        return errno == EINTR;
    }
    for (size_t i = 0; i < watches.size(); ++i) {
        watches[i].ready = (polled[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return true;
}

}  // namespace miravue::player_service
