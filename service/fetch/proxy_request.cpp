/*
 * Reads the head of a request made to the forward proxy, and rebuilds the head that a plain
 * request is forwarded with. ParseProxyRequest checks the head's size and its closing blank line,
 * then hands the first line to ReadRequestLine. ReadRequestLine splits out method, target and
 * version, and sends a CONNECT target to ReadAuthority and any other target to ReadAbsoluteTarget.
 * Each later line then goes to ReadField. Every refusal comes back through Refuse as a status and
 * a reason with no request, while a success fills only the request. UpstreamHead uses the host,
 * port and target that ReadAbsoluteTarget set.
 */
#include "fetch/proxy_request.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "fetch/http_url.h"
#include "fetch/pinned_host.h"
#include "text/ascii.h"

namespace miravue::player_service {

namespace {

// The request stays nullopt, which is how a caller tells a refusal from a parsed head.
ProxyRequestParse Refuse(int status, std::string reason) {
    ProxyRequestParse parse;
    parse.status = status;
    parse.reason = std::move(reason);
    return parse;
}

// The characters allowed in an HTTP method or field name.
bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty method or field name is refused, since all_of alone would accept it.
bool IsToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

// A host name of letters, digits, dots, dashes and underscores, or an IP literal: nothing a
// resolver or a server could read as something else.
bool IsPlainHost(std::string_view host) {
    // For a bracketed IP literal, only hex digits, colons and dots may appear inside; whether they
    // form a valid address is not checked here.
    if (host.starts_with("[") && host.ends_with("]")) {
        const std::string_view inner = host.substr(1, host.size() - 2);
        return !inner.empty() && std::all_of(inner.begin(), inner.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                   c == ':' || c == '.';
        });
    }
    // 253 bytes is the cap on a name. A colon is not allowed outside brackets, so an unbracketed
    // IPv6 literal fails.
    return !host.empty() && host.size() <= 253 && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_';
    });
}

// "host:port" of a CONNECT, the port written out.
bool ReadAuthority(std::string_view authority, ProxyRequest& request) {
    // The last colon splits off the port, so "[::1]:443" gives host "[::1]" and port 443, while
    // "example.com" and "example.com:" are refused.
    const size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos || colon + 1 >= authority.size()) {
        return false;
    }
    const std::string_view host = authority.substr(0, colon);
    const std::string_view port_text = authority.substr(colon + 1);
    int port = 0;
    const auto [end, error] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // from_chars must consume every byte, so "443x" and "+443" fail, and so do ports 0 and 65536.
    if (error != std::errc() || end != port_text.data() + port_text.size() || port < 1 ||
        port > 65535 || !IsPlainHost(host)) {
        return false;
    }
    request.host = ComparableHost(host);
    request.port = port;
    return true;
}

bool ReadAbsoluteTarget(std::string_view target, ProxyRequest& request) {
    if (!StartsWithNoCase(target, "http://")) {
        return false;  // https goes through CONNECT; this proxy reads no TLS
    }
    // The authority is cut from the raw text, up to the first "/", "?" or "#". A user part with
    // "@" is therefore refused by the bytes the client sent, not by what ParseHttpUrl made of
    // them.
    const std::string_view rest = target.substr(7);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const std::optional<HttpUrl> url = ParseHttpUrl(target);
    if (!url || authority.find('@') != std::string_view::npos || !IsPlainHost(url->host)) {
        return false;
    }
    request.host = ComparableHost(url->host);
    request.port = url->port;
    request.target = url->target;
    return true;
}

bool ReadRequestLine(std::string_view line, ProxyRequest& request) {
    const size_t first = line.find(' ');
    const size_t last = line.rfind(' ');
    if (first == std::string_view::npos || first == last) {
        return false;
    }
    request.method = std::string(line.substr(0, first));
    const std::string_view target = line.substr(first + 1, last - first - 1);
    request.version = std::string(line.substr(last + 1));
    if (!IsToken(request.method) ||
        (request.version != "HTTP/1.1" && request.version != "HTTP/1.0") || target.empty() ||
        std::any_of(target.begin(), target.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; })) {
        return false;
    }
    // Compared case-sensitively, as methods are.
    request.tunnel = request.method == "CONNECT";
    return request.tunnel ? ReadAuthority(target, request) : ReadAbsoluteTarget(target, request);
}

