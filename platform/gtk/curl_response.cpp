// The response as libcurl hands it over, line by line and block by block.

#include "platform/gtk/curl_response.h"

#include <string_view>

namespace miravue::platform::curl_backend {

namespace {

// The program only fetches short texts; a body beyond this is a fault of the server and
// must not exhaust memory. The body ends at what had been received, like a read error.
constexpr std::size_t kMaxBodyBytes = 64u << 20;

}  // namespace

std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    // A status line starts a new response (after a 100 Continue, say): only the final
    // response's headers are kept, as WinINet shows them.
    if (line.starts_with("HTTP/")) {
        transfer->headers.clear();
        transfer->headers_complete = false;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    transfer->headers.append(line);
    transfer->headers.append("\r\n");
    if (line.empty()) {
        transfer->headers_complete = true;
    }
    return size * count;
}

std::size_t OnBodyData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (transfer->body.size() + n > kMaxBodyBytes) {
        transfer->body_too_large = true;
        return 0;
    }
    transfer->body.insert(transfer->body.end(), reinterpret_cast<const std::uint8_t*>(data),
                          reinterpret_cast<const std::uint8_t*>(data) + n);
    return n;
}

}  // namespace miravue::platform::curl_backend
