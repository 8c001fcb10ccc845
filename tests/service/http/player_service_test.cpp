/*
 * Checks the player service end to end over loopback HTTP: the /key prefix, how /play decodes and
 * escapes its address, 404 and Range answers when no torrent engine is given, the request log's
 * format, secret redaction, file mode and timestamps, and refused ports in both the class and the
 * executable. Fixture tests start a RunningService in SetUp and talk to it through the client it
 * hands out. Port tests hold a port with TakenPort first, then try to bind it. RunService launches
 * the built executable and collects its exit code and output.
 */
#include "http/player_service.h"

#include "support/fake_torrent_streamer.h"
#include "support/file_modes.h"
#include "support/running_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace miravue::player_service {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

class PlayerServiceTest : public testing::Test {
  protected:
    // A fatal failure here stops gtest from running the test body, so tests may use running_ and
    // client_ without checking them.
    void SetUp() override {
        running_ = std::make_unique<RunningService>("player_service_test");
        ASSERT_TRUE(running_->ok());
        port_ = running_->port();
        // The client every fixture test uses comes from RunningService, keyed by forty 'e'
        // characters.
        client_ = running_->TorrentPageClient(std::string(40, 'e'));
    }

    // The program's own load of /play.
    httplib::Result Play(const std::string& encoded_address) {
        // The address goes in as given, already percent-encoded; the secret comes first, in k, as
        // it does in the prefix that /key answers.
        return client_->Get("/play?k=" + running_->secret() + "&u=" + encoded_address);
    }

    // Waits for the log to contain `wanted`, because a request may be logged only after its answer
    // has reached the client.
    std::string LogOnceItHas(const std::string& wanted) const {
        return running_->LogOnceItHas(wanted);
    }

    std::unique_ptr<RunningService> running_;
    int port_ = 0;
    std::unique_ptr<httplib::Client> client_;
};

// The body ends in "&u=", so appending an encoded address gives the same kind of URL that Play
// builds.
TEST_F(PlayerServiceTest, KeyAnswersItsOwnPlayPrefix) {
    const auto result = client_->Get("/key");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "http://127.0.0.1:" + std::to_string(port_) +
                                "/play?k=" + running_->secret() + "&u=");
    EXPECT_EQ(result->get_header_value("X-UA-Compatible"), "IE=edge");
}

// The four percent-encoded GBK bytes must come back as the six UTF-8 bytes inside the address
// paragraph, with the page declared as UTF-8.
TEST_F(PlayerServiceTest, PlayDecodesGbkPercentEncoding) {
    const auto result = Play("%D6%D0%CE%C4");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(result->get_header_value("X-UA-Compatible"), "IE=edge");
    EXPECT_THAT(result->body, HasSubstr("<p class=\"address\">\xE4\xB8\xAD\xE6\x96\x87</p>"));
}

