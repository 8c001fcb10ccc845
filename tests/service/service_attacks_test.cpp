// What a hostile web page, or another user's program, can send the service on 127.0.0.1: each
// row is one attack with the refusal it gets, a check that nothing was started for it, and a
// check that the key endpoint still answers the program afterwards.
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_torrent_streamer.h"
#include "local_server.h"
#include "pages/page_assets.h"
#include "raw_connection.h"
#include "resolve/media_kind.h"
#include "running_service.h"

namespace miravue::player_service {
namespace {

using testing::HasSubstr;
using testing::Not;

const std::string kHash(40, 'a');

// Counts what a resolver would have been asked.
class CountingResolver : public PageResolver {
  public:
    Resolution Resolve(const std::string&) override {
        ++calls;
        return Resolution{};
    }
    std::string Describe() override { return "counting"; }
    int calls = 0;
};

class ServiceAttacksTest : public testing::Test {
  public:  // the table's rows act through it
    void SetUp() override {
        internal_.server.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
            ++internal_requests_;
            response.set_content("internal", "text/plain");
        });
        internal_port_ = internal_.Start();
        ASSERT_GT(internal_port_, 0);
        auto torrents = std::make_unique<FakeTorrentStreamer>();
        torrents_ = torrents.get();
        torrents_->Put(kHash, {true, true, {"0123456789"}});
        auto resolver = std::make_unique<CountingResolver>();
        resolver_ = resolver.get();
        Engines engines;
        engines.page_resolver = std::move(resolver);
        engines.torrents = std::move(torrents);
        service_ = std::make_unique<RunningService>("service_attacks_test", std::move(engines));
        ASSERT_TRUE(service_->ok());
        port_ = service_->port();
        host_ = "127.0.0.1:" + std::to_string(port_);
    }

    std::string Get(const std::string& target, const std::string& headers = "") {
        return Exchange(port_, "GET " + target + " HTTP/1.1\r\nHost: " + host_ + "\r\n" + headers +
                                   "Connection: close\r\n\r\n");
    }

    void ExpectKeyStillAnswers() {
        const std::string key = Get("/key");
        EXPECT_EQ(StatusOf(key), 200) << key.substr(0, 200);
        EXPECT_THAT(key, HasSubstr("/play?k=" + service_->secret() + "&u="));
    }

    void ExpectNothingStarted() {
        EXPECT_TRUE(torrents_->added().empty());
        EXPECT_EQ(resolver_->calls, 0);
        EXPECT_EQ(internal_requests_, 0);
        EXPECT_THAT(service_->Log(), Not(HasSubstr(" EVENT ")));
    }

    LocalServer internal_;  // a service of the machine's own that no page may reach through us
    int internal_port_ = 0;
    std::atomic<int> internal_requests_{0};
    FakeTorrentStreamer* torrents_ = nullptr;
    CountingResolver* resolver_ = nullptr;
    std::unique_ptr<RunningService> service_;
    int port_ = 0;
    std::string host_;
};

struct Attack {
    const char* name;
    std::function<std::string(ServiceAttacksTest&)> send;
    int status;
    std::string not_in_answer;  // what must not come back
};

void PrintTo(const Attack& attack, std::ostream* os) {
    *os << attack.name;
}

class ServiceAttackTableTest : public ServiceAttacksTest,
                               public testing::WithParamInterface<Attack> {};

TEST_P(ServiceAttackTableTest, IsRefusedAndStartsNothing) {
    const std::string answer = GetParam().send(*this);
    EXPECT_EQ(StatusOf(answer), GetParam().status) << answer.substr(0, 300);
    if (!GetParam().not_in_answer.empty()) {
        EXPECT_THAT(answer, Not(HasSubstr(GetParam().not_in_answer)));
    }
    ExpectNothingStarted();
    ExpectKeyStillAnswers();
}

