/*
 * Table-driven test of ParseHttpUrl. An empty expected origin means the URL must be rejected;
 * otherwise both Origin() and target must match. The cases show scheme and host lowercased,
 * default ports filled in, fragment and userinfo dropped, and an empty path becoming "/", with the
 * query kept. Non-numeric ports, ports 0 and 65536, an empty host, an unclosed IPv6 bracket and
 * non-http schemes are refused.
 */
#include "fetch/http_url.h"

#include <gtest/gtest.h>

#include <string>

namespace miravue::player_service {
namespace {

struct UrlCase {
    std::string url;
    std::string origin;  // empty: not an http(s) URL
    std::string target;
};

void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.url);
}

class ParseHttpUrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(ParseHttpUrlTest, Splits) {
    const auto parsed = ParseHttpUrl(GetParam().url);
    if (GetParam().origin.empty()) {
        EXPECT_FALSE(parsed.has_value());
        return;
    }
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->Origin(), GetParam().origin);
    EXPECT_EQ(parsed->target, GetParam().target);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseHttpUrlTest,
    testing::Values(
        UrlCase{"http://Example.COM/a/b.mp4?x=1#frag", "http://example.com:80", "/a/b.mp4?x=1"},
        UrlCase{"HTTPS://h:8443", "https://h:8443", "/"},
        UrlCase{"http://h?q=1", "http://h:80", "/?q=1"},
        UrlCase{"http://user:secret@h:81/p", "http://h:81", "/p"},
        UrlCase{"http://[::1]:9000/v", "http://[::1]:9000", "/v"},
        // Signed links keep their exact bytes; only what cannot go on the wire is escaped.
        UrlCase{"http://h/a b/\xE4\xB8\xAD?s=a+b%2F", "http://h:80", "/a%20b/%E4%B8%AD?s=a+b%2F"},
        UrlCase{"http://h/p\r\nX: y", "http://h:80", "/p%0D%0AX:%20y"},
        UrlCase{"http://h:0/", "", ""}, UrlCase{"http://h:65536/", "", ""},
        UrlCase{"http://h:8x/", "", ""}, UrlCase{"http:///p", "", ""},
        UrlCase{"http://[::1/", "", ""}, UrlCase{"ftp://h/a.mp4", "", ""},
        UrlCase{"magnet:?xt=urn:btih:00", "", ""}));

}  // namespace
}  // namespace miravue::player_service
