#include "torrent_status_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "torrent_page.h"

namespace miravue::player_service {
namespace {

using testing::HasSubstr;

TEST(JsonStringTest, EscapesWhatJsonNeedsAndKeepsUtf8) {
    EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(JsonString(std::string("tab\there\nnul\0x", 14)),
              "\"tab\\u0009here\\u000anul\\u0000x\"");
    EXPECT_EQ(JsonString("\xE4\xB8\xAD\xE6\x96\x87.mkv"), "\"\xE4\xB8\xAD\xE6\x96\x87.mkv\"");
}

TEST(JsonStringTest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    // GBK bytes, a lone continuation byte, a truncated sequence and an overlong "/".
    EXPECT_EQ(JsonString("\xD6\xD0"), "\"\\ufffd\\ufffd\"");
    EXPECT_EQ(JsonString("a\x80z"), "\"a\\ufffdz\"");
    EXPECT_EQ(JsonString("\xE4\xB8"), "\"\\ufffd\\ufffd\"");
    EXPECT_EQ(JsonString("\xC0\xAF"), "\"\\ufffd\\ufffd\"");
}

TEST(StatusJsonTest, SaysWhatThePageShows) {
    TorrentStatus status;
    status.phase = TorrentPhase::kDownloading;
    status.name = "Show";
    status.peers = 3;
    status.download_rate = 125000;
    status.progress = 0.25;
    status.buffered_ahead = 4096;
    status.files = {{0, "Show/notes.txt", 12}, {1, "Show/ep1.mkv", 1000}};
    status.chosen_file = 1;
    const std::string json = StatusJson(status);
    EXPECT_THAT(json, HasSubstr("\"phase\":\"downloading\""));
    EXPECT_THAT(json, HasSubstr("\"peers\":3,\"downloadRate\":125000"));
    EXPECT_THAT(json, HasSubstr("\"progress\":0.2500,\"bufferedAhead\":4096,\"error\":\"\""));
    EXPECT_THAT(json, HasSubstr("\"chosen\":1"));
    EXPECT_THAT(json, HasSubstr("{\"index\":1,\"path\":\"Show/ep1.mkv\",\"size\":1000,"
                                "\"playable\":\"video\",\"type\":\"video/x-matroska\"}"));
    status.chosen_file.reset();
    status.error = "No peers found";
    EXPECT_THAT(StatusJson(status), HasSubstr("\"error\":\"No peers found\""));
    EXPECT_THAT(StatusJson(status), HasSubstr("\"chosen\":null"));
}

TEST(MagnetHexHashTest, HexAndBase32GiveTheSameHash) {
    const std::string hex = "a99ea1b3c744135cff5158597ffafb122317a429";
    EXPECT_EQ(MagnetHexHash("magnet:?xt=urn:btih:" + hex), hex);
    EXPECT_EQ(MagnetHexHash("magnet:?xt=urn:btih:A99EA1B3C744135CFF5158597FFAFB122317A429&dn=x"),
              hex);
    EXPECT_EQ(MagnetHexHash("magnet:?xt=urn:btih:VGPKDM6HIQJVZ72RLBMX76X3CIRRPJBJ"), hex);
    EXPECT_EQ(MagnetHexHash("magnet:?xt=urn:btih:"), "");
}

TEST(TorrentPageTest, EscapesTheLinkAndCarriesTheHash) {
    const std::string page =
        RenderTorrentPage("magnet:?xt=urn:btih:abc&dn=<script>", std::string(40, 'a'));
    EXPECT_THAT(page, HasSubstr("data-hash=\"" + std::string(40, 'a') + "\""));
    EXPECT_THAT(page, HasSubstr("&amp;dn=&lt;script&gt;"));
    EXPECT_THAT(page, testing::Not(HasSubstr("dn=<script>")));
}

}  // namespace
}  // namespace miravue::player_service
