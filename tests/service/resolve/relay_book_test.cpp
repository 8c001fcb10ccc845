// What the relay keeps of its streams stays within its bounds in bytes: a live stream's names
// go oldest first, other streams make room for the one that is playing, and what was named
// last still answers.

#include "resolve/relay_book.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace miravue::player_service {
namespace {

constexpr size_t kStreamBound = 256 * 1024;
// Room for about one and a half streams that are full.
constexpr size_t kTotalBound = 300 * 1024;

const RelayBook::Clock::time_point kStart{};

// A segment address of about 8 KB, as the live stream of the report named them.
std::string Segment(int number) {
    return "https://live.example/seg" + std::to_string(number) + ".ts?" + std::string(8000, 'q');
}

RelayTarget Target(const std::string& url) {
    return RelayTarget{url, {{"Referer", "https://site.example/"}}, PinnedHost()};
}

// Names `count` new segments of `token`'s stream from `first` on, as one reload would.
void Reload(RelayBook& book, const std::string& token, int first, int count) {
    for (int number = first; number < first + count; ++number) {
        ASSERT_TRUE(book.Name(token, Segment(number), false).has_value());
    }
}

TEST(RelayBookTest, ALiveStreamsNamesStayUnderTheBoundOldestFirst) {
    RelayBook book(kStreamBound, kTotalBound);
    book.Add("live", Target("https://live.example/index.m3u8"), RelayKind::kHlsStream, kStart);
    for (int reload = 0; reload < 20; ++reload) {
        Reload(book, "live", reload * 10, 10);
        EXPECT_LE(book.StreamBytes("live"), kStreamBound + 1024) << reload;
    }
    EXPECT_LE(book.bytes(), kTotalBound);
    EXPECT_FALSE(book.Find("live", "0", kStart).has_value());
    const std::optional<RelayBook::Found> newest = book.Find("live", "199", kStart);
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->target.url, Segment(199));
    EXPECT_EQ(newest->target.headers, Target("").headers);
    EXPECT_FALSE(newest->playlist);
    // The stream itself still answers: the player may ask for its playlist again.
    EXPECT_TRUE(book.Find("live", "", kStart).has_value());
}

TEST(RelayBookTest, TheStreamThatIsPlayingPushesOutTheOldestOthers) {
    RelayBook book(kStreamBound, kTotalBound);
    book.Add("old", Target("https://a.example/a.m3u8"), RelayKind::kHlsStream, kStart);
    book.Add("other", Target("https://b.example/b.m3u8"), RelayKind::kHlsStream,
             kStart + std::chrono::seconds(1));
    Reload(book, "old", 0, 8);
    Reload(book, "other", 0, 8);
    book.Add("playing", Target("https://c.example/c.m3u8"), RelayKind::kHlsStream,
             kStart + std::chrono::seconds(2));
    Reload(book, "playing", 0, 8);
    EXPECT_LE(book.bytes(), kTotalBound);
    EXPECT_FALSE(book.Find("old", "", kStart).has_value());
    EXPECT_TRUE(book.Find("other", "7", kStart).has_value());
    EXPECT_TRUE(book.Find("playing", "7", kStart).has_value());
    // The older one playing again keeps what it names; the newer one makes room.
    Reload(book, "other", 8, 8);
    EXPECT_LE(book.bytes(), kTotalBound);
    EXPECT_TRUE(book.Find("other", "15", kStart).has_value());
    EXPECT_FALSE(book.Find("playing", "", kStart).has_value());
}

TEST(RelayBookTest, AnAddressIsNamedOnceAndWhatIsTooLargeNotAtAll) {
    RelayBook book(kStreamBound, kTotalBound);
    book.Add("s", Target("https://a.example/m.m3u8"), RelayKind::kHlsStream, kStart);
    const std::optional<std::int64_t> first = book.Name("s", "https://a.example/v.m3u8", false);
    const std::optional<std::int64_t> again = book.Name("s", "https://a.example/v.m3u8", true);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(again, first);
    const std::optional<RelayBook::Found> found = book.Find("s", std::to_string(*first), kStart);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->playlist);
    EXPECT_FALSE(book.Name("s", "https://a.example/" + std::string(kStreamBound, 'x'), false));
    EXPECT_FALSE(book.Name("gone", "https://a.example/v.m3u8", false));
    for (const char* part : {"x", "-1", "99", "1e3"}) {
        EXPECT_FALSE(book.Find("s", part, kStart).has_value()) << part;
    }
}

TEST(RelayBookTest, EntriesExpireAndTheirBytesGoWithThem) {
    RelayBook book(kStreamBound, kTotalBound);
    book.Add("s", Target("https://a.example/m.m3u8"), RelayKind::kHlsStream, kStart);
    Reload(book, "s", 0, 5);
    const auto later = kStart + std::chrono::hours(7);
    EXPECT_FALSE(book.Find("s", "", later).has_value());
    book.Add("t", Target("https://a.example/n.m3u8"), RelayKind::kMedia, later);
    EXPECT_EQ(book.bytes(), book.StreamBytes("t"));
    EXPECT_EQ(book.StreamBytes("s"), 0u);
}

}  // namespace
}  // namespace miravue::player_service
