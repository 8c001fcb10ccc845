/*
 * Picks the Linux places for the key and the history from the XDG variables, falling back to
 * $HOME/.local/state; a variable counts only when it holds an absolute path.
 */
#include <cstdlib>

#include "os/secret_location.h"

namespace miravue::player_service {

namespace {

// An unset, empty or relative value all give an empty path, so callers test empty() to fall
// through to the next choice.
std::filesystem::path AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    const std::filesystem::path path = value != nullptr ? value : "";
    return path.is_absolute() ? path : std::filesystem::path();
}

}  // namespace

std::filesystem::path DefaultSecretPath() {
    if (const auto runtime = AbsoluteFromEnvironment("XDG_RUNTIME_DIR"); !runtime.empty()) {
        return runtime / "miravue" / "key";
    }
    if (const auto state = AbsoluteFromEnvironment("XDG_STATE_HOME"); !state.empty()) {
        return state / "miravue" / "key";
    }
    // With HOME unset as well, the empty path makes this the relative .local/state/miravue/key.
    return AbsoluteFromEnvironment("HOME") / ".local" / "state" / "miravue" / "key";
}

std::filesystem::path DefaultHistoryPath() {
    if (const auto state = AbsoluteFromEnvironment("XDG_STATE_HOME"); !state.empty()) {
        return state / "miravue" / "history.json";
    }
    return AbsoluteFromEnvironment("HOME") / ".local" / "state" / "miravue" / "history.json";
}

}  // namespace miravue::player_service
