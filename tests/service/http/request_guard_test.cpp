/*
 * Table-driven checks of GuardRequest, which looks at a request's method, target, path, Host, body
 * framing and page flag and either refuses it with a status or lets it go on to its route. It is
 * paired with AllowedHosts, which lists the Host values accepted for a bound address and port.
 * Each GuardCase row becomes a RequestFacts whose authority comes from AuthorityOf on the
 * query-free path. The refusal's status is compared with the row's, where a status of 0 stands for
 * no refusal.
 */
#include "http/request_guard.h"

#include "http/route_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace miravue::player_service {
namespace {

// Used only to put a well-formed secret into a /probe target; that row still expects 403, because
// the secret counts only on /play.
const std::string kSecret(32, 'a');
constexpr bool kPage = true;  // the request's X-Miravue-Page names a page the service made

// One request as the guard sees it. An empty transfer_encoding means the header was not sent. An
// unset content_length means no Content-Length at all, which the /event rows refuse with 411 even
// though a length of "2" is accepted.
struct GuardCase {
    const char* name;
    std::string method;
    std::string target;
    std::string host;
    bool holds_page;
    std::string transfer_encoding;
    std::optional<std::string> content_length;
    int status;  // 0: the request goes on to its route
};

// Makes gtest print a failing row by its name rather than dumping the struct's bytes.
void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.name;
}

class GuardRequestTest : public testing::TestWithParam<GuardCase> {};

TEST_P(GuardRequestTest, DecidesBeforeAnyRoute) {
    const GuardCase& c = GetParam();
    // The path is the target up to its first '?', so "/play?u=x" gives "/play". With no '?', find
    // returns npos and substr keeps the whole target.
    const std::string path = c.target.substr(0, c.target.find('?'));
    // The facts start with no content length and take one only when the row names it, so an absent
    // header and a present one stay distinct.
    RequestFacts facts{c.method, c.target, path, c.host, c.transfer_encoding, std::nullopt};
    if (c.content_length) {
        facts.content_length = *c.content_length;
    }
    // The authority comes from the route table as the service would compute it, so each row also
    // checks how the guard combines it with holds_page. For example, /resolve without a page gets
    // 403 and with a page goes on.
    facts.authority = AuthorityOf(c.method, path);
    facts.holds_page = c.holds_page;
    // The accepted hosts are those of a service bound to the IPv4 loopback address on port 17380;
    // every row's Host is compared with that list.
    const auto refusal = GuardRequest(facts, AllowedHosts("127.0.0.1", 17380));
    // No refusal counts as 0, so one comparison covers both outcomes, and a failing row prints the
    // refusal's reason.
    EXPECT_EQ(refusal ? refusal->status : 0, c.status) << (refusal ? refusal->reason : "");
    if (refusal) {
        EXPECT_FALSE(refusal->reason.empty());
        // A refusal always carries a reason, and that reason never repeats the foreign Host
        // followed by a line break, so request text cannot add lines to the answer.
        EXPECT_THAT(refusal->reason, testing::Not(testing::HasSubstr("evil.example:17380\n")));
    }
}

