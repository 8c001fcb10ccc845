// What a hostile web page, or another user's program, can send the service on 127.0.0.1: each
// row is one attack with the refusal it gets, a check that nothing was started for it, and a
// check that the key endpoint still answers the program afterwards.
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "http/page_store.h"
#include "pages/page_assets.h"
#include "resolve/media_kind.h"
#include "resolve/ytdlp_resolver.h"
#include "support/fake_torrent_streamer.h"
#include "support/local_server.h"
#include "support/raw_connection.h"
#include "support/running_service.h"

namespace miravue::player_service {
namespace {

using testing::HasSubstr;
using testing::Not;

// Forty 'a' characters, a valid lowercase hex hash. The fake streamer is given this hash in SetUp,
// so a row naming it would reach real torrent data unless the service refuses it first.
const std::string kHash(40, 'a');

// Counts what a resolver would have been asked.
class CountingResolver : public PageResolver {
  public:
    // Counts every call and returns a default Resolution. ExpectNothingStarted requires the count
    // to stay at zero.
    Resolution Resolve(const std::string&) override {
        ++calls;
        return Resolution{};
    }
    std::string Describe() override { return "counting"; }
    int calls = 0;
};

// Sets up the ground each row attacks. It starts an internal HTTP server standing for another
// local service, a running service with a fake torrent streamer and the counting resolver, and one
// recorded play in the history. The baselines taken at the end of SetUp are what
// ExpectNothingStarted compares against.
class ServiceAttacksTest : public testing::Test {
  public:  // the table's rows act through it
    void SetUp() override {
        // Every path on the internal server counts a hit and answers "internal", the text that
        // rows then require to be absent from their answers.
        internal_.server.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
            ++internal_requests_;
            response.set_content("internal", "text/plain");
        });
        // A positive port is required before anything else is set up.
        internal_port_ = internal_.Start();
        ASSERT_GT(internal_port_, 0);
        auto torrents = std::make_unique<FakeTorrentStreamer>();
        // Raw pointers are kept before the unique_ptrs move into Engines. The service owns both
        // engines, and the fixture only observes them while service_ is alive.
        torrents_ = torrents.get();
        // kHash is known with one file whose streamed bytes are the ten digits. Several rows
        // require those bytes never to come back.
        torrents_->Put(kHash, {true, true, {"0123456789"}});
        auto resolver = std::make_unique<CountingResolver>();
        resolver_ = resolver.get();
        Engines engines;
        engines.page_resolver = std::move(resolver);
        engines.torrents = std::move(torrents);
        // Removes any history left in this process's directory before the service opens its file
        // there.
        std::filesystem::remove_all(history_dir_);
        // Default gate limits, with history kept under the per-process temp directory.
        service_ = std::make_unique<RunningService>("service_attacks_test", std::move(engines),
                                                    GateLimits{}, history_dir_ / "history.json");
        ASSERT_TRUE(service_->ok());
        port_ = service_->port();
        // The Host value every fixture request sends. It matches the service's own address and
        // port, so the Host check passes and rows reach the checks after it.
        host_ = "127.0.0.1:" + std::to_string(port_);
        // One play in the history, reported as the program's own page reports it.
        const auto reported = service_->PageClient(kFilm)->Post(
            "/event",
            R"({"type":"pause","history":true,"address":"http://films.example/a.mp4",)"
            R"("time":65.0,"duration":600.0})",
            "application/json");
        // The 204 shows the event was accepted; without it, history_before_ would hold no play for
        // the rows to protect.
        ASSERT_TRUE(reported);
        ASSERT_EQ(reported->status, 204);
        // Baselines: ExpectNothingStarted compares the history file text and the count of EVENT
        // log lines against these.
        history_before_ = History();
        ASSERT_THAT(history_before_, HasSubstr("films.example"));
        events_before_ = Events();
    }
    void TearDown() override {
        // The service is stopped before its directory is removed, so nothing writes the history
        // file after the removal.
        service_.reset();
        std::filesystem::remove_all(history_dir_);
    }

    // A page the program opened for `encoded_address`; what opening it added is forgotten, so
    // that a row sees only what the attack does.
    std::string OpenPage(const std::string& encoded_address) {
        const std::string token = service_->OpenPage(encoded_address);
        // Page tokens are 32 characters, so any other length shows the page was not opened.
        EXPECT_EQ(token.size(), 32u);
        // Opening a magnet page adds its torrent to the fake. Forgetting that add here lets
        // ExpectNothingStarted require added() to be empty for the attack alone.
        torrents_->ForgetAdded();
        return token;
    }
    // The stream address the torrent page of kHash is handed for its file 0.
    std::string StreamCapability() {
        httplib::Client page("127.0.0.1", port_);
        // A plain client carrying a magnet page's header asks for the stream path. The path it
        // gets back works later without any page header.
        page.set_default_headers({{"X-Miravue-Page", OpenPage(Magnet())}});
        return StreamPath(page, kHash, 0);
    }
    // The magnet link for kHash, already percent-encoded for a u parameter.
    static std::string Magnet() { return "magnet%3A%3Fxt%3Durn%3Abtih%3A" + kHash; }

