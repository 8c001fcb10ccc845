#include <cstdlib>

#include "os/secret_location.h"

namespace miravue::player_service {

std::filesystem::path DefaultSecretPath() {
    const char* local = std::getenv("LOCALAPPDATA");
    const std::filesystem::path base = local != nullptr ? local : ".";
    return base / "Miravue" / "key";
}

}  // namespace miravue::player_service
