/*
 * Tests the route table three ways: MatchRoutePath against single patterns, FindRoute and
 * AuthorityOf against the whole table, and the table's own consistency. Patterns match exactly,
 * segment by segment, and each placeholder accepts only its own characters and length. Each
 * placeholder matched appends its text to PathParams in pattern order. In every row where no route
 * is found, AuthorityOf still answers kPageToken, so an unknown method or path is held to the
 * strictest check a page request meets.
 */
#include "http/route_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace miravue::player_service {
namespace {

// Forty lowercase hex characters, the form {hash} accepts. The same hash with uppercase letters,
// or with its first character dropped to 39, does not match.
const std::string kHash = "0123456789abcdef0123456789abcdef01234567";

// One pattern and path. params lists the captured values in pattern order and is compared only
// when matches is true.
struct PathCase {
    const char* name;
    std::string pattern;
    std::string path;
    bool matches;
    std::vector<std::string> params;
};

// Lets gtest name a failing row instead of printing its bytes.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class MatchRoutePathTest : public testing::TestWithParam<PathCase> {};

TEST_P(MatchRoutePathTest, MatchesSegmentBySegment) {
    const PathCase& c = GetParam();
    PathParams params;
    // ASSERT ends the case on a wrong verdict, so the params of a failed match are never read.
    ASSERT_EQ(MatchRoutePath(c.pattern, c.path, params), c.matches);
    if (!c.matches) {
        return;
    }
    // The captures are copied out one by one as std::string so that they compare with the row's
    // list as plain strings.
    std::vector<std::string> found;
    for (size_t i = 0; i < params.size(); ++i) {
        found.emplace_back(params[i]);
    }
    EXPECT_EQ(found, c.params);
}

// The rows establish these rules. Literals are case-sensitive and admit no extra, doubled or
// trailing slash. {index} is one to six decimal digits: 999999 matches, 1000000 does not, and a
// sign or an empty segment fails. Dot segments add segments and so fail. A ".vtt" suffix must
// follow a non-empty index. {name} allows letters and dots but not '%' or NUL. {token} takes hex,
// {number} takes at least thirteen digits but no words. The path must start with '/'.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchRoutePathTest,
    testing::Values(
        PathCase{"Literal", "/key", "/key", true, {}},
        PathCase{"TrailingSlash", "/key", "/key/", false, {}},
        PathCase{"DoubledSlash", "/key", "//key", false, {}},
        PathCase{"LongerPath", "/key", "/key/x", false, {}},
        PathCase{"ShorterPath", "/history/position", "/history", false, {}},
        PathCase{"OtherCase", "/key", "/KEY", false, {}},
        PathCase{"Hash", "/torrent/{hash}/status", "/torrent/" + kHash + "/status", true, {kHash}},
        PathCase{"UpperCaseHash",
                 "/torrent/{hash}/status",
                 "/torrent/0123456789ABCDEF0123456789abcdef01234567/status",
                 false,
                 {}},
        PathCase{"ShortHash",
                 "/torrent/{hash}/status",
                 "/torrent/" + kHash.substr(1) + "/status",
                 false,
                 {}},
        PathCase{"HashAndIndex",
                 "/stream/{hash}/{index}",
                 "/stream/" + kHash + "/12",
                 true,
                 {kHash, "12"}},
        PathCase{"IndexOfSixDigits",
                 "/stream/{hash}/{index}",
                 "/stream/" + kHash + "/999999",
                 true,
                 {kHash, "999999"}},
        PathCase{"IndexOfSevenDigits",
                 "/stream/{hash}/{index}",
                 "/stream/" + kHash + "/1000000",
                 false,
                 {}},
        PathCase{"SignedIndex", "/stream/{hash}/{index}", "/stream/" + kHash + "/-1", false, {}},
        PathCase{"EmptyIndex", "/stream/{hash}/{index}", "/stream/" + kHash + "/", false, {}},
        PathCase{"DotSegments",
                 "/stream/{hash}/{index}",
                 "/stream/" + kHash + "/../../etc/passwd",
                 false,
                 {}},
        PathCase{"Suffix",
                 "/torrent/{hash}/subtitle/{index}.vtt",
                 "/torrent/" + kHash + "/subtitle/3.vtt",
                 true,
                 {kHash, "3"}},
        PathCase{"SuffixMissing",
                 "/torrent/{hash}/subtitle/{index}.vtt",
                 "/torrent/" + kHash + "/subtitle/3",
                 false,
                 {}},
        PathCase{"SuffixAlone",
                 "/torrent/{hash}/subtitle/{index}.vtt",
                 "/torrent/" + kHash + "/subtitle/.vtt",
                 false,
                 {}},
        PathCase{"Name", "/page/{name}", "/page/hls.min.js", true, {"hls.min.js"}},
        PathCase{"NameWithOtherCharacters", "/page/{name}", "/page/a%20b", false, {}},
        PathCase{"NameWithNul", "/page/{name}", std::string("/page/a\0b", 9), false, {}},
        PathCase{"Token", "/relay/{token}", "/relay/00ff", true, {"00ff"}},
        PathCase{"TokenAndNumber",
                 "/relay/{token}/{number}",
                 "/relay/00ff/1234567890123",
                 true,
                 {"00ff", "1234567890123"}},
        PathCase{"TokenWithWord", "/relay/{token}/{number}", "/relay/00ff/expired", false, {}},
        PathCase{"NoLeadingSlash", "/key", "key", false, {}}),
    [](const testing::TestParamInfo<PathCase>& test) { return std::string(test.param.name); });

