/*
 * Runs EmbeddedPlayers over HTML snippets against one page address and compares the player
 * addresses it finds with those expected.
 */
#include "resolve/embedded_players.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace miravue::player_service {
namespace {

struct EmbedCase {
    const char* name;
    std::string html;
    std::vector<std::string> players;
};

void PrintTo(const EmbedCase& c, std::ostream* os) {
    *os << c.name;
}

class EmbeddedPlayersTest : public testing::TestWithParam<EmbedCase> {};

TEST_P(EmbeddedPlayersTest, FindsThePagesPlayers) {
    // Relative sources resolve against this page's directory, /2026/, without its query, and every
    // result carries an explicit port, here 443 for https.
    const std::optional<HttpUrl> page = ParseHttpUrl("https://news.example/2026/story.html?id=7");
    ASSERT_TRUE(page);
    // Results come in document order with duplicates dropped and at most four entries. Only src on
    // iframe or embed counts; javascript:, about:, data: and empty sources are skipped, an
    // unclosed tag or quote yields nothing, and video elements are not players.
    EXPECT_EQ(EmbeddedPlayers(GetParam().html, *page), GetParam().players);
}

// Tag and attribute names match in any case, and values may be double-quoted, single-quoted or
// unquoted. &amp; is decoded to &, and a protocol-relative source takes the page's https scheme.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmbeddedPlayersTest,
    testing::Values(
        EmbedCase{"RelativeFrame",
                  R"(<p>Watch:</p><iframe width="640" src="player/7.html" allowfullscreen>)",
                  {"https://news.example:443/2026/player/7.html"}},
        EmbedCase{"AbsoluteAndProtocolRelative",
                  R"(<IFRAME SRC='https://video.example/embed/x?a=1&amp;b=2'></IFRAME>
                     <embed type="application/x-shockwave-flash" src=//cdn.example/p.swf>)",
                  {"https://video.example:443/embed/x?a=1&b=2", "https://cdn.example:443/p.swf"}},
        EmbedCase{"RootRelativeOnce",
                  R"(<iframe src="/embed/1"></iframe><iframe src="/embed/1"></iframe>)",
                  {"https://news.example:443/embed/1"}},
        EmbedCase{"AtMostFour",
                  R"(<iframe src="/1"><iframe src="/2"><iframe src="/3"><iframe src="/4">
                     <iframe src="/5">)",
                  {"https://news.example:443/1", "https://news.example:443/2",
                   "https://news.example:443/3", "https://news.example:443/4"}},
        EmbedCase{"OtherAttributesAndSchemes",
                  R"html(<iframe data-src="/lazy" srcdoc="<p>x</p>"></iframe>
                     <iframe src="javascript:alert(1)"></iframe><iframe src="about:blank">
                     <iframe src=""><iframes src="/not-a-frame"><embed src="data:text/html,x">)html",
                  {}},
        EmbedCase{"UnclosedTagAndQuote", R"(<iframe src="/open)", {}},
        EmbedCase{"NoPlayers", "<html><body><video src=a.mp4></video></body></html>", {}}),
    [](const testing::TestParamInfo<EmbedCase>& embed) { return std::string(embed.param.name); });

}  // namespace
}  // namespace miravue::player_service