bool ReadField(std::string_view line, ProxyRequest& request) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
        return false;  // also a folded line, which begins with a space
    }
    // Whitespace around the value is trimmed. A tab inside it is allowed; any other control byte
    // or DEL refuses the line.
    const std::string_view value = TrimAscii(line.substr(colon + 1));
    if (std::any_of(value.begin(), value.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return (byte < 0x20 && c != '\t') || byte == 0x7F;
        })) {
        return false;
    }
    // Every field is kept, the proxy's own ones too; UpstreamHead leaves those out when
    // forwarding.
    request.fields.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    // The name matches in any case, and a second Proxy-Authorization replaces the first.
    if (AsciiLowered(line.substr(0, colon)) == "proxy-authorization") {
        request.proxy_authorization = std::string(value);
    }
    return true;
}

}  // namespace

ProxyRequestParse ParseProxyRequest(std::string_view head) {
    // The size is checked before anything is read, so an oversized head gets 431 even when it is
    // also malformed.
    if (head.size() > kMaxProxyHeadBytes) {
        return Refuse(431, "the request's head is too large");
    }
    if (!head.ends_with("\r\n\r\n")) {
        return Refuse(400, "the request's head is incomplete");
    }
    // With the blank line gone, the last field has no CRLF after it. A head of only a request line
    // leaves at as npos, and the loop is skipped.
    head.remove_suffix(4);
    ProxyRequest request;
    size_t at = head.find("\r\n");
    if (!ReadRequestLine(head.substr(0, at), request)) {
        return Refuse(400, "only CONNECT host:port and absolute http:// requests are proxied");
    }
    while (at != std::string_view::npos) {
        const size_t start = at + 2;
        at = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        // Splitting on CRLF can leave a lone CR or LF inside a line, and either one refuses the
        // head. An empty line also refuses it, since it has no colon.
        if (line.find('\n') != std::string_view::npos ||
            line.find('\r') != std::string_view::npos || !ReadField(line, request)) {
            return Refuse(400, "a header field is malformed");
        }
        // Checked after each field is added, so 100 fields pass and the 101st is refused.
        if (request.fields.size() > kMaxProxyHeaderFields) {
            return Refuse(431, "too many header fields");
        }
    }
    ProxyRequestParse parse;
    parse.request = std::move(request);
    return parse;
}

std::string UpstreamHead(const ProxyRequest& request) {
    static constexpr std::array<std::string_view, 6> kDropped = {
        "host", "connection", "proxy-connection", "keep-alive", "proxy-authorization", "te"};
    // Only an IPv6 literal can hold a colon here, since IsPlainHost allows none in a name, so the
    // colon alone decides the brackets.
    const bool v6 = request.host.find(':') != std::string::npos;
    std::string head = request.method + " " + request.target + " " + request.version + "\r\n";
    // Port 80 is left out: host a at port 8080 gives "Host: a:8080", and at port 80 it gives
    // "Host: a".
    head += "Host: " + (v6 ? "[" + request.host + "]" : request.host) +
            (request.port == 80 ? "" : ":" + std::to_string(request.port)) + "\r\n";
    // The client's fields go on in their order and spelling, except the dropped names, which are
    // compared in lower case.
    for (const auto& [name, value] : request.fields) {
        const std::string lowered = AsciiLowered(name);
        if (std::find(kDropped.begin(), kDropped.end(), lowered) == kDropped.end()) {
            head += name + ": " + value + "\r\n";
        }
    }
    // One request per upstream connection.
    head += "Connection: close\r\n\r\n";
    return head;
}

}  // namespace miravue::player_service