std::string Magnet() {
    return "magnet%3A%3Fxt%3Durn%3Abtih%3A" + kHash;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ServiceAttackTableTest,
    testing::Values(
        Attack{"LongPath",
               [](ServiceAttacksTest& fixture) {
                   return fixture.Get("/page/" + std::string(30000, 'A'));
               },
               414, ""},
        Attack{"LongRangeHeader",
               [](ServiceAttacksTest& fixture) {
                   return fixture.Get("/page/player.js",
                                      "Range: bytes=" + std::string(32000, '0') + "-\r\n");
               },
               400, ""},
        Attack{"ManyRanges",
               [](ServiceAttacksTest& fixture) {
                   std::string ranges = "bytes=0-";
                   while (ranges.size() < 8000) {
                       ranges += ",0-";
                   }
                   const std::string answer =
                       fixture.Get("/page/player.js", "Range: " + ranges + "\r\n");
                   // The whole asset once, not a copy of it for every range.
                   const PageAsset* asset = FindPageAsset("player.js");
                   EXPECT_LT(answer.size(), asset->bytes.size() + 2000);
                   return answer;
               },
               200, "multipart/byteranges"},
        Attack{"HugeHeaderLine",
               [](ServiceAttacksTest& fixture) {
                   return fixture.Get("/key", "X-Pad: " + std::string(4 << 20, 'x') + "\r\n");
               },
               400, ""},
        Attack{"ManyHeaders",
               [](ServiceAttacksTest& fixture) {
                   std::string headers;
                   for (int i = 0; i < 300; ++i) {
                       headers += "X-" + std::to_string(i) + ": 1\r\n";
                   }
                   return fixture.Get("/key", headers);
               },
               400, ""},
        Attack{"ForeignHost",
               [](ServiceAttacksTest& fixture) {
                   return Exchange(fixture.port_, "GET /key HTTP/1.1\r\nHost: evil.example:" +
                                                      std::to_string(fixture.port_) +
                                                      "\r\nConnection: close\r\n\r\n");
               },
               421, "evil.example"},
        Attack{"MagnetWithoutSecret",
               [](ServiceAttacksTest& fixture) {
                   const std::string answer = fixture.Get("/play?u=" + Magnet());
                   EXPECT_THAT(answer, HasSubstr("Open this in Miravue"));
                   return answer;
               },
               200, "data-hash"},
        Attack{"ResolveWithoutSecret",
               [](ServiceAttacksTest& fixture) {
                   return fixture.Get("/resolve?u=http%3A%2F%2F127.0.0.1%2Fwatch.html");
               },
               403, ""},
        Attack{"ProbeOfAnInternalServiceWithoutSecret",
               [](ServiceAttacksTest& fixture) {
                   return fixture.Get("/probe?url=http%3A%2F%2F127.0.0.1%3A" +
                                      std::to_string(fixture.internal_port_) + "%2Fsecret");
               },
               403, "internal"},
        Attack{"StreamWithoutSecret",
               [](ServiceAttacksTest& fixture) { return fixture.Get("/stream/" + kHash + "/0"); },
               403, "0123456789"},
        Attack{"StatusWithoutSecret",
               [](ServiceAttacksTest& fixture) {
                   return fixture.Get("/torrent/" + kHash + "/status");
               },
               403, "file0"},
        Attack{"EventWithoutSecret",
               [](ServiceAttacksTest& fixture) {
                   return Exchange(fixture.port_, "POST /event HTTP/1.1\r\nHost: " + fixture.host_ +
                                                      "\r\nContent-Length: 2\r\nConnection: "
                                                      "close\r\n\r\n{}");
               },
               403, ""},
        Attack{"ChunkedEvent",
               [](ServiceAttacksTest& fixture) {
                   return Exchange(fixture.port_,
                                   "POST /event HTTP/1.1\r\nHost: " + fixture.host_ +
                                       "\r\nCookie: miravue_k=" + fixture.service_->secret() +
                                       "\r\nTransfer-Encoding: chunked\r\nConnection: "
                                       "close\r\n\r\n" +
                                       "10000\r\n" + std::string(65536, '{'));
               },
               411, ""},
        Attack{"EventWithoutLength",
               [](ServiceAttacksTest& fixture) {
                   return Exchange(fixture.port_,
                                   "POST /event HTTP/1.1\r\nHost: " + fixture.host_ +
                                       "\r\nCookie: miravue_k=" + fixture.service_->secret() +
                                       "\r\nConnection: close\r\n\r\n" + std::string(100000, '{'));
               },
               411, ""},
        Attack{"LargeEvent",
               [](ServiceAttacksTest& fixture) {
                   return Exchange(fixture.port_,
                                   "POST /event HTTP/1.1\r\nHost: " + fixture.host_ +
                                       "\r\nCookie: miravue_k=" + fixture.service_->secret() +
                                       "\r\nContent-Length: 536870912\r\nConnection: "
                                       "close\r\n\r\n{");
               },
               413, ""}),
    [](const testing::TestParamInfo<Attack>& test) { return std::string(test.param.name); });

