/*
 * Tracks each piece in three bit vectors: StartFlush snapshots the complete pieces, FlushEnded
 * merges that snapshot into the flushed set, and the outcome of the hash check then marks a piece
 * on disk or sends it back to wait.
 */
#include "streaming/piece_proof.h"

namespace miravue::player_service {

void PieceProof::Reset(int pieces, bool has_pieces) {
    const size_t count = pieces > 0 ? static_cast<size_t>(pieces) : 0;
    on_disk_.assign(count, false);
    flushed_.assign(count, false);
    flushing_.assign(count, false);
    flush_pending_ = false;
    pieces_since_flush_ = has_pieces;
}

void PieceProof::StartFlush(const std::function<bool(int)>& have) {
    for (size_t i = 0; i < flushing_.size(); ++i) {
        flushing_[i] = have(static_cast<int>(i));
    }
    flush_pending_ = true;
    pieces_since_flush_ = false;
}

void PieceProof::FlushEnded() {
    // An end with no flush begun adds nothing.
    if (!flush_pending_) {
        return;
    }
    for (size_t i = 0; i < flushed_.size(); ++i) {
        flushed_[i] = flushed_[i] || flushing_[i];
    }
    flush_pending_ = false;
}

void PieceProof::Checked(int piece, bool whole) {
    if (!Valid(piece)) {
        return;
    }
    if (whole) {
        on_disk_[Index(piece)] = true;
    } else {
        // Clearing `flushed_` makes NeedsCheck false until a later flush covers the piece again.
        flushed_[Index(piece)] = false;
    }
}

void PieceProof::Forget(int piece) {
    if (Valid(piece)) {
        on_disk_[Index(piece)] = false;
        flushed_[Index(piece)] = false;
    }
}

}  // namespace miravue::player_service
