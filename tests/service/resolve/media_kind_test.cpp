/*
 * Checks how a URL's path extension or a Content-Type header is mapped to a media kind and a MIME
 * type. Both parameterized suites share KindCase, and an empty MediaType stands for "not
 * recognized". The PrintTo overloads make failures show the input text and the kind's name instead
 * of raw bytes.
 */
#include "resolve/media_kind.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace miravue::player_service {

// Found by GoogleTest through the type's namespace.
void PrintTo(const MediaType& type, std::ostream* os);
// Prints the kind by its name, followed by the MIME type.
void PrintTo(const MediaType& type, std::ostream* os) {
    *os << MediaKindName(type.kind) << " " << type.mime;
}

namespace {

// One input, URL or content type, with the MediaType expected from it.
struct KindCase {
    std::string input;
    MediaType expected;
};

// Names a case by its quoted input.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.input);
}

class MediaTypeFromUrlTest : public testing::TestWithParam<KindCase> {};

TEST_P(MediaTypeFromUrlTest, JudgesByExtension) {
    EXPECT_EQ(MediaTypeFromUrl(GetParam().input), GetParam().expected);
}

// Extensions are matched in any case, with the query and fragment ignored. So
// index.m3u8?token=a.mp4 is HLS, not MP4. A trailing slash, a double extension such as .tar.gz, or
// no extension gives an empty type.
INSTANTIATE_TEST_SUITE_P(
    Cases, MediaTypeFromUrlTest,
    testing::Values(KindCase{"http://h/a.mp4", {MediaKind::kVideo, "video/mp4"}},
                    KindCase{"https://h/dir/A.MKV?x=1#t=5",
                             {MediaKind::kVideo, "video/x-matroska"}},
                    KindCase{"http://h/a.webm", {MediaKind::kVideo, "video/webm"}},
                    KindCase{"http://h/a.ogv", {MediaKind::kVideo, "video/ogg"}},
                    KindCase{"http://h/song.mp3", {MediaKind::kAudio, "audio/mpeg"}},
                    KindCase{"http://h/song.flac", {MediaKind::kAudio, "audio/flac"}},
                    KindCase{"http://h/song.opus", {MediaKind::kAudio, "audio/ogg"}},
                    KindCase{"http://h/song.aac", {MediaKind::kAudio, "audio/aac"}},
                    KindCase{"http://h/live/index.m3u8?token=a.mp4",
                             {MediaKind::kHls, "application/vnd.apple.mpegurl"}},
                    KindCase{"http://h/stream.mpd", {MediaKind::kDash, "application/dash+xml"}},
                    KindCase{"http://h/watch.html", {MediaKind::kWebPage, "text/html"}},
                    // The query and the host never decide: only the path's last name does.
                    KindCase{"http://h/watch?v=a.mp4", {}}, KindCase{"http://video.mp4/", {}},
                    KindCase{"http://video.mp4", {}}, KindCase{"http://h/v.mp4/", {}},
                    KindCase{"http://h/archive.tar.gz", {}}, KindCase{"http://h/noextension", {}}));

class MediaTypeFromContentTypeTest : public testing::TestWithParam<KindCase> {};

TEST_P(MediaTypeFromContentTypeTest, JudgesByType) {
    EXPECT_EQ(MediaTypeFromContentType(GetParam().input), GetParam().expected);
}

// Leading spaces, letter case and parameters are stripped before matching. application/ogg is
// classed as video, while octet-stream and an empty header give an empty type.
INSTANTIATE_TEST_SUITE_P(
    Cases, MediaTypeFromContentTypeTest,
    testing::Values(KindCase{"video/mp4", {MediaKind::kVideo, "video/mp4"}},
                    KindCase{" Video/WebM ; codecs=\"vp9\"", {MediaKind::kVideo, "video/webm"}},
                    KindCase{"audio/mpeg", {MediaKind::kAudio, "audio/mpeg"}},
                    KindCase{"application/ogg", {MediaKind::kVideo, "application/ogg"}},
                    // Playlists that carry an audio/ prefix are streams, not audio files.
                    KindCase{"audio/mpegurl", {MediaKind::kHls, "audio/mpegurl"}},
                    KindCase{"application/vnd.apple.mpegurl",
                             {MediaKind::kHls, "application/vnd.apple.mpegurl"}},
                    KindCase{"application/dash+xml", {MediaKind::kDash, "application/dash+xml"}},
                    KindCase{"text/html; charset=utf-8", {MediaKind::kWebPage, "text/html"}},
                    KindCase{"application/octet-stream", {}}, KindCase{"", {}}));

}  // namespace
}  // namespace miravue::player_service