TEST_F(ServiceAttacksTest, TheProgramsOwnPlayStillWorks) {
    const std::string page = Get("/play?k=" + service_->secret() + "&u=" + Magnet());
    EXPECT_EQ(StatusOf(page), 200);
    EXPECT_THAT(page, HasSubstr("data-hash=\"" + kHash + "\""));
    EXPECT_THAT(page, HasSubstr("Set-Cookie: miravue_k=" + service_->secret()));
    EXPECT_THAT(page, HasSubstr("X-Content-Type-Options: nosniff"));
    EXPECT_THAT(page, HasSubstr("Content-Security-Policy: frame-ancestors 'none'"));
    EXPECT_EQ(torrents_->added(), std::vector<std::string>{kHash});
}

// The connection's ends are the service's own knowledge: header fields named like them, which
// httplib would find first, neither let another user in nor keep this one out.
TEST_F(ServiceAttacksTest, HeaderFieldsNamedLikeTheConnectionsEndsChangeNothing) {
    const std::string key = Get("/key",
                                "LOCAL_ADDR: 10.9.8.7\r\nLOCAL_PORT: 1\r\nREMOTE_ADDR: "
                                "10.9.8.6\r\nREMOTE_PORT: 2\r\n");
    EXPECT_EQ(StatusOf(key), 200) << key.substr(0, 300);
    EXPECT_THAT(key, HasSubstr("/play?k=" + service_->secret() + "&u="));
}

// A server the user named that answers with a redirect no browser would follow: the probe
// reports it unreachable, and the service lives on.
TEST_F(ServiceAttacksTest, AProbeOfAServerWithAHugeRedirectEndsCleanly) {
    LocalServer redirecting;
    redirecting.server.Get("/v.mp4", [](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", "/" + std::string(40000, 'a'));
    });
    const int port = redirecting.Start();
    ASSERT_GT(port, 0);
    const auto probe = service_->PageClient()->Get("/probe?url=http%3A%2F%2F127.0.0.1%3A" +
                                                   std::to_string(port) + "%2Fv.mp4");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->status, 200);
    const auto json = nlohmann::json::parse(probe->body, nullptr, false);
    ASSERT_TRUE(json.is_object()) << probe->body;
    EXPECT_FALSE(json.value("reached", true)) << probe->body;
    ExpectKeyStillAnswers();
}

// Connections that never finish their request hold no worker: however many there are, the
// program's F9 is answered while they wait.
TEST_F(ServiceAttacksTest, SlowClientsLeaveTheKeyAnswered) {
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port_));
        ASSERT_TRUE(slow.back()->connected());
        // A head that is never finished, a byte at a time as slowloris sends it.
        ASSERT_TRUE(slow.back()->Send("GET /key HTTP/1.1\r\nHost: " + host_ + "\r\nX-"));
    }
    ExpectKeyStillAnswers();
    EXPECT_EQ(StatusOf(Get("/play?u=" + Magnet())), 200);
    ExpectNothingStarted();
}

