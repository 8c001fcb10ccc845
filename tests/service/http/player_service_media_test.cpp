// The service's answers to what the player page asks: the kind of an address (probing the
// media server, resolving a page), relayed media, assets, events and long addresses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <tuple>

#include "common/codepage_936.h"
#include "http/linked_subtitle_routes.h"
#include "http/player_service.h"
#include "pages/page_assets.h"
#include "subtitles/subtitle_text.h"
#include "support/local_server.h"
#include "support/regex_matchers.h"
#include "support/running_service.h"
#include "support/test_data.h"
#include "text/percent_encode.h"

namespace miravue::player_service {
namespace {

using Json = nlohmann::json;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Resolves every page to the media server's guarded file, which wants a Referer; a page named
// "stream" to its guarded HLS stream.
class FakeResolver : public PageResolver {
  public:
    // Stores the two addresses the resolver hands out: the guarded file and the guarded stream's
    // master playlist.
    FakeResolver(std::string media_url, std::string stream_url)
        : media_url_(std::move(media_url)), stream_url_(std::move(stream_url)) {}
    // "novideo" is checked first, so an address holding both "novideo" and "stream" fails. Every
    // success carries the Referer that /guarded and /hls/ insist on, so the media can only be
    // fetched through a relay that sends these headers. The call count lets tests show caching,
    // and also that some addresses never reach the resolver.
    Resolution Resolve(const std::string& page_url) override {
        ++calls;
        Resolution resolution;
        if (page_url.find("novideo") != std::string::npos) {
            resolution.error = "Unsupported URL: " + page_url;
            return resolution;
        }
        resolution.ok = true;
        const bool stream = page_url.find("stream") != std::string::npos;
        resolution.media.url = stream ? stream_url_ : media_url_;
        resolution.media.type = stream ? MediaType{MediaKind::kHls, "application/vnd.apple.mpegurl"}
                                       : MediaType{MediaKind::kVideo, "video/mp4"};
        // This Referer must match the media server's check exactly; otherwise every relayed fetch
        // gets 403.
        resolution.media.headers = {{"User-Agent", "x"}, {"Referer", "http://site/page"}};
        resolution.media.title = "Guarded";
        return resolution;
    }
    // The service reports this text as "resolver", and the tests compare it literally.
    std::string Describe() override { return "fake-resolver 1.0"; }
    std::atomic<int> calls = 0;  // page resolutions run beside the service's probes

