// The subtitle routes over a fake engine: the tracks of the file that plays, and each track as
// WebVTT, read beside the video without taking its place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "support/fake_torrent_streamer.h"
#include "support/regex_matchers.h"
#include "support/running_service.h"
#include "support/test_data.h"

namespace miravue::player_service {
namespace {

// Checks the subtitle listing and WebVTT routes of a RunningService over a FakeTorrentStreamer
// that holds one torrent. File 0 of that torrent is a video; the other files are subtitles in
// several forms plus one non-subtitle. SetUp builds a fresh service and fake for every test, so
// the fake's record of opened files starts empty each time. SrcOf reads the listing to find the
// opaque address handed out for a track, and the tests then fetch that address.
const std::string kHash(40, 'e');

class SubtitleRouteTest : public testing::Test {
  protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeTorrentStreamer>();
        fake_ = fake.get();
        // Contents are given in the same order as the paths passed to SetPaths below: index 1 is a
        // GBK-encoded SRT, 2 an ASS in a subfolder, 3 text with no cue and 5 an .nfo file.
        FakeTorrentStreamer::FakeTorrent torrent;
        torrent.contents = {"not really a video",
                            ReadTestData("subtitles/zh_hans.gbk.srt"),
                            ReadTestData("subtitles/styled.ass"),
                            "no cue at all\n",
                            "\xFF\xFE\x00",
                            "extra"};
        fake_->Put(kHash, std::move(torrent));
        fake_->SetPaths(kHash,
                        {"Show/S01E01.mkv", "Show/S01E01.chs.srt", "Show/Subs/S01E01.en.ass",
                         "Show/S01E01.broken.srt", "Show/S01E01.odd.srt", "Show/S01E01.nfo"});
        Engines engines;
        engines.torrents = std::move(fake);
        service_ = std::make_unique<RunningService>("subtitle_route_test", std::move(engines));
        // This client is bound to this torrent's page; other torrents are refused to it, as
        // RefusesWhatCannotBeShown checks.
        page_ = service_->TorrentPageClient(kHash);
    }

    httplib::Result Get(const std::string& path) { return page_->Get(path); }

    // The address the page is handed for the subtitle file `index` of the video 0.
    std::string SrcOf(int index) {
        const auto listed = Get("/torrent/" + kHash + "/subtitles/0");
        if (!listed || listed->status != 200) {
            return {};
        }
        for (const auto& track : nlohmann::json::parse(listed->body)) {
            if (track["index"] == index) {
                return track["src"];
            }
        }
        return {};
    }

    FakeTorrentStreamer* fake_ = nullptr;
    std::unique_ptr<RunningService> service_;
    std::unique_ptr<httplib::Client> page_;
};

TEST_F(SubtitleRouteTest, ListsTheTracksOfTheFileThatPlays) {
    ASSERT_TRUE(service_->ok());
    const auto result = Get("/torrent/" + kHash + "/subtitles/0");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    const auto tracks = nlohmann::json::parse(result->body);
    // Four of the six files are listed as tracks; the first two are the .chs.srt and the .en.ass,
    // in file order.
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_EQ(tracks[0]["label"], "Chinese (Simplified)");
    EXPECT_EQ(tracks[0]["language"], "zh-Hans");
    EXPECT_THAT(std::string(tracks[0]["src"]), FullyMatches("/subtitle/[0-9a-f]{32}\\.vtt"));
    // Each track is given its own address.
    EXPECT_NE(tracks[0]["src"], tracks[1]["src"]);
    EXPECT_EQ(tracks[1]["label"], "English");
    EXPECT_EQ(tracks[1]["index"], 2);
    // Asking which there are reads none of them.
    EXPECT_TRUE(fake_->opened().empty());
}

TEST_F(SubtitleRouteTest, ServesEachAsWebVttReadBesideTheVideo) {
    ASSERT_TRUE(service_->ok());
    // Loaded by a <track>: the address alone, without the page's token.
    httplib::Client media("127.0.0.1", service_->port());
    // The GBK-encoded file is served as UTF-8 WebVTT, starting with the header and then the first
    // cue.
    const auto gbk = media.Get(SrcOf(1));
    ASSERT_TRUE(gbk);
    ASSERT_EQ(gbk->status, 200) << gbk->body;
    EXPECT_EQ(gbk->get_header_value("Content-Type"), "text/vtt; charset=utf-8");
    EXPECT_THAT(gbk->body, testing::StartsWith("WEBVTT\n\n00:00:01.000 --> 00:00:03.500\n"
                                               "你好，欢迎来到北京。\n\n"));
    const auto ass = media.Get(SrcOf(2));
    ASSERT_TRUE(ass);
    ASSERT_EQ(ass->status, 200) << ass->body;
    // ASS italic styling arrives as WebVTT <i> tags.
    EXPECT_THAT(ass->body, testing::HasSubstr("<i>Where were you,</i> all night?"));
    // Both reads were marked kBeside, in request order, so neither took the video's place.
    EXPECT_THAT(fake_->opened(), testing::ElementsAre(std::make_pair(1, FileUse::kBeside),
                                                      std::make_pair(2, FileUse::kBeside)));
}

TEST_F(SubtitleRouteTest, RefusesWhatCannotBeShown) {
    ASSERT_TRUE(service_->ok());
    struct Refusal {
        std::string path;
        int status;
        const char* says;
    };
    // Files 3 and 4 parse to no cue and are refused with 422; the hand-made address has the right
    // shape but was never issued, so it gets 404.
    for (const Refusal& refusal : {
             Refusal{SrcOf(3), 422, "no cue"},
             Refusal{SrcOf(4), 422, "no cue"},
             // An address the service never handed out, in the form of one.
             Refusal{"/subtitle/" + std::string(32, 'a') + ".vtt", 404, "expired"},
             // Another torrent is not this page's to ask about.
             Refusal{"/torrent/" + std::string(40, 'f') + "/subtitles/0", 403, "what it plays"},
         }) {
        const auto result = Get(refusal.path);
        ASSERT_TRUE(result) << refusal.path;
        EXPECT_EQ(result->status, refusal.status) << refusal.path;
        EXPECT_THAT(result->body, testing::HasSubstr(refusal.says)) << refusal.path;
    }
    // Even refused answers release their readers.
    EXPECT_TRUE(fake_->AllReadersLetGo(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace miravue::player_service
