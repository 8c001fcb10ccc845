/*
 * Runs GuardRequest over a table of requests, each built from a method, target, Host, Cookie,
 * Transfer-Encoding and an optional Content-Length. Each case expects either no refusal or a
 * refusal carrying a given HTTP status and a non-empty reason. A separate test checks which Host
 * values AllowedHosts yields for a bound address.
 */
#include "http/request_guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace miravue::player_service {
namespace {

// The secret the passing cases present, either as k= in the query or as the miravue_k cookie; a
// wrong secret of the same length and one a character short are both refused.
const std::string kSecret(32, 'a');

struct GuardCase {
    const char* name;
    std::string method;
    std::string target;
    std::string host;
    std::string cookie;
    std::string transfer_encoding;
    std::optional<std::string> content_length;
    int status;  // 0: the request goes on to its route
};

void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.name;
}

class GuardRequestTest : public testing::TestWithParam<GuardCase> {};

TEST_P(GuardRequestTest, DecidesBeforeAnyRoute) {
    const GuardCase& c = GetParam();
    // The path is the target up to the first '?', or the whole target when there is none, since
    // find then returns npos and substr takes everything.
    const std::string path = c.target.substr(0, c.target.find('?'));
    RequestFacts facts{c.method,    c.target, path, c.host, c.cookie, c.transfer_encoding,
                       std::nullopt};
    if (c.content_length) {
        facts.content_length = *c.content_length;
    }
    const auto refusal = GuardRequest(facts, AllowedHosts("127.0.0.1", 17380), Capability(kSecret));
    EXPECT_EQ(refusal ? refusal->status : 0, c.status) << (refusal ? refusal->reason : "");
    if (refusal) {
        EXPECT_FALSE(refusal->reason.empty());
        // A refusal's reason must not carry the refused Host value followed by a newline.
        EXPECT_THAT(refusal->reason, testing::Not(testing::HasSubstr("evil.example:17380\n")));
    }
}

// The statuses, read from the table: 421 for a Host outside the allowed list (letter case of the
// name doesn't matter, but the port must match) and 403 for a route that needs the secret when it
// is absent or wrong. 411 is for an event POST that is chunked or has no length, and 413 for a
// length of 16385 or one that is not a plain number. 400 is for any body or chunking on a GET, and
// 414 for a path of about 2000 characters. Page assets and the play page pass without the secret.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuardRequestTest,
    testing::Values(
        GuardCase{"KeyOnOurAddress", "GET", "/key", "127.0.0.1:17380", "", "", {}, 0},
        GuardCase{"KeyOnLocalhost", "GET", "/key", "LocalHost:17380", "", "", {}, 0},
        GuardCase{"ForeignHost", "GET", "/key", "evil.example:17380", "", "", {}, 421},
        GuardCase{"OurAddressOtherPort", "GET", "/key", "127.0.0.1:80", "", "", {}, 421},
        GuardCase{"NoPort", "GET", "/key", "127.0.0.1", "", "", {}, 421},
        GuardCase{"NoHost", "GET", "/key", "", "", "", {}, 421},
        GuardCase{"IPv6WhereNotBound", "GET", "/key", "[::1]:17380", "", "", {}, 421},
        GuardCase{
            "PageAssetsAreOpen", "GET", "/page/player.js?v=1", "127.0.0.1:17380", "", "", {}, 0},
        GuardCase{
            "PlayPageWithoutSecretGoesOn", "GET", "/play?u=x", "127.0.0.1:17380", "", "", {}, 0},
        GuardCase{
            "ResolveWithoutSecret", "GET", "/resolve?u=x", "127.0.0.1:17380", "", "", {}, 403},
        GuardCase{"ProbeWithWrongSecret",
                  "GET",
                  "/probe?k=" + std::string(32, 'b') + "&url=x",
                  "127.0.0.1:17380",
                  "",
                  "",
                  {},
                  403},
        GuardCase{"ProbeWithSecretInQuery",
                  "GET",
                  "/probe?k=" + kSecret + "&url=x",
                  "127.0.0.1:17380",
                  "",
                  "",
                  {},
                  0},
        GuardCase{"StreamWithSecretCookie",
                  "GET",
                  "/stream/" + std::string(40, 'c') + "/0",
                  "127.0.0.1:17380",
                  "a=b; miravue_k=" + kSecret,
                  "",
                  {},
                  0},
        GuardCase{"StatusWithShortenedSecret",
                  "GET",
                  "/torrent/x/status",
                  "127.0.0.1:17380",
                  "miravue_k=" + kSecret.substr(1),
                  "",
                  {},
                  403},
        GuardCase{"RelayWithoutSecret", "GET", "/relay/0123", "127.0.0.1:17380", "", "", {}, 403},
        GuardCase{"EventWithoutSecret", "POST", "/event", "127.0.0.1:17380", "", "", "2", 403},
        GuardCase{"Event", "POST", "/event", "127.0.0.1:17380", "miravue_k=" + kSecret, "", "2", 0},
        GuardCase{"ChunkedEvent",
                  "POST",
                  "/event",
                  "127.0.0.1:17380",
                  "miravue_k=" + kSecret,
                  "chunked",
                  {},
                  411},
        GuardCase{"EventWithoutLength",
                  "POST",
                  "/event",
                  "127.0.0.1:17380",
                  "miravue_k=" + kSecret,
                  "",
                  {},
                  411},
        GuardCase{"EventTooLarge", "POST", "/event", "127.0.0.1:17380", "miravue_k=" + kSecret, "",
                  "16385", 413},
        GuardCase{"EventLengthNoNumber", "POST", "/event", "127.0.0.1:17380",
                  "miravue_k=" + kSecret, "", "12x", 413},
        GuardCase{"BodyOnAGet", "GET", "/key", "127.0.0.1:17380", "", "", "10", 400},
        GuardCase{"ChunkedGet", "GET", "/key", "127.0.0.1:17380", "", "chunked", {}, 400},
        GuardCase{"LongPath",
                  "GET",
                  "/page/" + std::string(2000, 'A'),
                  "127.0.0.1:17380",
                  "",
                  "",
                  {},
                  414}),
    [](const testing::TestParamInfo<GuardCase>& test) { return std::string(test.param.name); });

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
