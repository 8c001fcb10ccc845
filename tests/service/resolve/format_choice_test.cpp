/*
 * Feeds ChooseFormat JSON describing a page's formats and checks the chosen media's address, type,
 * title, format label and request headers, or, when nothing fits, its error and details. A format
 * with known playable codecs and sound wins, even at a lower height, over one whose codecs are
 * unnamed, and that one wins over a format without sound. The HLS master playlist is a fallback
 * when no progressive format with sound exists. Formats delivered by RTMP or DASH segments, .swf
 * files, non-web addresses and formats with neither picture nor sound are never taken.
 */
#include "resolve/format_choice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "resolve/relay_need.h"

namespace miravue::player_service {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::Pair;

// Reads a whole fixture file from the MIRAVUE_PLAYER_TEST_DATA directory, in binary mode so its
// bytes arrive unchanged.
std::string ReadData(const std::string& name) {
    std::ifstream in(std::string(MIRAVUE_PLAYER_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ChooseFormatTest, PrefersProgressiveH264WithSoundAtMost1080Lines) {
    // Of the site's formats, 720p MP4 H.264+AAC beats 360p, the VP8 and AV1 ones of the same
    // height, the 4K one, the HLS variants, picture-only DASH and RTMP.
    const Resolution chosen = ChooseFormat(ReadData("ytdlp_site.json"));
    ASSERT_TRUE(chosen.ok) << chosen.error;
    EXPECT_EQ(chosen.media.url, "https://cdn.example/v/720.mp4?sig=a%2Bb");
    EXPECT_EQ(chosen.media.type, (MediaType{MediaKind::kVideo, "video/mp4"}));
    EXPECT_EQ(chosen.media.title, "A ball and a tone");
    EXPECT_EQ(chosen.media.format, "22 - 1280x720 (720p)");
    EXPECT_THAT(chosen.media.headers,
                Contains(Pair("Referer", "https://www.example/watch?v=abc123")));
    // With the page's Referer among its headers, the chosen media is expected to need the relay.
    EXPECT_TRUE(NeedsRelay(chosen.media.headers));
}

TEST(ChooseFormatTest, FallsBackToTheHlsMasterPlaylist) {
    // The only progressive format here has no sound, so the choice falls back to HLS. The master
    // playlist from manifest_url is taken instead of the 240p variant's own url.
    const std::string json = R"({"title": "live", "formats": [
        {"format_id": "hls-240p", "url": "https://c/240.m3u8", "manifest_url": "https://c/master.m3u8",
         "protocol": "m3u8_native", "ext": "mp4", "height": 240},
        {"format_id": "dash-v", "url": "https://c/v.mp4", "protocol": "https", "ext": "mp4",
         "vcodec": "avc1", "acodec": "none", "height": 720}]})";
    const Resolution chosen = ChooseFormat(json);
    ASSERT_TRUE(chosen.ok) << chosen.error;
    EXPECT_EQ(chosen.media.url, "https://c/master.m3u8");
    EXPECT_EQ(chosen.media.type.kind, MediaKind::kHls);
}

TEST(ChooseFormatTest, AudioOnlyPageGetsTheAudioPlayer) {
    // A vcodec of "none" marks the format as having no picture, so its kind is audio and the webm
    // extension maps to audio/webm rather than video/webm.
    const std::string json = R"({"formats": [
        {"format_id": "a", "url": "https://c/a.webm", "protocol": "https", "ext": "webm",
         "vcodec": "none", "acodec": "opus"}]})";
    const Resolution chosen = ChooseFormat(json);
    ASSERT_TRUE(chosen.ok) << chosen.error;
    EXPECT_EQ(chosen.media.type, (MediaType{MediaKind::kAudio, "audio/webm"}));
}

TEST(ChooseFormatTest, ReadsAGenericPageWithUnknownCodecsAndItsReferer) {
    // What yt-dlp 2023.03.04 says about a page with one <video>: no codecs, a Referer.
    const Resolution chosen = ChooseFormat(ReadData("ytdlp_html5_page.json"));
    ASSERT_TRUE(chosen.ok) << chosen.error;
    EXPECT_EQ(chosen.media.url, "http://127.0.0.1:18777/clip.mp4");
    EXPECT_EQ(chosen.media.type.kind, MediaKind::kVideo);
    EXPECT_THAT(chosen.media.headers,
                Contains(Pair("Referer", "http://127.0.0.1:18777/page.html")));
}

