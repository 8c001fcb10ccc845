#pragma once
// The bytes of one exchange with a client of the forward proxy: its request's head read within
// bounds, a short answer, and the two-way copy once the request is let through. What is let
// through is decided by the proxy, not here.

#include <chrono>
#include <string>
#include <string_view>

#include "os/tcp_socket.h"

namespace miravue::player_service {

// yt-dlp's own socket timeout is shorter; a connection quiet for longer is abandoned.
inline constexpr std::chrono::seconds kProxyIdleTimeout{30};

// A plain-text answer that closes the connection.
std::string ProxyAnswer(int status, std::string_view reason, std::string_view text,
                        bool ask_credentials = false);

// Sends `answer`, then reads and drops what the client still sends for a moment, so that the
// close does not reset the connection before the client has read the answer.
void AnswerAndClose(const TcpSocket& client, const std::string& answer, int wake_fd);

enum class ProxyHeadRead { kRead, kTooLarge, kGone };

// The request's head, through its blank line, into `head`; what came after it into `leftover`.
ProxyHeadRead ReadProxyHead(const TcpSocket& client, int wake_fd, std::string& head,
                            std::string& leftover);

// Bytes both ways until both ends have finished, the connection idles out, or `wake_fd` wakes.
void PumpBytes(TcpSocket& client, TcpSocket& upstream, int wake_fd);

}  // namespace miravue::player_service
