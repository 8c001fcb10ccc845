/*
 * Checks that ResolutionCache keeps a stored resolution only for its lifetime, counted from the
 * time passed to Store. When it holds its maximum count, storing another entry drops the one
 * stored earliest.
 */
#include "resolve/resolution_cache.h"

#include <gtest/gtest.h>

namespace miravue::player_service {
namespace {

using std::chrono::seconds;

// Builds the smallest resolution that counts as a success: ok set, and only the media URL filled
// in.
Resolution Resolved(const std::string& url) {
    Resolution resolution;
    resolution.ok = true;
    resolution.media.url = url;
    return resolution;
}

// With a 300 s lifetime, the entry is found at 299 s but not at exactly 300 s.
TEST(ResolutionCacheTest, KeepsAnEntryForItsLifetimeOnly) {
    ResolutionCache cache(seconds(300), 4);
    const auto now = ResolutionCache::Clock::now();
    cache.Store("page", Resolved("media"), now);
    ASSERT_TRUE(cache.Find("page", now + seconds(299)).has_value());
    EXPECT_EQ(cache.Find("page", now + seconds(299))->media.url, "media");
    EXPECT_FALSE(cache.Find("page", now + seconds(300)).has_value());
    EXPECT_FALSE(cache.Find("other", now).has_value());
}

// The cache holds two entries, so storing "c" drops "a", which was stored first.
TEST(ResolutionCacheTest, DropsTheOldestWhenFull) {
    ResolutionCache cache(seconds(300), 2);
    const auto now = ResolutionCache::Clock::now();
    cache.Store("a", Resolved("1"), now);
    cache.Store("b", Resolved("2"), now + seconds(1));
    cache.Store("c", Resolved("3"), now + seconds(2));
    EXPECT_FALSE(cache.Find("a", now + seconds(3)).has_value());
    EXPECT_TRUE(cache.Find("b", now + seconds(3)).has_value());
    EXPECT_TRUE(cache.Find("c", now + seconds(3)).has_value());
}

}  // namespace
}  // namespace miravue::player_service