TEST(ChooseFormatTest, SingleFormatAtTheTopLevel) {
    // A top-level url with no formats array is read as the page's only format.
    const Resolution chosen =
        ChooseFormat(R"({"url": "http://c/v.webm", "ext": "webm", "protocol": "http"})");
    ASSERT_TRUE(chosen.ok) << chosen.error;
    EXPECT_EQ(chosen.media.url, "http://c/v.webm");
}

// Every container the player plays when its address is copied plays when a page points at it,
// whether or not yt-dlp names the codecs inside.
struct ContainerCase {
    const char* ext;
    MediaType type;
};

void PrintTo(const ContainerCase& c, std::ostream* os) {
    *os << c.ext;
}

class ChooseFormatContainerTest : public testing::TestWithParam<ContainerCase> {};

TEST_P(ChooseFormatContainerTest, IsTakenWithItsCodecsUnknown) {
    const std::string ext = GetParam().ext;
    const Resolution chosen =
        ChooseFormat(R"({"formats": [{"format_id": "0", "url": "https://c/v.)" + ext +
                     R"(", "protocol": "https", "ext": ")" + ext + R"("}]})");
    ASSERT_TRUE(chosen.ok) << chosen.error;
    EXPECT_EQ(chosen.media.url, "https://c/v." + ext);
    EXPECT_EQ(chosen.media.type, GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, ChooseFormatContainerTest,
    testing::Values(ContainerCase{"mp4", {MediaKind::kVideo, "video/mp4"}},
                    ContainerCase{"mkv", {MediaKind::kVideo, "video/x-matroska"}},
                    ContainerCase{"webm", {MediaKind::kVideo, "video/webm"}},
                    ContainerCase{"avi", {MediaKind::kVideo, "video/x-msvideo"}},
                    ContainerCase{"wmv", {MediaKind::kVideo, "video/x-ms-wmv"}},
                    ContainerCase{"flv", {MediaKind::kVideo, "video/x-flv"}},
                    ContainerCase{"ogv", {MediaKind::kVideo, "video/ogg"}},
                    ContainerCase{"ts", {MediaKind::kVideo, "video/mp2t"}},
                    ContainerCase{"mov", {MediaKind::kVideo, "video/quicktime"}},
                    ContainerCase{"3gp", {MediaKind::kVideo, "video/3gpp"}},
                    ContainerCase{"mp3", {MediaKind::kAudio, "audio/mpeg"}},
                    ContainerCase{"m4a", {MediaKind::kAudio, "audio/mp4"}},
                    ContainerCase{"ogg", {MediaKind::kAudio, "audio/ogg"}},
                    ContainerCase{"flac", {MediaKind::kAudio, "audio/flac"}}),
    [](const testing::TestParamInfo<ContainerCase>& container) {
        return std::string(container.param.ext);
    });

TEST(ChooseFormatTest, NamedCodecsThatPlayRankAboveUnnamedOnesAndNoneMeansAbsent) {
    // The named codecs win at 720 lines over the unnamed format at 1080, and an acodec of "none"
    // means no sound rather than an unknown codec, so the silent 1080 format ranks last.
    const std::string json = R"({"formats": [
        {"format_id": "unknown-1080", "url": "https://c/u.flv", "protocol": "https", "ext": "flv",
         "height": 1080},
        {"format_id": "known-720", "url": "https://c/k.mp4", "protocol": "https", "ext": "mp4",
         "vcodec": "avc1.64001f", "acodec": "mp4a.40.2", "height": 720},
        {"format_id": "silent", "url": "https://c/s.mp4", "protocol": "https", "ext": "mp4",
         "vcodec": "avc1", "acodec": "none", "height": 1080}]})";
    const Resolution chosen = ChooseFormat(json);
    ASSERT_TRUE(chosen.ok) << chosen.error;
    EXPECT_EQ(chosen.media.url, "https://c/k.mp4");
    // Without the known one, the unknown one plays before the one without sound.
    const Resolution without = ChooseFormat(R"({"formats": [
        {"format_id": "unknown-1080", "url": "https://c/u.flv", "protocol": "https", "ext": "flv"},
        {"format_id": "silent", "url": "https://c/s.mp4", "protocol": "https", "ext": "mp4",
         "vcodec": "avc1", "acodec": "none"}]})");
    ASSERT_TRUE(without.ok) << without.error;
    EXPECT_EQ(without.media.url, "https://c/u.flv");
}

TEST(ChooseFormatTest, TheDetailsNameWhatWasFoundAndWhyNoneWasTaken) {
    // Each rejected format is listed by its format_id with the reason, in input order,
    // comma-joined after "formats seen: ".
    const Resolution chosen = ChooseFormat(R"({"formats": [
        {"format_id": "rtmp-1", "url": "rtmp://c/l", "protocol": "rtmp"},
        {"format_id": "dash-2", "url": "https://c/f.mpd", "protocol": "http_dash_segments"},
        {"format_id": "swf-3", "url": "https://c/x.swf", "protocol": "https", "ext": "swf"},
        {"format_id": "blank-4", "url": "https://c/n.mp4", "ext": "mp4", "vcodec": "none",
         "acodec": "none"}]})");
    EXPECT_FALSE(chosen.ok);
    EXPECT_EQ(chosen.error, "the page has no video in a format this player can play");
    EXPECT_EQ(chosen.details,
              "formats seen: rtmp-1 (not at a web address), dash-2 (delivered as "
              "http_dash_segments), swf-3 (a .swf file), blank-4 (neither picture nor sound)");
}

struct FailureCase {
    std::string name;
    std::string json;
    std::string reason;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ChooseFormatFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(ChooseFormatFailureTest, SaysWhy) {
    const Resolution chosen = ChooseFormat(GetParam().json);
    EXPECT_FALSE(chosen.ok);
    EXPECT_THAT(chosen.error, HasSubstr(GetParam().reason));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseFormatFailureTest,
    testing::Values(
        FailureCase{"NotJson", "<html>", "could not be read"},
        FailureCase{"Truncated", R"({"formats": [{"url": )", "could not be read"},
        FailureCase{"NotAnObject", "[1, 2]", "could not be read"},
        FailureCase{"Playlist", R"({"_type": "playlist", "entries": []})", "list of videos"},
        FailureCase{"OnlyUnplayable",
                    R"({"formats": [{"url": "rtmp://c/l", "protocol": "rtmp"},
                        {"url": "https://c/f.mpd", "protocol": "http_dash_segments"},
                        {"url": "https://c/x.swf", "protocol": "https", "ext": "swf"},
                        {"url": "file:///etc/passwd", "protocol": "https", "ext": "mp4"},
                        {"url": "https://c/n.mp4", "ext": "mp4", "vcodec": "none", "acodec": "none"}]})",
                    "no video in a format"},
        FailureCase{"WrongFieldTypes", R"({"formats": [{"url": 5, "ext": ["mp4"]}, "x", null]})",
                    "no video in a format"}),
    [](const testing::TestParamInfo<FailureCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace miravue::player_service
