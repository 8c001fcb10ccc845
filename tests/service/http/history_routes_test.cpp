// The history as the pages use it: their position reports make it, a play again asks where it
// resumes, the history page lists, removes and clears, and it outlives the service.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "common/codepage_936.h"
#include "support/regex_matchers.h"
#include "support/running_service.h"
#include "text/percent_encode.h"

namespace miravue::player_service {
namespace {

using Json = nlohmann::json;
using testing::HasSubstr;
using testing::Not;

const std::string kFilm = "http://films.example/\xE7\x94\xB5\xE5\xBD\xB1.mp4";  // "电影"
const std::string kHash(40, 'c');

class HistoryRoutesTest : public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove_all(dir_);
        Start();
    }
    void TearDown() override {
        running_.reset();
        std::filesystem::remove_all(dir_);
    }

    void Start() {
        running_.reset();
        running_ =
            std::make_unique<RunningService>("history_routes_test", Engines{}, GateLimits{}, path_);
        ASSERT_TRUE(running_->ok());
        client_ = running_->PageClient();
    }

    void Report(const Json& event) {
        const auto result = client_->Post("/event", event.dump(), "application/json");
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 204);
    }

    // Asked as the player page of `address` asks when it starts.
    Json Position(const std::string& address, int file = -1) {
        const auto page =
            running_->PageClient(PercentEncodeComponent(codepage::Utf8ToGbk(address)));
        std::string target = "/history/position?u=" + PercentEncodeComponent(address);
        if (file >= 0) {
            target += "&f=" + std::to_string(file);
        }
        const auto result = page->Get(target);
        return result && result->status == 200 ? Json::parse(result->body, nullptr, false) : Json();
    }

    // The history page, opened from a player page as Ctrl+H opens it; its token is kept for
    // its own changes.
    std::string Page() {
        const auto opened = client_->Get("/history/open");
        if (!opened || opened->status != 200) {
            return "";
        }
        httplib::Client browser("127.0.0.1", running_->port());
        const auto result = browser.Get(Json::parse(opened->body).value("url", ""));
        if (!result || result->status != 200) {
            return "";
        }
        history_page_ = PageTokenIn(result->body);
        return result->body;
    }

    // A change the history page's script makes.
    httplib::Result Change(const std::string& target) {
        httplib::Client script("127.0.0.1", running_->port());
        script.set_default_headers({{"X-Miravue-Page", history_page_}});
        return script.Post(target);
    }

    const std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("miravue_history_" + std::to_string(getpid()));
    const std::filesystem::path path_ = dir_ / "miravue" / "history.json";
    std::unique_ptr<RunningService> running_;
    std::unique_ptr<httplib::Client> client_;
    std::string history_page_;
};

TEST_F(HistoryRoutesTest, APlayResumesWhereItsLastReportWasAndOutlivesTheService) {
    EXPECT_EQ(Position(kFilm), Json::object());
    // Before the page has settled its reports do not count; then the latest one does.
    Report({{"type", "playing"}, {"kind", "video"}, {"address", kFilm}, {"time", 0}});
    Report({{"type", "time"},
            {"history", true},
            {"address", kFilm},
            {"time", 40.0},
            {"duration", 5400.0},
            {"title", "A film"}});
    Report({{"type", "pause"},
            {"history", true},
            {"address", kFilm},
            {"time", 2467.0},
            {"duration", 5400.0}});
    Report({{"type", "time"},
            {"history", true},
            {"kind", "torrent"},
            {"hash", kHash},
            {"file", 2},
            {"time", 61.0},
            {"duration", 1200.0}});
    EXPECT_EQ(Position(kFilm), (Json{{"position", 2467.0}, {"duration", 5400.0}}));
    EXPECT_EQ(Position("magnet:?xt=urn:btih:" + kHash, 2).value("position", 0.0), 61.0);
    EXPECT_EQ(Position("magnet:?xt=urn:btih:" + kHash, 1), Json::object());

    // The pause wrote the file at once; the stop writes nothing more of its own.
    Start();
    EXPECT_EQ(Position(kFilm).value("position", 0.0), 2467.0);
    // Played to its credits: the next play starts over.
    Report({{"type", "ended"},
            {"history", true},
            {"address", kFilm},
            {"time", 5399.0},
            {"duration", 5400.0}});
    EXPECT_EQ(Position(kFilm), Json::object());
}