// Every worker for streams waits on a torrent's pieces: the key endpoint and the play page have
// workers of their own.
TEST_F(ServiceAttacksTest, PendingStreamsLeaveTheKeyAndThePageAnswered) {
    torrents_->HoldReads();
    constexpr int kStreams = 80;  // more than there are workers for them
    std::vector<std::unique_ptr<RawConnection>> streams;
    for (int i = 0; i < kStreams; ++i) {
        streams.push_back(std::make_unique<RawConnection>(port_));
        ASSERT_TRUE(streams.back()->Send("GET /stream/" + kHash + "/0 HTTP/1.1\r\nHost: " + host_ +
                                         "\r\nCookie: miravue_k=" + service_->secret() +
                                         "\r\nRange: bytes=0-\r\n\r\n"));
    }
    ASSERT_TRUE(torrents_->WaitForHeldReads(64, std::chrono::seconds(30)));
    ExpectKeyStillAnswers();
    const std::string page = Get("/play?k=" + service_->secret() + "&u=" + Magnet());
    EXPECT_EQ(StatusOf(page), 200);
    EXPECT_THAT(page, HasSubstr("data-hash=\"" + kHash + "\""));
    torrents_->LetReadsGo();
    // Once the pieces come, every stream is answered, those that queued as well.
    for (const auto& stream : streams) {
        EXPECT_THAT(stream->ReadAnswer(), HasSubstr("0123456789"));
    }
}

// A page whose media the resolver finds on another host of this machine: the relay does not
// fetch it, so nothing of that host's answers reaches the page.
class InternalMediaResolver : public PageResolver {
  public:
    explicit InternalMediaResolver(std::string url) : url_(std::move(url)) {}
    Resolution Resolve(const std::string&) override {
        Resolution resolution;
        resolution.ok = true;
        resolution.media.url = url_;
        resolution.media.type = MediaTypeFromUrl(url_);
        resolution.media.headers = {{"Referer", "http://127.0.0.1/page.html"}};
        return resolution;
    }
    std::string Describe() override { return "internal"; }

  private:
    std::string url_;
};

TEST_F(ServiceAttacksTest, TheRelayFetchesNoInternalHostThePageDidNotName) {
    Engines engines;
    engines.page_resolver = std::make_unique<InternalMediaResolver>(
        "http://localhost:" + std::to_string(internal_port_) + "/secret.mp4");
    RunningService service("service_attacks_relay_test", std::move(engines));
    ASSERT_TRUE(service.ok());
    const auto client = service.PageClient();
    const auto resolved = client->Get("/resolve?u=http%3A%2F%2F127.0.0.1%2Fpage.html");
    ASSERT_TRUE(resolved);
    const auto json = nlohmann::json::parse(resolved->body);
    ASSERT_TRUE(json.value("relayed", false)) << resolved->body;
    const auto relayed = client->Get(json["src"].get<std::string>());
    ASSERT_TRUE(relayed);
    EXPECT_EQ(relayed->status, 403);
    EXPECT_THAT(relayed->body, Not(HasSubstr("internal")));
    EXPECT_EQ(internal_requests_, 0);
}

// Another user of the machine reaches 127.0.0.1 as well. As root, the test can be that user.
TEST_F(ServiceAttacksTest, AnotherUsersProgramIsRefused) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to run a client as another user";
    }
    if (std::system("command -v setpriv >/dev/null && command -v curl >/dev/null") != 0) {
        GTEST_SKIP() << "needs setpriv and curl";
    }
    const std::string command =
        "setpriv --reuid=65534 --regid=65534 --clear-groups curl -s -o /dev/null -w "
        "'%{http_code}' http://" +
        host_ + "/key";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char output[16] = {};
    const size_t got = std::fread(output, 1, sizeof output - 1, pipe);
    ::pclose(pipe);
    EXPECT_EQ(std::string(output, got), "403");
    ExpectKeyStillAnswers();
}

}  // namespace
}  // namespace miravue::player_service
