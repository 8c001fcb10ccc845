#include "fetch/guarded_fetch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/local_server.h"

namespace miravue::player_service {
namespace {

using testing::HasSubstr;

// One redirect case: a base URL, the Location value as sent, and the expected next hop as Origin()
// plus target.
struct HopCase {
    const char* name;
    std::string base;
    std::string location;
    std::string next;  // empty: none
};

void PrintTo(const HopCase& c, std::ostream* os) {
    *os << c.name;
}

class NextHopTest : public testing::TestWithParam<HopCase> {};

TEST_P(NextHopTest, ReadsTheLocation) {
    const auto base = ParseHttpUrl(GetParam().base);
    ASSERT_TRUE(base);
    const auto next = NextHop(*base, GetParam().location);
    EXPECT_EQ(next ? next->Origin() + next->target : "", GetParam().next);
}

// The cases trace these rules: a scheme-relative Location takes the base's https; "/z" keeps the
// base's host and port 8080 but drops its query; "z.mp4" replaces the last segment, so /x/y?s=1
// gives /x/z.mp4; non-http schemes and a blank Location give no hop.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextHopTest,
    testing::Values(
        HopCase{"Absolute", "http://a.example/x/y", "https://b.example/z?q=1",
                "https://b.example:443/z?q=1"},
        HopCase{"SchemeRelative", "https://a.example/x", "//b.example/z",
                "https://b.example:443/z"},
        HopCase{"PathAbsolute", "http://a.example:8080/x/y?s=1", "/z", "http://a.example:8080/z"},
        HopCase{"PathRelative", "http://a.example/x/y?s=1", "z.mp4", "http://a.example:80/x/z.mp4"},
        HopCase{"OtherScheme", "http://a.example/x", "file:///etc/passwd", ""},
        HopCase{"JavascriptScheme", "http://a.example/x", "javascript:alert(1)//x", ""},
        HopCase{"Empty", "http://a.example/x", "  ", ""}),
    [](const testing::TestParamInfo<HopCase>& test) { return std::string(test.param.name); });

// The same four headers are run through three hops. Only X-Y carries no credential.
TEST(DropCredentialsOnTheWayTest, CredentialsStayWithTheirHost) {
    const httplib::Headers given = {
        {"Cookie", "s=1"}, {"Referer", "https://a.example/"}, {"Authorization", "x"}, {"X-Y", "z"}};
    const auto url = [](const char* text) { return *ParseHttpUrl(text); };
    httplib::Headers same = given;
    // The hosts differ only in letter case, so they count as the same host and all four headers
    // stay.
    DropCredentialsOnTheWay(url("https://a.example/1"), url("https://A.example/2"), same);
    EXPECT_EQ(same.size(), 4u);
    httplib::Headers other = given;
    DropCredentialsOnTheWay(url("https://a.example/1"), url("https://b.example/2"), other);
    EXPECT_EQ(other.size(), 1u);
    EXPECT_EQ(other.count("X-Y"), 1u);
    httplib::Headers plain = given;
    // The host is the same but the hop goes from https to http, so Cookie and Referer go; this
    // case does not check Authorization.
    DropCredentialsOnTheWay(url("https://a.example/1"), url("http://a.example/2"), plain);
    EXPECT_EQ(plain.count("Cookie"), 0u);
    EXPECT_EQ(plain.count("Referer"), 0u);
}

TEST(FetchHeadTest, ARedirectIntoAnotherInternalHostIsNotFollowed) {
    LocalServer internal;
    // Counts requests that got through to the internal handler, so the test can prove the refusal
    // came before any request was sent.
    std::atomic<int> reached{0};
    internal.server.Get("/secret", [&](const httplib::Request&, httplib::Response& response) {
        ++reached;
        response.set_content("internal", "text/plain");
    });
    const int internal_port = internal.Start();
    ASSERT_GT(internal_port, 0);
    LocalServer outer;
    outer.server.Get("/v.mp4", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("http://localhost:" + std::to_string(internal_port) + "/secret");
    });
    ASSERT_GT(outer.Start(), 0);

