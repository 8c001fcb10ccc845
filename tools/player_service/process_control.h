#pragma once
// The service process's ties to its system: how it is asked to stop, and how it tells a user
// who has no console to read that it could not start.

#include <string>

#include "player_service.h"

namespace miravue::player_service {

// Call first thing in main, before any thread starts.
void SetUpProcess();

// Serves until the system asks the process to end (Ctrl+C, a termination request, the user
// logging off). False when serving could not start.
bool ServeUntilStopRequested(PlayerService& service);

// Shows why the service could not start to a user who started it without a console: at logon,
// or right after installing. Called once, after the message went to stderr, just before the
// process ends.
void ShowStartFailure(const std::string& message);

}  // namespace miravue::player_service