    std::string History() const {
        // The history file is read whole in binary, so its text compares byte for byte with the
        // baseline.
        std::ifstream in(history_dir_ / "history.json", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    size_t Events() const {
        const std::string log = service_->Log();
        size_t count = 0;
        // Searching again from at + 1 finds each " EVENT " once, so two logged events give 2.
        for (size_t at = log.find(" EVENT "); at != std::string::npos;
             at = log.find(" EVENT ", at + 1)) {
            ++count;
        }
        return count;
    }

    std::string Get(const std::string& target, const std::string& headers = "") {
        // A hand-written HTTP/1.1 request for Exchange, whose raw answer includes the status line
        // and headers. Each line in headers must end in CRLF, and Connection: close ends the
        // exchange after one answer.
        return Exchange(port_, "GET " + target + " HTTP/1.1\r\nHost: " + host_ + "\r\n" + headers +
                                   "Connection: close\r\n\r\n");
    }

    void ExpectKeyStillAnswers() {
        // The key must still answer 200 with a play link holding the current secret, which shows
        // the service still serves the program after the attack.
        const std::string key = Get("/key");
        EXPECT_EQ(StatusOf(key), 200) << key.substr(0, 200);
        EXPECT_THAT(key, HasSubstr("/play?k=" + service_->secret() + "&u="));
    }

    // Covers every effect the service could have been driven to: torrents added or prefetched,
    // resolver calls, hits on the internal server, new EVENT log lines, and any change to the
    // history file text.
    void ExpectNothingStarted() {
        EXPECT_TRUE(torrents_->added().empty());
        EXPECT_TRUE(torrents_->prefetched().empty());
        EXPECT_EQ(resolver_->calls, 0);
        EXPECT_EQ(internal_requests_, 0);
        EXPECT_EQ(Events(), events_before_);
        EXPECT_EQ(History(), history_before_);
    }

    // A plain film address, already percent-encoded, used for pages that play something other than
    // kHash.
    static constexpr const char* kFilm = "http%3A%2F%2Ffilms.example%2Fa.mp4";

    LocalServer internal_;  // a service of the machine's own that no page may reach through us
    int internal_port_ = 0;
    // Atomic because the internal server's handler increments it on that server's threads while
    // the test reads it.
    std::atomic<int> internal_requests_{0};
    FakeTorrentStreamer* torrents_ = nullptr;
    CountingResolver* resolver_ = nullptr;
    // The process id keeps test processes running at the same time from sharing one history
    // directory.
    const std::filesystem::path history_dir_ =
        std::filesystem::temp_directory_path() /
        ("miravue_attacks_history_" + std::to_string(getpid()));
    std::string history_before_;
    size_t events_before_ = 0;
    std::unique_ptr<RunningService> service_;
    int port_ = 0;
    std::string host_;
};

struct Attack {
    const char* name;
    // Performs the attack through the fixture and returns the raw answer, head included.
    std::function<std::string(ServiceAttacksTest&)> send;
    int status;
    // Empty means nothing in particular is checked beyond the status.
    std::string not_in_answer;  // what must not come back
};

void PrintTo(const Attack& attack, std::ostream* os) {
    *os << attack.name;
}

class ServiceAttackTableTest : public ServiceAttacksTest,
                               public testing::WithParamInterface<Attack> {};

TEST_P(ServiceAttackTableTest, IsRefusedAndStartsNothing) {
    // The answer's status must match the row's. Every row then also checks for side effects and
    // for the key still answering, so a refusal that started work or disabled the service fails.
    const std::string answer = GetParam().send(*this);
    EXPECT_EQ(StatusOf(answer), GetParam().status) << answer.substr(0, 300);
    if (!GetParam().not_in_answer.empty()) {
        EXPECT_THAT(answer, Not(HasSubstr(GetParam().not_in_answer)));
    }
    ExpectNothingStarted();
    ExpectKeyStillAnswers();
}

// Shorthand for the fixture's static Magnet inside the row lambdas.
std::string Magnet() {
    return ServiceAttacksTest::Magnet();
}

// A request the page's own script could make, with `token` in its header.
std::string AsPage(ServiceAttacksTest& fixture, const std::string& method,
                   const std::string& target, const std::string& token,
                   const std::string& more = "") {
    // more holds extra header lines, each ending in CRLF, placed before Connection: close.
    return Exchange(fixture.port_, method + " " + target + " HTTP/1.1\r\nHost: " + fixture.host_ +
                                       "\r\nX-Miravue-Page: " + token + "\r\n" + more +
                                       "Connection: close\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ServiceAttackTableTest,
    testing::Values(
        Attack{"LongPath",
               [](ServiceAttacksTest& fixture) {
                   // A 30006-character target, refused with 414 before any route runs.
                   return fixture.Get("/page/" + std::string(30000, 'A'));
               },
               414, ""},
        Attack{"LongRangeHeader",
               [](ServiceAttacksTest& fixture) {
                   // A single Range header of 32000 zeros and a dash is refused as a whole request
                   // with 400 rather than served as a range of the asset.
                   return fixture.Get("/page/player.js",
                                      "Range: bytes=" + std::string(32000, '0') + "-\r\n");
               },
               400, ""},
        Attack{"ManyRanges",
               [](ServiceAttacksTest& fixture) {
                   // Starts with one range and appends ",0-" three bytes at a time: 8 + 3 × 2664
                   // reaches exactly 8000, so the header names 2665 ranges, each covering the
                   // whole asset.
                   std::string ranges = "bytes=0-";
                   while (ranges.size() < 8000) {
                       ranges += ",0-";
                   }
                   const std::string answer =
                       fixture.Get("/page/player.js", "Range: " + ranges + "\r\n");
                   // The whole asset once, not a copy of it for every range.
                   const PageAsset* asset = FindPageAsset("player.js");
                   // The answer may exceed the asset by at most 2000 bytes, so 2665 copies in a
                   // multipart answer fail here. The row also forbids a multipart/byteranges type.
                   EXPECT_LT(answer.size(), asset->bytes.size() + 2000);
                   return answer;
               },
               200, "multipart/byteranges"},
        Attack{"HugeHeaderLine",
               [](ServiceAttacksTest& fixture) {
                   // 4 << 20 is 4 MiB in one header value, refused with 400.
                   return fixture.Get("/key", "X-Pad: " + std::string(4 << 20, 'x') + "\r\n");
               },
               400, ""},
        Attack{"ManyHeaders",
               [](ServiceAttacksTest& fixture) {
                   std::string headers;
                   // Three hundred distinct header lines are refused with 400 before the key route
                   // answers.
                   for (int i = 0; i < 300; ++i) {
                       headers += "X-" + std::to_string(i) + ": 1\r\n";
                   }
                   return fixture.Get("/key", headers);
               },
               400, ""},
        Attack{"ForeignHost",
               [](ServiceAttacksTest& fixture) {
                   // A foreign name with the service's own port. The refusal must not repeat that
                   // name anywhere in the answer.
                   return Exchange(fixture.port_, "GET /key HTTP/1.1\r\nHost: evil.example:" +
                                                      std::to_string(fixture.port_) +
                                                      "\r\nConnection: close\r\n\r\n");
               },
               421, "evil.example"},
        Attack{"MagnetWithoutSecret",
               [](ServiceAttacksTest& fixture) {
                   const std::string answer = fixture.Get("/play?u=" + Magnet());
                   // Without the secret, /play answers 200 with a page that sends the user to the
                   // program. The page has no data-hash, so the torrent is never started.
                   EXPECT_THAT(answer, HasSubstr("Open this in Miravue"));
                   return answer;
               },
               200, "data-hash"},
        Attack{"MagnetWithAWrongSecret",
               [](ServiceAttacksTest& fixture) {
                   // A wrong 32-character secret gets the same page as no secret.
                   return fixture.Get("/play?k=" + std::string(32, '0') + "&u=" + Magnet());
               },
               200, "data-hash"},
        // What a browser attaches by itself grants nothing, the old cookie included.
        Attack{"MagnetWithTheSecretAsACookie",
               [](ServiceAttacksTest& fixture) {
                   // The expected answer is the same 200 page without data-hash as a request with
                   // no secret.
                   return fixture.Get("/play?u=" + Magnet(),
                                      "Cookie: miravue_k=" + fixture.service_->secret() + "\r\n");
               },
               200, "data-hash"},
        Attack{"ResolveWithTheSecretAsACookie",
               [](ServiceAttacksTest& fixture) {
                   // /resolve needs a page token, so a secret in a cookie still gets 403.
                   return fixture.Get("/resolve?u=http%3A%2F%2F127.0.0.1%2Fwatch.html",
                                      "Cookie: miravue_k=" + fixture.service_->secret() + "\r\n");
               },
               403, ""},
        Attack{"ResolveWithTheSecretInItsQuery",
               [](ServiceAttacksTest& fixture) {
                   // The secret counts only on /play, so in /resolve's query it gets 403 as well.
                   return fixture.Get("/resolve?k=" + fixture.service_->secret() +
                                      "&u=http%3A%2F%2F127.0.0.1%2Fwatch.html");
               },
               403, ""},
        Attack{"ResolveWithoutAPage",
               [](ServiceAttacksTest& fixture) { return fixture.Get("/resolve"); }, 403, ""},
        Attack{"ResolveWithAWrongPage",
               [](ServiceAttacksTest& fixture) {
                   // Thirty-two 'a' characters have the shape of a page token but name no page the
                   // service opened.
                   return AsPage(fixture, "GET", "/resolve", std::string(32, 'a'));
               },
               403, ""},
        Attack{"ProbeOfAnInternalServiceWithoutAPage",
               [](ServiceAttacksTest& fixture) {
                   // Without a page, a probe of the internal server gets 403, and
                   // ExpectNothingStarted confirms that server saw no request.
                   return fixture.Get("/probe?url=http%3A%2F%2F127.0.0.1%3A" +
                                      std::to_string(fixture.internal_port_) + "%2Fsecret");
               },
               403, "internal"},
        Attack{"ProbeOfAnInternalServiceFromAPageThatPlaysSomethingElse",
               [](ServiceAttacksTest& fixture) {
                   // A real page token does not widen the probe beyond the page's own media. This
                   // page plays kFilm, so a probe of the internal server is refused.
                   return AsPage(fixture, "GET",
                                 "/probe?url=http%3A%2F%2F127.0.0.1%3A" +
                                     std::to_string(fixture.internal_port_) + "%2Fsecret",
                                 fixture.OpenPage(ServiceAttacksTest::kFilm));
               },
               403, "internal"},
        Attack{"SubtitlesBesideAnInternalServiceFromAPageThatPlaysSomethingElse",
               [](ServiceAttacksTest& fixture) {
                   // Subtitles are searched for beside media only when that media is the page's
                   // own, so a listing next to the internal server is refused.
                   return AsPage(fixture, "GET",
                                 "/subtitles?media=http%3A%2F%2F127.0.0.1%3A" +
                                     std::to_string(fixture.internal_port_) + "%2Fa.mp4",
                                 fixture.OpenPage(ServiceAttacksTest::kFilm));
               },
               403, "internal"},
        Attack{"StatusOfATorrentThatIsNotThePages",
               [](ServiceAttacksTest& fixture) {
                   // A page for kFilm asking for kHash's status is refused with 403, and no file0
                   // text may appear.
                   return AsPage(fixture, "GET", "/torrent/" + kHash + "/status",
                                 fixture.OpenPage(ServiceAttacksTest::kFilm));
               },
               403, "file0"},
        Attack{"PrefetchOfAnotherPagesTorrent",
               [](ServiceAttacksTest& fixture) {
                   // Another page opens kHash first, so the torrent exists in the service; the
                   // kFilm page still may not prefetch it.
                   fixture.OpenPage(Magnet());
                   return AsPage(fixture, "GET", "/torrent/" + kHash + "/prefetch/0",
                                 fixture.OpenPage(ServiceAttacksTest::kFilm));
               },
               403, ""},
        Attack{"StreamAddressOfAnotherPagesTorrent",
               [](ServiceAttacksTest& fixture) {
                   // The same setup as the prefetch row. The kFilm page must get 403, and no
                   // /stream/ address is handed to it.
                   fixture.OpenPage(Magnet());
                   return AsPage(fixture, "GET", "/torrent/" + kHash + "/stream/0",
                                 fixture.OpenPage(ServiceAttacksTest::kFilm));
               },
               403, "/stream/"},
        Attack{"StreamByItsTorrentWithTheSecretAsACookie",
               [](ServiceAttacksTest& fixture) {
                   // The stream-by-torrent form has no route, so it falls to kPageToken, which a
                   // cookie cannot satisfy.
                   return fixture.Get("/stream/" + kHash + "/0",
                                      "Cookie: miravue_k=" + fixture.service_->secret() + "\r\n");
               },
               403, "0123456789"},
        Attack{"StreamAtAMadeUpAddress",
               [](ServiceAttacksTest& fixture) {
                   // An address of the token form that the service never issued gets 404 and no
                   // bytes.
                   return fixture.Get("/stream/" + std::string(32, 'a'));
               },
               404, "0123456789"},
        // A media address serves its one resource: under another route it is nothing.
        Attack{"StreamAddressAsASubtitle",
               [](ServiceAttacksTest& fixture) {
                   const std::string stream = fixture.StreamCapability();
                   // The token is the text after the stream path's last '/'. Presented under
                   // /subtitle with a .vtt suffix, it must get 404.
                   return fixture.Get("/subtitle/" + stream.substr(stream.rfind('/') + 1) + ".vtt");
               },
               404, "0123456789"},
        Attack{"StreamAddressAsARelay",
               [](ServiceAttacksTest& fixture) {
                   const std::string stream = fixture.StreamCapability();
                   // The same token under /relay also gets 404 and none of the file's bytes.
                   return fixture.Get("/relay/" + stream.substr(stream.rfind('/') + 1));
               },
               404, "0123456789"},
        Attack{"StreamAddressOnceItsPageHasGone",
               [](ServiceAttacksTest& fixture) {
                   const std::string stream = fixture.StreamCapability();
                   // The address works while its page is still kept.
                   EXPECT_THAT(fixture.Get(stream), HasSubstr("0123456789"));
                   // Opening kMaxPages further pages leaves the page that was handed the address
                   // no longer among those kept, after which the same address gets 404.
                   for (size_t i = 0; i < kMaxPages; ++i) {
                       fixture.OpenPage(ServiceAttacksTest::kFilm);
                   }
                   return fixture.Get(stream);
               },
               404, "0123456789"},
        // A Range that is no range once went unchecked to a 416 that named the file's length.
        Attack{"MalformedRangeOnAStreamFromAForeignHost",
               [](ServiceAttacksTest& fixture) {
                   // The foreign Host is refused with 421 before the Range is looked at, so the
                   // answer carries no Content-Range giving the file's length of ten.
                   return Exchange(fixture.port_, "GET " + fixture.StreamCapability() +
                                                      " HTTP/1.1\r\nHost: evil.example:" +
                                                      std::to_string(fixture.port_) +
                                                      "\r\nRange: bytes=abc\r\n"
                                                      "Connection: close\r\n\r\n");
               },
               421, "bytes */10"},
        Attack{"TheHistoryPageWithoutAOneTimeAddress",
               [](ServiceAttacksTest& fixture) {
                   // /history answers only at a one-time address, so the secret in a cookie gets
                   // 403 and no history entry is shown.
                   return fixture.Get("/history",
                                      "Cookie: miravue_k=" + fixture.service_->secret() + "\r\n");
               },
               403, "films.example"},
        Attack{"TheHistoryPageAtAMadeUpAddress",
               [](ServiceAttacksTest& fixture) {
                   // A made-up one-time token of 32 characters is refused in the same way.
                   return fixture.Get("/history?t=" + std::string(32, 'a'));
               },
               403, "films.example"},
        Attack{"APlayAgainAtAMadeUpAddress",
               [](ServiceAttacksTest& fixture) {
                   // /play with an unknown t gets 200 but no page-token meta tag, so the answer
                   // holds nothing a script could use as a page.
                   return fixture.Get("/play?t=" + std::string(32, 'a'));
               },
               200, "miravue-page"},
        Attack{"HistoryClearedByAPlayerPage",
               [](ServiceAttacksTest& fixture) {
                   // A player page's token is not enough to clear the history. Content-Length: 0
                   // satisfies the body rules, so the refusal comes from authority alone.
                   return AsPage(fixture, "POST", "/history/clear",
                                 fixture.OpenPage(ServiceAttacksTest::kFilm),
                                 "Content-Length: 0\r\n");
               },
               403, ""},
        Attack{"HistoryRemovedWithoutAPage",
               [](ServiceAttacksTest& fixture) {
                   // A remove request with the secret as a cookie gets 403 and leaves the history
                   // file as it was.
                   return Exchange(fixture.port_,
                                   "POST /history/remove?u=http%3A%2F%2Ffilms.example%2Fa.mp4 "
                                   "HTTP/1.1\r\nHost: " +
                                       fixture.host_ +
                                       "\r\nCookie: miravue_k=" + fixture.service_->secret() +
                                       "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
               },
               403, ""},
        Attack{"ResumeOfAnotherAddress",
               [](ServiceAttacksTest& fixture) {
                   // A page opened for one address may not read the saved position of another, and
                   // no position field may come back.
                   return AsPage(fixture, "GET",
                                 "/history/position?u=http%3A%2F%2Ffilms.example%2Fa.mp4",
                                 fixture.OpenPage("http%3A%2F%2Fother.example%2Fb.mp4"));
               },
               403, "position"},
        // Another origin asks before it sends the page's header: it is never allowed to.
        Attack{"PreflightForThePagesHeader",
               [](ServiceAttacksTest& fixture) {
                   // A cross-origin preflight asking to send the page header gets 403 with no
                   // Access-Control-Allow headers, so the real request is never made.
                   return Exchange(fixture.port_,
                                   "OPTIONS /resolve HTTP/1.1\r\nHost: " + fixture.host_ +
                                       "\r\nOrigin: http://evil.example\r\n"
                                       "Access-Control-Request-Method: GET\r\n"
                                       "Access-Control-Request-Headers: x-miravue-page\r\n"
                                       "Connection: close\r\n\r\n");
               },
               403, "Access-Control-Allow"},
        Attack{"EventWithoutAPage",
               [](ServiceAttacksTest& fixture) {
                   // An event with a two-byte body but no page header gets 403, and no EVENT line
                   // is logged.
                   return Exchange(fixture.port_, "POST /event HTTP/1.1\r\nHost: " + fixture.host_ +
                                                      "\r\nContent-Length: 2\r\nConnection: "
                                                      "close\r\n\r\n{}");
               },
               403, ""},
        Attack{"EventWithTheSecretAsACookie",
               [](ServiceAttacksTest& fixture) {
                   return Exchange(fixture.port_,
                                   "POST /event HTTP/1.1\r\nHost: " + fixture.host_ +
                                       "\r\nCookie: miravue_k=" + fixture.service_->secret() +
                                       "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
               },
               403, ""},
        Attack{"ChunkedEvent",
               [](ServiceAttacksTest& fixture) {
                   // The first chunk is announced as hex 10000, 65536 bytes, and that many are
                   // sent. The guard answers 411 on the Transfer-Encoding header alone.
                   return Exchange(
                       fixture.port_,
                       "POST /event HTTP/1.1\r\nHost: " + fixture.host_ +
                           "\r\nX-Miravue-Page: " + fixture.OpenPage(ServiceAttacksTest::kFilm) +
                           "\r\nTransfer-Encoding: chunked\r\nConnection: "
                           "close\r\n\r\n10000\r\n" +
                           std::string(65536, '{'));
               },
               411, ""},
        Attack{"EventWithoutLength",
               [](ServiceAttacksTest& fixture) {
                   // The body follows with no Content-Length. The answer is 411, and the 100000
                   // bytes are never taken as an event.
                   return Exchange(
                       fixture.port_,
                       "POST /event HTTP/1.1\r\nHost: " + fixture.host_ +
                           "\r\nX-Miravue-Page: " + fixture.OpenPage(ServiceAttacksTest::kFilm) +
                           "\r\nConnection: close\r\n\r\n" + std::string(100000, '{'));
               },
               411, ""},
        Attack{"LargeEvent",
               [](ServiceAttacksTest& fixture) {
                   // Content-Length announces 536870912 bytes, 512 MiB, while one byte is sent.
                   // The 413 comes from the header without waiting for a body.
                   return Exchange(
                       fixture.port_,
                       "POST /event HTTP/1.1\r\nHost: " + fixture.host_ +
                           "\r\nX-Miravue-Page: " + fixture.OpenPage(ServiceAttacksTest::kFilm) +
                           "\r\nContent-Length: 536870912\r\nConnection: "
                           "close\r\n\r\n{");
               },
               413, ""}),
    [](const testing::TestParamInfo<Attack>& test) { return std::string(test.param.name); });

TEST_F(ServiceAttacksTest, TheProgramsOwnPlayStillWorks) {
    // The program's own /play with the secret gets the player page for kHash.
    const std::string page = Get("/play?k=" + service_->secret() + "&u=" + Magnet());
    EXPECT_EQ(StatusOf(page), 200);
    EXPECT_THAT(page, HasSubstr("data-hash=\"" + kHash + "\""));
    // No cookie is set, so the secret never becomes something the browser would send on its own.
    EXPECT_THAT(page, Not(HasSubstr("Set-Cookie")));
    // The page token reaches the page's script only through this meta tag.
    EXPECT_THAT(page, HasSubstr("<meta name=\"miravue-page\" content=\""));
    // The page's address holds the secret: nothing keeps it, no request tells it on.
    EXPECT_THAT(page, HasSubstr("Cache-Control: no-store"));
    EXPECT_THAT(page, HasSubstr("Referrer-Policy: no-referrer"));
    EXPECT_THAT(page, HasSubstr("X-Content-Type-Options: nosniff"));
    EXPECT_THAT(page, HasSubstr("Content-Security-Policy: frame-ancestors 'none'"));
    // Exactly one add, for kHash, caused by this page alone.
    EXPECT_EQ(torrents_->added(), std::vector<std::string>{kHash});
}

// The connection's ends are the service's own knowledge: header fields named like them, which
// httplib would find first, neither let another user in nor keep this one out.
TEST_F(ServiceAttacksTest, HeaderFieldsNamedLikeTheConnectionsEndsChangeNothing) {
    // The fields name other addresses and ports as the connection's ends, yet the key answers
    // exactly as it does for the real client.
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
        // A 302 whose Location is 40001 characters long.
        response.status = 302;
        response.set_header("Location", "/" + std::string(40000, 'a'));
    });
    const int port = redirecting.Start();
    ASSERT_GT(port, 0);
    const std::string address = "http%3A%2F%2F127.0.0.1%3A" + std::to_string(port) + "%2Fv.mp4";
    // The page is opened for the redirecting server's address, so the probe is allowed to ask it.
    const auto probe = service_->PageClient(address)->Get("/probe?url=" + address);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->status, 200);
    // Parsing with exceptions off yields a discarded value on bad text, so is_object fails instead
    // of throwing.
    const auto json = nlohmann::json::parse(probe->body, nullptr, false);
    ASSERT_TRUE(json.is_object()) << probe->body;
    // reached defaults to true here, so a missing field fails as well as a true one.
    EXPECT_FALSE(json.value("reached", true)) << probe->body;
    ExpectKeyStillAnswers();
}

// Connections that never finish their request hold no worker: however many there are, the
// program's F9 is answered while they wait.
TEST_F(ServiceAttacksTest, SlowClientsLeaveTheKeyAnswered) {
    std::vector<std::unique_ptr<RawConnection>> slow;
    // Two hundred raw connections are opened, and all of them stay open until the test ends.
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port_));
        ASSERT_TRUE(slow.back()->connected());
        // A head that is never finished, a byte at a time as slowloris sends it.
        ASSERT_TRUE(slow.back()->Send("GET /key HTTP/1.1\r\nHost: " + host_ + "\r\nX-"));
    }
    // While all 200 wait, both the key and the secretless play page are served, and nothing is
    // started.
    ExpectKeyStillAnswers();
    EXPECT_EQ(StatusOf(Get("/play?u=" + Magnet())), 200);
    ExpectNothingStarted();
}

