// The history as the pages use it: their position reports make it, a play again asks where it
// resumes, the history page lists, removes and clears, and it outlives the service.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "running_service.h"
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

    Json Position(const std::string& address, int file = -1) {
        std::string target = "/history/position?u=" + PercentEncodeComponent(address);
        if (file >= 0) {
            target += "&f=" + std::to_string(file);
        }
        const auto result = client_->Get(target);
        return result && result->status == 200 ? Json::parse(result->body, nullptr, false) : Json();
    }

    std::string Page() {
        const auto result = client_->Get("/history");
        return result && result->status == 200 ? result->body : "";
    }

    const std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("miravue_history_" + std::to_string(getpid()));
    const std::filesystem::path path_ = dir_ / "miravue" / "history.json";
    std::unique_ptr<RunningService> running_;
    std::unique_ptr<httplib::Client> client_;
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
    // Newest first, escaped, each a link that plays it again through /play as F9 does (the
    // address in the program's GBK), with where it stopped.
    EXPECT_LT(page.find("Show E1.mp4"), page.find("A &lt;film&gt;"));
    EXPECT_THAT(page, HasSubstr("href=\"/play?u=http%3A%2F%2Ffilms.example%2F%B5%E7%D3%B0.mp4\""));
    EXPECT_THAT(page, HasSubstr("1:05 of 1:30:00"));
    EXPECT_THAT(page, HasSubstr("1:02:05"));
    EXPECT_THAT(page, HasSubstr("just now"));
    // Without a title, a play is called by the file name its address ends in.
    Report({{"type", "pause"}, {"history", true}, {"address", kFilm + "?sig=1"}, {"time", 9.0}});
    EXPECT_THAT(Page(), HasSubstr(">\xE7\x94\xB5\xE5\xBD\xB1.mp4</a>"));

    httplib::Client no_redirects("127.0.0.1", running_->port());
    no_redirects.set_default_headers({{"Cookie", "miravue_k=" + running_->secret()}});
    const auto removed = no_redirects.Post(
        "/history/remove?u=" + PercentEncodeComponent("magnet:?xt=urn:btih:" + kHash) + "&f=0");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->status, 303);
    EXPECT_EQ(removed->get_header_value("Location"), "/history");
    EXPECT_THAT(Page(), Not(HasSubstr("Show E1.mp4")));
    EXPECT_THAT(Page(), HasSubstr("A &lt;film&gt;"));

    const auto cleared = no_redirects.Post("/history/clear");
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->status, 303);
    EXPECT_THAT(Page(), HasSubstr("Nothing played yet"));
    Start();
    EXPECT_THAT(Page(), HasSubstr("Nothing played yet"));
}

TEST_F(HistoryRoutesTest, OnlyTheProgramsOwnPagesReachIt) {
    httplib::Client stranger("127.0.0.1", running_->port());
    for (const char* path : {"/history", "/history/position?u=x"}) {
        const auto answer = stranger.Get(path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 403) << path;
    }
    const auto clear = stranger.Post("/history/clear");
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->status, 403);
}

}  // namespace
}  // namespace miravue::player_service
