#pragma once
// Requests the service makes of its own (probes, relays), with redirects followed here rather
// than by the HTTP library: every hop's destination is checked after its name is resolved, the
// connection goes to the address that was checked, and credentials stay with their host.

#include <httplib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "fetch/http_url.h"
#include "fetch/pinned_host.h"

namespace miravue::player_service {

// Enough for the chains of short links and CDNs that real media goes through.
constexpr int kMaxRedirects = 10;

// One server to ask: the URL, and the checked address its host resolved to.
struct Hop {
    HttpUrl url;
    std::string address;
};

struct HeadAnswer {
    bool reached = false;  // an answer came (of any status)
    bool refused = false;  // not asked: the destination is internal and not the user's host
    int status = 0;
    std::string content_type;
    std::string content_range;
    std::string error;         // when not reached: why, in words for the page
    Hop final;                 // where the answer came from
    httplib::Headers headers;  // what went to that server (credentials dropped on the way)
};

// The address of the next hop for a Location header, relative to `base`; nullopt when it is no
// http or https address.
std::optional<HttpUrl> NextHop(const HttpUrl& base, std::string_view location);

// The head of the answer to a GET of `url`, following redirects. `users_host` is the host of
// the address the user copied: the one internal host that may be asked, at its pinned addresses.
HeadAnswer FetchHead(const std::string& url, httplib::Headers headers, const PinnedHost& users_host,
                     std::chrono::milliseconds timeout);

// Why a GET of `url` would not be made (its host cannot be resolved, or is internal and not
// the user's); empty when it would.
std::string DestinationRefusal(const HttpUrl& url, const PinnedHost& users_host);

struct FetchedBody {
    bool ok = false;
    bool refused = false;  // not asked: as HeadAnswer::refused
    int status = 0;        // the server's answer, when one came
    std::string bytes;     // the answer's first bytes, up to the limit asked for (ask for one more
                           // byte than is allowed to tell a longer answer)
    HttpUrl final;         // where it came from, after redirects
    std::string content_type;
    std::string error;  // when not ok: why
};

// The body of a 2xx answer to a GET of `url`, with the same checks as FetchHead on every hop; at
// most `max_bytes` of it. `refuse`, when given, sees the answer's head first and names a reason
// not to read its body (an empty one reads it).
FetchedBody FetchBody(const std::string& url, httplib::Headers headers,
                      const PinnedHost& users_host, std::chrono::milliseconds timeout,
                      size_t max_bytes,
                      const std::function<std::string(const HeadAnswer&)>& refuse = {});

struct PageText {
    bool ok = false;
    std::string html;   // the page's first bytes, up to the limit asked for
    HttpUrl final;      // where it came from, after redirects
    std::string error;  // when not ok: why
};

// The HTML of a web page at `url`, as FetchBody fetches it; at most `max_bytes` of it.
PageText FetchPageText(const std::string& url, httplib::Headers headers,
                       const PinnedHost& users_host, std::chrono::milliseconds timeout,
                       size_t max_bytes);

// The request headers for the next hop: a cookie, a referrer or credentials were meant for the
// host they were given for, and never go over plain http once they went over https.
void DropCredentialsOnTheWay(const HttpUrl& from, const HttpUrl& to, httplib::Headers& headers);

// A client for one hop: it connects to the hop's checked address, names its host, and follows
// no redirect on its own.
httplib::Client ClientFor(const Hop& hop, std::chrono::milliseconds connect_timeout,
                          std::chrono::milliseconds read_timeout);

}  // namespace miravue::player_service
