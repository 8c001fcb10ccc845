#include "fetch/forward_proxy.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "common/hex.h"
#include "fetch/destination.h"
#include "fetch/proxy_exchange.h"
#include "fetch/same_site.h"
#include "os/host_addresses.h"
#include "os/random_bytes.h"
#include "text/ascii.h"
#include "text/base64.h"

namespace miravue::player_service {

namespace {

// Enough to tell the user what happened; a run that is refused more is refused for the same.
constexpr size_t kMaxRefusalsKept = 16;
constexpr std::chrono::seconds kBusyAnswerWait{1};

// Same length and bytes, compared in a time that does not tell how much of it matched.
bool SameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

}  // namespace

struct ForwardProxy::SessionState {
    ProxyRules rules;
    std::string user_info;   // "user:secret", as the proxy address carries it
    std::string credential;  // its Base64, as Proxy-Authorization carries it
    int port = 0;
    mutable std::mutex mutex;
    std::vector<ProxyRefusal> refusals;

    void Refused(ProxyRefusalKind kind, const std::string& host) {
        std::lock_guard lock(mutex);
        if (refusals.size() < kMaxRefusalsKept) {
            refusals.push_back(ProxyRefusal{kind, host});
        }
    }
};

ForwardProxy::Session::Session(std::weak_ptr<SessionList> list, std::shared_ptr<SessionState> state)
    : list_(std::move(list)), state_(std::move(state)) {}

ForwardProxy::Session::Session(Session&& other) noexcept
    : list_(std::move(other.list_)), state_(std::move(other.state_)) {}

ForwardProxy::Session::~Session() {
    const std::shared_ptr<SessionList> list = list_.lock();
    if (list && state_) {
        std::lock_guard lock(list->mutex);
        std::erase(list->sessions, state_);
    }
}

std::string ForwardProxy::Session::ProxyUrl() const {
    return state_ ? "http://" + state_->user_info + "@127.0.0.1:" + std::to_string(state_->port)
                  : std::string();
}

std::vector<ProxyRefusal> ForwardProxy::Session::Refusals() const {
    if (!state_) {
        return {};
    }
    std::lock_guard lock(state_->mutex);
    return state_->refusals;
}

std::unique_ptr<ForwardProxy> ForwardProxy::Start(std::string& error, Seams seams) {
    int port = 0;
    TcpSocket listener = ListenOnLoopback(port, error);
    TcpSocket waker;
    TcpSocket woken;
    if (!listener.valid()) {
        return nullptr;
    }
    if (!MakeWakePair(waker, woken)) {
        error = "no socket pair to stop the proxy with";
        return nullptr;
    }
    return std::unique_ptr<ForwardProxy>(new ForwardProxy(
        std::move(seams), std::move(listener), port, std::move(waker), std::move(woken)));
}

ForwardProxy::ForwardProxy(Seams seams, TcpSocket listener, int port, TcpSocket waker,
                           TcpSocket woken)
    : seams_(std::move(seams)),
      listener_(std::move(listener)),
      port_(port),
      waker_(std::move(waker)),
      woken_(std::move(woken)) {
    if (!seams_.resolve) {
        seams_.resolve = AddressesOf;
    }
    accepting_ = std::thread([this] { AcceptLoop(); });
}

ForwardProxy::~ForwardProxy() {
    // The byte is never read: every wait, now and later, sees it.
    waker_.SendAll("x", std::chrono::seconds(1));
    accepting_.join();
    for (Connection& connection : connections_) {
        connection.thread.join();
    }
}

ForwardProxy::Session ForwardProxy::Open(ProxyRules rules) {
    std::array<unsigned char, 16> random{};
    if (!FillWithSystemRandom(random)) {
        return Session({}, nullptr);
    }
    std::string secret;
    for (const unsigned char byte : random) {
        secret += HexDigit(byte >> 4);
        secret += HexDigit(byte);
    }
    auto state = std::make_shared<SessionState>();
    state->rules = std::move(rules);
    state->user_info = "miravue:" + secret;
    state->credential = Base64(state->user_info);
    state->port = port_;
    std::lock_guard lock(session_list_->mutex);
    session_list_->sessions.push_back(state);
    return Session(session_list_, std::move(state));
}

std::shared_ptr<ForwardProxy::SessionState> ForwardProxy::Authorize(
    const std::string& proxy_authorization) {
    const size_t space = proxy_authorization.find(' ');
    if (space == std::string::npos ||
        AsciiLowered(proxy_authorization.substr(0, space)) != "basic") {
        return nullptr;
    }
    const std::string_view given = TrimAscii(std::string_view(proxy_authorization).substr(space));
    std::lock_guard lock(session_list_->mutex);
    for (const std::shared_ptr<SessionState>& session : session_list_->sessions) {
        if (SameSecret(given, session->credential)) {
            return session;
        }
    }
    return nullptr;
}

void ForwardProxy::ReapFinished() {
    std::lock_guard lock(mutex_);
    for (auto at = connections_.begin(); at != connections_.end();) {
        if (at->done) {
            at->thread.join();
            at = connections_.erase(at);
        } else {
            ++at;
        }
    }
}

void ForwardProxy::AcceptLoop() {
    std::vector<bool> ready;
    while (WaitReadable({listener_.fd(), woken_.fd()}, std::chrono::milliseconds(-1), ready) &&
           !ready[1]) {
        if (!ready[0]) {
            continue;
        }
        TcpSocket client = AcceptFrom(listener_);
        if (!client.valid()) {
            continue;
        }
        ReapFinished();
        std::unique_lock lock(mutex_);
        if (connections_.size() >= kMaxProxyConnections) {
            lock.unlock();
            client.SendAll(ProxyAnswer(503, "Service Unavailable", "too many connections"),
                           kBusyAnswerWait, woken_.fd());
            continue;
        }
        Connection& connection = connections_.emplace_back();
        try {
            connection.thread =
                std::thread([this, &connection, client = std::move(client)]() mutable {
                    Serve(std::move(client));
                    connection.done = true;
                });
        } catch (const std::system_error&) {
            // No thread to be had: the connection is dropped (its socket with the lambda).
            connections_.pop_back();
        }
    }
}

void ForwardProxy::Serve(TcpSocket client) {
    std::string head;
    std::string leftover;
    const ProxyHeadRead read = ReadProxyHead(client, woken_.fd(), head, leftover);
    if (read != ProxyHeadRead::kRead) {
        if (read == ProxyHeadRead::kTooLarge) {
            AnswerAndClose(client,
                           ProxyAnswer(431, "Request Header Fields Too Large", "head too large"),
                           woken_.fd());
        }
        return;
    }
    const ProxyRequestParse parse = ParseProxyRequest(head);
    if (!parse.request) {
        AnswerAndClose(client,
                       ProxyAnswer(parse.status, parse.status == 400 ? "Bad Request" : "Too Large",
                                   parse.reason),
                       woken_.fd());
        return;
    }
    const std::shared_ptr<SessionState> session = Authorize(parse.request->proxy_authorization);
    if (!session) {
        AnswerAndClose(client,
                       ProxyAnswer(407, "Proxy Authentication Required",
                                   "this proxy serves the player service's own helpers only", true),
                       woken_.fd());
        return;
    }
    Forward(client, *parse.request, std::move(leftover), session);
}

void ForwardProxy::Forward(TcpSocket& client, const ProxyRequest& request, std::string leftover,
                           const std::shared_ptr<SessionState>& session) {
    const int wake = woken_.fd();
    const ProxyRules& rules = session->rules;
    if (!rules.cookie_site.empty() && !OnCopiedSite(rules.cookie_site, request.host)) {
        session->Refused(ProxyRefusalKind::kOtherSite, request.host);
        AnswerAndClose(client,
                       ProxyAnswer(403, "Forbidden",
                                   "another site than the copied one, with the user's cookies"),
                       wake);
        return;
    }
    const CheckedDestination checked =
        CheckDestination(request.host, rules.users_host, seams_.resolve);
    if (checked.address.empty()) {
        if (checked.refused) {
            session->Refused(ProxyRefusalKind::kInternal, request.host);
        }
        AnswerAndClose(client,
                       ProxyAnswer(checked.refused ? 403 : 502,
                                   checked.refused ? "Forbidden" : "Bad Gateway", checked.error),
                       wake);
        return;
    }
    ProxyEndpoint endpoint{checked.address, request.port};
    if (seams_.route) {
        endpoint = seams_.route(endpoint);
    }
    std::string error;
    TcpSocket upstream =
        ConnectTo(endpoint.address, endpoint.port, kProxyConnectTimeout, wake, error);
    if (!upstream.valid()) {
        AnswerAndClose(
            client,
            ProxyAnswer(502, "Bad Gateway", "cannot connect to " + request.host + ": " + error),
            wake);
        return;
    }
    const bool sent = request.tunnel ? client.SendAll("HTTP/1.1 200 Connection established\r\n\r\n",
                                                      kProxyIdleTimeout, wake) &&
                                           upstream.SendAll(leftover, kProxyIdleTimeout, wake)
                                     : upstream.SendAll(UpstreamHead(request) + leftover,
                                                        kProxyIdleTimeout, wake);
    if (sent) {
        PumpBytes(client, upstream, wake);
    }
}

}  // namespace miravue::player_service