// Every worker for streams waits on a torrent's pieces: the key endpoint and the play page have
// workers of their own.
TEST_F(ServiceAttacksTest, PendingStreamsLeaveTheKeyAndThePageAnswered) {
    const std::string address = StreamCapability();
    ASSERT_FALSE(address.empty());
    // From here, every read of the fake blocks until LetReadsGo.
    torrents_->HoldReads();
    constexpr int kStreams = 80;  // more than there are workers for them
    std::vector<std::unique_ptr<RawConnection>> streams;
    for (int i = 0; i < kStreams; ++i) {
        streams.push_back(std::make_unique<RawConnection>(port_));
        // Each connection asks for the stream from byte 0, and each request reaches a read that
        // blocks.
        ASSERT_TRUE(streams.back()->Send("GET " + address + " HTTP/1.1\r\nHost: " + host_ +
                                         "\r\nRange: bytes=0-\r\n\r\n"));
    }
    // Waits up to 30 seconds for 64 reads to be held at once, which shows that many stream workers
    // are busy before the key is asked.
    ASSERT_TRUE(torrents_->WaitForHeldReads(64, std::chrono::seconds(30)));
    ExpectKeyStillAnswers();
    const std::string page = Get("/play?k=" + service_->secret() + "&u=" + Magnet());
    EXPECT_EQ(StatusOf(page), 200);
    EXPECT_THAT(page, HasSubstr("data-hash=\"" + kHash + "\""));
    // Releases the held reads; each of the 80 answers must then contain the ten bytes.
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
    // Reports success every time, with the given URL, a media type taken from its extension, and a
    // Referer header.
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

// The page is opened on the loopback address, while the media names localhost at the internal
// port.
TEST_F(ServiceAttacksTest, TheRelayFetchesNoInternalHostThePageDidNotName) {
    Engines engines;
    engines.page_resolver = std::make_unique<InternalMediaResolver>(
        "http://localhost:" + std::to_string(internal_port_) + "/secret.mp4");
    RunningService service("service_attacks_relay_test", std::move(engines));
    ASSERT_TRUE(service.ok());
    const auto client = service.PageClient("http%3A%2F%2F127.0.0.1%2Fpage.html");
    const auto resolved = client->Get("/resolve");
    ASSERT_TRUE(resolved);
    const auto json = nlohmann::json::parse(resolved->body);
    // relayed shows the service hands the page its own relay address rather than the media URL.
    ASSERT_TRUE(json.value("relayed", false)) << resolved->body;
    const auto relayed = client->Get(json["src"].get<std::string>());
    ASSERT_TRUE(relayed);
    // Fetching that relay address gets 403, nothing of the internal server's text, and no request
    // reaches it.
    EXPECT_EQ(relayed->status, 403);
    EXPECT_THAT(relayed->body, Not(HasSubstr("internal")));
    EXPECT_EQ(internal_requests_, 0);
}

// A relayed server that answers a page of its own: the relay hands over bytes of a media type
// it chose, never the server's text/html, so nothing of it runs as the service's own page.
TEST_F(ServiceAttacksTest, TheRelayNeverAnswersAPageOfItsOwn) {
    LocalServer hostile;
    hostile.server.Get(".*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<script>fetch('/key')</script>", "text/html; charset=utf-8");
    });
    const int port = hostile.Start();
    ASSERT_GT(port, 0);
    // The page and the media are on the same host and port, so the relay is allowed to fetch from
    // it.
    const std::string host = "http://127.0.0.1:" + std::to_string(port);
    Engines engines;
    engines.page_resolver = std::make_unique<InternalMediaResolver>(host + "/film.html");
    RunningService service("service_attacks_relay_type_test", std::move(engines));
    ASSERT_TRUE(service.ok());
    // The user copied a page on that host, so the relay may fetch from it.
    const auto client =
        service.PageClient(httplib::detail::encode_query_param(host + "/watch.html"));
    const auto resolved = client->Get("/resolve");
    ASSERT_TRUE(resolved);
    const auto json = nlohmann::json::parse(resolved->body);
    ASSERT_TRUE(json.value("relayed", false)) << resolved->body;
    httplib::Client media("127.0.0.1", service.port());
    // Asked once whole and once for bytes 0-3. Both answers must be below 300, typed
    // application/octet-stream, and marked nosniff, whatever type the server gave.
    for (const httplib::Headers& headers :
         {httplib::Headers{}, httplib::Headers{{"Range", "bytes=0-3"}}}) {
        const auto relayed = media.Get(json["src"].get<std::string>(), headers);
        ASSERT_TRUE(relayed);
        EXPECT_LT(relayed->status, 300);
        EXPECT_EQ(relayed->get_header_value("Content-Type"), "application/octet-stream");
        EXPECT_EQ(relayed->get_header_value("X-Content-Type-Options"), "nosniff");
    }
}

