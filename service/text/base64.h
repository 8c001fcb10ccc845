#pragma once
// Base64 (RFC 4648, standard alphabet, padded), as HTTP's Basic credentials carry it.

#include <string>
#include <string_view>

namespace miravue::player_service {

std::string Base64(std::string_view bytes);

}  // namespace miravue::player_service
