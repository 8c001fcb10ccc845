// A request's options on a libcurl handle, with WinINet's meaning.

#include "platform/gtk/curl_request_options.h"

#include <algorithm>

#include "platform/gtk/curl_process_state.h"
#include "platform/gtk/curl_response.h"
#include "platform/gtk/proxy_list.h"

namespace miravue::platform::curl_backend {

namespace {

// An unreachable host must not freeze the window for the minutes a TCP connect may
// take; a few seconds covers a slow name lookup and handshake on a real link.
constexpr long kConnectTimeoutMs = 5000;
// A server that accepted the connection but sends nothing for this long is taken as dead.
constexpr long kStallSeconds = 10;

bool AppendToList(ListPtr& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) {
        return false;
    }
    list.release();
    list.reset(grown);
    return true;
}

// Header lines that say who the user is or where they came from: they stay with the server the
// caller addressed, and leave at a redirect to anywhere else.
bool IsCredentialLine(std::string_view line) {
    return StartsWithNoCase(line, "Referer:") || StartsWithNoCase(line, "Cookie:") ||
           StartsWithNoCase(line, "Authorization:");
}

}  // namespace

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

bool IsPlainHostName(std::string_view host) {
    if (host.empty()) {
        return false;
    }
    if (host.front() == '[' && host.back() == ']') {
        return host.find_first_not_of("0123456789abcdefABCDEF:.", 1) == host.size() - 1;
    }
    return std::all_of(host.begin(), host.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
               c == '-' || c == '.' || c == '_' || u >= 0x80;
    });
}

// curl drops a line "Name:" with nothing after it, where WinINet sends it empty; "Name;" is
// curl's way to send an empty header. WinINet sends no "Expect: 100-continue", so curl's own
// is switched off.
bool BuildHeaderList(std::string_view block, ListPtr& list, bool withCredentials) {
    bool haveExpect = false;
    std::size_t pos = 0;
    while (pos <= block.size()) {
        std::size_t end = block.find('\n', pos);
        if (end == std::string_view::npos) {
            end = block.size();
        }
        std::string line(block.substr(pos, end - pos));
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (line.empty() || (!withCredentials && IsCredentialLine(line))) {
            continue;
        }
        if (StartsWithNoCase(line, "Expect:")) {
            haveExpect = true;
        }
        if (line.back() == ':') {
            line.back() = ';';
        }
        if (!AppendToList(list, line)) {
            return false;
        }
    }
    return haveExpect || AppendToList(list, "Expect:");
}

bool SetCommonOptions(CURL* easy, const Request& request, curl_slist* headerList,
                      const std::string& agent) {
    bool ok = true;
    const auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}));
    set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs));
    set(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L));
    set(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds));
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
    set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList));
    set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeaderLine));
    set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBodyData));
    if (!agent.empty()) {
        set(curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str()));
    }
    const Connection& connection = request.connection;
    if (!connection.user_name.empty()) {
        set(curl_easy_setopt(easy, CURLOPT_USERNAME, connection.user_name.c_str()));
        set(curl_easy_setopt(easy, CURLOPT_PASSWORD, connection.password.c_str()));
    }
    // NO_COOKIES leaves the process store out of this request altogether: nothing is
    // sent from it and nothing received goes into it.
    if ((request.flags & kInternetFlagNoCookies) == 0 && CookieShare() != nullptr) {
        set(curl_easy_setopt(easy, CURLOPT_SHARE, CookieShare()));
        set(curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""));
    }
    return ok;
}

bool SetProxy(CURL* easy, const Session& session, bool https) {
    std::string proxy;
    if (session.access_type == kInternetOpenTypeProxy) {
        proxy = ProxyForScheme(session.proxy_list, https ? "https" : "http");
    }
    if (proxy.empty()) {
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        return false;
    }
    const std::string proxyUrl = "http://" + proxy;
    const std::string noProxy = CurlNoProxyList(session.bypass_list);
    curl_easy_setopt(easy, CURLOPT_PROXY, proxyUrl.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
    return true;
}

void SetVerbAndBody(CURL* easy, std::string_view verb, std::span<const std::uint8_t> body) {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
    const bool sendBody = verb == "POST" || !body.empty();
    if (sendBody) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                         body.empty() ? "" : reinterpret_cast<const char*>(body.data()));
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    if (verb == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (verb != "GET" && verb != "POST") {
        const std::string verbText(verb);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verbText.c_str());
    } else if (verb == "GET" && sendBody) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
    }
}

}  // namespace miravue::platform::curl_backend