// Another user of the machine reaches 127.0.0.1 as well. As root, the test can be that user.
TEST_F(ServiceAttacksTest, AnotherUsersProgramIsRefused) {
    // Only root can run a client under another uid.
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to run a client as another user";
    }
    if (std::system("command -v setpriv >/dev/null && command -v curl >/dev/null") != 0) {
        GTEST_SKIP() << "needs setpriv and curl";
    }
    // setpriv runs curl as uid and gid 65534 with no groups, and curl prints only the status code.
    const std::string command =
        "setpriv --reuid=65534 --regid=65534 --clear-groups curl -s -o /dev/null -w "
        "'%{http_code}' http://" +
        host_ + "/key";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // Zeroed, with at most 15 bytes read, which is room enough for a three-digit code.
    char output[16] = {};
    const size_t got = std::fread(output, 1, sizeof output - 1, pipe);
    ::pclose(pipe);
    // The other user's request gets 403, while the program's own key request still answers
    // afterwards.
    EXPECT_EQ(std::string(output, got), "403");
    ExpectKeyStillAnswers();
}

// ---- Where the service goes for a page: destination rows. --------------------------------
// The page's own requests, with whatever the page holds to make them: the service still asks
// no host of this machine or its network but the one the user opened, at its pinned address.

struct DestinationAttack {
    const char* name;
    std::function<std::string(ServiceAttacksTest&)> send;  // returns the answer's body
    std::string in_answer;
};

