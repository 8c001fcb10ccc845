// A send on libcurl. Redirects are followed here rather than by libcurl, so that the
// request line, the schemes a redirect may switch to and the credentials that go along
// keep WinINet's rules.

#include "platform/gtk/curl_send.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "platform/gtk/curl_process_state.h"
#include "platform/gtk/curl_request_options.h"

namespace miravue::platform::curl_backend {

namespace {

// A server trickling a byte now and then is cut off after this, whatever it sends.
constexpr auto kTransferDeadline = std::chrono::seconds(30);
// Redirects followed on the caller's behalf per send; browsers stop at about this many.
constexpr int kMaxAutoRedirects = 10;

// What one send carries from one transfer to the next as it follows redirects.
struct Send {
    Send(const Request& sent, std::string_view headerBlock, std::span<const std::uint8_t> sentBody)
        : request(sent), header_block(headerBlock), verb(sent.verb), body(sentBody) {}

    const Request& request;
    std::string_view header_block;
    ListPtr header_list;
    std::string url;
    // The request line's target while it is ours to write; after a redirect, curl writes it.
    std::string target;
    bool use_target = true;
    std::string verb;
    std::span<const std::uint8_t> body;
    bool with_credentials = true;
    std::chrono::steady_clock::time_point deadline;
};

std::string PortText(std::uint16_t port) {
    return std::to_string(static_cast<unsigned>(port));
}

// Scheme, host and port of an absolute URL as curl reads it; empty when it reads none.
std::string OriginOf(const std::string& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl_url(), &curl_url_cleanup);
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return {};
    }
    std::string origin;
    for (const CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* text = nullptr;
        if (curl_url_get(parts.get(), part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) {
            return {};
        }
        origin += text;
        origin += '|';
        curl_free(text);
    }
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}

bool IsFollowedRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Which schemes a followed redirect may lead to: the request's own, plus the one its
// flags allow a switch to.
bool RedirectAllowed(std::string_view target, std::uint32_t flags) {
    const bool secure = (flags & kInternetFlagSecure) != 0;
    if (StartsWithNoCase(target, "https://")) {
        return secure || (flags & kInternetFlagIgnoreRedirectToHttps) != 0;
    }
    if (StartsWithNoCase(target, "http://")) {
        return !secure || (flags & kInternetFlagIgnoreRedirectToHttp) != 0;
    }
    return false;
}

// The first transfer's URL and the request line's target, and the proxy for it.
void SetFirstTarget(CURL* easy, Send& send) {
    const Connection& connection = send.request.connection;
    const bool https = (send.request.flags & kInternetFlagSecure) != 0;
    std::uint16_t port = connection.port;
    if (port == kInternetInvalidPortNumber) {
        port = https ? kInternetDefaultHttpsPort : kInternetDefaultHttpPort;
    }
    const std::string hostPort = connection.server + ":" + PortText(port);
    send.url = (https ? "https://" : "http://") + hostPort + "/";
    // The object goes on the request line as given: no dot segments resolved, no
    // slashes merged. Through a proxy the line carries the absolute form.
    send.target = send.request.object.empty() ? "/" : send.request.object;
    if (SetProxy(easy, connection.session, https) && !https) {
        send.target = "http://" +
                      (port == kInternetDefaultHttpPort ? connection.server : hostPort) +
                      send.target;
    }
}

// Runs one transfer of the send, its response into `out`. False when the send's time had
// run out before it began.
bool RunTransfer(CURL* easy, const Send& send, Transfer& out, CURLcode& code) {
    out = Transfer{};
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &out);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &out);
    curl_easy_setopt(easy, CURLOPT_URL, send.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, send.use_target ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET,
                     send.use_target ? send.target.c_str() : static_cast<const char*>(nullptr));
    SetVerbAndBody(easy, send.verb, send.body);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        send.deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return false;
    }
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    code = curl_easy_perform(easy);
    return true;
}

// Sets the next transfer up to go to `next`, which a response of `status` named. False
// when the header lines could not be made again.
bool FollowRedirect(CURL* easy, Send& send, long status, const char* next) {
    // Another server, or the same one without TLS, hears nothing of who the user is.
    if (send.with_credentials && OriginOf(next) != OriginOf(send.url)) {
        send.with_credentials = false;
        ListPtr bare;
        if (!BuildHeaderList(send.header_block, bare, false)) {
            return false;
        }
        send.header_list = std::move(bare);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, send.header_list.get());
        curl_easy_setopt(easy, CURLOPT_USERNAME, static_cast<const char*>(nullptr));
        curl_easy_setopt(easy, CURLOPT_PASSWORD, static_cast<const char*>(nullptr));
    }
    send.url = next;
    send.use_target = false;
    const bool toGet = status == 303 || ((status == 301 || status == 302) && send.verb == "POST");
    if (toGet && send.verb != "HEAD") {
        send.verb = "GET";
        send.body = {};
    }
    // Without a target of ours, curl writes the absolute form for a proxy itself.
    SetProxy(easy, send.request.connection.session, StartsWithNoCase(send.url, "https://"));
    return true;
}

}  // namespace

bool Perform(const Request& request, std::string_view headerBlock,
             std::span<const std::uint8_t> body, Transfer& out) {
    InitCurlOnce();
    if (!IsPlainHostName(request.connection.server)) {
        return false;
    }
    EasyPtr easy(curl_easy_init());
    Send send(request, headerBlock, body);
    if (!easy || !BuildHeaderList(headerBlock, send.header_list) ||
        !SetCommonOptions(easy.get(), request, send.header_list.get(),
                          request.connection.session.agent)) {
        return false;
    }
    SetFirstTarget(easy.get(), send);
    send.deadline = std::chrono::steady_clock::now() + kTransferDeadline;

    for (int redirects = 0;; ++redirects) {
        CURLcode code = CURLE_OK;
        if (!RunTransfer(easy.get(), send, out, code) || !out.headers_complete) {
            return false;
        }
        if (code != CURLE_OK) {
            // The response had begun: its body ends at what had arrived, as when a read
            // fails part way.
            return true;
        }
        long status = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        const char* next = nullptr;
        curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &next);
        if ((request.flags & kInternetFlagNoAutoRedirect) != 0 || !IsFollowedRedirect(status) ||
            next == nullptr) {
            return true;
        }
        // A redirect we would follow but may not (too many, or to a scheme the flags
        // forbid) fails the send, as it does with WinINet.
        if (redirects >= kMaxAutoRedirects || !RedirectAllowed(next, request.flags) ||
            !FollowRedirect(easy.get(), send, status, next)) {
            out = Transfer{};
            return false;
        }
    }
}

}  // namespace miravue::platform::curl_backend