// The rows cover the Host check first: the port must match, the name matches case-insensitively
// (LocalHost passes), and the IPv6 loopback is refused on an IPv4 binding. They then cover open
// routes, routes that check their own capability, routes needing a page, preflights, /event
// framing (16385 bytes and "12x" both get 413), bodies on GET (400) and a 2006-character target
// (414).
INSTANTIATE_TEST_SUITE_P(
    Cases, GuardRequestTest,
    testing::Values(
        GuardCase{"KeyOnOurAddress", "GET", "/key", "127.0.0.1:17380", false, "", {}, 0},
        GuardCase{"KeyOnLocalhost", "GET", "/key", "LocalHost:17380", false, "", {}, 0},
        GuardCase{"ForeignHost", "GET", "/key", "evil.example:17380", false, "", {}, 421},
        GuardCase{"OurAddressOtherPort", "GET", "/key", "127.0.0.1:80", false, "", {}, 421},
        GuardCase{"NoPort", "GET", "/key", "127.0.0.1", false, "", {}, 421},
        GuardCase{"NoHost", "GET", "/key", "", false, "", {}, 421},
        GuardCase{"IPv6WhereNotBound", "GET", "/key", "[::1]:17380", false, "", {}, 421},
        GuardCase{
            "PageAssetsAreOpen", "GET", "/page/player.js?v=1", "127.0.0.1:17380", false, "", {}, 0},
        GuardCase{"PlayPageGoesOn", "GET", "/play?u=x", "127.0.0.1:17380", false, "", {}, 0},
        GuardCase{"HistoryPageGoesOn", "GET", "/history", "127.0.0.1:17380", false, "", {}, 0},
        GuardCase{"ResolveWithoutPage", "GET", "/resolve", "127.0.0.1:17380", false, "", {}, 403},
        GuardCase{"ResolveOfAPage", "GET", "/resolve", "127.0.0.1:17380", kPage, "", {}, 0},
        // The secret counts on /play alone.
        GuardCase{"ProbeWithTheSecret",
                  "GET",
                  "/probe?k=" + kSecret + "&url=x",
                  "127.0.0.1:17380",
                  false,
                  "",
                  {},
                  403},
        GuardCase{"StatusWithoutPage",
                  "GET",
                  "/torrent/" + std::string(40, 'c') + "/status",
                  "127.0.0.1:17380",
                  false,
                  "",
                  {},
                  403},
        GuardCase{"HistoryChangeWithoutPage",
                  "POST",
                  "/history/clear",
                  "127.0.0.1:17380",
                  false,
                  "",
                  {},
                  403},
        GuardCase{"NoRouteWithoutPage", "GET", "/nothing", "127.0.0.1:17380", false, "", {}, 403},
        // A media address is its own capability: its route checks it, with no page's token.
        GuardCase{"StreamGoesOn",
                  "GET",
                  "/stream/" + std::string(32, 'c'),
                  "127.0.0.1:17380",
                  false,
                  "",
                  {},
                  0},
        GuardCase{"RelayGoesOn", "GET", "/relay/0123", "127.0.0.1:17380", false, "", {}, 0},
        // Another origin's preflight, whatever it names.
        GuardCase{
            "PreflightOfAWorkRoute", "OPTIONS", "/resolve", "127.0.0.1:17380", kPage, "", {}, 403},
        GuardCase{"PreflightOfTheKey", "OPTIONS", "/key", "127.0.0.1:17380", false, "", {}, 403},
        GuardCase{"EventWithoutPage", "POST", "/event", "127.0.0.1:17380", false, "", "2", 403},
        GuardCase{"Event", "POST", "/event", "127.0.0.1:17380", kPage, "", "2", 0},
        GuardCase{"ChunkedEvent", "POST", "/event", "127.0.0.1:17380", kPage, "chunked", {}, 411},
        GuardCase{"EventWithoutLength", "POST", "/event", "127.0.0.1:17380", kPage, "", {}, 411},
        GuardCase{"EventTooLarge", "POST", "/event", "127.0.0.1:17380", kPage, "", "16385", 413},
        GuardCase{"EventLengthNoNumber", "POST", "/event", "127.0.0.1:17380", kPage, "", "12x",
                  413},
        GuardCase{"BodyOnAGet", "GET", "/key", "127.0.0.1:17380", false, "", "10", 400},
        GuardCase{"ChunkedGet", "GET", "/key", "127.0.0.1:17380", false, "chunked", {}, 400},
        GuardCase{"LongPath",
                  "GET",
                  "/page/" + std::string(2000, 'A'),
                  "127.0.0.1:17380",
                  false,
                  "",
                  {},
                  414}),
    [](const testing::TestParamInfo<GuardCase>& test) { return std::string(test.param.name); });

// In each case shown, the list starts with the two loopback names for the port. The bound address
// is appended after them unless it is already one of those names or is 0.0.0.0. An IPv6 address is
// appended in brackets, so "::1" with port 9 adds "[::1]:9".
TEST(AllowedHostsTest, NamesOurAddressesOnly) {
    EXPECT_THAT(AllowedHosts("127.0.0.1", 9), testing::ElementsAre("127.0.0.1:9", "localhost:9"));
    EXPECT_THAT(AllowedHosts("::1", 9),
                testing::ElementsAre("127.0.0.1:9", "localhost:9", "[::1]:9"));
    EXPECT_THAT(AllowedHosts("192.0.2.7", 9),
                testing::ElementsAre("127.0.0.1:9", "localhost:9", "192.0.2.7:9"));
    EXPECT_THAT(AllowedHosts("0.0.0.0", 9), testing::ElementsAre("127.0.0.1:9", "localhost:9"));
}

}  // namespace
}  // namespace miravue::player_service