void PrintTo(const DestinationAttack& attack, std::ostream* os) {
    *os << attack.name;
}

class ServiceDestinationTableTest : public ServiceAttacksTest,
                                    public testing::WithParamInterface<DestinationAttack> {};

TEST_P(ServiceDestinationTableTest, GoesNowhereTheUserDidNotOpen) {
    const std::string answer = GetParam().send(*this);
    EXPECT_THAT(answer, HasSubstr(GetParam().in_answer));
    EXPECT_THAT(answer, Not(HasSubstr("internal")));
    ExpectNothingStarted();
    ExpectKeyStillAnswers();
}

std::string Encoded(const std::string& url) {
    std::string encoded;
    for (const unsigned char c : url) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        // Every byte except letters and digits becomes %XX in uppercase hex, so ':' gives %3A and
        // '/' gives %2F. Reading bytes as unsigned keeps c >> 4 within 0 to 15 above 127 too.
        encoded += std::isalnum(c) != 0 ? std::string(1, static_cast<char>(c))
                                        : std::string{'%', kHex[c >> 4], kHex[c & 15]};
    }
    return encoded;
}

// A request of the script of a player page that the program opened for `page_address`.
std::string PageGet(ServiceAttacksTest& fixture, const std::string& target,
                    const std::string& page_address = "http://video.test/watch.html") {
    // Opens a page for page_address and sends target through that page's client.
    const auto answer = fixture.service_->PageClient(Encoded(page_address))->Get(target);
    // The result is the status, a space, then the body, or "no answer" on failure. Rows match the
    // leading "403 ".
    return answer ? std::to_string(answer->status) + " " + answer->body : std::string("no answer");
}

