#pragma once
// Putting an address into a query parameter of one of the service's own URLs.

#include <string>
#include <string_view>

namespace miravue::player_service {

// ASCII letters, digits, "-", ".", "_" and "~" pass; every other byte becomes "%XY".
std::string PercentEncodeComponent(std::string_view text);

}  // namespace miravue::player_service