  private:
    std::string media_url_;
    std::string stream_url_;
};

// 36 bytes. The range 10-15 is therefore "abcdef", and Content-Range ends in /36.
const std::string kMediaBytes = "0123456789abcdefghijklmnopqrstuvwxyz";
// One variant, named by a relative address. The relay must resolve it against the master's
// directory, /hls/, to reach /hls/v1/index.
const std::string kHlsMaster =
    "#EXTM3U\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=500000\n"
    "v1/index\n";
// A key given by an absolute path and a segment given by a relative one. Relayed, these become
// src/1 and src/2, numbered in the order they are met after the master's variant, src/0.
const std::string kHlsVariant =
    "#EXTM3U\n"
    "#EXT-X-KEY:METHOD=AES-128,URI=\"/hls/key.bin\"\n"
    "#EXTINF:1.0,\n"
    "seg0.ts\n"
    "#EXT-X-ENDLIST\n";

// An MP4 of two chapters by its chapter list, which says it holds `count`.
std::string ChapteredMp4(int count) {
    // An MP4 box: a 4-byte big-endian size that counts its own 8-byte header, then the 4-character
    // type, then the body. For example, ftyp with "isom" has size 12.
    const auto box = [](const std::string& type, const std::string& body) {
        const size_t size = 8 + body.size();
        return std::string{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                           static_cast<char>(size >> 8), static_cast<char>(size)} +
               type + body;
    };
    // A chapter entry: an 8-byte big-endian start, one length byte, then the title. A start of
    // 905'000'000 is read back as 90.5 s, which is 905,000,000 units of 100 ns.
    const auto chapter = [](std::uint64_t units, const std::string& title) {
        std::string start;
        for (int shift = 56; shift >= 0; shift -= 8) {
            start += static_cast<char>((units >> shift) & 0xFF);
        }
        return start + static_cast<char>(title.size()) + title;
    };
    // Eight fixed leading bytes, then the count byte, then exactly two entries. Any count other
    // than 2 makes the list claim entries it lacks.
    const std::string chpl = std::string("\x01\0\0\0\0\0\0\0", 8) + static_cast<char>(count) +
                             chapter(0, "One") + chapter(905'000'000, "Two");
    // The chapter list sits in moov, after 1000 bytes of mdat, so it is not at the start of the
    // file.
    return box("ftyp", "isom") + box("mdat", std::string(1000, 'x')) +
           box("moov", box("udta", box("chpl", chpl)));
}

// Each test gets a media server on this machine, a service whose page resolver is the fake, and a
// plain client that carries no page token.
class PlayerServiceMediaTest : public testing::Test {
  protected:
    void SetUp() override {
        // The media server: a typed file without an extension, a page, a guarded file.
        media_.server.Get("/video", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kMediaBytes, "video/mp4");
        });
        media_.server.Get("/\xE8\xA7\x86\xE9\xA2\x91",
                          [](const httplib::Request&, httplib::Response& response) {
                              response.set_content(kMediaBytes, "video/webm");
                          });
        // HTML, so the service treats /watch as a page and asks the resolver for it.
        media_.server.Get("/watch", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html>", "text/html");
        });
        // Pages whose own markup the resolver finds nothing in, framing a player.
        media_.server.Get(
            "/novideo-framing", [](const httplib::Request&, httplib::Response& response) {
                // A relative frame address, resolved to /player-frame. No such route exists, but
                // the name lacks "novideo", so the fake resolver succeeds on it.
                response.set_content(R"(<iframe src="player-frame"></iframe>)", "text/html");
            });
        media_.server.Get(
            "/novideo-dead-frame", [](const httplib::Request&, httplib::Response& response) {
                // The framed address itself contains "novideo", so it fails as well, and the
                // answer's details list it.
                response.set_content(R"(<iframe src="/novideo-frame"></iframe>)", "text/html");
            });
        media_.server.Get("/guarded",
                          [](const httplib::Request& request, httplib::Response& response) {
                              if (request.get_header_value("Referer") != "http://site/page") {
                                  response.status = 403;
                                  return;
                              }
                              response.set_content(kMediaBytes, "video/mp4");
                          });
        // A film of two chapters, and one whose chapter list counts more than it holds.
        media_.server.Get("/films/Chaptered.mp4",
                          [](const httplib::Request&, httplib::Response& response) {
                              response.set_content(ChapteredMp4(2), "video/mp4");
                          });
        media_.server.Get("/films/Miscounted.mp4",
                          [](const httplib::Request&, httplib::Response& response) {
                              response.set_content(ChapteredMp4(9), "video/mp4");
                          });
        // A film with a SubRip file in GBK beside it, and a site that answers every address
        // with its home page.
        media_.server.Get("/films/Film.mp4",
                          [](const httplib::Request&, httplib::Response& response) {
                              response.set_content(kMediaBytes, "video/mp4");
                          });
        media_.server.Get("/films/Film.srt", [](const httplib::Request&,
                                                httplib::Response& response) {
            response.set_content(ReadTestData("subtitles/zh_hans.gbk.srt"), "application/x-subrip");
        });
        media_.server.Get(
            "/films/Huge.srt", [](const httplib::Request&, httplib::Response& response) {
                // One byte over kMaxSubtitleBytes; linking to it is expected to answer 422 "too
                // big".
                response.set_content(std::string(kMaxSubtitleBytes + 1, 'a'), "text/plain");
            });
        // Any /spa/ address answers with HTML, so a Clip.srt beside /spa/Clip.mp4 is a page rather
        // than subtitles.
        media_.server.Get(R"(/spa/.*)", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html>home</html>", "text/html");
        });
        // An HLS stream whose every file answers only to its page as Referer; the variant's
        // playlist comes as text/plain, as some servers send it.
        media_.server.Get(R"(/hls/(.*))",
                          [](const httplib::Request& request, httplib::Response& response) {
                              if (request.get_header_value("Referer") != "http://site/page") {
                                  response.status = 403;
                                  return;
                              }
                              // The part of the path after /hls/.
                              const std::string name = request.matches[1].str();
                              if (name == "master.m3u8") {
                                  response.set_content(kHlsMaster, "application/vnd.apple.mpegurl");
                              } else if (name == "v1/index") {
                                  // The relay must still rewrite this playlist, so rewriting
                                  // cannot depend on its content type.
                                  response.set_content(kHlsVariant, "text/plain");
                              } else if (name == "v1/seg0.ts" || name == "key.bin") {
                                  // Each body is prefixed with its name, so the tests can tell the
                                  // key from the segment. The key's path matches the variant's
                                  // absolute URI.
                                  response.set_content(name + ":" + kMediaBytes, "video/mp2t");
                              } else {
                                  response.status = 404;
                              }
                          });
        // Start returns the port it listens on, or nothing positive if it failed.
        ASSERT_GT(media_.Start(), 0);

        // A raw pointer is kept before ownership moves into Engines. It stays valid while running_
        // holds the service.
        auto resolver =
            std::make_unique<FakeResolver>(media_.Url("/guarded"), media_.Url("/hls/master.m3u8"));
        resolver_ = resolver.get();
        Engines engines;
        engines.page_resolver = std::move(resolver);
        running_ =
            std::make_unique<RunningService>("player_service_media_test", std::move(engines));
        ASSERT_TRUE(running_->ok());
        service_ = &running_->service();
        port_ = running_->port();
        // As a media element asks: without the page's token.
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        // The media server is on this machine: it may be asked only as the user's own host.
        ASSERT_TRUE(running_->OpenAsTheProgram(media_.Url("/video")));
    }

    // The script of a player page that the program opened for `address`.
    std::unique_ptr<httplib::Client> PageFor(const std::string& address) const {
        return running_->PageClient(PercentEncodeComponent(codepage::Utf8ToGbk(address)));
    }

    // The program's own load of /play.
    httplib::Result Play(const std::string& encoded_address) {
        // The secret k marks this request as the program's own load of a page.
        return client_->Get("/play?k=" + running_->secret() + "&u=" + encoded_address);
    }

    // Asks as the address's own page. A transport failure or a non-200 answer gives an empty Json,
    // and a body that is not JSON gives a discarded value instead of throwing.
    Json Resolve(const std::string& address) {
        const auto result = PageFor(address)->Get("/resolve");
        if (!result || result->status != 200) {
            return Json();
        }
        return Json::parse(result->body, nullptr, false);
    }

    std::string Log() const { return running_->Log(); }

    LocalServer media_;
    FakeResolver* resolver_ = nullptr;
    std::unique_ptr<RunningService> running_;
    PlayerService* service_ = nullptr;
    int port_ = 0;
    std::unique_ptr<httplib::Client> client_;
};

