/*
 * Implements TcpSocket and its helpers over POSIX sockets and poll. ConnectTo makes a socket
 * nonblocking only while it connects, then sets it back to blocking. SendAll sends with
 * MSG_DONTWAIT and polls for room between tries, so a stalled peer costs at most the timeout. Each
 * wait that takes a wake descriptor stops as soon as it becomes readable; MakeWakePair supplies
 * such a pair, which is a Unix-domain socket pair held as TcpSockets. Receive and AcceptFrom do
 * not wait, so a caller first learns readiness from WaitReadable.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/ip_literal.h"
#include "os/tcp_socket.h"

namespace miravue::player_service {

namespace {

// A negative timeout waits for as long as it takes.
int WaitMs(std::chrono::milliseconds timeout) {
    // poll treats -1 as no limit, so every negative count maps to it.
    return timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
}

// Whether `fd` became ready for `events` within `timeout`, before `wake_fd` became readable.
bool WaitFor(int fd, short events, std::chrono::milliseconds timeout, int wake_fd) {
    // With no wake_fd only the first entry is passed to poll, so the second is never read.
    pollfd polled[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
    int result = 0;
    do {
        result = ::poll(polled, wake_fd >= 0 ? 2 : 1, WaitMs(timeout));
    } while (result < 0 && errno == EINTR);
    // A timeout, a failed poll, or any event on wake_fd (even when fd is ready as well) all count
    // as not ready.
    if (result <= 0 || (wake_fd >= 0 && polled[1].revents != 0)) {
        return false;
    }
    // Hangup and error count as ready, so the caller's next call meets the failure instead of
    // waiting on.
    return (polled[0].revents & (events | POLLHUP | POLLERR)) != 0;
}

void SetBlocking(int fd, bool blocking) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

}  // namespace

TcpSocket::~TcpSocket() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool TcpSocket::SendAll(std::string_view bytes, std::chrono::milliseconds timeout,
                        int wake_fd) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!bytes.empty()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; MSG_DONTWAIT lets this loop keep
        // its own deadline instead of blocking inside send.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        // Would-block, an interrupt, or a zero return go on to wait for room; every other error
        // ends the send.
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The deadline is fixed for the whole call, so with a 1000 ms timeout and 700 ms already
        // spent, the next wait lasts at most 300 ms.
        if (left.count() <= 0 || !WaitFor(fd_, POLLOUT, left, wake_fd)) {
            return false;
        }
    }
    return true;
}

long TcpSocket::Receive(std::span<char> into) const {
    ssize_t got = 0;
    do {
        got = ::recv(fd_, into.data(), into.size(), 0);
    } while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

void TcpSocket::ShutdownSending() const {
    ::shutdown(fd_, SHUT_WR);
}

TcpSocket ListenOnLoopback(int& port, std::string& error) {
    TcpSocket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname reads back into the same address the port the system chose for port 0.
    socklen_t length = sizeof address;
    if (!listener.valid() ||
        ::bind(listener.fd(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener.fd(), SOMAXCONN) != 0 ||
        ::getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno comes from whichever of socket, bind, listen or getsockname failed first.
        error = std::strerror(errno);
        return {};
    }
    port = ntohs(address.sin_port);
    return listener;
}

TcpSocket AcceptFrom(const TcpSocket& listener) {
    int fd = -1;
    do {
        // Interrupted accepts are retried; any other failure returns an invalid socket.
        fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return TcpSocket(fd);
}

TcpSocket ConnectTo(const std::string& address, int port, std::chrono::milliseconds timeout,
                    int wake_fd, std::string& error) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    // The address bytes go straight into the network-order fields, and only the port needs htons.
    const bool v6 = IsIpv6Literal(address);
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(static_cast<uint16_t>(port));
        ParseIpLiteral(address, in6->sin6_addr.s6_addr);
        length = sizeof *in6;
    } else if (IsIpv4Literal(address)) {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(static_cast<uint16_t>(port));
        ParseIpLiteral(address, reinterpret_cast<unsigned char*>(&in4->sin_addr.s_addr));
        length = sizeof *in4;
    } else {
        error = "not an IP address";
        return {};
    }
    // ss_family, set above, gives AF_INET or AF_INET6 to match the address that was filled in.
    TcpSocket connection(::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!connection.valid()) {
        error = std::strerror(errno);
        return {};
    }
    // Nonblocking, so connect returns at once and the wait below can honour timeout and wake_fd.
    SetBlocking(connection.fd(), false);
    int result = ::connect(connection.fd(), reinterpret_cast<sockaddr*>(&storage), length);
    if (result != 0 && errno == EINPROGRESS) {
        // ETIMEDOUT stays when the wait fails (timed out or woken); otherwise SO_ERROR gives the
        // outcome of the connect, with 0 meaning connected.
        int failure = ETIMEDOUT;
        socklen_t size = sizeof failure;
        if (WaitFor(connection.fd(), POLLOUT, timeout, wake_fd)) {
            ::getsockopt(connection.fd(), SOL_SOCKET, SO_ERROR, &failure, &size);
        }
        // Setting errno lets the shared error path below report the connect outcome through
        // strerror.
        errno = failure;
        result = failure == 0 ? 0 : -1;
    }
    if (result != 0) {
        error = std::strerror(errno);
        return {};
    }
    // Back to blocking for later use; TCP_NODELAY sends small writes without delay.
    SetBlocking(connection.fd(), true);
    const int yes = 1;
    ::setsockopt(connection.fd(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return connection;
}

bool MakeWakePair(TcpSocket& waker, TcpSocket& woken) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return false;
    }
    waker = TcpSocket(fds[0]);
    woken = TcpSocket(fds[1]);
    return true;
}

bool WaitReadable(const std::vector<int>& sockets, std::chrono::milliseconds timeout,
                  std::vector<bool>& ready) {
    std::vector<pollfd> polled;
    polled.reserve(sockets.size());
    for (const int fd : sockets) {
        polled.push_back(pollfd{fd, POLLIN, 0});
    }
    // Unlike WaitFor, this does not retry on EINTR; an interrupted wait returns true with every
    // entry false.
    const int result = ::poll(polled.data(), polled.size(), WaitMs(timeout));
    ready.assign(sockets.size(), false);
    if (result < 0) {
        return errno == EINTR;
    }
    for (size_t i = 0; i < polled.size(); ++i) {
        // POLLNVAL counts as ready too, so a closed descriptor in the list shows up instead of
        // being skipped silently.
        ready[i] = (polled[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return true;
}

}  // namespace miravue::player_service
