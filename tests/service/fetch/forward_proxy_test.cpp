// The service's forward proxy against real servers on 127.0.0.1. Names resolve through a seam
// (a public-looking address for "video.test"), and the proxy's dialler routes that address to a
// local server once every check has been made: the rules are the proxy's own, untouched.
#include "fetch/forward_proxy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/local_server.h"
#include "support/raw_connection.h"
#include "text/base64.h"

namespace miravue::player_service {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char* kPublic = "203.0.113.10";  // a documentation address: public to the rules
constexpr const char* kOtherPublic = "203.0.113.20";

// A site out on the internet, as the rules see it: it answers and counts what it was asked.
struct Site {
    LocalServer local;
    std::atomic<int> requests{0};
    std::mutex mutex;
    std::vector<std::string> cookies;
    int port = 0;

    explicit Site(const std::string& body) {
        local.server.Get(
            ".*", [this, body](const httplib::Request& request, httplib::Response& response) {
                ++requests;
                {
                    std::lock_guard lock(mutex);
                    cookies.push_back(request.get_header_value("Cookie"));
                }
                if (request.path == "/to-internal") {
                    response.set_redirect(request.get_param_value("to"));
                    return;
                }
                response.set_content(
                    body + " " + request.path + " host=" + request.get_header_value("Host"),
                    "text/plain");
            });
        port = local.Start();
    }
};

class ForwardProxyTest : public testing::Test {
  public:  // the table's rows act through it
    void SetUp() override {
        ASSERT_GT(site_.port, 0);
        ASSERT_GT(other_site_.port, 0);
        ASSERT_GT(internal_.port, 0);
        names_ = {{"video.test", {kPublic}},
                  {"api.video.test", {kPublic}},
                  {"cdn.other.test", {kOtherPublic}},
                  {"inside.test", {"127.0.0.1"}},
                  {"nas.test", {"127.0.0.1"}}};
        ForwardProxy::Seams seams;
        seams.resolve = [this](const std::string& host) {
            std::lock_guard lock(names_mutex_);
            ++resolved_[host];
            const auto found = names_.find(host);
            if (found != names_.end()) {
                return found->second;
            }
            // A literal stands for itself, as the system's resolver has it.
            const bool literal = host.find_first_not_of("0123456789.:abcdef") == std::string::npos;
            return literal ? std::vector<std::string>{host} : std::vector<std::string>();
        };
        // Each checked address to the server that stands for it; internal ones to the
        // internal server, whatever port was asked.
        seams.route = [this](const ProxyEndpoint& checked) {
            if (checked.address == kPublic) {
                return ProxyEndpoint{"127.0.0.1", site_.port};
            }
            if (checked.address == kOtherPublic) {
                return ProxyEndpoint{"127.0.0.1", other_site_.port};
            }
            return ProxyEndpoint{"127.0.0.1", internal_.port};
        };
        std::string error;
        proxy_ = ForwardProxy::Start(error, seams);
        ASSERT_TRUE(proxy_) << error;
    }

    void Rename(const std::string& host, std::vector<std::string> addresses) {
        std::lock_guard lock(names_mutex_);
        names_[host] = std::move(addresses);
    }

    HostResolver Names() {
        return [this](const std::string& host) {
            std::lock_guard lock(names_mutex_);
            return names_[host];
        };
    }

    // The credential a session's proxy address carries, as Proxy-Authorization sends it.
    static std::string Credential(const ForwardProxy::Session& session) {
        const std::string url = session.ProxyUrl();
        const size_t start = url.find("//") + 2;
        return "Proxy-Authorization: Basic " + Base64(url.substr(start, url.find('@') - start)) +
               "\r\n";
    }

    std::string Send(const std::string& request) { return Exchange(proxy_->port(), request); }

    std::string Get(const ForwardProxy::Session& session, const std::string& url,
                    const std::string& fields = "") {
        return Send("GET " + url + " HTTP/1.1\r\nHost: x\r\n" + Credential(session) + fields +
                    "\r\n");
    }

