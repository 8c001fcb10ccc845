#pragma once
// What the connection gate needs to know of a request before any worker takes it: whether its
// head has all arrived, and which workers it goes to.

#include <cstddef>
#include <optional>
#include <string_view>

namespace miravue::player_service {

// The request line may carry a long address (64 KiB); header lines are bounded far below
// that. A head that grows past this without ending is handed on as it is, to be refused.
constexpr size_t kMaxHeadBytes = 96 * 1024;

// The number of bytes of the head (through its blank line), once it has all arrived.
std::optional<size_t> CompleteHeadLength(std::string_view received);

enum class Lane {
    kQuick,    // the key endpoint, the play page and its assets: answered at once
    kGeneral,  // what may wait on a remote server, a helper process or a torrent's pieces
};

// By the path of the request line; anything unreadable goes with the general lane, where the
// server refuses it.
Lane LaneOf(std::string_view head);

}  // namespace miravue::player_service
