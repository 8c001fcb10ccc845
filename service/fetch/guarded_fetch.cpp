/*
 * Follows a GET through its redirects one hop at a time, so that each hop's host goes through
 * CheckDestination and the connection goes only to the address that check gave. FetchHead loops
 * over the hops. PinHop checks each one, and ClientFor builds a client pinned to that address with
 * the library's own redirects off. Only the answer's head is read. NextHop turns a Location into
 * the next URL, and DropCredentialsOnTheWay trims the headers before that hop. FetchBody runs
 * FetchHead, then asks the final hop again for a body capped at max_bytes. FetchPageText is
 * FetchBody with a content-type test.
 */
#include "fetch/guarded_fetch.h"

#include <algorithm>

#include "fetch/destination.h"
#include "fetch/http_status.h"
#include "fetch/outbound_client.h"
#include "os/host_addresses.h"
#include "text/ascii.h"

namespace miravue::player_service {

namespace {

// Strips the brackets of an IPv6 literal, e.g. "[::1]" becomes "::1", so the name-to-address map
// gets the host without them; names and IPv4 addresses pass unchanged.
std::string BareHost(const std::string& host) {
    return host.size() >= 2 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
}

// The checked address of the URL's host, or why there is none.
std::optional<Hop> PinHop(const HttpUrl& url, const PinnedHost& users_host, HeadAnswer& answer) {
    const CheckedDestination checked = CheckDestination(url.host, users_host, AddressesOf);
    // An empty address means the check refused or failed; its refused flag and error go into the
    // caller's answer so FetchHead can return that answer as it stands.
    if (checked.address.empty()) {
        answer.refused = checked.refused;
        answer.error = checked.error;
        return std::nullopt;
    }
    return Hop{url, checked.address};
}

}  // namespace

void DropCredentialsOnTheWay(const HttpUrl& from, const HttpUrl& to, httplib::Headers& headers) {
    if (AsciiLowered(from.host) == AsciiLowered(to.host) &&
        !(from.scheme == "https" && to.scheme == "http")) {
        return;
    }
    // Erasing by key removes every value held under that name.
    for (const char* name : {"Cookie", "Referer", "Authorization"}) {
        headers.erase(name);
    }
}

// A Location is read against the hop that sent it. Absolute http(s) URLs parse as they are, and
// "//host/x" takes base's scheme. A path starting with "/" replaces base's target. Any other
// relative path replaces the last segment of base's path, with base's query left off.
std::optional<HttpUrl> NextHop(const HttpUrl& base, std::string_view location) {
    location = TrimAscii(location);
    if (StartsWithNoCase(location, "http://") || StartsWithNoCase(location, "https://")) {
        return ParseHttpUrl(location);
    }
    if (location.starts_with("//")) {
        return ParseHttpUrl(base.scheme + ":" + std::string(location));
    }
    // Any other scheme ("file:", "javascript:") is no place to fetch from.
    const size_t colon = location.find(':');
    // A colon before any "/", "?" or "#" marks a scheme, e.g. "mailto:x"; in "a/b:c" the colon
    // comes after the slash, so the value stays a relative path. An empty value after trimming has
    // nowhere to go.
    if (location.empty() ||
        (colon != std::string_view::npos && colon < location.find_first_of("/?#"))) {
        return std::nullopt;
    }
    std::string path;
    if (location.starts_with("/")) {
        path = location;
    } else {
        // Example: base target "/media/list.m3u8?sig=1" with location "seg/1.ts" gives
        // "/media/seg/1.ts".
        const std::string base_path = base.target.substr(0, base.target.find('?'));
        path = base_path.substr(0, base_path.rfind('/') + 1) + std::string(location);
    }
    // The result is rebuilt as text and parsed again, so its target gets the same escaping as any
    // URL; base.host keeps an IPv6 literal's brackets, so the authority parses back.
    return ParseHttpUrl(base.scheme + "://" + base.host + ":" + std::to_string(base.port) + path);
}

httplib::Client ClientFor(const Hop& hop, std::chrono::milliseconds connect_timeout,
                          std::chrono::milliseconds read_timeout) {
    httplib::Client client = MakeOutboundClient(hop.url, connect_timeout, read_timeout);
    // MakeOutboundClient turns redirect following on; it is off here so every redirect comes back
    // to FetchHead to be checked.
    client.set_follow_location(false);
    // The host maps to the checked address, so the library connects there without resolving the
    // name again.
    client.set_hostname_addr_map({{BareHost(hop.url.host), hop.address}});
    return client;
}

HeadAnswer FetchHead(const std::string& url, httplib::Headers headers, const PinnedHost& users_host,
                     std::chrono::milliseconds timeout) {
    HeadAnswer answer;
    std::optional<HttpUrl> next = ParseHttpUrl(url);
    if (!next) {
        answer.error = "not an http or https address";
        return answer;
    }
    // hop_count runs from 0 to kMaxRedirects inclusive: the first request plus at most
    // kMaxRedirects redirects, 11 requests in all. A longer chain falls out of the loop.
    for (int hop_count = 0; hop_count <= kMaxRedirects; ++hop_count) {
        // Every hop, the first included, is checked and pinned before any connection is made.
        const std::optional<Hop> hop = PinHop(*next, users_host, answer);
        if (!hop) {
            return answer;
        }
        std::string location;
        int status = 0;
        httplib::Client client = ClientFor(*hop, timeout, timeout);
        // The response handler records the head and returns false to stop, and the content
        // receiver refuses any body bytes. So the result is a cancelled request either way, and
        // status, not result, tells whether an answer came.
        const auto result = client.Get(
            hop->url.target.c_str(), headers,
            [&](const httplib::Response& response) {
                status = response.status;
                location = response.get_header_value("Location");
                answer.content_type = response.get_header_value("Content-Type");
                answer.content_range = response.get_header_value("Content-Range");
                return false;  // the head is all that is wanted
            },
            [](const char*, size_t) { return false; });
        // status stays 0 only when the handler never ran, that is when no answer head arrived.
        if (status == 0) {
            answer.error = DescribeClientError(result.error());
            return answer;
        }
        const bool redirect =
            status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        // A redirect status without a Location is taken as the final answer, e.g. a 302 with none
        // returns reached with status 302.
        if (!redirect || location.empty()) {
            answer.reached = true;
            answer.status = status;
            answer.final = *hop;
            // The headers this last hop received, after any drops, are kept so that FetchBody
            // sends the same ones.
            answer.headers = std::move(headers);
            return answer;
        }
        next = NextHop(hop->url, location);
        if (!next) {
            answer.error = "the media server redirected to something that is no http address";
            return answer;
        }
        // Headers dropped here stay dropped on every later hop, even if the chain comes back to
        // the first host.
        DropCredentialsOnTheWay(hop->url, *next, headers);
    }
    answer.error = DescribeClientError(httplib::Error::ExceedRedirectCount);
    return answer;
}

// Only the first hop's check runs, with no request; answer is a scratch value that PinHop fills on
// refusal.
std::string DestinationRefusal(const HttpUrl& url, const PinnedHost& users_host) {
    HeadAnswer answer;
    return PinHop(url, users_host, answer) ? std::string() : answer.error;
}

FetchedBody FetchBody(const std::string& url, httplib::Headers headers,
                      const PinnedHost& users_host, std::chrono::milliseconds timeout,
                      size_t max_bytes,
                      const std::function<std::string(const HeadAnswer&)>& refuse) {
    FetchedBody body;
    const HeadAnswer head = FetchHead(url, std::move(headers), users_host, timeout);
    body.refused = head.refused;
    body.status = head.status;
    // refused and status are copied first, so a caller sees a refusal or a non-2xx status while
    // the body stays not ok.
    if (!head.reached) {
        body.error = head.error;
        return body;
    }
    // A 3xx that came without a Location also ends here.
    if (head.status < 200 || head.status > 299) {
        body.error = "the server answered " + DescribeHttpStatus(head.status);
        return body;
    }
    if (refuse) {
        body.error = refuse(head);
        if (!body.error.empty()) {
            return body;
        }
    }
    // The hop was checked and pinned; the body is asked for again from the same address.
    httplib::Client client = ClientFor(head.final, timeout, timeout);
    const auto result = client.Get(
        head.final.url.target.c_str(), head.headers,
        [](const httplib::Response& response) {
            // A non-2xx second answer stops the read and leaves bytes empty.
            return response.status >= 200 && response.status <= 299;
        },
        [&](const char* data, size_t length) {
            // Appends only up to max_bytes in all, then returns false to stop. E.g. with max_bytes
            // 1000, 900 held and a 4096-byte chunk, it appends 100 and stops.
            body.bytes.append(data, std::min(length, max_bytes - body.bytes.size()));
            return body.bytes.size() < max_bytes;
        });
    // Stopping at the limit also ends the request as failed, so a failure counts only when no
    // bytes came; an empty 2xx body with a good result is still ok.
    if (body.bytes.empty() && !result) {
        body.error = DescribeClientError(result.error());
        return body;
    }
    body.ok = true;
    body.final = head.final.url;
    body.content_type = head.content_type;
    return body;
}

PageText FetchPageText(const std::string& url, httplib::Headers headers,
                       const PinnedHost& users_host, std::chrono::milliseconds timeout,
                       size_t max_bytes) {
    FetchedBody body = FetchBody(url, std::move(headers), users_host, timeout, max_bytes,
                                 [](const HeadAnswer& head) {
                                     // Any content type containing "html" passes, and so does an
                                     // absent one; e.g. "text/plain" is refused before the body is
                                     // read, while no Content-Type is let through.
                                     const std::string type = AsciiLowered(head.content_type);
                                     return type.find("html") == std::string::npos && !type.empty()
                                                ? std::string("the address is not a web page")
                                                : std::string();
                                 });
    PageText page;
    page.ok = body.ok;
    page.html = std::move(body.bytes);
    page.final = std::move(body.final);
    page.error = std::move(body.error);
    return page;
}

}  // namespace miravue::player_service
