/*
 * Puts the key and the history side by side in a Miravue folder under LOCALAPPDATA.
 */
#include <cstdlib>

#include "os/secret_location.h"

namespace miravue::player_service {

namespace {

std::filesystem::path ProfileFolder() {
    const char* local = std::getenv("LOCALAPPDATA");
    // Without LOCALAPPDATA, the folder lands under the current directory.
    return std::filesystem::path(local != nullptr ? local : ".") / "Miravue";
}

}  // namespace

std::filesystem::path DefaultSecretPath() {
    return ProfileFolder() / "key";
}

std::filesystem::path DefaultHistoryPath() {
    return ProfileFolder() / "history.json";
}

}  // namespace miravue::player_service