// /video has no extension, so the kind and the MIME type can only come from the server's
// Content-Type. The src is the address itself.
TEST_F(PlayerServiceMediaTest, ResolveTakesTheKindFromTheContentType) {
    const Json answer = Resolve(media_.Url("/video"));
    EXPECT_EQ(answer.value("ok", false), true) << answer.dump();
    EXPECT_EQ(answer.value("kind", ""), "video");
    EXPECT_EQ(answer.value("mime", ""), "video/mp4");
    EXPECT_EQ(answer.value("src", ""), media_.Url("/video"));
}

// The page's own markup resolves to nothing, so the service resolves the frame it embeds. It names
// that frame in "resolver" and relays the result.
TEST_F(PlayerServiceMediaTest, APageWithNothingOfItsOwnPlaysThePlayerItFrames) {
    const Json answer = Resolve(media_.Url("/novideo-framing"));
    EXPECT_EQ(answer.value("ok", false), true) << answer.dump();
    EXPECT_THAT(answer.value("resolver", ""),
                HasSubstr("from the player embedded at " + media_.Url("/player-frame")));
    EXPECT_EQ(answer.value("relayed", false), true);
}

// The error is the framed player's failure, and the details list each frame tried together with
// its own error.
TEST_F(PlayerServiceMediaTest, WhenNoFramedPlayerPlaysTheDetailsSayWhichWereTried) {
    const Json answer = Resolve(media_.Url("/novideo-dead-frame"));
    EXPECT_EQ(answer.value("ok", true), false) << answer.dump();
    EXPECT_THAT(answer.value("error", ""), StartsWith("Unsupported URL"));
    EXPECT_EQ(answer.value("details", ""),
              "embedded players tried: " + media_.Url("/novideo-frame") +
                  " (Unsupported URL: " + media_.Url("/novideo-frame") + ")");
}