std::string InternalUrl(ServiceAttacksTest& fixture, const std::string& host,
                        const std::string& path) {
    // The same port under either name, so the loopback address and localhost both name the one
    // internal server.
    return "http://" + host + ":" + std::to_string(fixture.internal_port_) + path;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ServiceDestinationTableTest,
    testing::Values(
        DestinationAttack{"ProbeOfAnInternalHostNobodyOpened",
                          [](ServiceAttacksTest& f) {
                              // The page opened an address on a host elsewhere, and the probe
                              // names the internal server, so the answer is 403.
                              return PageGet(f, "/probe?url=" + Encoded(InternalUrl(f, "127.0.0.1",
                                                                                    "/secret")));
                          },
                          "403 "},
        DestinationAttack{
            "ProbeOfAnotherNameForTheOpenedHost",
            [](ServiceAttacksTest& f) {
                // The page opened the internal server by its numeric address.
                const std::string film = InternalUrl(f, "127.0.0.1", "/film.mp4");
                // The probe names the same server as localhost and is refused with 403, although
                // both names reach the same place.
                return PageGet(f, "/probe?url=" + Encoded(InternalUrl(f, "localhost", "/secret")),
                               film);
            },
            "403 "},
        DestinationAttack{"ProbeRedirectedToAnInternalHost",
                          [](ServiceAttacksTest& f) {
                              LocalServer redirecting;
                              redirecting.server.Get(
                                  "/v.mp4", [&f](const httplib::Request&, httplib::Response& r) {
                                      // The server the page did open redirects the probe to the
                                      // internal server.
                                      r.set_redirect(InternalUrl(f, "localhost", "/secret"));
                                  });
                              const int port = redirecting.Start();
                              const std::string opened =
                                  "http://127.0.0.1:" + std::to_string(port) + "/v.mp4";
                              // The answer must give the local network as the reason, and the
                              // internal server gets no request.
                              return PageGet(f, "/probe?url=" + Encoded(opened), opened);
                          },
                          "local network"},
        DestinationAttack{"SubtitleListOfAnInternalHostNobodyOpened",
                          [](ServiceAttacksTest& f) {
                              // A subtitle listing for media on the internal server, asked by a
                              // page opened elsewhere, gets 403.
                              return PageGet(f,
                                             "/subtitles?media=" +
                                                 Encoded(InternalUrl(f, "127.0.0.1", "/film.mp4")));
                          },
                          "403 "},
        // The subtitle address of old, by the media it is beside, serves nothing any more.
        DestinationAttack{"SubtitleFileOfAnInternalHostNobodyOpened",
                          [](ServiceAttacksTest& f) {
                              // The route no longer exists, so the answer is 404 before anything
                              // is fetched.
                              return PageGet(f,
                                             "/subtitle.vtt?n=0&media=" +
                                                 Encoded(InternalUrl(f, "127.0.0.1", "/film.mp4")));
                          },
                          "404 "}),
    [](const testing::TestParamInfo<DestinationAttack>& test) {
        return std::string(test.param.name);
    });

