// HLS playlists handed to the page through the relay: every address in them, and only those,
// points at the relay, with playlists told from segments.

#include "resolve/hls_playlist_rewrite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace miravue::player_service {
namespace {

using testing::ElementsAre;
using testing::Pair;

// Holds the rewritten text and each address handed to the callback, in the order the rewriter met
// them.
struct Rewritten {
    std::string text;
    std::vector<std::pair<std::string, bool>> named;  // (absolute address, is a playlist)
};

// The base has both a path and a query. Relative addresses resolve against its directory and drop
// its query, and absolute results name port 443 explicitly. The callback returns /relay/t/ plus
// the index of its call, so the text shows which address each replacement stands for.
Rewritten Rewrite(const std::string& playlist) {
    Rewritten result;
    const HttpUrl base{"https", "cdn.example", 443, "/show/ep1/master.m3u8?token=abc"};
    result.text = RewritePlaylistAddresses(
        playlist, base, [&](const std::string& absolute, bool is_playlist) {
            result.named.emplace_back(absolute, is_playlist);
            return "/relay/t/" + std::to_string(result.named.size() - 1);
        });
    return result;
}

// The NAME value holds a,URI= inside quotes and is left alone; only the real URI attribute is
// replaced. The variant lines after STREAM-INF and the I-FRAME URI are relayed and marked as
// playlists. That includes the protocol-relative address, which takes https from the base. The
// blank line stays.
TEST(HlsPlaylistRewriteTest, AMasterPlaylistsVariantsAndRenditionsAreRelayedAsPlaylists) {
    const Rewritten master = Rewrite(
        "#EXTM3U\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"a,URI=\",LANGUAGE=\"fr\",URI=\"fr/"
        "a.m3u8\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=500000,CODECS=\"avc1.4d401e,mp4a.40.2\",AUDIO=\"aud\"\n"
        "low/index.m3u8\n"
        "\n"
        "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=90000,URI=\"//img.example/iframes.m3u8\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=1200000\n"
        "https://other.example/high.m3u8\n");
    EXPECT_EQ(master.text,
              "#EXTM3U\n"
              "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"a,URI=\",LANGUAGE=\"fr\","
              "URI=\"/relay/t/0\"\n"
              "#EXT-X-STREAM-INF:BANDWIDTH=500000,CODECS=\"avc1.4d401e,mp4a.40.2\",AUDIO=\"aud\"\n"
              "/relay/t/1\n"
              "\n"
              "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=90000,URI=\"/relay/t/2\"\n"
              "#EXT-X-STREAM-INF:BANDWIDTH=1200000\n"
              "/relay/t/3\n");
    EXPECT_THAT(master.named,
                ElementsAre(Pair("https://cdn.example:443/show/ep1/fr/a.m3u8", true),
                            Pair("https://cdn.example:443/show/ep1/low/index.m3u8", true),
                            Pair("https://img.example:443/iframes.m3u8", true),
                            Pair("https://other.example:443/high.m3u8", true)));
}

// Line endings stay CRLF, and the last line stays without one. The key path resolves against the
// host root, while the map and segment resolve against the playlist's directory. The segment is
// trimmed of spaces but keeps its query. The skd: key, the data: segment and the comment with URI=
// are never handed to the callback, and every relayed address is marked as not a playlist.
TEST(HlsPlaylistRewriteTest, AMediaPlaylistsSegmentsKeysAndInitSectionAreRelayedAsTheyAre) {
    const Rewritten media = Rewrite(
        "#EXTM3U\r\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/k1\",IV=0x1\r\n"
        "#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"skd://asset-1\"\r\n"
        "#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"\r\n"
        "#EXTINF:4.0,\r\n"
        "  seg0.m4s?part=1  \r\n"
        "# a comment with URI=\"not-an-address\"\r\n"
        "#EXTINF:4.0,\r\n"
        "data:video/mp4;base64,AAAA\r\n"
        "#EXT-X-ENDLIST");
    EXPECT_EQ(media.text,
              "#EXTM3U\r\n"
              "#EXT-X-KEY:METHOD=AES-128,URI=\"/relay/t/0\",IV=0x1\r\n"
              "#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"skd://asset-1\"\r\n"
              "#EXT-X-MAP:URI=\"/relay/t/1\",BYTERANGE=\"720@0\"\r\n"
              "#EXTINF:4.0,\r\n"
              "/relay/t/2\r\n"
              "# a comment with URI=\"not-an-address\"\r\n"
              "#EXTINF:4.0,\r\n"
              "data:video/mp4;base64,AAAA\r\n"
              "#EXT-X-ENDLIST");
    EXPECT_THAT(media.named,
                ElementsAre(Pair("https://cdn.example:443/keys/k1", false),
                            Pair("https://cdn.example:443/show/ep1/init.mp4", false),
                            Pair("https://cdn.example:443/show/ep1/seg0.m4s?part=1", false)));
}

// With no closing quote, the line is kept byte for byte and the callback is never called.
TEST(HlsPlaylistRewriteTest, AnUnclosedAttributeIsLeftAsItIs) {
    const Rewritten broken = Rewrite("#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/k1\n");
    EXPECT_EQ(broken.text, "#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/k1\n");
    EXPECT_TRUE(broken.named.empty());
}

// A playlist is known by a path ending in .m3u8 or .m3u, in any case and ignoring the query. It is
// also known by either HLS content type, in any case and with parameters. A path ending in .m3u8x,
// or one with .m3u8 only inside the query, is not a playlist.
TEST(HlsPlaylistRewriteTest, PlaylistsAreKnownByTheirPathOrTheirType) {
    struct Case {
        const char* path;
        const char* content_type;
        bool playlist;
    };
    for (const Case& c :
         {Case{"/a/index.m3u8", "", true},
          Case{"/a/INDEX.M3U8?sig=1", "application/octet-stream", true},
          Case{"/radio.m3u", "", true}, Case{"/live", "application/vnd.apple.mpegurl", true},
          Case{"/live", "audio/x-mpegURL; charset=utf-8", true},
          Case{"/seg1.ts", "video/mp2t", false}, Case{"/play?name=x.m3u8x", "text/plain", false},
          Case{"/seg.m4s?list=a.m3u8", "video/iso.segment", false}}) {
        EXPECT_EQ(IsHlsPlaylist(c.path, c.content_type), c.playlist)
            << c.path << " " << c.content_type;
    }
}

}  // namespace
}  // namespace miravue::player_service
