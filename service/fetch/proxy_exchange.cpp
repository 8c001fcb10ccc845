/*
 * Handles the raw bytes of one forward-proxy connection, with every blocking wait also watching
 * wake_fd so a shutdown can cut it short. ReadProxyHead gathers bytes until the blank line that
 * ends the request head, within kMaxProxyHeadBytes and kProxyIdleTimeout. ProxyAnswer formats a
 * short closing reply, which AnswerAndClose sends before draining the client. PumpBytes copies
 * both ways once a request is let through.
 */
#include "fetch/proxy_exchange.h"

#include <array>
#include <vector>

#include "fetch/proxy_request.h"

namespace miravue::player_service {

std::string ProxyAnswer(int status, std::string_view reason, std::string_view text,
                        bool ask_credentials) {
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    if (ask_credentials) {
        // This header asks the client for Basic credentials.
        answer += "Proxy-Authenticate: Basic realm=\"miravue\"\r\n";
    }
    // Content-Length counts the newline added after text, hence its size plus one.
    answer += "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " +
              std::to_string(text.size() + 1) + "\r\nConnection: close\r\n\r\n" +
              std::string(text) + "\n";
    return answer;
}

// What a refused client still sends is read and dropped for a moment before the connection
// closes: closed with bytes unread, it would be reset, and the client might lose the answer.
namespace {
constexpr std::chrono::seconds kDrainWait{1};
constexpr size_t kMaxDrainBytes = 256 * 1024;
}  // namespace

void AnswerAndClose(const TcpSocket& client, const std::string& answer, int wake_fd) {
    if (!client.SendAll(answer, kProxyIdleTimeout, wake_fd)) {
        return;
    }
    // A half-close lets the client see the answer end while what it still sends can be read.
    client.ShutdownSending();
    std::array<char, 4096> buffer;
    std::vector<bool> ready;
    // Draining ends after kMaxDrainBytes (256 KiB), a second of silence, a wake, or the client
    // closing.
    for (size_t drained = 0; drained < kMaxDrainBytes;) {
        // ready follows the order of the fds passed: [0] is the client, [1] is wake_fd.
        if (!WaitReadable({client.fd(), wake_fd}, kDrainWait, ready) || !ready[0] || ready[1]) {
            return;
        }
        const long got = client.Receive(buffer);
        if (got <= 0) {
            return;
        }
        drained += static_cast<size_t>(got);
    }
}

ProxyHeadRead ReadProxyHead(const TcpSocket& client, int wake_fd, std::string& head,
                            std::string& leftover) {
    // There is one deadline for the whole head, so a client sending a byte at a time cannot
    // stretch it; each wait gets only the time left.
    const auto deadline = std::chrono::steady_clock::now() + kProxyIdleTimeout;
    std::array<char, 4096> buffer;
    std::vector<bool> ready;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitReadable({client.fd(), wake_fd}, left, ready) || ready[1] ||
            !ready[0]) {
            return ProxyHeadRead::kGone;
        }
        const long got = client.Receive(buffer);
        if (got <= 0) {
            return ProxyHeadRead::kGone;
        }
        // The search starts 3 bytes before the old end, so a blank line split across reads is
        // found, e.g. "\r\n\r" in one read and "\n" in the next.
        const size_t searched_from = head.size() < 3 ? 0 : head.size() - 3;
        head.append(buffer.data(), static_cast<size_t>(got));
        const size_t end = head.find("\r\n\r\n", searched_from);
        // A blank line ending past kMaxProxyHeadBytes does not count; the size test below then
        // reports kTooLarge.
        if (end != std::string::npos && end + 4 <= kMaxProxyHeadBytes) {
            // Bytes after the blank line, such as the start of a body, go to leftover, and head is
            // cut to end at the blank line.
            leftover = head.substr(end + 4);
            head.resize(end + 4);
            return ProxyHeadRead::kRead;
        }
        if (head.size() > kMaxProxyHeadBytes) {
            return ProxyHeadRead::kTooLarge;
        }
    }
}

void PumpBytes(TcpSocket& client, TcpSocket& upstream, int wake_fd) {
    std::array<char, 16384> buffer;
    std::vector<bool> ready;
    bool client_sending = true;
    // The exchange is over once the server has said all it will: it was asked to close.
    while (true) {
        // Once the client has finished sending, its slot holds -1, so the indexes of ready stay
        // fixed.
        const std::vector<int> watched = {client_sending ? client.fd() : -1, upstream.fd(),
                                          wake_fd};
        if (!WaitReadable(watched, kProxyIdleTimeout, ready) || ready[2] ||
            (!ready[0] && !ready[1])) {
            return;
        }
        // Upstream is served first; its end of stream ends the exchange and passes the close on to
        // the client.
        if (ready[1]) {
            const long got = upstream.Receive(buffer);
            if (got <= 0) {
                client.ShutdownSending();
                return;
            }
            if (!client.SendAll(std::string_view(buffer.data(), static_cast<size_t>(got)),
                                kProxyIdleTimeout, wake_fd)) {
                return;
            }
        }
        if (ready[0]) {
            const long got = client.Receive(buffer);
            if (got < 0) {
                return;
            }
            // The client's end of stream is passed on as a half-close, and copying goes on until
            // the server finishes.
            if (got == 0) {
                upstream.ShutdownSending();
                client_sending = false;
            } else if (!upstream.SendAll(std::string_view(buffer.data(), static_cast<size_t>(got)),
                                         kProxyIdleTimeout, wake_fd)) {
                return;
            }
        }
    }
}

}  // namespace miravue::player_service
