/*
 * Checks what RenderPlayPage writes for the plans that PlanPage makes from addresses read by
 * ReadAddress. A media address goes into the video element with & and quotes escaped. A resume
 * position goes into its fragment, and the resume plan into an escaped data attribute. A magnet
 * shows its info hash or says it has none. Anything else is shown as escaped text, and the page
 * declares utf-8 and the modern document mode.
 */
#include "pages/play_page.h"

#include "pages/magnet_page.h"
#include "resolve/address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace miravue::player_service {
namespace {

using testing::HasSubstr;
using testing::Not;

// Runs the whole chain a request takes: read the address, plan the page, render it.
std::string RenderPage(std::string_view address) {
    return RenderPlayPage(PlanPage(ReadAddress(address)));
}

TEST(RenderPlayPageTest, MediaUrlPlaysInVideoElement) {
    const std::string page = RenderPage("http://127.0.0.1:8000/a b.mp4?x=1&y=2");
    // In the attribute, & becomes &amp; while the space is left as it is.
    EXPECT_THAT(page, HasSubstr("<video id=\"player\" controls autoplay preload=\"auto\" "
                                "src=\"http://127.0.0.1:8000/a b.mp4?x=1&amp;y=2\">"));
}

TEST(RenderPlayPageTest, QuoteInMediaUrlCannotLeaveTheAttribute) {
    const std::string page = RenderPage("http://x/\"onerror=\"alert(1).mp4");
    // Each quote turns into &quot;, so the address cannot close src and open an event attribute of
    // its own.
    EXPECT_THAT(page, HasSubstr("src=\"http://x/&quot;onerror=&quot;alert(1).mp4\""));
    EXPECT_THAT(page, Not(HasSubstr("\"onerror=\"")));
}

// A play that resumes names its start in the element's address, so the browser seeks there
// before the first frame; the page's script gets the whole plan, escaped as any attribute.
TEST(RenderPlayPageTest, AResumedPlayStartsWhereItStopped) {
    PagePlan plan = PlanPage(ReadAddress("http://h/film.mp4"));
    // The label holds markup on purpose, to show that the JSON written into data-resume is escaped
    // like any attribute value.
    plan.resume = {{"position", 6.25},
                   {"duration", 60.0},
                   {"choices", {{"audio", {{"track", 1}, {"label", "\"><script>"}}}}}};
    const std::string page = RenderPlayPage(plan);
    // A position of 6.25 is written with three decimals as the media fragment #t=6.250.
    EXPECT_THAT(page, HasSubstr("src=\"http://h/film.mp4#t=6.250\">"));
    EXPECT_THAT(page, HasSubstr("data-resume=\"{&quot;choices&quot;:"));
    EXPECT_THAT(page, Not(HasSubstr("<script>\"")));

    // The address's own fragment stays: the script seeks instead.
    plan = PlanPage(ReadAddress("http://h/film.mp4#clip"));
    // With #clip already present no #t is added, because adding one would make a second fragment.
    plan.resume = {{"position", 6.25}};
    EXPECT_THAT(RenderPlayPage(plan), HasSubstr("src=\"http://h/film.mp4#clip\">"));
    // A first play is as it always was.
    EXPECT_THAT(RenderPage("http://h/film.mp4"), Not(HasSubstr("data-resume")));
}

TEST(RenderPlayPageTest, MagnetShowsLabelledInfoHash) {
    const std::string page =
        RenderPage("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
    // A 40-hex-digit btih hash is shown as it is, inside the labelled code element the page's
    // script finds by its id.
    EXPECT_THAT(page, HasSubstr("<p class=\"label\">Info hash</p><p><code class=\"hash\" "
                                "id=\"info-hash\">0123456789abcdef0123456789abcdef01234567"
                                "</code>"));
    EXPECT_THAT(page, Not(HasSubstr("<video")));
}

TEST(RenderPlayPageTest, MagnetWithoutHashSaysSo) {
    // An empty btih value leaves no hash to show, so the page says so and has no info-hash
    // element.
    const std::string page = RenderPage("magnet:?xt=urn:btih:");
    EXPECT_THAT(page, HasSubstr("none: the torrent could not be read"));
    EXPECT_THAT(page, Not(HasSubstr("id=\"info-hash\"")));
}

TEST(RenderPlayPageTest, OtherAddressIsEscapedText) {
    // Not a playable address: shown only as text, with < and > escaped, so no element is created.
    const std::string page = RenderPage("<img src=x onerror=alert(1)>");
    EXPECT_THAT(page, HasSubstr("<p class=\"address\">&lt;img src=x onerror=alert(1)&gt;</p>"));
    EXPECT_THAT(page, Not(HasSubstr("<img")));
    EXPECT_THAT(page, Not(HasSubstr("<video")));
}

TEST(RenderPlayPageTest, ScriptSchemeNeverReachesAnAttribute) {
    // The javascript scheme is not treated as media, so it appears only as escaped text and never
    // in src.
    const std::string page = RenderPage("javascript:alert(1)");
    EXPECT_THAT(page, Not(HasSubstr("src=\"javascript")));
    EXPECT_THAT(page, HasSubstr("<p class=\"address\">javascript:alert(1)</p>"));
}

TEST(RenderPlayPageTest, EmptyAddressSaysNothingToPlay) {
    EXPECT_THAT(RenderPage(""), HasSubstr("<h1>Nothing to play</h1>"));
}

// Even an address that cannot be played gets a full page with the charset and document-mode meta
// tags.
TEST(RenderPlayPageTest, PageAsksForModernDocumentModeAndUtf8) {
    const std::string page = RenderPage("x");
    EXPECT_THAT(page, HasSubstr("<meta charset=\"utf-8\">"));
    EXPECT_THAT(page, HasSubstr("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"));
}

}  // namespace
}  // namespace miravue::player_service
