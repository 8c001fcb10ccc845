// /stream and the torrent status over a fake engine: every answer the HTTP side gives, without a
// swarm. The swarm test covers the engine itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "support/fake_torrent_streamer.h"
#include "support/regex_matchers.h"
#include "support/running_service.h"

namespace miravue::player_service {
namespace {

// Runs the stream, status, prefetch and play routes of a RunningService over a
// FakeTorrentStreamer, and checks the status, body and range headers of each answer. One
// parameterised suite shares a single service and fake, built once for all its cases. Each case
// asks the torrent page for an opaque stream address, or uses a fixed path, and then fetches it.
// The remaining tests each build their own service, because they stop the engine or look at what
// the engine was asked for.
const std::string kHash(40, 'a');
const std::string kWaiting(40, 'b');  // no file list yet
const std::string kStalled(40, 'c');  // pieces never come
const std::string kUnknown(40, 'd');
// Ten bytes, so every range below is resolved against a total of 10, as in "bytes 2-5/10".
const std::string kBytes = "0123456789";

// A file of a torrent, streamed from the address its torrent page is handed for it; `path`,
// when set, is asked by that page instead.
struct StreamCase {
    // Used as the gtest case name and by PrintTo, so it must be unique and made only of letters,
    // digits or underscores.
    const char* name;
    std::string hash;
    // Index of the file within the torrent; 7 lies past the two files kHash holds.
    int file;
    std::string range;  // empty: no Range header
    // Expected HTTP status; below 300 the body must match exactly, otherwise it only has to
    // contain `body`.
    int status;
    std::string body;
    std::string content_range;  // empty: none expected
    std::string path = {};
};

// Lets gtest print a failing parameter by its name alone instead of dumping the struct's bytes.
void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class StreamRouteTest : public testing::TestWithParam<StreamCase> {
  protected:
    // Runs once before all cases. kHash holds two files, the ten bytes and an empty one; kWaiting
    // holds none; kStalled holds one. The service takes ownership of the fake, so fake_ is a
    // borrowed pointer taken before the move, valid until TearDownTestSuite deletes the service.
    static void SetUpTestSuite() {
        auto fake = std::make_unique<FakeTorrentStreamer>();
        fake_ = fake.get();
        fake_->Put(kHash, {true, true, {kBytes, ""}});
        fake_->Put(kWaiting, {false, true, {}});
        fake_->Put(kStalled, {true, false, {kBytes}});
        Engines engines;
        engines.torrents = std::move(fake);
        service_ = new RunningService("stream_route_test", std::move(engines));
    }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }

    // Non-owning; the engine lives inside service_.
    static FakeTorrentStreamer* fake_;
    static RunningService* service_;
};

FakeTorrentStreamer* StreamRouteTest::fake_ = nullptr;
RunningService* StreamRouteTest::service_ = nullptr;

TEST_P(StreamRouteTest, Answers) {
    // Fails every case if the shared service did not start.
    ASSERT_TRUE(service_->ok());
    const auto page = service_->TorrentPageClient(GetParam().hash);
    std::string path = GetParam().path;
    if (path.empty()) {
        // StreamPath asks the torrent page for the address; the check shows it is 32 hex digits,
        // not the 40-character hash.
        path = StreamPath(*page, GetParam().hash, GetParam().file);
        ASSERT_THAT(path, FullyMatches("/stream/[0-9a-f]{32}"));
    }
    httplib::Headers headers;
    // With an empty range no Range header is sent at all, so NoRange and EmptyFile expect a full
    // 200.
    if (!GetParam().range.empty()) {
        headers.emplace("Range", GetParam().range);
    }
    // The media element asks without the page's token: the address alone is what counts.
    httplib::Client media("127.0.0.1", service_->port());
    // Cases with a fixed path go through the page client and carry no Range header; the others go
    // through the tokenless client with their headers.
    const auto result = GetParam().path.empty() ? media.Get(path, headers) : page->Get(path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, GetParam().status);
    // Successful answers must be the exact bytes and must advertise byte ranges; error bodies are
    // only checked for a telltale phrase.
    if (GetParam().status < 300) {
        EXPECT_EQ(result->body, GetParam().body);
        EXPECT_EQ(result->get_header_value("Accept-Ranges"), "bytes");
    } else {
        EXPECT_THAT(result->body, testing::HasSubstr(GetParam().body));
    }
    // httplib returns an empty string for an absent header, so an empty content_range asserts that
    // the header is missing.
    EXPECT_EQ(result->get_header_value("Content-Range"), GetParam().content_range);
    // Whatever the answer, its reader is let go once it is sent.
    EXPECT_TRUE(fake_->AllReadersLetGo(std::chrono::seconds(10)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamRouteTest,
    testing::Values(
        StreamCase{"NoRange", kHash, 0, "", 200, kBytes, ""},
        StreamCase{"Part", kHash, 0, "bytes=2-5", 206, "2345", "bytes 2-5/10"},
        StreamCase{"PartCutAtTheEnd", kHash, 0, "bytes=8-20", 206, "89", "bytes 8-9/10"},
        StreamCase{"Suffix", kHash, 0, "bytes=-3", 206, "789", "bytes 7-9/10"},
        StreamCase{"OpenEnded", kHash, 0, "bytes=4-", 206, "456789", "bytes 4-9/10"},
        StreamCase{"Unsatisfiable", kHash, 0, "bytes=10-", 416, "Range not satisfiable.",
                   "bytes */10"},
        StreamCase{"MalformedRange", kHash, 0, "bytes=abc", 416, "Range not satisfiable.",
                   "bytes */10"},
        StreamCase{"OtherUnit", kHash, 0, "items=0-1", 416, "Range not satisfiable.", "bytes */10"},
        StreamCase{"EmptyFile", kHash, 1, "", 200, "", ""},
        StreamCase{"HeadTimesOut", kStalled, 0, "bytes=0-", 504, "did not arrive in time", ""},
        // No address is handed out for a file that is not there, or not yet known.
        StreamCase{"NoSuchFile", kHash, 7, "", 404, "No such file", "",
                   "/torrent/" + kHash + "/stream/7"},
        StreamCase{"FileListNotIn", kWaiting, 0, "", 504, "file list", ""},
        StreamCase{"UnknownTorrent", kUnknown, 0, "", 404, "No such file", "",
                   "/torrent/" + kUnknown + "/stream/0"},
        StreamCase{"StatusOfUnknownTorrent", kUnknown, 0, "", 404, "unknown torrent", "",
                   "/torrent/" + kUnknown + "/status"},
        StreamCase{"PrefetchOfNoSuchFile", kHash, 7, "", 404, "No such file", "",
                   "/torrent/" + kHash + "/prefetch/7"}),
    [](const testing::TestParamInfo<StreamCase>& test) { return std::string(test.param.name); });

// Gets a valid address first and only then stops the engine, so the 503 comes from the stopped
// engine rather than from a missing file. The test builds its own service so the stop reaches no
// other test.
TEST(StreamRouteStoppedTest, AStoppedEngineSaysSo) {
    auto fake = std::make_unique<FakeTorrentStreamer>();
    FakeTorrentStreamer* engine = fake.get();
    engine->Put(kHash, {true, true, {kBytes}});
    Engines engines;
    engines.torrents = std::move(fake);
    RunningService service("stream_route_stopped_test", std::move(engines));
    ASSERT_TRUE(service.ok());
    const auto page = service.TorrentPageClient(kHash);
    const std::string path = StreamPath(*page, kHash, 0);
    engine->StopEngine();
    const auto result = page->Get(path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 503);
    EXPECT_THAT(result->body, testing::HasSubstr("stopping"));
}

TEST(StreamRouteStoppedTest, StatusOfAKnownTorrentIsItsJson) {
    auto fake = std::make_unique<FakeTorrentStreamer>();
    fake->Put(kHash, {true, true, {kBytes}});
    Engines engines;
    engines.torrents = std::move(fake);
    RunningService service("stream_route_status_test", std::move(engines));
    ASSERT_TRUE(service.ok());
    const auto client = service.TorrentPageClient(kHash);
    const auto result = client->Get("/torrent/" + kHash + "/status");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    const auto json = nlohmann::json::parse(result->body);
    // These are the path and size the fake reports for the first file; 10 is the length of kBytes.
    EXPECT_EQ(json["files"][0]["path"], "file0.mp4");
    EXPECT_EQ(json["files"][0]["size"], 10);
}

// Two files are put under kHash so that index 1 exists; the prefetch answers 204, and the fake
// records each index it was asked to fetch.
TEST(StreamRouteStoppedTest, PrefetchAsksTheEngineForTheNextFile) {
    auto fake = std::make_unique<FakeTorrentStreamer>();
    FakeTorrentStreamer* engine = fake.get();
    engine->Put(kHash, {true, true, {kBytes, kBytes}});
    Engines engines;
    engines.torrents = std::move(fake);
    RunningService service("stream_route_prefetch_test", std::move(engines));
    ASSERT_TRUE(service.ok());
    const auto result = service.TorrentPageClient(kHash)->Get("/torrent/" + kHash + "/prefetch/1");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 204);
    EXPECT_EQ(engine->prefetched(), std::vector<int>{1});
    // Fetching ahead opens nothing: the file that plays keeps its place.
    EXPECT_TRUE(engine->opened().empty());
}

// What the user copied reaches the engine whole: the trackers find the peers when nothing else
// does.
TEST(PlayMagnetTest, TheEngineIsGivenTheWholeLink) {
    auto fake = std::make_unique<FakeTorrentStreamer>();
    FakeTorrentStreamer* engine = fake.get();
    engine->Put(kHash, {true, true, {kBytes}});
    Engines engines;
    engines.torrents = std::move(fake);
    RunningService service("play_magnet_test", std::move(engines));
    ASSERT_TRUE(service.ok());
    // As copied out of a page's source: "&amp;" between the parameters.
    const std::string link = "magnet:?xt=urn:btih:" + kHash +
                             "&amp;dn=Two%20Words&amp;tr=udp%3A%2F%2Ft1.example%3A80"
                             "&amp;tr=http%3A%2F%2F127.0.0.1%3A6969%2Fannounce"
                             "&amp;x.pe=127.0.0.1:51413&amp;ws=http%3A%2F%2Fseed.example%2Fa";
    httplib::Client program("127.0.0.1", service.port());
    // The link is passed percent-encoded as u, with the service secret as k. The expectations
    // below show the service both turns "&amp;" back into separators and percent-decodes each
    // value, keeping the trackers in link order.
    const auto page = program.Get("/play?k=" + service.secret() +
                                  "&u=" + httplib::detail::encode_query_param(link));
    ASSERT_TRUE(page);
    // The page that is served names the torrent by its info hash.
    EXPECT_THAT(page->body, testing::HasSubstr("data-hash=\"" + kHash + "\""));
    const MagnetLink added = engine->last_added();
    EXPECT_EQ(added.info_hash, kHash);
    EXPECT_EQ(added.name, "Two Words");
    EXPECT_EQ(added.trackers,
              (std::vector<std::string>{"udp://t1.example:80", "http://127.0.0.1:6969/announce"}));
    // x.pe values become peers and ws values become web seeds.
    EXPECT_EQ(added.peers, std::vector<std::string>{"127.0.0.1:51413"});
    EXPECT_EQ(added.web_seeds, std::vector<std::string>{"http://seed.example/a"});
}

}  // namespace
}  // namespace miravue::player_service