// authority is what AuthorityOf must report for the same method and path, and it is checked even
// when no route is found.
struct RouteCase {
    const char* name;
    std::string method;
    std::string path;
    std::optional<std::string> route;  // the route's path as the table writes it; none: no route
    Authority authority;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

// Parameterized over RouteCase rows.
class FindRouteTest : public testing::TestWithParam<RouteCase> {};

TEST_P(FindRouteTest, ReachesItsRouteWithItsAuthority) {
    const RouteCase& c = GetParam();
    // FindRoute returns the table entry that matched, if any, along with whatever it captured.
    const std::optional<RouteMatch> match = FindRoute(c.method, c.path);
    ASSERT_EQ(match.has_value(), c.route.has_value());
    if (match) {
        // The entry is identified by its pattern text as the table writes it, so the request must
        // land on exactly that entry, not just on some route.
        EXPECT_EQ(match->route->path, *c.route);
    }
    // Checked separately from FindRoute, so a row without a route still pins down the authority it
    // is given.
    EXPECT_EQ(AuthorityOf(c.method, c.path), c.authority);
}

// The rows show HEAD reaching the GET route for /key. Otherwise the method must match, so POST
// /key, GET /event, GET /history/clear and PUT find nothing. kPlayPage belongs to /play and
// /history, kAnyone to /key and single-segment assets, and kMediaCapability to token addresses
// under /relay, /stream and /subtitle. The per-torrent stream and subtitle forms by hash have no
// route.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindRouteTest,
    testing::Values(
        RouteCase{"Key", "GET", "/key", "/key", Authority::kAnyone},
        RouteCase{"KeyByHead", "HEAD", "/key", "/key", Authority::kAnyone},
        RouteCase{"KeyByPost", "POST", "/key", std::nullopt, Authority::kPageToken},
        RouteCase{"Play", "GET", "/play", "/play", Authority::kPlayPage},
        RouteCase{"Asset", "GET", "/page/player.js", "/page/{name}", Authority::kAnyone},
        RouteCase{"AssetBelowAFolder", "GET", "/page/a/b.js", std::nullopt, Authority::kPageToken},
        RouteCase{"Resolve", "GET", "/resolve", "/resolve", Authority::kPageToken},
        RouteCase{"Probe", "GET", "/probe", "/probe", Authority::kPageToken},
        RouteCase{"Event", "POST", "/event", "/event", Authority::kPageToken},
        RouteCase{"EventByGet", "GET", "/event", std::nullopt, Authority::kPageToken},
        RouteCase{"Relay", "GET", "/relay/00ff", "/relay/{token}", Authority::kMediaCapability},
        RouteCase{"RelayPart", "GET", "/relay/00ff/7", "/relay/{token}/{number}",
                  Authority::kMediaCapability},
        RouteCase{"LinkedSubtitles", "GET", "/subtitles", "/subtitles", Authority::kPageToken},
        RouteCase{"Subtitle", "GET", "/subtitle/00ff.vtt", "/subtitle/{token}.vtt",
                  Authority::kMediaCapability},
        RouteCase{"OldLinkedSubtitle", "GET", "/subtitle.vtt", std::nullopt, Authority::kPageToken},
        RouteCase{"History", "GET", "/history", "/history", Authority::kPlayPage},
        RouteCase{"HistoryOpen", "GET", "/history/open", "/history/open", Authority::kPageToken},
        RouteCase{"HistoryPosition", "GET", "/history/position", "/history/position",
                  Authority::kPageToken},
        RouteCase{"HistoryRemove", "POST", "/history/remove", "/history/remove",
                  Authority::kPageToken},
        RouteCase{"HistoryClear", "POST", "/history/clear", "/history/clear",
                  Authority::kPageToken},
        RouteCase{"HistoryClearByGet", "GET", "/history/clear", std::nullopt,
                  Authority::kPageToken},
        RouteCase{"TorrentStatus", "GET", "/torrent/" + kHash + "/status", "/torrent/{hash}/status",
                  Authority::kPageToken},
        RouteCase{"TorrentPrefetch", "GET", "/torrent/" + kHash + "/prefetch/2",
                  "/torrent/{hash}/prefetch/{index}", Authority::kPageToken},
        RouteCase{"TorrentStreamAddress", "GET", "/torrent/" + kHash + "/stream/2",
                  "/torrent/{hash}/stream/{index}", Authority::kPageToken},
        RouteCase{"Stream", "GET", "/stream/00ff", "/stream/{token}", Authority::kMediaCapability},
        RouteCase{"StreamByItsTorrent", "GET", "/stream/" + kHash + "/0", std::nullopt,
                  Authority::kPageToken},
        RouteCase{"TorrentSubtitles", "GET", "/torrent/" + kHash + "/subtitles/0",
                  "/torrent/{hash}/subtitles/{index}", Authority::kPageToken},
        RouteCase{"TorrentSubtitleByItsTorrent", "GET", "/torrent/" + kHash + "/subtitle/1.vtt",
                  std::nullopt, Authority::kPageToken},
        RouteCase{"Chapters", "GET", "/chapters", "/chapters", Authority::kPageToken},
        RouteCase{"TorrentChapters", "GET", "/torrent/" + kHash + "/chapters/0",
                  "/torrent/{hash}/chapters/{index}", Authority::kPageToken},
        RouteCase{"Nothing", "GET", "/", std::nullopt, Authority::kPageToken},
        RouteCase{"OtherMethod", "PUT", "/key", std::nullopt, Authority::kPageToken}),
    [](const testing::TestParamInfo<RouteCase>& test) { return std::string(test.param.name); });

// Two routes that could both answer a request would make the table's order a rule of its own.
TEST(RouteTableTest, NoTwoRoutesShareAMethodAndPath) {
    // Each unordered pair is compared once through i < j, so four routes would make six
    // comparisons.
    const auto routes = Routes();
    for (size_t i = 0; i < routes.size(); ++i) {
        for (size_t j = i + 1; j < routes.size(); ++j) {
            // A shared path is allowed under different methods. Only the same method together with
            // the same pattern text fails, and the failure names the path.
            EXPECT_FALSE(routes[i].method == routes[j].method && routes[i].path == routes[j].path)
                << routes[i].path;
        }
        // Checked in the same pass, so an entry without a handler is reported by its path.
        EXPECT_NE(routes[i].handler, nullptr) << routes[i].path;
    }
}

}  // namespace
}  // namespace miravue::player_service