// '+' is not read as a space, and the decoded script tags appear only HTML-escaped.
TEST_F(PlayerServiceTest, PlayKeepsPlusAndEscapesMarkup) {
    const auto result = Play("a+b%3Cscript%3Ealert(1)%3C%2Fscript%3E");
    ASSERT_TRUE(result);
    EXPECT_THAT(result->body, HasSubstr("a+b&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_THAT(result->body, Not(HasSubstr("<script>")));
}

// The 40-hex-digit btih value from the magnet is shown on its own, closing a code element.
TEST_F(PlayerServiceTest, PlayShowsMagnetHash) {
    const auto result =
        Play("magnet%3A%3Fxt%3Durn%3Abtih%3A0123456789abcdef0123456789abcdef01234567");
    ASSERT_TRUE(result);
    EXPECT_THAT(result->body, HasSubstr(">0123456789abcdef0123456789abcdef01234567</code>"));
}

// The X-UA-Compatible header is added even when no route matches.
TEST_F(PlayerServiceTest, UnknownPathIsNotFoundAndStillAsksForEdgeMode) {
    const auto result = client_->Get("/nothing-here");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    EXPECT_EQ(result->get_header_value("X-UA-Compatible"), "IE=edge");
}

// One row of RouteWithoutTorrentsTest: the request to send and the parts of the answer to check.
struct NoEngineCase {
    const char* name;
    std::string path;
    std::string range;  // empty: no Range header
    int status;
    std::string body;                // what the answer's body holds
    std::string content_range = {};  // how its Content-Range starts; empty: none
};

// Lets gtest print a case by its name instead of dumping its fields.
void PrintTo(const NoEngineCase& c, std::ostream* os) {
    *os << c.name;
}

class RouteWithoutTorrentsTest : public PlayerServiceTest,
                                 public testing::WithParamInterface<NoEngineCase> {};

// Without a torrent engine its routes have nothing at them; a malformed Range is refused on
// every route, as httplib refused it before any route was asked.
TEST_P(RouteWithoutTorrentsTest, Answers) {
    httplib::Headers headers;
    // An empty range means the request carries no Range header at all.
    if (!GetParam().range.empty()) {
        headers.emplace("Range", GetParam().range);
    }
    const auto result = client_->Get(GetParam().path, headers);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, GetParam().status);
    EXPECT_THAT(result->body, HasSubstr(GetParam().body));
    // get_header_value gives "" for a missing header, so an empty expectation checks that no
    // Content-Range was sent.
    if (GetParam().content_range.empty()) {
        EXPECT_EQ(result->get_header_value("Content-Range"), "");
    } else {
        EXPECT_THAT(result->get_header_value("Content-Range"),
                    StartsWith(GetParam().content_range));
    }
}

// Forty characters, the length of a btih hash; the stream and subtitle ids below are 32.
const std::string kSomeHash(40, 'e');

INSTANTIATE_TEST_SUITE_P(
    Cases, RouteWithoutTorrentsTest,
    testing::Values(
        NoEngineCase{"Stream", "/stream/" + std::string(32, 'e'), "", 404, "expired"},
        NoEngineCase{"StreamWithMalformedRange", "/stream/" + std::string(32, 'e'), "bytes=abc",
                     404, "expired"},
        NoEngineCase{"StreamAddress", "/torrent/" + kSomeHash + "/stream/0", "", 404, "Not here"},
        NoEngineCase{"Status", "/torrent/" + kSomeHash + "/status", "", 404, "Not here"},
        NoEngineCase{"Subtitle", "/subtitle/" + std::string(32, 'e') + ".vtt", "", 404, "expired"},
        NoEngineCase{"KeyWithMalformedRange", "/key", "bytes=abc", 416, "Not here"},
        NoEngineCase{"NoRouteWithMalformedRange", "/nothing-here", "bytes=abc", 416, "Not here"},
        NoEngineCase{"KeyWithRange", "/key", "bytes=0-6", 206, "http://", "bytes 0-6/"}),
    [](const testing::TestParamInfo<NoEngineCase>& test) { return std::string(test.param.name); });

// Sent without k. The log must hold the request line and each header on its own tab-indented line,
// but no REMOTE_ADDR.
TEST_F(PlayerServiceTest, LogRecordsRequestLineAndHeaders) {
    const httplib::Headers headers = {{"Accept-Language", "zh-cn"}, {"Referer", "http://r/k"}};
    ASSERT_TRUE(client_->Get("/play?u=abc%20def", headers));
    const std::string log = LogOnceItHas("\tReferer");
    EXPECT_THAT(log, HasSubstr(" GET /play?u=abc%20def HTTP/1.1\n"));
    EXPECT_THAT(log, HasSubstr("\tAccept-Language: zh-cn\n"));
    EXPECT_THAT(log, HasSubstr("\tReferer: http://r/k\n"));
    EXPECT_THAT(log, Not(HasSubstr("REMOTE_ADDR")));
}

// The log may go into a bug report: the login's secret, in whatever it came, stays out of it.
TEST_F(PlayerServiceTest, LogHoldsNoSecretAndIsTheUsersAlone) {
    const std::string& secret = running_->secret();
    // A plain client of its own, not the fixture's torrent-page client.
    httplib::Client browser("127.0.0.1", port_);
    const httplib::Headers headers = {
        {"Cookie", "other=1; miravue_k=" + secret},
        {"Referer", "http://127.0.0.1:" + std::to_string(port_) + "/play?k=" + secret + "&u=x"}};
    // The secret is placed in the query, a cookie and the Referer all at once.
    ASSERT_TRUE(browser.Get("/play?k=" + secret + "&u=abc", headers));
    // The posted event repeats the secret in its page and its reason.
    const nlohmann::json event = {
        {"type", "error"},
        {"page", "http://127.0.0.1:" + std::to_string(port_) + "/play?k=" + secret + "&u=abc"},
        {"reason", "failed: " + secret}};
    const auto posted = client_->Post("/event", event.dump(), "application/json");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 204);

    // The event is logged before its answer; the page's request once its answer has gone.
    const std::string log = LogOnceItHas(" GET /play?k=[hidden]&u=abc HTTP/1.1\n");
    EXPECT_THAT(log, HasSubstr(" EVENT "));
    EXPECT_THAT(log, HasSubstr(" GET /play?k=[hidden]&u=abc HTTP/1.1\n"));
    // Every cookie value is hidden, other=1 included, not just miravue_k.
    EXPECT_THAT(log, HasSubstr("\tCookie: other=[hidden]; miravue_k=[hidden]\n"));
    EXPECT_THAT(log, HasSubstr("/play?k=[hidden]&u=x\n"));
    EXPECT_THAT(log, HasSubstr("/play?k=[hidden]&u=abc\""));
    EXPECT_THAT(log, HasSubstr("failed: [hidden]"));
    EXPECT_THAT(log, Not(HasSubstr(secret)));
    // The log file must be readable and writable by its owner only.
    EXPECT_EQ(ModeOf(running_->log_path()), 0600);
}

TEST(RequestLogTest, EntryPutsForgedLineBreaksOnOneLine) {
    const std::string entry = RequestLog::FormatEntry(12.5, "GET", "/key\nGET /forged", "HTTP/1.1",
                                                      {{"Host", "h\r\nX: y"}});
    // 12.5 prints as 12.500000. The newline in the target and the CR LF in the header value each
    // become spaces, so the forged text stays on one line.
    EXPECT_EQ(entry, "12.500000 GET /key GET /forged HTTP/1.1\n\tHost: h  X: y\n");
}

