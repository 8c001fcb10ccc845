#pragma once
// The forward proxy that the service's helpers fetch through (yt-dlp, which would otherwise
// follow a page's redirects anywhere). It listens on 127.0.0.1 only, serves only holders of a
// credential made for one helper run, and sends each request, plain http or a CONNECT tunnel,
// through the rules of the service's own fetches: the host is resolved here, checked, and the
// connection goes to the very address that was checked. TLS is tunnelled, never opened.

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fetch/pinned_host.h"
#include "fetch/proxy_exchange.h"
#include "fetch/proxy_refusal.h"
#include "fetch/proxy_request.h"
#include "os/tcp_socket.h"

namespace miravue::player_service {

// What one helper run may reach.
struct ProxyRules {
    PinnedHost users_host;  // the one host that may be internal, at its pinned addresses
    // Set when the run carries the user's browser cookies: the copied host, whose site is then
    // the only one reached, so that no redirect takes the cookies to another.
    std::string cookie_site;
};

// Where a checked address and port are dialled; tests route a public-looking address to a
// server of their own here, after every check has been made.
struct ProxyEndpoint {
    std::string address;
    int port = 0;
};
using ProxyRoute = std::function<ProxyEndpoint(const ProxyEndpoint& checked)>;

// yt-dlp opens a few connections at a time per page, and the service reads two pages at once.
inline constexpr size_t kMaxProxyConnections = 32;
inline constexpr std::chrono::seconds kProxyConnectTimeout{10};

class ForwardProxy {
  public:
    struct Seams {
        HostResolver resolve;  // empty: the system's resolver
        ProxyRoute route;      // empty: the checked endpoint itself
    };

    // Null, with `error`, when it cannot listen.
    static std::unique_ptr<ForwardProxy> Start(std::string& error, Seams seams = {});
    ~ForwardProxy();  // stops taking connections, ends those open, joins every thread
    ForwardProxy(const ForwardProxy&) = delete;
    ForwardProxy& operator=(const ForwardProxy&) = delete;

    int port() const { return port_; }

    struct SessionState;
    // The credentials that are valid now. A session may end after its proxy has (a helper run
    // that outlives a stop), so it finds the list through a weak reference, never the proxy.
    struct SessionList {
        std::mutex mutex;
        std::vector<std::shared_ptr<SessionState>> sessions;
    };
    // One helper run's credential; it stops working when the session goes.
    class Session {
      public:
        Session(Session&& other) noexcept;
        Session& operator=(Session&&) = delete;
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;
        ~Session();

        bool ok() const { return state_ != nullptr; }
        // "http://user:secret@127.0.0.1:port", for yt-dlp's --proxy.
        std::string ProxyUrl() const;
        // What the proxy refused this run, first ones first.
        std::vector<ProxyRefusal> Refusals() const;

      private:
        friend class ForwardProxy;
        Session(std::weak_ptr<SessionList> list, std::shared_ptr<SessionState> state);
        std::weak_ptr<SessionList> list_;
        std::shared_ptr<SessionState> state_;
    };

    // A session for one run; not ok() when the system gives no random bytes for its secret.
    Session Open(ProxyRules rules);

  private:
    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    ForwardProxy(Seams seams, TcpSocket listener, int port, TcpSocket waker, TcpSocket woken);
    void AcceptLoop();
    void Serve(TcpSocket client);
    void Forward(TcpSocket& client, const ProxyRequest& request, std::string leftover,
                 const std::shared_ptr<SessionState>& session);
    std::shared_ptr<SessionState> Authorize(const std::string& proxy_authorization);
    void ReapFinished();

    Seams seams_;
    TcpSocket listener_;
    int port_ = 0;
    TcpSocket waker_;  // a byte here wakes every wait: the proxy stops
    TcpSocket woken_;
    std::shared_ptr<SessionList> session_list_ = std::make_shared<SessionList>();
    std::mutex mutex_;  // the connections
    std::list<Connection> connections_;
    std::thread accepting_;  // last: it uses all of the above
};

}  // namespace miravue::player_service
