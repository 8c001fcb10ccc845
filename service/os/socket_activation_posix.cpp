/*
 * Takes over the listening socket that systemd passes on socket activation. It checks that the
 * announcement names this process and exactly one descriptor, then that the descriptor is a
 * listening stream socket, and marks it close-on-exec. The announcement variables are cleared on
 * every path.
 */
#include "os/socket_activation.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace miravue::player_service {
namespace {

// The manager passes its sockets from this descriptor on.
constexpr int kFirstPassedFd = 3;

// Accepts only a whole nonnegative decimal: "2x", "-1" or a value past long's range all fail, so a
// malformed announcement reads as none.
bool ParseCount(const char* text, long& value) {
    if (text == nullptr) {
        return false;
    }
    const std::string_view digits(text);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() && value >= 0;
}

// A datagram socket fails the first check, and a connected or unbound stream socket fails the
// second.
bool IsListeningStreamSocket(int fd) {
    int type = 0;
    int listening = 0;
    socklen_t size = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) {
        return false;
    }
    size = sizeof listening;
    return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0;
}

}  // namespace

PassedSocket TakePassedSocket() {
    long pid = 0;
    long count = 0;
    // Both variables become numbers before the unsetenv calls below, which may invalidate what
    // getenv returned.
    const bool forUs = ParseCount(std::getenv("LISTEN_PID"), pid) && pid == getpid();
    const bool counted = ParseCount(std::getenv("LISTEN_FDS"), count);
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_FDNAMES");
    PassedSocket passed;
    // Meant for another process (our parent's, say), or nothing passed at all.
    if (!forUs || !counted || count == 0) {
        return passed;
    }
    // For example, LISTEN_FDS=2 gives the error "passed 2 sockets", with fd still -1.
    if (count != 1) {
        passed.error = "the service manager passed " + std::to_string(count) +
                       " sockets; the service listens on exactly one";
        return passed;
    }
    if (!IsListeningStreamSocket(kFirstPassedFd)) {
        passed.error = "the socket the service manager passed is no listening stream socket";
        return passed;
    }
    // Ours now: programs the service starts (the page resolver) must not inherit it.
    fcntl(kFirstPassedFd, F_SETFD, FD_CLOEXEC);
    passed.fd = kFirstPassedFd;
    return passed;
}

}  // namespace miravue::player_service
