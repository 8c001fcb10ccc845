#pragma once
// The head of a request to the service's forward proxy, read with bounds: only the two forms a
// forward proxy is asked in (CONNECT host:port, and an absolute http:// address), a request
// line and header fields of HTTP/1.x, nothing else.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace miravue::player_service {

// A whole head is far smaller: yt-dlp sends a few hundred bytes, a cookie-laden one some KB.
inline constexpr size_t kMaxProxyHeadBytes = 32 * 1024;
inline constexpr size_t kMaxProxyHeaderFields = 100;

struct ProxyRequest {
    std::string method;
    bool tunnel = false;  // CONNECT: bytes copied both ways once the connection is made
    std::string host;     // a name in lower case, or an IP literal (IPv6 without brackets)
    int port = 0;
    std::string target;   // for a plain request: its path and query, as the server gets them
    std::string version;  // "HTTP/1.1" or "HTTP/1.0"
    std::vector<std::pair<std::string, std::string>> fields;  // in order, as sent
    std::string proxy_authorization;                          // empty when none came
};

struct ProxyRequestParse {
    std::optional<ProxyRequest> request;
    int status = 0;      // when no request: what to answer
    std::string reason;  // when no request: why, for the answer's text
};

// `head` runs up to and including the blank line that ends it.
ProxyRequestParse ParseProxyRequest(std::string_view head);

// The head a plain request goes on with to its server: origin form, its own Host, and none of
// the fields meant for the proxy or for this one connection; the connection closes after it.
std::string UpstreamHead(const ProxyRequest& request);

}  // namespace miravue::player_service