// A magnet's play page is made while the engine adds the torrent, which can take a while; the
// log's time is when the request came, so that it measures the program's way here.
TEST(RequestLogTest, StampsWhenTheRequestCameNotWhenItWasAnswered) {
    const std::string hash(40, 'a');
    auto torrents = std::make_unique<FakeTorrentStreamer>();
    torrents->Put(hash, {});
    // Atomic because on_add runs on the service's thread while the test reads it on its own.
    std::atomic<double> adding_at = 0;
    torrents->on_add = [&adding_at] { adding_at = RequestLog::Now(); };
    Engines engines;
    engines.torrents = std::move(torrents);
    RunningService running("request_log_stamp_test", std::move(engines));
    ASSERT_TRUE(running.ok());

    httplib::Client program("127.0.0.1", running.port());
    ASSERT_TRUE(
        program.Get("/play?k=" + running.secret() + "&u=magnet%3A%3Fxt%3Durn%3Abtih%3A" + hash));
    const std::string log = running.LogOnceItHas(" GET /play");
    const size_t line = log.find(" GET /play");
    ASSERT_NE(line, std::string::npos);
    // The stamp starts the log line: it begins after the preceding newline, or at the log's start
    // when there is none.
    const size_t start = log.rfind('\n', line);
    // std::stod reads the leading number and stops at the space before GET.
    const double stamped = std::stod(log.substr(start == std::string::npos ? 0 : start + 1));
    ASSERT_GT(adding_at.load(), 0);
    // A stamp no later than the moment the engine began adding proves it was taken when the
    // request arrived.
    EXPECT_LE(stamped, adding_at.load());
}

// Holds a loopback port the way another program would.
struct ServiceRun {
    int exit_code = -1;  // -1 when the service could not be started or did not exit normally
    // stdout and stderr together, since the command appends 2>&1.
    std::string output;
};

// Runs the service executable with `arguments` and collects what it prints, stderr included.
ServiceRun RunService(const std::string& arguments) {
    ServiceRun run;
    const std::string command = std::string(MIRAVUE_PLAYER_SERVICE_EXE) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    // If popen fails, exit_code stays -1 and output stays empty.
    if (pipe == nullptr) {
        return run;
    }
    char buffer[256];
    // fgets reads at most 255 characters at a time, so a longer line arrives in pieces that are
    // joined in order.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        run.output += buffer;
    }
    const int status = pclose(pipe);
    // A process killed by a signal leaves exit_code at -1.
    if (WIFEXITED(status)) {
        run.exit_code = WEXITSTATUS(status);
    }
    return run;
}

// Listens on a kernel-chosen loopback port for its lifetime, so a service binding that port must
// fail.
class TakenPort {
  public:
    TakenPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // sin_port is left at 0 by the value-initialisation, so bind picks any free port;
        // getsockname then reads which one.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            listen(fd_, 1) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            // port_ is set only if socket, bind, listen and getsockname all succeed; otherwise it
            // stays 0, which the tests catch with ASSERT_GT.
            port_ = ntohs(address.sin_port);
        }
    }
    ~TakenPort() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    // Not copyable, so the descriptor is closed exactly once.
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(PlayerServicePortTest, BindFailsWhenThePortIsTaken) {
    TakenPort taken;
    ASSERT_GT(taken.port(), 0);
    PlayerService service(ServiceSettings{});
    std::string error;
    EXPECT_FALSE(service.Bind("127.0.0.1", taken.port(), error));
    // The exact text of the error comes back through the out parameter.
    EXPECT_EQ(error, "port " + std::to_string(taken.port()) + " on 127.0.0.1 is already in use");
}

TEST(PlayerServicePortTest, SecondServiceOnTheSamePortIsRefused) {
    PlayerService first(ServiceSettings{});
    const int port = first.BindAnyPort("127.0.0.1");
    ASSERT_GT(port, 0);
    PlayerService second(ServiceSettings{});
    std::string error;
    // The first service still holds the port when the second tries to bind it.
    EXPECT_FALSE(second.Bind("127.0.0.1", port, error));
}

TEST(PlayerServicePortTest, ExecutableExitsWithMessageWhenThePortIsTaken) {
    TakenPort taken;
    ASSERT_GT(taken.port(), 0);
    const ServiceRun run = RunService("--port " + std::to_string(taken.port()));
    // Exit code 1 for a taken port, distinct from the 2 that a bad option gives below.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.output,
                StartsWith("miravue-player-service: port " + std::to_string(taken.port()) +
                           " on 127.0.0.1 is already in use"));
}

TEST(PlayerServiceOptionsTest, ExecutableRejectsBadPort) {
    // 70000 is above 65535, the largest TCP port.
    const ServiceRun run = RunService("--port 70000");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_THAT(run.output, HasSubstr("bad port \"70000\""));
}

}  // namespace
}  // namespace miravue::player_service
