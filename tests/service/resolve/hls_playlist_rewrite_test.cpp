// HLS playlists handed to the page through the relay: every address in them, and only those,
// points at the relay, with playlists told from segments.

#include "resolve/hls_playlist_rewrite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "resolve/hls_playlist.h"

namespace miravue::player_service {
namespace {

using testing::ElementsAre;
using testing::Pair;

// Holds what one rewrite produced: the page's text, and each address the rewriter asked to have
// named, in the order it asked, with its playlist flag.
struct Rewritten {
    std::string text;
    std::vector<std::pair<std::string, bool>> named;  // (absolute address, is a playlist)
};

// Rewrites one playlist as if it were fetched from a fixed address. The callback stores each
// absolute address and returns "/relay/t/N", where N is that address's place in named. The first
// address named becomes /relay/t/0, the second /relay/t/1, so an expected text shows which name
// went where.
Rewritten Rewrite(const std::string& playlist) {
    Rewritten result;
    // Relative addresses resolve against the directory /show/ep1/. The base's query never shows up
    // in a resolved address. Every expected address spells out port 443.
    const HttpUrl base{"https", "cdn.example", 443, "/show/ep1/master.m3u8?token=abc"};
    result.text = RewritePlaylistAddresses(
        playlist, base, [&](const std::string& absolute, bool is_playlist) {
            // After emplace_back, size() - 1 is the zero-based index of the entry just stored.
            result.named.emplace_back(absolute, is_playlist);
            return "/relay/t/" + std::to_string(result.named.size() - 1);
        });
    return result;
}

// A quoted NAME that holds the text "a,URI=" must not be read as the URI attribute; only the real
// URI is replaced. The address-less blank line is kept, and the scheme-relative I-frame address
// takes https from the base.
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
    // Everything except the addresses comes back byte for byte, including the quoted CODECS list
    // with its comma.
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
    // All four are flagged as playlists: the rendition, the variant, the I-frame playlist and the
    // absolute variant. They are listed in the order they appear in the text.
    EXPECT_THAT(master.named,
                ElementsAre(Pair("https://cdn.example:443/show/ep1/fr/a.m3u8", true),
                            Pair("https://cdn.example:443/show/ep1/low/index.m3u8", true),
                            Pair("https://img.example:443/iframes.m3u8", true),
                            Pair("https://other.example:443/high.m3u8", true)));
}

// One playlist in, what the page gets and what the relay was asked to name.
struct RewriteCase {
    // Labels the case in failure messages.
    const char* what;
    // The playlist text given to the rewriter.
    std::string playlist;
    std::string page_gets;
    // The addresses expected to be named, in order, with their playlist flags.
    std::vector<std::pair<std::string, bool>> named;
};

// Each case gets its own Rewrite call, so relay numbers start again at 0 in every case.
void ExpectRewrites(const std::vector<RewriteCase>& cases) {
    for (const RewriteCase& c : cases) {
        const Rewritten rewritten = Rewrite(c.playlist);
        EXPECT_EQ(rewritten.text, c.page_gets) << c.what;
        EXPECT_EQ(rewritten.named, c.named) << c.what;
    }
}

// The space after a comma is accepted but not written back. A tag line with a stray quote goes
// entirely, while the lines after it stay. Lone CRs and CRLFs come out as LF, a final LF is added,
// and spaces around an address line are trimmed.
TEST(HlsPlaylistRewriteTest, TheFormsTheTextEditMissedAreRelayedOrLeftOut) {
    ExpectRewrites({
        {"a space after a comma",
         "#EXT-X-KEY:METHOD=AES-128, URI=\"/keys/k1\", IV=0x1\n",
         "#EXT-X-KEY:METHOD=AES-128,URI=\"/relay/t/0\",IV=0x1\n",
         {{"https://cdn.example:443/keys/k1", false}}},
        {"a stray quote before the URI attribute",
         "#EXT-X-KEY:METHOD=AES-128,KEYFORMAT=id\"x,URI=\"k.bin\"\n#EXTINF:4,\nseg.ts\n",
         "#EXTINF:4,\n/relay/t/0\n",
         {{"https://cdn.example:443/show/ep1/seg.ts", false}}},
        {"lone CRs as line ends",
         "#EXTM3U\r#EXTINF:4,\rseg0.ts\r#EXT-X-ENDLIST",
         "#EXTM3U\n#EXTINF:4,\n/relay/t/0\n#EXT-X-ENDLIST\n",
         {{"https://cdn.example:443/show/ep1/seg0.ts", false}}},
        {"CRLF and LF mixed",
         "#EXTM3U\r\n#EXTINF:4,\r\n a.ts \n\r\n#EXTINF:4,\nb.ts\r\n",
         "#EXTM3U\n#EXTINF:4,\n/relay/t/0\n\n#EXTINF:4,\n/relay/t/1\n",
         {{"https://cdn.example:443/show/ep1/a.ts", false},
          {"https://cdn.example:443/show/ep1/b.ts", false}}},
    });
}

// Builds a case whose tag carries URI="x/y", expected as /relay/t/0 and as /show/ep1/x/y. Only the
// rendition, I-frame and rendition-report tags mark their address as a playlist.
TEST(HlsPlaylistRewriteTest, EveryTagThatNamesAnAddressHasItRelayed) {
    const auto one = [](const char* tag, const char* rest, bool playlist) {
        return RewriteCase{tag,
                           std::string(tag) + ":" + rest + "URI=\"x/y\"\n",
                           std::string(tag) + ":" + rest + "URI=\"/relay/t/0\"\n",
                           {{"https://cdn.example:443/show/ep1/x/y", playlist}}};
    };
    // For an unknown tag, both URI and B-URI are relayed, and neither as a playlist. After a
    // variant tag, the next line that is neither a tag nor a comment is the playlist; the line
    // after it is a segment.
    ExpectRewrites({
        one("#EXT-X-KEY", "METHOD=AES-128,", false),
        one("#EXT-X-SESSION-KEY", "METHOD=AES-128,", false),
        one("#EXT-X-MAP", "", false),
        one("#EXT-X-MEDIA", "TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",", true),
        one("#EXT-X-I-FRAME-STREAM-INF", "BANDWIDTH=9000,", true),
        one("#EXT-X-PRELOAD-HINT", "TYPE=PART,", false),
        one("#EXT-X-PART", "DURATION=0.5,INDEPENDENT=YES,", false),
        one("#EXT-X-RENDITION-REPORT", "LAST-MSN=7,", true),
        one("#EXT-X-SESSION-DATA", "DATA-ID=\"com.example.t\",", false),
        {"a tag we do not know",
         "#EXT-X-NEW:A=1,URI=\"x/y\",B-URI=\"z\"\n",
         "#EXT-X-NEW:A=1,URI=\"/relay/t/0\",B-URI=\"/relay/t/1\"\n",
         {{"https://cdn.example:443/show/ep1/x/y", false},
          {"https://cdn.example:443/show/ep1/z", false}}},
        {"a variant, with a tag and a comment before its address",
         "#EXT-X-STREAM-INF:BANDWIDTH=1\n#EXT-X-FOO\n# hi\nlow.m3u8\nseg.ts\n",
         "#EXT-X-STREAM-INF:BANDWIDTH=1\n#EXT-X-FOO\n# hi\n/relay/t/0\n/relay/t/1\n",
         {{"https://cdn.example:443/show/ep1/low.m3u8", true},
          {"https://cdn.example:443/show/ep1/seg.ts", false}}},
    });
}

// A relative address keeps its own query. A root path keeps the base's host, and a scheme-relative
// address keeps its scheme. An upper-case scheme comes back lower-case, with its explicit port
// kept.
TEST(HlsPlaylistRewriteTest, AddressesResolveAgainstThePlaylistsOwn) {
    ExpectRewrites({
        {"relative",
         "a/b.ts?x=1\n",
         "/relay/t/0\n",
         {{"https://cdn.example:443/show/ep1/a/b.ts?x=1", false}}},
        {"from the root",
         "/seg/1.ts\n",
         "/relay/t/0\n",
         {{"https://cdn.example:443/seg/1.ts", false}}},
        {"without a scheme",
         "//img.example/1.ts\n",
         "/relay/t/0\n",
         {{"https://img.example:443/1.ts", false}}},
        {"absolute",
         "HTTP://other.example:8080/1.ts\n",
         "/relay/t/0\n",
         {{"http://other.example:8080/1.ts", false}}},
    });
}

// Every case here expects the whole offending line to go, so the page gets nothing and nothing is
// named. An inline data: playlist takes its variant tag and the comment before it with it. The
// inline data: segment after #EXTINF stays, unnamed.
TEST(HlsPlaylistRewriteTest, WhatCannotBeReadOrRelayedIsLeftOut) {
    ExpectRewrites({
        {"an unquoted URI", "#EXT-X-KEY:METHOD=AES-128,URI=/k\n", "", {}},
        {"an unclosed quote", "#EXT-X-MAP:URI=\"init.mp4\n", "", {}},
        {"an attribute without a value", "#EXT-X-MAP:BYTERANGE=,URI=\"i\"\n", "", {}},
        {"a lower-case attribute name", "#EXT-X-MAP:uri=\"i\"\n", "", {}},
        {"text after a quoted value", "#EXT-X-MAP:URI=\"i\"x\n", "", {}},
        {"a trailing comma", "#EXT-X-MAP:URI=\"i\",\n", "", {}},
        {"a space inside an address", "seg 1.ts\n", "", {}},
        {"a control character", "seg\x01.ts\n", "", {}},
        {"a script's line end", "# a\xe2\x80\xa8seg.ts\n", "", {}},
        {"a tag inside a comment", "# see #EXT-X-MEDIA:URI=\"a.m3u8\"\n", "", {}},
        {"a tag inside another", "#EXTINF:4,#EXT-X-KEY:URI=\"k\"\n", "", {}},
        {"a tag in lower case", "#ext-x-key:URI=\"k\"\n", "", {}},
        {"a scheme nothing is fetched from", "javascript:alert(1)\nfile:///etc/passwd\n", "", {}},
        {"a key at such a scheme", "#EXT-X-KEY:METHOD=AES-128,URI=\"blob:x\"\n", "", {}},
        {"a playlist given inline, and its variant with it",
         "#EXT-X-MEDIA:TYPE=AUDIO,URI=\"data:application/x-mpegurl,x\"\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=1\n# c\ndata:application/x-mpegurl,x\n#EXTINF:4,\n"
         "data:video/mp4,x\n",
         "#EXTINF:4,\ndata:video/mp4,x\n",
         {}},
        {"an unreadable tag we do not know", "#EXT-X-NEW:A=\"1,URI=\"x\"\n", "", {}},
        {"a steering server", "#EXT-X-CONTENT-STEERING:SERVER-URI=\"s.json\"\n", "", {}},
        {"an interstitial", "#EXT-X-DATERANGE:ID=\"a\",X-ASSET-URI=\"ad.m3u8\"\n", "", {}},
    });
}

// Lines that name no fetchable server come back exactly as given and name nothing. These include
// an skd: key id, data: key bytes and a DATA: segment written in upper case. An empty playlist
// stays empty.
TEST(HlsPlaylistRewriteTest, WhatNamesNoServerStays) {
    const std::string kept =
        "#EXTM3U\n#EXT-X-TARGETDURATION:4\n\n# made by hand\n#EXTINF:4.0,Title, \"one\"\n"
        "#EXT-X-DATERANGE:ID=\"a\",START-DATE=\"2026-12-14T11:00:00Z\"\n"
        "#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"skd://asset-1\"\n"
        "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"data:text/plain;base64,AAAA\"\n"
        "DATA:video/mp4;base64,AAAA\n#EXT-X-ENDLIST\n";
    ExpectRewrites({
        {"tags without addresses, comments, blank lines, key ids and inline bytes", kept, kept, {}},
        {"an empty playlist", "", "", {}},
    });
}

// A quoted value keeps its comma and an empty quoted NAME is allowed. WriteAttributeList drops the
// space after a comma that the reader accepted.
TEST(HlsPlaylistRewriteTest, AttributeListsFollowTheirGrammar) {
    const std::optional<HlsAttributes> read = ParseAttributeList(
        "BANDWIDTH=1280000,AVERAGE-BANDWIDTH=1.5,CODECS=\"avc1.4d401f,mp4a.40.2\",IV=0x1F,"
        "RESOLUTION=1280x720, HDCP-LEVEL=NONE,NAME=\"\"");
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 7u);
    EXPECT_EQ((*read)[2].name, "CODECS");
    EXPECT_EQ((*read)[2].value, "avc1.4d401f,mp4a.40.2");
    EXPECT_TRUE((*read)[2].quoted);
    EXPECT_EQ((*read)[5].name, "HDCP-LEVEL");
    EXPECT_FALSE((*read)[5].quoted);
    EXPECT_EQ(WriteAttributeList(*read),
              "BANDWIDTH=1280000,AVERAGE-BANDWIDTH=1.5,CODECS=\"avc1.4d401f,mp4a.40.2\",IV=0x1F,"
              "RESOLUTION=1280x720,HDCP-LEVEL=NONE,NAME=\"\"");
    // Each of these is refused. They are: an empty list, a value with no name, a name with no "=",
    // an empty entry, a space before a comma, two quoted strings in a row, a space in a name, a
    // lower-case name and an unclosed quote.
    for (const char* malformed :
         {"", "=1", "A", "A=1,,B=2", "A=1 ,B=2", "A=\"x\"\"y\"", "A B=1", "A=1,b=2", "A=\"x"}) {
        EXPECT_FALSE(ParseAttributeList(malformed).has_value()) << malformed;
    }
}

// A path ending in .m3u8 or .m3u counts in any case, with its query ignored. So does an mpegurl
// content type, in any case and with parameters. ".m3u8" inside a query or followed by more
// letters does not.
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
