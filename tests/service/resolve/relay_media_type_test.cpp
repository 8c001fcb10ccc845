// The relay answers a type it chose: what a media element or a stream library reads, never
// one a browser would show as a page of the service's own origin.
#include "resolve/relay_media_type.h"

#include <gtest/gtest.h>

#include <string>

namespace miravue::player_service {
namespace {

struct TypeCase {
    const char* path;
    const char* upstream;
    const char* answered;
};

TEST(RelayMediaTypeTest, IsAlwaysAMediaTypeOrOctets) {
    for (const TypeCase& c : {
             TypeCase{"/v.mp4", "video/mp4", "video/mp4"},
             TypeCase{"/seg", "Video/MP2T; charset=x", "video/mp2t"},
             TypeCase{"/seg0.ts?sig=1", "application/octet-stream", "video/mp2t"},
             TypeCase{"/sub.vtt", "", "text/vtt"},
             TypeCase{"/key.bin", "", "application/octet-stream"},
             // A page, a script, an image that runs script, XML: never what they say.
             TypeCase{"/v.mp4", "text/html", "video/mp4"},
             TypeCase{"/film", "text/html; charset=utf-8", "application/octet-stream"},
             TypeCase{"/film", "image/svg+xml", "application/octet-stream"},
             TypeCase{"/film", "application/xhtml+xml", "application/octet-stream"},
             TypeCase{"/film.mpd", "application/dash+xml", "application/octet-stream"},
             TypeCase{"/film.html", "video/mp4", "video/mp4"},
             TypeCase{"/film.html", "", "application/octet-stream"},
         }) {
        EXPECT_EQ(RelayedMediaType(c.path, c.upstream), c.answered) << c.path << " " << c.upstream;
    }
}

}  // namespace
}  // namespace miravue::player_service
