#pragma once
// Test helper: a client that sends exactly the bytes it is given, as a hostile page's browser
// or a hand-made program would, and reads what comes back.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace miravue::player_service {

class RawConnection {
  public:
    // Reads and writes give up after `wait`, so a test that goes wrong ends.
    explicit RawConnection(int port, int wait_seconds = 10)
        : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const timeval wait{wait_seconds, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }

    // False once the service stops taking bytes (it has refused already).
    bool Send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // One answer: until the whole body its Content-Length announces is in, or the service
    // closes, or the wait is over.
    std::string ReadAnswer() {
        std::string answer;
        char buffer[65536];
        for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;) {
            answer.append(buffer, static_cast<size_t>(n));
            const size_t head_end = answer.find("\r\n\r\n");
            const size_t length_at = answer.find("Content-Length: ");
            if (head_end != std::string::npos && length_at != std::string::npos &&
                length_at < head_end &&
                answer.size() >=
                    head_end + 4 + std::strtoul(answer.c_str() + length_at + 16, nullptr, 10)) {
                break;
            }
        }
        return answer;
    }

    // Everything until the service closes; empty when the wait ran out first.
    std::string ReadUntilClosed(bool* closed = nullptr) {
        std::string answer;
        char buffer[65536];
        ssize_t n = 0;
        while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) {
            answer.append(buffer, static_cast<size_t>(n));
        }
        if (closed != nullptr) {
            *closed = n == 0;
        }
        return answer;
    }

  private:
    int fd_;
    bool connected_ = false;
};

// Raw bytes to the service and its one answer.
inline std::string Exchange(int port, const std::string& request) {
    RawConnection connection(port);
    if (!connection.connected()) {
        return {};
    }
    connection.Send(request);
    return connection.ReadAnswer();
}

inline int StatusOf(const std::string& answer) {
    return answer.size() > 12 && answer.starts_with("HTTP/1.") ? std::atoi(answer.c_str() + 9) : 0;
}

}  // namespace miravue::player_service
