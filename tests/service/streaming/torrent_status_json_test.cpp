/*
 * Checks the JSON that the torrent page reads. Each status value appears under a camelCase key,
 * files carry their playable kind and media type, and a series list appears only when more than
 * one episode exists. Bytes that are not valid UTF-8 still produce JSON that parses. It also
 * checks that the rendered torrent page escapes its link and loads a versioned script.
 */
#include "streaming/torrent_status_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pages/torrent_page.h"

#include "support/regex_matchers.h"

namespace miravue::player_service {
namespace {

using testing::HasSubstr;
using Json = nlohmann::json;

TEST(StatusJsonTest, SaysWhatThePageShows) {
    TorrentStatus status;
    status.phase = TorrentPhase::kDownloading;
    status.name = "Show";
    status.peers = 3;
    status.download_rate = 125000;
    status.progress = 0.25;
    status.buffered_ahead = 4096;
    status.start_needed = 1 << 20;
    status.start_have = 1 << 19;
    status.seconds_since_added = 12.345;
    status.files = {{0, "Show/notes.txt", 12}, {1, "Show/ep1.mkv", 1000}};
    status.chosen_file = 1;
    const Json json = Json::parse(StatusJson(status));
    EXPECT_EQ(json["phase"], "downloading");
    EXPECT_EQ(json["name"], "Show");
    EXPECT_EQ(json["peers"], 3);
    EXPECT_EQ(json["downloadRate"], 125000);
    EXPECT_EQ(json["progress"], 0.25);
    EXPECT_EQ(json["bufferedAhead"], 4096);
    EXPECT_EQ(json["startNeeded"], 1 << 20);
    EXPECT_EQ(json["startHave"], 1 << 19);
    EXPECT_EQ(json["error"], "");
    // The elapsed time is rounded to one decimal: 12.345 becomes 12.3.
    EXPECT_EQ(json["seconds"], 12.3);
    EXPECT_EQ(json["chosen"], 1);
    EXPECT_EQ(json["files"][1], Json::parse(R"({"index":1,"path":"Show/ep1.mkv","size":1000,
                                               "playable":"video","type":"video/x-matroska"})"));
    // A file that is not playable has an empty playable string, not a missing key.
    EXPECT_EQ(json["files"][0]["playable"], "");
    EXPECT_FALSE(json.contains("series"));  // one video is no series
    status.files.push_back({2, "Show/ep10.mkv", 1000});
    status.files.push_back({3, "Show/ep2.mkv", 1000});
    // ep1, ep10 and ep2 are files 1, 2 and 3, so natural order gives 1, 3, 2.
    EXPECT_EQ(Json::parse(StatusJson(status))["series"], Json::parse("[1, 3, 2]"));
    status.chosen_file.reset();
    status.error = "No peers found";
    const Json failed = Json::parse(StatusJson(status));
    EXPECT_EQ(failed["error"], "No peers found");
    // With no chosen file, the key is present with a null value rather than left out.
    EXPECT_TRUE(failed["chosen"].is_null());
}

TEST(StatusJsonTest, NamesThatAreNotUtf8StillParse) {
    // GBK bytes, a lone continuation byte, a truncated sequence and an overlong "/".
    TorrentStatus status;
    status.name = "\xD6\xD0";
    status.files = {{0, "a\x80z", 1},
                    {1, "\xE4\xB8", 1},
                    {2, "\xC0\xAF", 1},
                    {3, std::string("tab\tnul\0x\"q\\", 12), 1},
                    {4, "\xE4\xB8\xAD.mkv", 1}};
    const Json json = Json::parse(StatusJson(status));
    // Invalid bytes are replaced rather than dropped, so the text stays valid for the parser. The
    // valid sequence of file 4 passes through unchanged.
    EXPECT_EQ(json["name"], "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(json["files"][0]["path"], "a\xEF\xBF\xBDz");
    // A tab, an embedded zero, a quote and a backslash are escaped and come back intact. The
    // explicit length 12 keeps the zero byte inside the string.
    EXPECT_EQ(json["files"][3]["path"], std::string("tab\tnul\0x\"q\\", 12));
    EXPECT_EQ(json["files"][4]["path"], "\xE4\xB8\xAD.mkv");
}

TEST(TorrentPageTest, EscapesTheLinkAndCarriesTheHash) {
    const std::string page =
        RenderTorrentPage("magnet:?xt=urn:btih:abc&dn=<script>", std::string(40, 'a'));
    EXPECT_THAT(page, HasSubstr("data-hash=\"" + std::string(40, 'a') + "\""));
    // The link appears HTML-escaped and never raw, so its dn value cannot open a tag.
    EXPECT_THAT(page, HasSubstr("&amp;dn=&lt;script&gt;"));
    EXPECT_THAT(page, testing::Not(HasSubstr("dn=<script>")));
    // Its script is an asset of its own, asked for with the assets' fingerprint.
    EXPECT_THAT(page, ContainsMatch("<script src=\"/page/torrent.js\\?v=[0-9a-f]{16}\">"));
}

}  // namespace
}  // namespace miravue::player_service