// The status is the media server's answer to the probe, passed through with its reason phrase.
TEST_F(PlayerServiceMediaTest, ResolveNamesTheMediaServersStatus) {
    const Json answer = Resolve(media_.Url("/missing"));
    EXPECT_EQ(answer.value("ok", true), false) << answer.dump();
    EXPECT_EQ(answer.value("status", 0), 404);
    EXPECT_THAT(answer.value("error", ""), HasSubstr("HTTP 404 (Not Found)"));
}

// A server started and then stopped leaves a port with nothing listening on it.
TEST_F(PlayerServiceMediaTest, ResolveSaysWhenTheServerCannotBeReached) {
    LocalServer closed;
    const int port = closed.Start();
    ASSERT_GT(port, 0);
    closed.server.stop();
    const Json answer = Resolve("http://127.0.0.1:" + std::to_string(port) + "/v");
    EXPECT_EQ(answer.value("ok", true), false);
    EXPECT_THAT(answer.value("error", ""), HasSubstr("could not be reached"));
}

TEST_F(PlayerServiceMediaTest, WebPageIsResolvedOnceAndRelayedWithItsHeaders) {
    const Json answer = Resolve(media_.Url("/watch"));
    ASSERT_EQ(answer.value("ok", false), true) << answer.dump();
    EXPECT_EQ(answer.value("resolver", ""), "fake-resolver 1.0");
    EXPECT_EQ(answer.value("title", ""), "Guarded");
    EXPECT_EQ(answer.value("relayed", false), true);
    const std::string src = answer.value("src", "");
    ASSERT_THAT(src, StartsWith("/relay/"));

    // The whole file, and a range of it, as a <video> asks.
    const auto whole = client_->Get(src);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, kMediaBytes);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");
    // The range is inclusive: bytes 10 through 15 are six bytes, "abcdef", out of 36.
    const auto part = client_->Get(src, {{"Range", "bytes=10-15"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, "abcdef");
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 10-15/36");

    // A second F9 on the same page is answered from the cache.
    EXPECT_EQ(Resolve(media_.Url("/watch")).value("ok", false), true);
    // Only the first Resolve reached the resolver.
    EXPECT_EQ(resolver_->calls, 1);
}

// The stream's playlists come rewritten, each address in them relayed with the page's headers.
TEST_F(PlayerServiceMediaTest, AStreamThatWantsItsPageAsRefererIsRelayedPlaylistsAndAll) {
    httplib::Client direct(media_.Url(""));
    // Without the Referer, the stream refuses even its master playlist.
    ASSERT_EQ(direct.Get("/hls/master.m3u8")->status, 403);  // the page alone gets nothing
    const Json answer = Resolve(media_.Url("/watch?v=stream"));
    ASSERT_EQ(answer.value("ok", false), true) << answer.dump();
    EXPECT_EQ(answer.value("kind", ""), "hls");
    EXPECT_EQ(answer.value("relayed", false), true);
    const std::string src = answer.value("src", "");
    ASSERT_THAT(src, FullyMatches("/relay/[0-9a-f]+"));

    const auto master = client_->Get(src);
    ASSERT_TRUE(master);
    ASSERT_EQ(master->status, 200) << master->body;
    EXPECT_EQ(master->get_header_value("Content-Type"), "application/vnd.apple.mpegurl");
    // The master's single variant line becomes src/0; the other lines pass through unchanged.
    EXPECT_EQ(master->body, "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=500000\n" + src + "/0\n");

    const auto variant = client_->Get(src + "/0");
    ASSERT_TRUE(variant);
    ASSERT_EQ(variant->status, 200) << variant->body;
    EXPECT_EQ(variant->body, "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + src +
                                 "/1\"\n#EXTINF:1.0,\n" + src + "/2\n#EXT-X-ENDLIST\n");
    // A second read of the same playlist names the same addresses by the same numbers.
    EXPECT_EQ(client_->Get(src + "/0")->body, variant->body);

    const auto key = client_->Get(src + "/1");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->body, "key.bin:" + kMediaBytes);
    const auto segment = client_->Get(src + "/2", {{"Range", "bytes=7-12"}});
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->status, 206);
    // The segment's body starts "v1/seg0.ts:", so bytes 7-12 are ".ts:01". This also shows the
    // relative segment was resolved against /hls/v1/.
    EXPECT_EQ(segment->body, ("v1/seg0.ts:" + kMediaBytes).substr(7, 6));
    EXPECT_EQ(segment->get_header_value("Content-Type"), "video/mp2t");

    // Only what the stream's playlists named is relayed.
    for (const std::string& unnamed : {src + "/3", src + "/99999999999999999999"}) {
        const auto refused = client_->Get(unnamed);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 404) << unnamed;
    }
}

