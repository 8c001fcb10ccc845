#pragma once
// The addresses a host name stands for, as the system's resolver gives them.

#include <string>
#include <vector>

namespace miravue::player_service {

// IP literals, in the resolver's order; a literal host gives itself. Empty when the name does
// not resolve.
std::vector<std::string> AddressesOf(const std::string& host);

}  // namespace miravue::player_service
