#pragma once
// Where the service keeps what outlives it: the secret of the user's login, so that a restarted
// service (socket activation starts a new one on demand) hands out the same one, and the history.

#include <filesystem>

namespace miravue::player_service {

// Linux: $XDG_RUNTIME_DIR/miravue/key (the login's own folder, gone at logout), else
// $XDG_STATE_HOME/miravue/key. Windows: %LOCALAPPDATA%\Miravue\key, in the user's profile.
std::filesystem::path DefaultSecretPath();

// What was played and where it stopped, which outlives the login: Linux
// $XDG_STATE_HOME/miravue/history.json; Windows %LOCALAPPDATA%\Miravue\history.json.
std::filesystem::path DefaultHistoryPath();

}  // namespace miravue::player_service
