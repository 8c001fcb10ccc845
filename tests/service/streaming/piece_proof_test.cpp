#include "streaming/piece_proof.h"

#include <gtest/gtest.h>

#include <set>

namespace miravue::player_service {
namespace {

// A flush that begins with `complete` pieces in, and ends.
void Flush(PieceProof& proof, const std::set<int>& complete) {
    ASSERT_TRUE(proof.FlushDue());
    proof.StartFlush([&](int piece) { return complete.count(piece) != 0; });
    proof.FlushEnded();
}

TEST(PieceProofTest, APieceIsOnDiskOnlyOnceAFlushEndedAndItsHashMatched) {
    PieceProof proof;
    proof.Reset(4, false);
    EXPECT_FALSE(proof.FlushDue());  // nothing is in yet
    proof.NotePieceDone();
    EXPECT_FALSE(proof.NeedsCheck(1));
    proof.StartFlush([](int piece) { return piece == 1; });
    EXPECT_FALSE(proof.FlushDue());     // one flush at a time
    EXPECT_FALSE(proof.NeedsCheck(1));  // still in the engine's write queue, maybe
    proof.FlushEnded();
    EXPECT_TRUE(proof.NeedsCheck(1));
    EXPECT_FALSE(proof.OnDisk(1));
    proof.Checked(1, true);
    EXPECT_TRUE(proof.OnDisk(1));
    EXPECT_FALSE(proof.NeedsCheck(1));
    EXPECT_FALSE(proof.OnDisk(0));
}

// The flush proves what was in when it began, not a piece that came while it ran.
TEST(PieceProofTest, APieceDoneDuringAFlushWaitsForTheNextOne) {
    PieceProof proof;
    proof.Reset(4, false);
    proof.NotePieceDone();
    proof.StartFlush([](int piece) { return piece == 0; });
    proof.NotePieceDone();  // piece 2, while the flush runs
    proof.FlushEnded();
    EXPECT_TRUE(proof.NeedsCheck(0));
    EXPECT_FALSE(proof.NeedsCheck(2));
    Flush(proof, {0, 2});
    EXPECT_TRUE(proof.NeedsCheck(2));
}

TEST(PieceProofTest, AFailedCheckOrAVanishedFileSendsThePieceBackToTheEngine) {
    PieceProof proof;
    proof.Reset(3, true);  // resumed: its pieces on disk are flushed by the first flush
    Flush(proof, {0, 1});
    proof.Checked(0, false);
    EXPECT_FALSE(proof.OnDisk(0));
    EXPECT_FALSE(proof.NeedsCheck(0));
    proof.Checked(1, true);
    proof.Forget(1);
    EXPECT_FALSE(proof.OnDisk(1));
    EXPECT_FALSE(proof.NeedsCheck(1));
}

TEST(PieceProofTest, PiecesOutsideTheTorrentAreNeverOnDisk) {
    PieceProof proof;
    proof.Reset(2, true);
    Flush(proof, {0, 1});
    for (const int piece : {-1, 2, 1000}) {
        proof.Checked(piece, true);
        proof.Forget(piece);
        EXPECT_FALSE(proof.OnDisk(piece)) << piece;
        EXPECT_FALSE(proof.NeedsCheck(piece)) << piece;
    }
    PieceProof before_metadata;
    before_metadata.NotePieceDone();
    EXPECT_FALSE(before_metadata.FlushDue());
    EXPECT_FALSE(before_metadata.OnDisk(0));
}

}  // namespace
}  // namespace miravue::player_service