    // The arguments are the URL, the extra request headers, the host pin and a timeout.
    const HeadAnswer answer =
        FetchHead(outer.Url("/v.mp4"), {}, PinnedHost("127.0.0.1"), std::chrono::seconds(5));
    EXPECT_FALSE(answer.reached);
    EXPECT_TRUE(answer.refused);
    EXPECT_THAT(answer.error, HasSubstr("local network"));
    EXPECT_EQ(reached, 0);
}

TEST(FetchHeadTest, RedirectsOnTheUsersOwnHostAreFollowedToTheEnd) {
    LocalServer media;
    media.server.Get("/final.mp4", [](const httplib::Request&, httplib::Response& response) {
        response.status = 206;
        response.set_header("Content-Range", "bytes 0-0/10");
        response.set_content("0", "video/mp4");
    });
    media.server.Get("/start", [](const httplib::Request&, httplib::Response& response) {
        // A relative Location: from /start it resolves to /final.mp4 on the same origin.
        response.set_redirect("final.mp4");
    });
    ASSERT_GT(media.Start(), 0);
    // The Range header must travel through the redirect for the final handler's 206 to match.
    const HeadAnswer answer = FetchHead(media.Url("/start"), {{"Range", "bytes=0-0"}},
                                        PinnedHost("127.0.0.1"), std::chrono::seconds(5));
    ASSERT_TRUE(answer.reached) << answer.error;
    EXPECT_EQ(answer.status, 206);
    EXPECT_EQ(answer.content_type, "video/mp4");
    EXPECT_EQ(answer.final.url.target, "/final.mp4");
    // final.address shows the connection went to the pinned address, not to a fresh lookup.
    EXPECT_EQ(answer.final.address, "127.0.0.1");
}

TEST(FetchHeadTest, EndlessRedirectsEnd) {
    LocalServer media;
    media.server.Get("/loop", [](const httplib::Request&, httplib::Response& response) {
        // The redirect points back at itself, so only FetchHead's own redirect limit can end the
        // fetch.
        response.set_redirect("/loop");
    });
    ASSERT_GT(media.Start(), 0);
    const HeadAnswer answer =
        FetchHead(media.Url("/loop"), {}, PinnedHost("127.0.0.1"), std::chrono::seconds(5));
    EXPECT_FALSE(answer.reached);
    EXPECT_THAT(answer.error, HasSubstr("too many redirects"));
}

// A server that takes the request and resets the connection, as a failing media server does:
// the viewer is not told it waited in vain.
TEST(FetchHeadTest, AResetConnectionIsNotCalledAWait) {
    // A raw socket is used so the server can reset the connection at will. Because the address is
    // zeroed, sin_port is 0, the system picks a free port, and getsockname reads it back.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // The thread serves exactly one connection. It sends RST only if a request actually arrived.
    std::thread server([listener] {
        const int connection = ::accept(listener, nullptr, nullptr);
        char request[4096];
        if (::recv(connection, request, sizeof request, 0) > 0) {
            const linger reset{1, 0};  // close() then sends RST
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        ::close(connection);
    });
    // The timeout is long, so a failure reported from the reset itself cannot be mistaken for the
    // timer running out.
    const HeadAnswer answer =
        FetchHead("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/v.mp4", {},
                  PinnedHost("127.0.0.1"), std::chrono::seconds(30));
    ::shutdown(listener, SHUT_RDWR);  // an accept still waiting, had the fetch not connected
    // The thread is joined before the listener is closed, so accept never runs on a closed
    // descriptor.
    server.join();
    ::close(listener);
    EXPECT_FALSE(answer.reached);
    EXPECT_THAT(answer.error, HasSubstr("closed the connection"));
}

}  // namespace
}  // namespace miravue::player_service
