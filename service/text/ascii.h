#pragma once
// ASCII-only text helpers: addresses, header values and extensions are compared without regard
// to the user's locale.

#include <string>
#include <string_view>
#include <vector>

namespace miravue::player_service {

bool IsAsciiSpace(char c);
char AsciiLower(char c);
std::string AsciiLowered(std::string_view text);
bool StartsWithNoCase(std::string_view text, std::string_view lower_prefix);
std::string_view TrimAscii(std::string_view text);
// The runs of `text` between any of the `separators`, none of them empty.
std::vector<std::string> SplitWords(std::string_view text, std::string_view separators);

}  // namespace miravue::player_service