TEST_F(PlayerServiceMediaTest, PageWithoutVideoSaysWhyAndWhatResolvedIt) {
    // The resolver's own error comes back, together with its name.
    const Json answer = Resolve(media_.Url("/novideo.html"));
    EXPECT_EQ(answer.value("ok", true), false);
    EXPECT_THAT(answer.value("error", ""), HasSubstr("Unsupported URL"));
    EXPECT_EQ(answer.value("resolver", ""), "fake-resolver 1.0");
}

TEST_F(PlayerServiceMediaTest, ProbeTakesThePagesUtf8Address) {
    // The page holds the address in UTF-8 ("/视频" here), unlike the program's GBK /play.
    for (const auto& [path, status, type] :
         {std::tuple<std::string, int, std::string>{"/\xE8\xA7\x86\xE9\xA2\x91", 206, "video/webm"},
          {"/missing", 404, ""}}) {
        const auto result = PageFor(media_.Url(path))
                                ->Get("/probe?url=" + PercentEncodeComponent(media_.Url(path)));
        ASSERT_TRUE(result);
        const Json answer = Json::parse(result->body, nullptr, false);
        EXPECT_EQ(answer.value("reached", false), true) << answer.dump();
        EXPECT_EQ(answer.value("status", 0), status);
        if (status == 206) {  // the probe asks for the first byte
            EXPECT_EQ(answer.value("content_type", ""), type);
            EXPECT_FALSE(answer.contains("error"));
        } else {
            EXPECT_THAT(answer.value("error", ""), HasSubstr("HTTP 404 (Not Found)"));
        }
    }
}

TEST_F(PlayerServiceMediaTest, TheSubRipBesideACopiedFilmIsItsTrackInWebVtt) {
    // The ?sig=1 query is dropped when looking for Film.srt beside Film.mp4.
    const std::string film = media_.Url("/films/Film.mp4?sig=1");
    const auto listed = PageFor(film)->Get("/subtitles?media=" + PercentEncodeComponent(film));
    ASSERT_TRUE(listed);
    const Json tracks = Json::parse(listed->body, nullptr, false);
    ASSERT_TRUE(tracks.is_array()) << listed->body;
    ASSERT_EQ(tracks.size(), 1u) << listed->body;  // no Film.vtt there
    EXPECT_EQ(tracks[0].value("label", ""), "Subtitles (SubRip)");
    // The track's address is a token the page was handed, not the media's address.
    EXPECT_THAT(tracks[0].value("src", ""), FullyMatches("/subtitle/[0-9a-f]{32}\\.vtt"));

    // Fetched without a page token, as a <track> element fetches it.
    const auto vtt = client_->Get(tracks[0].value("src", ""));
    ASSERT_TRUE(vtt);
    EXPECT_EQ(vtt->status, 200);
    EXPECT_EQ(vtt->get_header_value("Content-Type"), "text/vtt; charset=utf-8");
    EXPECT_THAT(vtt->body, StartsWith("WEBVTT\n"));
    EXPECT_THAT(vtt->body, HasSubstr("\xE4\xBD\xA0\xE5\xA5\xBD"));  // "你好", from GBK
}

// An /spa/ address answers with HTML for any file, /films/ has no file name to put a subtitle
// beside, and the last two are not HTTP addresses. Each of them is listed as an empty array with
// status 200.
TEST_F(PlayerServiceMediaTest, NoSubtitleIsListedWhereNoneCanBe) {
    for (const std::string& media :
         {media_.Url("/spa/Clip.mp4"), media_.Url("/films/"), std::string("file:///x/Film.mp4"),
          std::string("not an address")}) {
        const auto listed =
            PageFor(media)->Get("/subtitles?media=" + PercentEncodeComponent(media));
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->status, 200);
        EXPECT_EQ(listed->body, "[]") << media;
    }
}

