#pragma once
// Plain TCP connections, for the service's own forward proxy: a listener on 127.0.0.1, a
// connection to an address already checked, bytes each way, and a wait on several at once.

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace miravue::player_service {

// One socket, closed with the object.
class TcpSocket {
  public:
    TcpSocket() = default;
    explicit TcpSocket(int fd) : fd_(fd) {}
    ~TcpSocket();
    TcpSocket(TcpSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Every byte, or false (the peer went, took none for `timeout`, or `wake_fd` became
    // readable: whoever waits is to stop).
    bool SendAll(std::string_view bytes, std::chrono::milliseconds timeout, int wake_fd = -1) const;
    // What is there, at most `into.size()` bytes: 0 when the peer has finished sending, -1 on
    // a failure. Call it once a wait said the socket is ready, or it blocks.
    long Receive(std::span<char> into) const;
    // No more bytes go out; the peer reads the end of them.
    void ShutdownSending() const;

  private:
    int fd_ = -1;
};

// A listener on 127.0.0.1 at a port the system picks; `port` is set to it. Invalid, with
// `error`, when none can be had.
TcpSocket ListenOnLoopback(int& port, std::string& error);

// The next connection on `listener`, which a wait said is ready; invalid when it went already.
TcpSocket AcceptFrom(const TcpSocket& listener);

// A connection to `address` (an IP literal) at `port`, within `timeout` and until `wake_fd`
// becomes readable; invalid, with `error`, when none was made.
TcpSocket ConnectTo(const std::string& address, int port, std::chrono::milliseconds timeout,
                    int wake_fd, std::string& error);

// Two connected sockets: writing a byte to one wakes whoever waits on the other.
bool MakeWakePair(TcpSocket& waker, TcpSocket& woken);

// Waits until one of `sockets` can be read without blocking (or its peer hung up) or `timeout`
// passes; `ready[i]` tells which. False on a failure of the wait itself.
bool WaitReadable(const std::vector<int>& sockets, std::chrono::milliseconds timeout,
                  std::vector<bool>& ready);

}  // namespace miravue::player_service
