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
// How far ahead of a reader pieces get deadlines: a few seconds of even a high-rate video.
constexpr std::int64_t kReadAheadBytes = 24 << 20;
// Large pieces still get a window worth having.
constexpr int kMinReadAheadPieces = 4;
// Spacing of the deadlines in play order; the first piece is wanted at once.
constexpr int kDeadlineStepMs = 150;

struct ReaderWindow {
    int first_piece = 0;  // the piece the reader is in
    int last_piece = 0;   // the last piece of the reader's file
};

// How many pieces one reader's window spans for pieces of `piece_length` bytes.
int WindowPieces(int piece_length);

// Piece -> deadline in milliseconds for `readers`, the one that moved last first: after a seek,
// the new position is what the viewer waits for. A piece two readers want keeps the sooner
// deadline; no window runs past its file's last piece.
std::map<int, int> PlanDeadlines(const std::vector<ReaderWindow>& newest_first, int window_pieces);

}  // namespace miravue::player_service