// SendLinkedSubtitle is called directly, pinned to 127.0.0.1. A missing file beside the media is
// the media server's 404, reported as 502. An oversized file or an HTML answer is 422. An n that
// matches none of the places the service looks beside the media, or a media address with no such
// place, is 404.
TEST_F(PlayerServiceMediaTest, ALinkedSubtitleThatCannotBeShownSaysWhy) {
    const struct {
        std::string media;
        int n;
        int status;
        std::string says;
    } cases[] = {
        {media_.Url("/films/Missing.mp4"), 1, 502, "HTTP 404"},
        {media_.Url("/films/Huge.mp4"), 1, 422, "too big"},
        {media_.Url("/spa/Clip.mp4"), 1, 422, "cannot be shown"},
        // Only a file beside the media, by its place: no address a page makes up.
        {media_.Url("/films/Film.mp4"), 2, 404, "No subtitle file"},
        {media_.Url("/films/Film.mp4"), -1, 404, "No subtitle file"},
        {media_.Url("/films/"), 0, 404, "No subtitle file"},
        {"file:///etc/passwd.srt", 0, 404, "No subtitle file"},
    };
    for (const auto& c : cases) {
        httplib::Response answer;
        SendLinkedSubtitle(PinnedHost("127.0.0.1"), c.media, c.n, answer);
        EXPECT_EQ(answer.status, c.status) << c.media << " " << c.n;
        EXPECT_THAT(answer.body, HasSubstr(c.says)) << c.media << " " << c.n;
    }
}

// A page finds subtitles beside what it plays only, and a subtitle address is one it was given.
TEST_F(PlayerServiceMediaTest, SubtitlesAreOnlyThePagesOwn) {
    const std::string film = media_.Url("/films/Film.mp4?sig=1");
    const auto other =
        PageFor(media_.Url("/video"))->Get("/subtitles?media=" + PercentEncodeComponent(film));
    ASSERT_TRUE(other);
    // A page may only list subtitles for what it plays; the film here is another page's.
    EXPECT_EQ(other->status, 403);
    EXPECT_THAT(other->body, HasSubstr("only about what it plays"));
    // One it was never handed answers nothing; the old address by the media is no route.
    for (const auto& [made_up, status] :
         {std::pair<std::string, int>{"/subtitle/" + std::string(32, 'a') + ".vtt", 404},
          {"/subtitle.vtt?media=" + PercentEncodeComponent(film) + "&n=1", 403}}) {
        // Asked without a page token. An unknown 32-character token is not found, and the old
        // route keyed by the media address is refused outright.
        const auto answer = client_->Get(made_up);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, status) << made_up;
    }
}

// The service reads them from the film's own server, in ranges, for the page that plays it.
TEST_F(PlayerServiceMediaTest, AFilmsChaptersAreReadForItsPageOnly) {
    const std::string film = media_.Url("/films/Chaptered.mp4");
    const auto listed = PageFor(film)->Get("/chapters?media=" + PercentEncodeComponent(film));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->status, 200);
    // Both chapters are read back; the second one's 905'000'000 units become 90.5 s.
    EXPECT_EQ(Json::parse(listed->body, nullptr, false),
              (Json{{"chapters",
                     {{{"start", 0.0}, {"title", "One"}}, {{"start", 90.5}, {"title", "Two"}}}}}));

    const std::string miscounted = media_.Url("/films/Miscounted.mp4");
    const auto refused =
        PageFor(miscounted)->Get("/chapters?media=" + PercentEncodeComponent(miscounted));
    ASSERT_TRUE(refused);
    const Json answer = Json::parse(refused->body, nullptr, false);
    // A list that counts more entries than it holds gives no chapters at all, together with an
    // error, rather than the two it could read.
    EXPECT_EQ(answer["chapters"], Json::array());
    EXPECT_TRUE(answer.contains("error"));

    const auto other =
        PageFor(media_.Url("/video"))->Get("/chapters?media=" + PercentEncodeComponent(film));
    ASSERT_TRUE(other);
    // A chapter list, like subtitles, is answered only for the asking page's own media.
    EXPECT_EQ(other->status, 403);
}

TEST_F(PlayerServiceMediaTest, UnknownRelayIsNotFound) {
    // A relay token that was never granted gets 404, and the body tells the user to resolve again.
    const auto result = client_->Get("/relay/0123456789abcdef");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    EXPECT_THAT(result->body, HasSubstr("press F9 again"));
}

TEST_F(PlayerServiceMediaTest, ResolveRefusesWhatIsNoHttpAddress) {
    // A file: address is refused before the resolver is ever called.
    EXPECT_EQ(Resolve("file:///etc/passwd").value("ok", true), false);
    EXPECT_EQ(resolver_->calls, 0);
}