    // A CONNECT, and right behind it a plain request of the server through the tunnel: what
    // comes back is the proxy's answer, then the server's.
    std::string Tunnel(const ForwardProxy::Session& session, const std::string& authority) {
        RawConnection connection(proxy_->port());
        connection.Send("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n" +
                        Credential(session) + "\r\nGET /through HTTP/1.1\r\nHost: " + authority +
                        "\r\nConnection: close\r\n\r\n");
        return connection.ReadUntilClosed();
    }

    Site site_{"site"};
    Site other_site_{"other"};
    Site internal_{"internal"};
    std::mutex names_mutex_;
    std::map<std::string, std::vector<std::string>> names_;
    std::map<std::string, int> resolved_;
    std::unique_ptr<ForwardProxy> proxy_;
};

struct ProxyCase {
    const char* name;
    // Sends the row's requests through the proxy; returns the last answer.
    std::function<std::string(ForwardProxyTest&)> send;
    int status;
    std::string in_answer;  // what the answer holds
    int internal_requests;  // what the internal server must have been asked
    int other_site_requests;
};

void PrintTo(const ProxyCase& c, std::ostream* os) {
    *os << c.name;
}

class ForwardProxyTableTest : public ForwardProxyTest,
                              public testing::WithParamInterface<ProxyCase> {};

TEST_P(ForwardProxyTableTest, AppliesTheServicesDestinationRules) {
    const std::string answer = GetParam().send(*this);
    EXPECT_EQ(StatusOf(answer), GetParam().status) << answer.substr(0, 300);
    EXPECT_THAT(answer, HasSubstr(GetParam().in_answer));
    EXPECT_EQ(internal_.requests, GetParam().internal_requests);
    EXPECT_EQ(other_site_.requests, GetParam().other_site_requests);
}

ProxyRules UsersHost(ForwardProxyTest& fixture, const std::string& host) {
    return ProxyRules{PinnedHost(host, fixture.Names()), ""};
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ForwardProxyTableTest,
    testing::Values(
        ProxyCase{"PlainHttp",
                  [](ForwardProxyTest& f) {
                      const auto session = f.proxy_->Open(UsersHost(f, "video.test"));
                      return f.Get(session, "http://video.test/watch?v=1");
                  },
                  200, "site /watch host=video.test", 0, 0},
        ProxyCase{"Connect",
                  [](ForwardProxyTest& f) {
                      const auto session = f.proxy_->Open(UsersHost(f, "video.test"));
                      const std::string answer = f.Tunnel(session, "video.test:443");
                      EXPECT_THAT(answer, HasSubstr("HTTP/1.1 200 Connection established"));
                      return answer.substr(answer.find("\r\n\r\n") + 4);
                  },
                  200, "site /through", 0, 0},
        ProxyCase{"NoCredential",
                  [](ForwardProxyTest& f) {
                      return f.Send("GET http://video.test/ HTTP/1.1\r\nHost: video.test\r\n\r\n");
                  },
                  407, "Proxy-Authenticate: Basic", 0, 0},
        ProxyCase{"WrongCredential",
                  [](ForwardProxyTest& f) {
                      const auto session = f.proxy_->Open(UsersHost(f, "video.test"));
                      return f.Send(
                          "CONNECT video.test:443 HTTP/1.1\r\nProxy-Authorization: "
                          "Basic " +
                          Base64("miravue:guess") + "\r\n\r\n");
                  },
                  407, "", 0, 0},
        ProxyCase{"CredentialOfARunThatEnded",
                  [](ForwardProxyTest& f) {
                      std::string credential;
                      {
                          const auto session = f.proxy_->Open(UsersHost(f, "video.test"));
                          credential = ForwardProxyTest::Credential(session);
                      }
                      return f.Send("GET http://video.test/ HTTP/1.1\r\n" + credential + "\r\n");
                  },
                  407, "", 0, 0},
        // What a web page can send to a port on 127.0.0.1: no credential, and origin form.
        ProxyCase{"OriginFormAsAPageSendsIt",
                  [](ForwardProxyTest& f) {
                      const auto session = f.proxy_->Open(UsersHost(f, "video.test"));
                      return f.Send("GET /watch HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                    ForwardProxyTest::Credential(session) + "\r\n");
                  },
                  400, "absolute http://", 0, 0},
        ProxyCase{"InternalAddress",
                  [](ForwardProxyTest& f) {
                      const auto session = f.proxy_->Open(UsersHost(f, "video.test"));
                      const std::string answer = f.Get(session, "http://127.0.0.1:22/");
                      EXPECT_EQ(session.Refusals().size(), 1u);
                      return answer;
                  },
                  403, "local network", 0, 0},
        ProxyCase{"InternalAddressThroughConnect",
                  [](ForwardProxyTest& f) {
                      const auto session = f.proxy_->Open(UsersHost(f, "video.test"));
                      return f.Tunnel(session, "inside.test:443");
                  },
                  403, "local network", 0, 0},
        // The site answers with a redirect, which the client follows with a new request.
        ProxyCase{"RedirectToInternal",
                  [](ForwardProxyTest& f) {
                      const auto session = f.proxy_->Open(UsersHost(f, "video.test"));
                      f.Rename("localhost", {"127.0.0.1"});
                      const std::string first = f.Get(
                          session, "http://video.test/to-internal?to=http://localhost/secret");
                      EXPECT_EQ(StatusOf(first), 302);
                      EXPECT_THAT(first, HasSubstr("Location: http://localhost/secret"));
                      return f.Get(session, "http://localhost/secret");
                  },
                  403, "local network", 0, 0},
        // A name that first resolves out on the internet and then to this machine.
        ProxyCase{"RebindingOfAnotherHost",
                  [](ForwardProxyTest& f) {
                      const auto session = f.proxy_->Open(UsersHost(f, "video.test"));
                      f.Rename("rebind.test", {kPublic});
                      EXPECT_EQ(StatusOf(f.Get(session, "http://rebind.test/first")), 200);
                      f.Rename("rebind.test", {"127.0.0.1"});
                      return f.Get(session, "http://rebind.test/second");
                  },
                  403, "local network", 0, 0},
        ProxyCase{"RebindingOfTheUsersHost",
                  [](ForwardProxyTest& f) {
                      f.Rename("mine.test", {kPublic});
                      const auto session = f.proxy_->Open(UsersHost(f, "mine.test"));
                      EXPECT_EQ(StatusOf(f.Get(session, "http://mine.test/first")), 200);
                      f.Rename("mine.test", {"127.0.0.1"});
                      return f.Get(session, "http://mine.test/second");
                  },
                  200, "site /second", 0, 0},
        ProxyCase{"UsersHostAtItsPinnedInternalAddress",
                  [](ForwardProxyTest& f) {
                      const auto session = f.proxy_->Open(UsersHost(f, "nas.test"));
                      return f.Get(session, "http://nas.test/film.mp4");
                  },
                  200, "internal /film.mp4", 1, 0},
        ProxyCase{"AnInternalLiteralIsNotTheUsersName",
                  [](ForwardProxyTest& f) {
                      f.Rename("moved.test", {kPublic});
                      const auto session = f.proxy_->Open(UsersHost(f, "moved.test"));
                      EXPECT_EQ(StatusOf(f.Get(session, "http://moved.test/")), 200);
                      return f.Get(session, "http://127.0.0.1/");
                  },
                  403, "local network", 0, 0},
        ProxyCase{
            "CookiesStayOnTheCopiedSite",
            [](ForwardProxyTest& f) {
                const auto session = f.proxy_->Open(
                    ProxyRules{PinnedHost("video.test", f.Names()), "www.video.test"});
                EXPECT_EQ(StatusOf(f.Get(session, "http://api.video.test/x", "Cookie: s=1\r\n")),
                          200);
                const std::string answer =
                    f.Get(session, "http://cdn.other.test/y", "Cookie: s=1\r\n");
                const std::vector<ProxyRefusal> refusals = session.Refusals();
                EXPECT_EQ(refusals.size(), 1u);
                EXPECT_TRUE(!refusals.empty() && refusals[0].kind == ProxyRefusalKind::kOtherSite &&
                            refusals[0].host == "cdn.other.test");
                return answer;
            },
            403, "another site", 0, 0},
        ProxyCase{"CookiesStayOnTheCopiedSiteThroughConnect",
                  [](ForwardProxyTest& f) {
                      const auto session = f.proxy_->Open(
                          ProxyRules{PinnedHost("video.test", f.Names()), "www.video.test"});
                      return f.Tunnel(session, "cdn.other.test:443");
                  },
                  403, "another site", 0, 0},
        ProxyCase{"WithoutCookiesOtherSitesAreReached",
                  [](ForwardProxyTest& f) {
                      const auto session = f.proxy_->Open(UsersHost(f, "video.test"));
                      return f.Get(session, "http://cdn.other.test/y");
                  },
                  200, "other /y", 0, 1},
        ProxyCase{"UnknownName",
                  [](ForwardProxyTest& f) {
                      const auto session = f.proxy_->Open(UsersHost(f, "video.test"));
                      return f.Get(session, "http://nowhere.test/");
                  },
                  502, "could not be resolved", 0, 0},
        ProxyCase{"HugeHead",
                  [](ForwardProxyTest& f) {
                      const auto session = f.proxy_->Open(UsersHost(f, "video.test"));
                      return f.Get(session, "http://video.test/",
                                   "X-Pad: " + std::string(kMaxProxyHeadBytes, 'x') + "\r\n");
                  },
                  431, "", 0, 0}),
    [](const testing::TestParamInfo<ProxyCase>& test) { return std::string(test.param.name); });

// The proxy's own credential never reaches the server.
TEST_F(ForwardProxyTest, TheCredentialStaysWithTheProxy) {
    LocalServer echo;
    std::string seen;
    echo.server.Get("/", [&seen](const httplib::Request& request, httplib::Response& response) {
        seen = request.get_header_value("Proxy-Authorization") + "|" +
               request.get_header_value("Proxy-Connection");
        response.set_content("ok", "text/plain");
    });
    const int port = echo.Start();
    ASSERT_GT(port, 0);
    std::string error;
    ForwardProxy::Seams seams;
    seams.resolve = [](const std::string&) { return std::vector<std::string>{kPublic}; };
    seams.route = [port](const ProxyEndpoint&) { return ProxyEndpoint{"127.0.0.1", port}; };
    const auto proxy = ForwardProxy::Start(error, seams);
    ASSERT_TRUE(proxy) << error;
    const auto session = proxy->Open(ProxyRules{});
    const std::string answer =
        Exchange(proxy->port(), "GET http://video.test/ HTTP/1.1\r\n" + Credential(session) +
                                    "Proxy-Connection: keep-alive\r\n\r\n");
    EXPECT_EQ(StatusOf(answer), 200) << answer;
    EXPECT_EQ(seen, "|");
}

// More connections than it serves are told so at once; the ones it holds end with it.
TEST_F(ForwardProxyTest, ConnectionsAreBoundedAndAStopEndsThemAll) {
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (size_t i = 0; i < kMaxProxyConnections; ++i) {
        idle.push_back(std::make_unique<RawConnection>(proxy_->port()));
        ASSERT_TRUE(idle.back()->connected());
        ASSERT_TRUE(idle.back()->Send("GET http://video.test/ HTTP/1.1\r\n"));  // never ends
    }
    const auto session = proxy_->Open(UsersHost(*this, "video.test"));
    // Taken in the order they came: this one finds every place held.
    EXPECT_EQ(StatusOf(Get(session, "http://video.test/")), 503);
    EXPECT_EQ(site_.requests, 0);
    proxy_.reset();  // returns: every connection's wait is woken
    for (const auto& connection : idle) {
        // Closed, or reset when the proxy had not read the head yet; not left to the read's
        // own time limit.
        bool closed = false;
        connection->ReadUntilClosed(&closed);
        EXPECT_TRUE(closed || errno == ECONNRESET) << std::strerror(errno);
    }
}

TEST_F(ForwardProxyTest, AStopEndsAnOpenTunnel) {
    const auto session = proxy_->Open(UsersHost(*this, "video.test"));
    RawConnection tunnel(proxy_->port());
    // The server keeps this connection open after its answer.
    ASSERT_TRUE(tunnel.Send("CONNECT video.test:443 HTTP/1.1\r\n" + Credential(session) +
                            "\r\nGET /kept HTTP/1.1\r\nHost: video.test\r\n\r\n"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (site_.requests == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(site_.requests, 1);
    proxy_.reset();
    bool closed = false;
    tunnel.ReadUntilClosed(&closed);
    EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace miravue::player_service
