/*
 * Turns each reader's position into piece deadlines: WindowPieces sizes a reader's window and
 * PlanDeadlines spaces the windows' pieces in time.
 */
#include "streaming/read_ahead.h"

#include <algorithm>

namespace miravue::player_service {

int WindowPieces(int piece_length, std::int64_t read_in_a_row) {
    if (piece_length <= 0) {
        return kMinReadAheadPieces;
    }
    // For 1 MiB pieces, 2 MiB read in a row gives 8 MiB, so 8 pieces; 16 MiB pieces give at most
    // 1, raised to kMinReadAheadPieces.
    const std::int64_t bytes = std::clamp(std::max<std::int64_t>(read_in_a_row, 0) * kWindowGrowth,
                                          kFirstWindowBytes, kReadAheadBytes);
    return std::max<int>(kMinReadAheadPieces, static_cast<int>(bytes / piece_length));
}

std::map<int, int> PlanDeadlines(const std::vector<ReaderWindow>& newest_first) {
    std::map<int, int> wanted;
    for (size_t r = 0; r < newest_first.size(); ++r) {
        const ReaderWindow& reader = newest_first[r];
        // Older readers are staggered behind the newest, never ahead of it.
        const int start = static_cast<int>(r) * kDeadlineStepMs / 2;
        for (int k = 0; k < reader.pieces && reader.first_piece + k <= reader.last_piece; ++k) {
            const int piece = reader.first_piece + k;
            const int deadline = start + k * kDeadlineStepMs;
            // Reader 0 wanting pieces 10 and 11 gets 0 and 150 ms; reader 1 starting at 11 offers
            // 75 ms, which piece 11 keeps.
            const auto [slot, inserted] = wanted.emplace(piece, deadline);
            if (!inserted && slot->second > deadline) {
                slot->second = deadline;
            }
        }
    }
    return wanted;
}

}  // namespace miravue::player_service
