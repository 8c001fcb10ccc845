/*
 * Tests ParseProxyRequest, which accepts only a forward proxy's request forms: CONNECT host:port
 * for tunnels and GET or POST with an absolute http URI. Anything else is refused with status 400,
 * or 431 when the head or its field count is too large. The last test feeds a parsed request to
 * UpstreamHead to check the head sent on to the server.
 */
#include "fetch/proxy_request.h"

#include <gtest/gtest.h>

#include <string>

namespace miravue::player_service {
namespace {

struct HeadCase {
    const char* name;
    std::string head;
    // Any non-zero status is the refusal status the parse must report, with no request.
    int status;  // 0: read
    std::string host;
    int port;
    bool tunnel;
};

void PrintTo(const HeadCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseProxyRequestTest : public testing::TestWithParam<HeadCase> {};

TEST_P(ParseProxyRequestTest, ReadsOnlyAForwardProxysForms) {
    const HeadCase& c = GetParam();
    const ProxyRequestParse parse = ParseProxyRequest(c.head);
    if (c.status != 0) {
        EXPECT_FALSE(parse.request);
        EXPECT_EQ(parse.status, c.status) << parse.reason;
        return;
    }
    ASSERT_TRUE(parse.request) << parse.reason;
    EXPECT_EQ(parse.request->host, c.host);
    EXPECT_EQ(parse.request->port, c.port);
    EXPECT_EQ(parse.request->tunnel, c.tunnel);
}

// This field is reused across cases. Its value is only checked to come back verbatim.
const std::string kAuth = "Proxy-Authorization: Basic bWlyYXZ1ZTp4\r\n";

// Hosts are lowercased and brackets are stripped from IPv6; an absolute http URI without a port
// gets 80. Origin-form targets, https URIs, userinfo, a port-less or path-bearing CONNECT, port
// 65536, HTTP/2.0, folded fields, bare LF, a field without a colon and a head missing its blank
// line all get 400.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseProxyRequestTest,
    testing::Values(
        HeadCase{"Connect", "CONNECT video.example:443 HTTP/1.1\r\n" + kAuth + "\r\n", 0,
                 "video.example", 443, true},
        HeadCase{"ConnectV6", "CONNECT [2606:2800::1]:8443 HTTP/1.1\r\n\r\n", 0, "2606:2800::1",
                 8443, true},
        HeadCase{"AbsoluteHttp", "GET http://Video.Example/a?b=1 HTTP/1.1\r\n" + kAuth + "\r\n", 0,
                 "video.example", 80, false},
        HeadCase{"AbsoluteWithPort", "POST http://video.example:8080/x HTTP/1.0\r\n\r\n", 0,
                 "video.example", 8080, false},
        HeadCase{"OriginForm", "GET /key HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400, "", 0, false},
        HeadCase{"AbsoluteHttps", "GET https://video.example/ HTTP/1.1\r\n\r\n", 400, "", 0, false},
        HeadCase{"OtherScheme", "GET file:///etc/passwd HTTP/1.1\r\n\r\n", 400, "", 0, false},
        HeadCase{"UserInfo", "GET http://a@127.0.0.1/ HTTP/1.1\r\n\r\n", 400, "", 0, false},
        HeadCase{"ConnectWithoutPort", "CONNECT video.example HTTP/1.1\r\n\r\n", 400, "", 0, false},
        HeadCase{"ConnectToAPath", "CONNECT video.example:443/x HTTP/1.1\r\n\r\n", 400, "", 0,
                 false},
        HeadCase{"ConnectPortTooLarge", "CONNECT video.example:65536 HTTP/1.1\r\n\r\n", 400, "", 0,
                 false},
        HeadCase{"HostWithOddBytes", "GET http://a%00b/ HTTP/1.1\r\n\r\n", 400, "", 0, false},
        HeadCase{"Http2", "GET http://video.example/ HTTP/2.0\r\n\r\n", 400, "", 0, false},
        HeadCase{"FoldedField", "GET http://video.example/ HTTP/1.1\r\nA: b\r\n c\r\n\r\n", 400, "",
                 0, false},
        HeadCase{"BareLineFeed", "GET http://video.example/ HTTP/1.1\nA: b\r\n\r\n", 400, "", 0,
                 false},
        HeadCase{"FieldWithoutColon", "GET http://video.example/ HTTP/1.1\r\nAb\r\n\r\n", 400, "",
                 0, false},
        HeadCase{"Incomplete", "GET http://video.example/ HTTP/1.1\r\n", 400, "", 0, false},
        HeadCase{"TooLarge",
                 "GET http://video.example/ HTTP/1.1\r\nX: " +
                     std::string(kMaxProxyHeadBytes, 'x') + "\r\n\r\n",
                 431, "", 0, false}),
    [](const testing::TestParamInfo<HeadCase>& test) { return std::string(test.param.name); });

TEST(ParseProxyRequestTest, ManyFieldsAreRefused) {
    std::string head = "GET http://video.example/ HTTP/1.1\r\n";
    // The loop adds kMaxProxyHeaderFields + 1 fields, one more than allowed.
    for (size_t i = 0; i <= kMaxProxyHeaderFields; ++i) {
        head += "X-" + std::to_string(i) + ": 1\r\n";
    }
    EXPECT_EQ(ParseProxyRequest(head + "\r\n").status, 431);
}

// What goes on to the server: its own Host, no credential of the proxy's, one request only.
TEST(UpstreamHeadTest, CarriesNothingMeantForTheProxy) {
    // The client's head carries a wrong Host, the proxy credential, and both Proxy-Connection and
    // Connection.
    const ProxyRequestParse parse = ParseProxyRequest(
        "GET http://video.example:8080/watch?v=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAuth +
        "Proxy-Connection: keep-alive\r\nConnection: keep-alive\r\nUser-Agent: yt\r\n\r\n");
    ASSERT_TRUE(parse.request);
    // Only the field value is kept, without the field name or CRLF.
    EXPECT_EQ(parse.request->proxy_authorization, "Basic bWlyYXZ1ZTp4");
    // The URI becomes an origin-form target. Host comes from the URI, and the proxy fields and the
    // client's Connection are dropped. Connection: close is added, while User-Agent passes through
    // untouched.
    EXPECT_EQ(UpstreamHead(*parse.request),
              "GET /watch?v=1 HTTP/1.1\r\nHost: video.example:8080\r\nUser-Agent: yt\r\n"
              "Connection: close\r\n\r\n");
}

}  // namespace
}  // namespace miravue::player_service
