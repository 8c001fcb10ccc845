// Where a copied media address's own subtitle files would be.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "subtitles/subtitles_beside_url.h"

namespace miravue::player_service {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Each media address gives two subtitle addresses, .vtt first and then .srt, built on the address
// without its last extension ("Film.2024.mkv" gives "Film.2024"). The default port is written out,
// while query, fragment and user info are dropped. Percent-escapes are kept as they are.
TEST(SubtitlesBesideUrl, TheSameNameWithEachSubtitleExtension) {
    const struct {
        const char* media;
        const char* stem;
    } cases[] = {
        {"http://films.example/a/Film.mp4", "http://films.example:80/a/Film"},
        // The media's signed query and fragment are the media's own.
        {"https://cdn.example/v/Film.2024.mkv?sig=abc&exp=1#t=10",
         "https://cdn.example:443/v/Film.2024"},
        {"http://127.0.0.1:8080/%E8%A7%86%E9%A2%91.webm",
         "http://127.0.0.1:8080/%E8%A7%86%E9%A2%91"},
        {"http://user:pw@h.example/Film.mp4", "http://h.example:80/Film"},
    };
    for (const auto& c : cases) {
        const std::string stem = c.stem;
        EXPECT_THAT(SubtitleAddressesBeside(c.media), ElementsAre(stem + ".vtt", stem + ".srt"))
            << c.media;
    }
}

// Gives nothing when the last path segment has no usable extension: a root path, a dot only in the
// query or in a folder, a leading or trailing dot. Schemes other than http and https also give
// nothing.
TEST(SubtitlesBesideUrl, NoneWhereTheAddressNamesNoFile) {
    for (const char* media :
         {"http://h.example/", "http://h.example/watch?v=a.b", "http://h.example/v/stream",
          "http://h.example/a.b/stream", "http://h.example/.hidden", "http://h.example/Film.",
          "ftp://h.example/Film.mp4", "magnet:?xt=urn:btih:0"}) {
        EXPECT_THAT(SubtitleAddressesBeside(media), IsEmpty()) << media;
    }
}

}  // namespace
}  // namespace miravue::player_service
