/*
 * Checks a byte-budgeted cache of downloaded pieces keyed by torrent name and piece index. Put
 * stores a shared buffer, Find returns it and counts as a use, Has only tests whether the piece is
 * present, and bytes() reports the total held. When a Put goes over the budget, the least recently
 * used pieces of any torrent are evicted, but the piece just put is kept. DropTorrent removes one
 * torrent's pieces by its exact name.
 */
#include "streaming/piece_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace miravue::player_service {
namespace {

// Builds a piece of `size` bytes, all equal to `fill`. The buffer is shared, so the cache and
// anyone holding a found piece keep the same bytes alive.
CachedPiece Piece(int size, char fill) {
    auto bytes = std::make_shared<char[]>(static_cast<size_t>(size));
    std::fill_n(bytes.get(), size, fill);
    return CachedPiece{bytes, size};
}

TEST(PieceCacheTest, KeepsWhatFitsAndFindsIt) {
    // Two 40-byte pieces fit in 100, so nothing is evicted and bytes() is 80. Piece 2 of "a" was
    // never put, so it is not found.
    PieceCache cache(100);
    cache.Put("a", 1, Piece(40, 'x'));
    cache.Put("b", 1, Piece(40, 'y'));
    ASSERT_TRUE(cache.Find("a", 1));
    EXPECT_EQ(cache.Find("a", 1)->data[0], 'x');
    EXPECT_EQ(cache.Find("b", 1)->data[0], 'y');
    EXPECT_FALSE(cache.Find("a", 2));
    EXPECT_EQ(cache.bytes(), 80);
}

TEST(PieceCacheTest, EvictsTheLeastRecentlyUsedAcrossTorrents) {
    PieceCache cache(100);
    cache.Put("a", 1, Piece(40, 'x'));
    cache.Put("b", 7, Piece(40, 'y'));
    ASSERT_TRUE(cache.Find("a", 1));  // a use: "b" 7 is now the oldest
    // 40 + 40 + 40 makes 120, over the 100 budget, so one 40-byte piece must go. The Find above
    // makes "b" 7 the oldest use, although it was put after "a" 1.
    cache.Put("a", 2, Piece(40, 'z'));
    EXPECT_TRUE(cache.Has("a", 1));
    EXPECT_FALSE(cache.Has("b", 7));
    EXPECT_TRUE(cache.Has("a", 2));
    EXPECT_EQ(cache.bytes(), 80);
}

TEST(PieceCacheTest, ThePieceJustPutStaysEvenWhenLargerThanTheBudget) {
    PieceCache cache(100);
    cache.Put("a", 1, Piece(40, 'x'));
    // 150 bytes alone exceed the budget: everything older is evicted and the new piece stays, so
    // bytes() can end above the budget.
    cache.Put("a", 2, Piece(150, 'z'));
    EXPECT_FALSE(cache.Has("a", 1));
    EXPECT_TRUE(cache.Has("a", 2));
    EXPECT_EQ(cache.bytes(), 150);
}

TEST(PieceCacheTest, AFoundPieceOutlivesItsEviction) {
    PieceCache cache(50);
    cache.Put("a", 1, Piece(40, 'x'));
    // Two 40-byte pieces over a budget of 50 force "a" 1 out, yet the held handle still owns all
    // 40 bytes.
    const auto held = cache.Find("a", 1);
    cache.Put("a", 2, Piece(40, 'z'));
    ASSERT_FALSE(cache.Has("a", 1));
    EXPECT_EQ(held->data[39], 'x');  // a reader copying out of it is not cut short
}

TEST(PieceCacheTest, PuttingAPieceAgainKeepsTheFirst) {
    PieceCache cache(100);
    cache.Put("a", 1, Piece(40, 'x'));
    // A second Put of a key already held is ignored: the first bytes stay and the count is not
    // doubled.
    cache.Put("a", 1, Piece(40, 'y'));
    EXPECT_EQ(cache.Find("a", 1)->data[0], 'x');
    EXPECT_EQ(cache.bytes(), 40);
}

TEST(PieceCacheTest, DroppingATorrentFreesOnlyItsPieces) {
    PieceCache cache(1000);
    cache.Put("a", 1, Piece(10, 'x'));
    cache.Put("a", 2, Piece(20, 'x'));
    // "ab" starts with "a", so dropping "a" must match whole torrent names, not prefixes.
    cache.Put("ab", 1, Piece(30, 'y'));
    cache.DropTorrent("a");
    EXPECT_FALSE(cache.Has("a", 1));
    EXPECT_FALSE(cache.Has("a", 2));
    EXPECT_TRUE(cache.Has("ab", 1));
    EXPECT_EQ(cache.bytes(), 30);
    // 970 + 30 is exactly the budget of 1000, so "ab" 1 must survive; that holds only if nothing
    // of the dropped 30 bytes is still counted.
    cache.Put("c", 1, Piece(970, 'z'));  // the use order forgot the dropped pieces too
    EXPECT_TRUE(cache.Has("ab", 1));
}

}  // namespace
}  // namespace miravue::player_service
