#pragma once
// ASCII-only text helpers: addresses, header values and extensions are compared without regard
// to the user's locale.

#include <string>
#include <string_view>

namespace miravue::player_service {

bool IsAsciiSpace(char c);
char AsciiLower(char c);
std::string AsciiLowered(std::string_view text);
bool StartsWithNoCase(std::string_view text, std::string_view lower_prefix);
std::string_view TrimAscii(std::string_view text);

}  // namespace miravue::player_service
