// The pages' script tags and styles, made from the asset list: each page loads what it always
// has, in the same order, in the same bytes.

#include "pages/page_assets.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace miravue::player_service {
namespace {

// One page's expected loads. The scripts are in load order, each with the id its tag must carry,
// where empty means no id attribute. The style is the name of the asset whose bytes are written
// into the head.
struct PageCase {
    const char* page;
    std::vector<std::pair<std::string, std::string>> scripts;  // name, the tag's id
    const char* style;                                         // nullptr: none of its own
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.page;
}

class PageLoadsTest : public testing::TestWithParam<PageCase> {};

TEST_P(PageLoadsTest, ScriptTagsInTheirOrder) {
    std::string expected;
    for (const auto& [name, id] : GetParam().scripts) {
        // For example, {"player.js", "player-script"} gives <script id="player-script"
        // src="/page/player.js?v=V"></script> and a newline, where V is PageAssetsVersion(). An
        // empty id drops the attribute together with its trailing space.
        expected += "<script " + (id.empty() ? "" : "id=\"" + id + "\" ") + "src=\"/page/" + name +
                    "?v=" + PageAssetsVersion() + "\"></script>\n";
    }
    EXPECT_EQ(PageScriptTags(GetParam().page), expected);
}

TEST_P(PageLoadsTest, StyleWrittenIntoTheHead) {
    const char* style = GetParam().style;
    if (style == nullptr) {
        EXPECT_EQ(PageStyles(GetParam().page), "");
        return;
    }
    // The page's style must be the asset's bytes themselves, not a link to it, so the asset has to
    // exist in the served list.
    const PageAsset* asset = FindPageAsset(style);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(PageStyles(GetParam().page), asset->bytes);
}

// The play and torrent pages share their first ten scripts in the same order and differ only in
// the last one. History loads the first four and its own. An unknown page ("nowhere") gets neither
// tags nor style.
INSTANTIATE_TEST_SUITE_P(Pages, PageLoadsTest,
                         testing::Values(PageCase{"play",
                                                  {{"catalog.js", ""},
                                                   {"text.js", ""},
                                                   {"page.js", ""},
                                                   {"events.js", ""},
                                                   {"choices.js", ""},
                                                   {"subtitles.js", ""},
                                                   {"keys.js", ""},
                                                   {"resume.js", ""},
                                                   {"tracks.js", ""},
                                                   {"chapters.js", ""},
                                                   {"player.js", "player-script"}},
                                                  "player.css"},
                                         PageCase{"torrent",
                                                  {{"catalog.js", ""},
                                                   {"text.js", ""},
                                                   {"page.js", ""},
                                                   {"events.js", ""},
                                                   {"choices.js", ""},
                                                   {"subtitles.js", ""},
                                                   {"keys.js", ""},
                                                   {"resume.js", ""},
                                                   {"tracks.js", ""},
                                                   {"chapters.js", ""},
                                                   {"torrent.js", ""}},
                                                  "torrent.css"},
                                         PageCase{"history",
                                                  {{"catalog.js", ""},
                                                   {"text.js", ""},
                                                   {"page.js", ""},
                                                   {"events.js", ""},
                                                   {"history.js", ""}},
                                                  nullptr},
                                         PageCase{"nowhere", {}, nullptr}),
                         [](const testing::TestParamInfo<PageCase>& param) {
                             // Uses the page name as the test name, for example
                             // Pages/PageLoadsTest.ScriptTagsInTheirOrder/play.
                             return param.param.page;
                         });

// A page that names an asset the service does not serve would load nothing.
TEST(PageLoads, EveryLoadedAssetIsServed) {
    // Guards against an empty table, which would let the loop below pass without checking
    // anything.
    ASSERT_GT(kPageLoadCount, 0u);
    for (size_t i = 0; i < kPageLoadCount; ++i) {
        EXPECT_NE(FindPageAsset(kPageLoads[i].asset), nullptr) << kPageLoads[i].asset;
    }
}

}  // namespace
}  // namespace miravue::player_service