// What the user opened on this machine is still played: its probe and its subtitles reach it.
TEST_F(ServiceAttacksTest, TheUsersOwnInternalHostIsStillAsked) {
    const std::string film = InternalUrl(*this, "127.0.0.1", "/film.mp4");
    // A page opened for the internal film may probe it, and the probe reaches it.
    const std::string probe = PageGet(*this, "/probe?url=" + Encoded(film), film);
    EXPECT_THAT(probe, HasSubstr("\"reached\":true"));
    EXPECT_GT(internal_requests_, 0);
    const int before = internal_requests_;
    // Subtitle lookup for the page's own media also reaches the internal server, adding hits.
    PageGet(*this, "/subtitles?media=" + Encoded(film), film);
    EXPECT_GT(internal_requests_, before);
}

// The real yt-dlp behind the real service: a page whose address redirects to a server of this
// machine gets nothing from it, and the page is told why.
TEST_F(ServiceAttacksTest, YtDlpIsRefusedARedirectToAnInternalServer) {
    if (std::system("command -v yt-dlp >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs yt-dlp on PATH";
    }
    // The copied page is on a second host of this machine (the user's own, pinned at /play);
    // it redirects to another one, the internal server on 127.0.0.1.
    LocalServer site;
    site.server.Get("/watch.html", [this](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(InternalUrl(*this, "127.0.0.1", "/secret"));
    });
    ASSERT_GT(site.Start("127.0.0.2"), 0);
    YtDlpSettings settings;
    // The service gives yt-dlp 60 seconds, and the client waits 90, so the service's limit is
    // reached first.
    settings.timeout = std::chrono::seconds(60);
    Engines engines;
    engines.page_resolver = MakeYtDlpResolver(std::move(settings));
    RunningService service("service_attacks_ytdlp_test", std::move(engines));
    ASSERT_TRUE(service.ok());
    // A page by its extension: yt-dlp reads it at once, without the service's own probe.
    // The answer comes once yt-dlp has run, which on a busy machine is longer than the
    // client's usual 5 s; the service's own timeout is what bounds the wait.
    const auto client = service.PageClient(Encoded(site.Url("/watch.html")));
    client->set_read_timeout(std::chrono::seconds(90));
    const auto resolved = client->Get("/resolve");
    ASSERT_TRUE(resolved);
    const auto json = nlohmann::json::parse(resolved->body, nullptr, false);
    ASSERT_TRUE(json.is_object()) << resolved->body;
    // The resolve fails, its error names the redirect's target as the reason, and the internal
    // server gets no request.
    EXPECT_FALSE(json.value("ok", true));
    EXPECT_THAT(json.value("error", ""), HasSubstr("the page sent the player to 127.0.0.1"));
    EXPECT_EQ(internal_requests_, 0);
}

}  // namespace
}  // namespace miravue::player_service