// The page learns where a play starts, and with what, in the page itself: before its media
// has loaded a byte. The choices outlive the service with the position.
TEST_F(HistoryRoutesTest, ThePlayPageSaysWhereAndWithWhatItStarts) {
    const Json choices = {{"audio", {{"track", 1}, {"language", "fr"}, {"label", ""}}},
                          {"subtitle", {{"track", 0}, {"language", "en"}, {"label", "English"}}},
                          {"offset", 300}};
    Report({{"type", "pause"},
            {"history", true},
            {"address", kFilm},
            {"time", 6.0},
            {"duration", 60.0},
            {"choices", choices}});
    Start();
    httplib::Client browser("127.0.0.1", running_->port());
    const auto page = browser.Get("/play?k=" + running_->secret() +
                                  "&u=" + PercentEncodeComponent(codepage::Utf8ToGbk(kFilm)));
    ASSERT_TRUE(page);
    EXPECT_THAT(page->body, HasSubstr("#t=6.000\">"));
    const std::string attribute = "data-resume=\"";
    const auto at = page->body.find(attribute);
    ASSERT_NE(at, std::string::npos);
    std::string plan = page->body.substr(at + attribute.size());
    plan = plan.substr(0, plan.find('"'));
    for (const auto& [escaped, plain] : {std::pair<std::string, std::string>{"&quot;", "\""}}) {
        for (auto found = plan.find(escaped); found != std::string::npos;
             found = plan.find(escaped)) {
            plan.replace(found, escaped.size(), plain);
        }
    }
    EXPECT_EQ(Json::parse(plan),
              (Json{{"position", 6.0}, {"duration", 60.0}, {"choices", choices}}));
    EXPECT_EQ(Position(kFilm)["choices"], choices);
    // Clearing the history forgets the choices with the position.
    ASSERT_FALSE(Page().empty());
    ASSERT_TRUE(Change("/history/clear"));
    EXPECT_EQ(Position(kFilm), Json::object());
}

TEST_F(HistoryRoutesTest, ThePageListsNewestFirstAndRemovesAndClears) {
    Report({{"type", "pause"},
            {"history", true},
            {"address", kFilm},
            {"time", 65.0},
            {"duration", 5400.0},
            {"title", "A <film>"}});
    Report({{"type", "pause"},
            {"history", true},
            {"kind", "torrent"},
            {"hash", kHash},
            {"file", 0},
            {"time", 3725.0},
            {"title", "Show E1.mp4"}});
    const std::string page = Page();
    // Newest first, escaped, each a link that plays it again through a one-time /play address,
    // with where it stopped.
    EXPECT_LT(page.find("Show E1.mp4"), page.find("A &lt;film&gt;"));
    const std::string link = "<a class=\"play\" href=\"";
    const size_t at = page.find(link, page.find("A &lt;film&gt;") - 200);
    ASSERT_NE(at, std::string::npos);
    const std::string again =
        page.substr(at + link.size(), page.find('"', at + link.size()) - at - link.size());
    EXPECT_THAT(again, FullyMatches("/play\\?t=[0-9a-f]{32}"));
    httplib::Client browser("127.0.0.1", running_->port());
    const auto replay = browser.Get(again);
    ASSERT_TRUE(replay);
    EXPECT_THAT(replay->body, HasSubstr("data-src=\"" + kFilm + "\""));
    EXPECT_THAT(browser.Get(again)->body, HasSubstr("Open this in Miravue"));
    EXPECT_THAT(page, HasSubstr("1:05 of 1:30:00"));
    EXPECT_THAT(page, HasSubstr("1:02:05"));
    EXPECT_THAT(page, HasSubstr("just now"));
    // Without a title, a play is called by the file name its address ends in.
    Report({{"type", "pause"}, {"history", true}, {"address", kFilm + "?sig=1"}, {"time", 9.0}});
    EXPECT_THAT(Page(), HasSubstr(">\xE7\x94\xB5\xE5\xBD\xB1.mp4</a>"));

    const auto removed = Change(
        "/history/remove?u=" + PercentEncodeComponent("magnet:?xt=urn:btih:" + kHash) + "&f=0");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->status, 204);
    EXPECT_THAT(Page(), Not(HasSubstr("Show E1.mp4")));
    EXPECT_THAT(Page(), HasSubstr("A &lt;film&gt;"));

    // A player page's token changes nothing here.
    const auto by_player = client_->Post("/history/clear");
    ASSERT_TRUE(by_player);
    EXPECT_EQ(by_player->status, 403);
    EXPECT_THAT(Page(), HasSubstr("A &lt;film&gt;"));
    const auto cleared = Change("/history/clear");
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->status, 204);
    EXPECT_THAT(Page(), HasSubstr("Nothing played yet"));
    Start();
    EXPECT_THAT(Page(), HasSubstr("Nothing played yet"));
}

TEST_F(HistoryRoutesTest, AHistoryFileKeptAsideIsSaidOnTheNextPageOnly) {
    running_.reset();
    std::filesystem::create_directories(path_.parent_path());
    std::ofstream(path_, std::ios::binary) << R"({"version": 1, "plays": []}x)";
    Start();
    const std::string page = Page();
    EXPECT_THAT(page, HasSubstr("The history file could not be read. It was kept as "));
    EXPECT_THAT(page, HasSubstr((path_.parent_path() / "history.json.broken-").string()));
    EXPECT_THAT(Page(), Not(HasSubstr("could not be read")));
    EXPECT_THAT(Page(), HasSubstr("Nothing played yet"));
}

TEST_F(HistoryRoutesTest, OnlyTheProgramsOwnPagesReachIt) {
    httplib::Client stranger("127.0.0.1", running_->port());
    for (const std::string& path :
         {std::string("/history"), "/history?t=" + std::string(32, 'a'),
          std::string("/history/position?u=x"), std::string("/history/open")}) {
        const auto answer = stranger.Get(path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 403) << path;
    }
    const auto clear = stranger.Post("/history/clear");
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->status, 403);
    // A player page asks where only what it plays resumes.
    const auto other = client_->Get("/history/position?u=" + PercentEncodeComponent(kFilm));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 403);
}

}  // namespace
}  // namespace miravue::player_service
