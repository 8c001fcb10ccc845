/*
 * Scans the bytes the gate has buffered for the blank line that ends a request head, and picks a
 * worker lane from the request line's method and path.
 */
#include "http/request_head.h"

namespace miravue::player_service {

std::optional<size_t> CompleteHeadLength(std::string_view received) {
    // Bare LF line ends are read as well by the server's line reader.
    const size_t crlf = received.find("\r\n\r\n");
    const size_t lf = received.find("\n\n");
    if (crlf == std::string_view::npos && lf == std::string_view::npos) {
        return std::nullopt;
    }
    // The earlier terminator wins: for "GET / HTTP/1.1\n\n" crlf is npos and lf is 14, so the head
    // is 16 bytes.
    if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf)) {
        return crlf + 4;
    }
    return lf + 2;
}

Lane LaneOf(std::string_view head) {
    const size_t line_end = head.find('\n');
    const std::string_view line = head.substr(0, line_end);
    const size_t method_end = line.find(' ');
    if (method_end == std::string_view::npos || line.substr(0, method_end) != "GET") {
        return Lane::kGeneral;
    }
    std::string_view target = line.substr(method_end + 1);
    target = target.substr(0, target.find(' '));
    const std::string_view path = target.substr(0, target.find('?'));
    // The query is cut off first, so /play?t=x is quick too.
    if (path == "/key" || path == "/play" || path.starts_with("/page/")) {
        return Lane::kQuick;
    }
    return Lane::kGeneral;
}

}  // namespace miravue::player_service
