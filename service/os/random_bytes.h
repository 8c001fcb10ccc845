#pragma once
// Bytes from the system's own random source, for secrets: never a seeded generator.

#include <cstddef>
#include <span>

namespace miravue::player_service {

// False when the system cannot give them; `into` is then not to be used.
bool FillWithSystemRandom(std::span<unsigned char> into);

}  // namespace miravue::player_service