TEST_F(PlayerServiceMediaTest, ServesThePagesAssetsFromItself) {
    const auto page = Play("http%3A%2F%2Fh%2Fv.mp4");
    ASSERT_TRUE(page);
    // Asset addresses carry PageAssetsVersion as v, so each version gets its own address.
    const std::string script = "/page/player.js?v=" + PageAssetsVersion();
    EXPECT_THAT(page->body, HasSubstr("src=\"" + script + "\""));
    for (const char* name : {"page.js", "events.js", "choices.js", "player.js", "subtitles.js",
                             "keys.js", "resume.js", "tracks.js", "chapters.js", "history.js",
                             "torrent.js", "hls.min.js", "dash.all.min.js"}) {
        const auto result =
            client_->Get(std::string("/page/") + name + "?v=" + PageAssetsVersion());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200) << name;
        EXPECT_EQ(result->get_header_value("Content-Type"),
                  "application/javascript; charset=utf-8");
        const PageAsset* asset = FindPageAsset(name);
        ASSERT_NE(asset, nullptr) << name;
        EXPECT_EQ(result->body, asset->bytes) << name;
        // More than 500 bytes, so a real script is served rather than an empty stub.
        EXPECT_GT(result->body.size(), 500u) << name;
    }
    // A name missing from the asset table gets 404.
    const auto missing = client_->Get("/page/evil.js");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST_F(PlayerServiceMediaTest, EventIsLoggedAsOneLineOfJson) {
    // A page opened for an empty address. The event is logged again as compact JSON with sorted
    // keys, so the newline inside "reason" stays escaped and the entry stays on one line.
    const auto result = PageFor("")->Post("/event", R"({"type": "playing",
        "time": 1.5, "reason": "a\nb"})",
                                          "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 204);
    EXPECT_THAT(Log(), HasSubstr(R"( EVENT {"reason":"a\nb","time":1.5,"type":"playing"})"
                                 "\n"));
}

TEST_F(PlayerServiceMediaTest, EventThatIsNoJsonObjectIsRefused) {
    for (const std::string& body : {std::string("not json"), std::string("[1]")}) {
        const auto result = PageFor("")->Post("/event", body, "application/json");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400);
    }
    // Larger than any event: refused by its length, before it is read.
    const auto large = PageFor("")->Post("/event", "{\"pad\": \"" + std::string(20000, 'x') + "\"}",
                                         "application/json");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 413);
    EXPECT_THAT(Log(), Not(HasSubstr(" EVENT ")));
}

TEST_F(PlayerServiceMediaTest, AddressOf64KiBIsPlayedAndLongerOneGetsAPage) {
    // Built so that the address the program passes ends in a long s parameter.
    const std::string prefix = "/play?k=" + running_->secret() + "&u=http%3A%2F%2Fh%2Fv.mp4%3Fs%3D";
    // Exactly kMaxRequestTarget characters in all, the longest target that is still played.
    const std::string fits = prefix + std::string(kMaxRequestTarget - prefix.size(), 'a');
    const auto played = client_->Get(fits);
    ASSERT_TRUE(played);
    EXPECT_EQ(played->status, 200);
    EXPECT_THAT(played->body, HasSubstr("data-kind=\"video\""));

    // Just over the limit, and far over it (where the HTTP library refuses it itself).
    for (const std::string& target : {fits + "a", fits + std::string(40000, 'a')}) {
        const auto refused = client_->Get(target);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 414);
        EXPECT_EQ(refused->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_THAT(refused->body, HasSubstr("<h1>Address too long</h1>"));
        EXPECT_THAT(refused->body, HasSubstr("64 KiB"));
    }
}

TEST_F(PlayerServiceMediaTest, MissingDecoderIsSaidOnThePage) {
    // Notices are set on the running service and shown on each /play page loaded afterwards, one
    // paragraph per notice.
    service_->SetNotices({"No decoder for AC-3 audio: install gstreamer1.0-libav"});
    const auto result = Play("http%3A%2F%2Fh%2Fv.mkv");
    ASSERT_TRUE(result);
    EXPECT_THAT(result->body, HasSubstr("<p class=\"notice\">No decoder for AC-3 audio: install "
                                        "gstreamer1.0-libav</p>"));
}

}  // namespace
}  // namespace miravue::player_service
