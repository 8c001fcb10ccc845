#pragma once
// Which pieces a torrent's readers need next, and how soon: the deadlines the engine is given so
// that what plays arrives first, in play order. Pure functions of the readers' positions.

#include <cstdint>
#include <map>
#include <vector>

namespace miravue::player_service {

// What a player reads from a file's start before it can show a frame: the container's header
// and the first frames, for the page's "before the first frame" figure.
constexpr std::int64_t kStartBytes = 1 << 20;
// How far ahead of a reader pieces get deadlines once it plays on: a few seconds of even a
// high-rate video.
constexpr std::int64_t kReadAheadBytes = 24 << 20;
// How far ahead of a reader that has just started (or moved) pieces get deadlines: every peer
// on what the first frame needs, rather than on bytes to play half a minute later.
constexpr std::int64_t kFirstWindowBytes = 1 << 20;
// The window then grows with what the reader has read in a row, this many times over.
constexpr int kWindowGrowth = 4;
// Large pieces still get a window worth having.
constexpr int kMinReadAheadPieces = 4;
// Spacing of the deadlines in play order; the first piece is wanted at once.
constexpr int kDeadlineStepMs = 150;

struct ReaderWindow {
    int first_piece = 0;  // the piece the reader is in
    int last_piece = 0;   // the last piece of the reader's file
    int pieces = 0;       // how many pieces from the first get deadlines
};

// How many pieces the window of a reader that has read `read_in_a_row` bytes since it started
// spans, for pieces of `piece_length` bytes.
int WindowPieces(int piece_length, std::int64_t read_in_a_row);

// Piece -> deadline in milliseconds for `readers`, the one that moved last first: after a seek,
// the new position is what the viewer waits for. A piece two readers want keeps the sooner
// deadline; no window runs past its file's last piece.
std::map<int, int> PlanDeadlines(const std::vector<ReaderWindow>& newest_first);

}  // namespace miravue::player_service
