#pragma once
// Which of a torrent's pieces may be read straight from their files. The engine's word that a
// piece is written is not enough: a piece can pass its check while its bytes still wait in the
// engine's write queue, and the file then holds zeros where they belong. So a piece is read
// from its file only once a flush that began after it was complete has ended (it is
// "flushed"), and its bytes there hash to the piece's hash (it is "on disk").

#include <functional>
#include <vector>

namespace miravue::player_service {

class PieceProof {
  public:
    // For a torrent of `pieces` pieces whose file list just came; `has_pieces` when some are in
    // already (a resumed torrent), which a flush then covers.
    void Reset(int pieces, bool has_pieces);

    // A piece passed its check since the last flush began.
    void NotePieceDone() { pieces_since_flush_ = true; }
    bool FlushDue() const { return pieces_since_flush_ && !flush_pending_ && !on_disk_.empty(); }
    // A flush begins; `have` says which pieces are complete now: those it will prove flushed.
    void StartFlush(const std::function<bool(int)>& have);
    void FlushEnded();

    bool OnDisk(int piece) const { return Valid(piece) && on_disk_[Index(piece)]; }
    // Flushed but not yet checked against its hash.
    bool NeedsCheck(int piece) const {
        return Valid(piece) && !on_disk_[Index(piece)] && flushed_[Index(piece)];
    }
    // The outcome of the hash check: the piece is on disk, or waits for another flush.
    void Checked(int piece, bool whole);
    // Its file was moved or deleted: the engine has the piece again.
    void Forget(int piece);

  private:
    bool Valid(int piece) const {
        return piece >= 0 && static_cast<size_t>(piece) < on_disk_.size();
    }
    static size_t Index(int piece) { return static_cast<size_t>(piece); }

    std::vector<bool> on_disk_;
    std::vector<bool> flushed_;
    std::vector<bool> flushing_;  // what the pending flush will add to `flushed_`
    bool flush_pending_ = false;
    bool pieces_since_flush_ = false;
};

}  // namespace miravue::player_service
