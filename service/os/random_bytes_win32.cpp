#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include "os/random_bytes.h"

namespace miravue::player_service {

bool FillWithSystemRandom(std::span<unsigned char> into) {
    return BCryptGenRandom(nullptr, into.data(), static_cast<ULONG>(into.size()),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

}  // namespace miravue::player_service
