#pragma once
// Ending the service cleanly when the user or the system asks it to.

#include <functional>

namespace miravue::player_service {

// Call before any thread starts: from then on the stop request (Ctrl+C, a termination signal)
// reaches only the waiter, which calls `stop` once, on a thread of its own.
void StopOnRequest(std::function<void()> stop);

}  // namespace miravue::player_service
