#pragma once
// Telling a user who has no console to read that the service could not start.

#include <string>

namespace miravue::player_service {

// For a service started at logon (or right after installing): says `message` where the user
// sees it. Called once, after the message went to stderr, just before the process ends; the
// logon start happens once a session, so the user hears of it once.
void ShowStartFailureNotice(const std::string& message);

}  // namespace miravue::player_service
