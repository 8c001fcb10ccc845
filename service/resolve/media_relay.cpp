/*
 * Hands the page addresses under /relay/ that the service answers by fetching the real media with
 * the headers the page cannot send. Register stores a target under a fresh random token in the
 * RelayBook shared behind mutex_. Serve looks up the token and part, then either rewrites an HLS
 * playlist so every address in it becomes a numbered /relay/token/N name, or streams the media,
 * answering the page's byte ranges with upstream range requests. Forget drops tokens from the
 * book.
 */
#include "resolve/media_relay.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <random>

#include "common/hex.h"
#include "fetch/guarded_fetch.h"
#include "fetch/http_url.h"
#include "resolve/hls_playlist_rewrite.h"
#include "resolve/relay_media_type.h"
#include "text/ascii.h"

namespace miravue::player_service {

namespace {

constexpr std::chrono::seconds kConnectTimeout{10};
constexpr std::chrono::seconds kReadTimeout{30};
// Real playlists are kilobytes; a VOD of many hours in short segments, a few MiB.
constexpr size_t kMaxPlaylistBytes = 8 * 1024 * 1024;

// Four 32-bit draws from std::random_device, one hex digit for each 4-bit step of the shift; the
// static device is shared by every caller, so the lock serialises the draws.
std::string NewToken() {
    static std::mutex mutex;
    static std::random_device device;
    std::lock_guard lock(mutex);
    std::string token;
    for (int i = 0; i < 4; ++i) {
        const auto value = device();
        for (int shift = 0; shift < 32; shift += 4) {
            token += HexDigit(value >> shift);
        }
    }
    return token;
}

httplib::Headers UpstreamHeaders(const HeaderPairs& headers) {
    httplib::Headers upstream;
    for (const auto& [name, value] : headers) {
        // The page gets the bytes as they are stored; ranges only mean something for those.
        if (AsciiLowered(name) != "accept-encoding" && AsciiLowered(name) != "range") {
            upstream.emplace(name, value);
        }
    }
    // Added after the loop, so the only Accept-Encoding that reaches the server is this one,
    // whatever the target's headers held.
    upstream.emplace("Accept-Encoding", "identity");
    return upstream;
}

// The total length from "bytes 0-0/12345"; 0 when the server did not say.
size_t TotalFromContentRange(std::string_view range) {
    // Only the text after the last '/' is parsed, and it must parse whole: "12345" gives 12345,
    // while "*" or trailing junk gives 0, which the caller takes as no ranges.
    const size_t slash = range.rfind('/');
    if (slash == std::string_view::npos) {
        return 0;
    }
    const std::string_view total = range.substr(slash + 1);
    size_t value = 0;
    const auto [end, error] = std::from_chars(total.data(), total.data() + total.size(), value);
    return error == std::errc() && end == total.data() + total.size() ? value : 0;
}

}  // namespace

std::string MediaRelay::Register(const std::string& url, const HeaderPairs& headers,
                                 const PinnedHost& users_host, Kind kind) {
    // The token is drawn before the lock, so only the insertion into the book is serialised.
    std::string token = NewToken();
    std::lock_guard lock(mutex_);
    book_.Add(token, Target{url, headers, users_host}, kind, RelayBook::Clock::now());
    return "/relay/" + token;
}

void MediaRelay::Forget(const std::vector<std::string>& tokens) {
    std::lock_guard lock(mutex_);
    for (const std::string& token : tokens) {
        book_.Forget(token);
    }
}

std::string MediaRelay::NameInStream(const std::string& token, const std::string& url,
                                     bool playlist) {
    std::lock_guard lock(mutex_);
    // The number becomes the part that Serve later passes to book_.Find together with the token.
    const std::optional<std::int64_t> number = book_.Name(token, url, playlist);
    // Gone: made room for a newer stream while being read; the page is told it has expired.
    return "/relay/" + token + "/" + (number ? std::to_string(*number) : "expired");
}

void MediaRelay::ServePlaylist(const std::string& token, const Target& target,
                               httplib::Response& response) {
    FetchedBody body = FetchBody(target.url, UpstreamHeaders(target.headers), target.users_host,
                                 kReadTimeout, kMaxPlaylistBytes + 1);
    if (!body.ok || body.bytes.size() > kMaxPlaylistBytes) {
        // A fetch the guard refused gives 403, an upstream error status is passed on, and anything
        // else, including an oversized playlist from a successful answer, gives 502.
        response.status = body.refused ? 403 : body.status >= 400 ? body.status : 502;
        response.set_content(body.refused ? "The relayed stream is on this machine or its local "
                                            "network, which the copied address did not name.\n"
                             : body.ok    ? "The stream's playlist is too large to relay.\n"
                                          : "The media server did not answer the relay.\n",
                             "text/plain; charset=utf-8");
        return;
    }
    size_t named_bytes = 0;
    const std::string rewritten = RewritePlaylistAddresses(
        body.bytes, body.final, [&](const std::string& absolute, bool playlist) {
            // Costs are summed before naming; once past kMaxPlaylistNamedBytes the remaining
            // addresses get an expired name instead of a book entry, and the whole answer is then
            // replaced by the 502 below.
            named_bytes += RelayBook::NamedCost(absolute);
            return named_bytes > kMaxPlaylistNamedBytes ? "/relay/" + token + "/expired"
                                                        : NameInStream(token, absolute, playlist);
        });
    if (named_bytes > kMaxPlaylistNamedBytes) {
        response.status = 502;
        response.set_content("The stream's playlist names more addresses than the relay keeps.\n",
                             "text/plain; charset=utf-8");
        return;
    }
    // A live playlist changes with every segment; hls.js asks again and must get the new one.
    response.set_header("Cache-Control", "no-store");
    response.set_content(rewritten, "application/vnd.apple.mpegurl");
}

namespace {

// The upstream answer's bytes, as the page's ranges ask for them, each fetched upstream as a
// range of its own from the server the redirects led to.
void ProvideRelayedBytes(const HeadAnswer& head, httplib::Response& response) {
    const std::string content_type(RelayedMediaType(head.final.url.target, head.content_type));
    // A 206 answer to the bytes=0-0 probe carries the full length in Content-Range; any other
    // status, or an unreadable total, leaves 0 and takes the unranged path.
    const size_t total = head.status == 206 ? TotalFromContentRange(head.content_range) : 0;
    const Hop where = head.final;
    httplib::Headers headers = head.headers;
    // The probe's Range is dropped from the copied headers, since each provider call adds its own.
    headers.erase("Range");
    if (total == 0) {
        // No ranges upstream: the whole body, as it comes.
        response.set_chunked_content_provider(content_type, [where, headers](
                                                                size_t, httplib::DataSink& sink) {
            // The one call fetches the whole body and ends the answer with done(), whether or not
            // the fetch succeeded.
            httplib::Client client = ClientFor(where, kConnectTimeout, kReadTimeout);
            client.Get(where.url.target.c_str(), headers, [&sink](const char* data, size_t length) {
                return sink.write(data, length);
            });
            sink.done();
            return true;
        });
        return;
    }
    response.set_header("Accept-Ranges", "bytes");
    // httplib hands over each of the page's ranges as an offset and a length within total; offset
    // 100 and length 50 ask upstream for bytes=100-149.
    response.set_content_provider(
        total, content_type,
        [where, headers](size_t offset, size_t length, httplib::DataSink& sink) {
            httplib::Headers ranged = headers;
            ranged.emplace("Range", "bytes=" + std::to_string(offset) + "-" +
                                        std::to_string(offset + length - 1));
            httplib::Client client = ClientFor(where, kConnectTimeout, kReadTimeout);
            size_t sent = 0;
            client.Get(where.url.target.c_str(), ranged, [&](const char* data, size_t count) {
                // Anything past the asked length is cut off, and reading stops as soon as length
                // bytes have been sent.
                count = std::min(count, length - sent);
                sent += count;
                return sink.write(data, count) && sent < length;
            });
            return sent > 0;  // nothing at all: give up on this answer rather than spin
        });
}

}  // namespace

void MediaRelay::Serve(const std::string& token, const std::string& part,
                       httplib::Response& response) {
    std::optional<RelayBook::Found> found;
    {
        std::lock_guard lock(mutex_);
        // Only the lookup holds the lock; the fetching after it does not hold up other relay calls
        // waiting on mutex_.
        found = book_.Find(token, part, RelayBook::Clock::now());
    }
    const std::optional<HttpUrl> url = found ? ParseHttpUrl(found->target.url) : std::nullopt;
    if (!url) {
        response.status = 404;
        response.set_content("This relayed media has expired: press F9 again.\n",
                             "text/plain; charset=utf-8");
        return;
    }
    const Target* target = &found->target;
    // The rewrite path is taken when the book marks the target as a playlist, or, for a named
    // part, when its path looks like one.
    if (found->playlist || (!part.empty() && IsHlsPlaylist(url->target, ""))) {
        ServePlaylist(token, *target, response);
        return;
    }
    // The length and type first, from the first byte: the page's ranges are then answered
    // by httplib from the whole.
    httplib::Headers first_byte = UpstreamHeaders(target->headers);
    first_byte.emplace("Range", "bytes=0-0");
    // head.final is the hop the bytes are later fetched from, and its type and path decide the
    // media type.
    const HeadAnswer head = FetchHead(target->url, first_byte, target->users_host, kReadTimeout);
    if (!head.reached || head.status >= 400) {
        response.status = head.refused ? 403 : head.reached ? head.status : 502;
        response.set_content(head.refused ? "The relayed media is on this machine or its local "
                                            "network, which the copied address did not name.\n"
                                          : "The media server did not answer the relay.\n",
                             "text/plain; charset=utf-8");
        return;
    }
    // A named part whose path did not look like a playlist may still be one by its Content-Type,
    // which only the probe's answer shows.
    if (!part.empty() && IsHlsPlaylist(head.final.url.target, head.content_type)) {
        ServePlaylist(token, *target, response);
        return;
    }
    ProvideRelayedBytes(head, response);
}

}  // namespace miravue::player_service
