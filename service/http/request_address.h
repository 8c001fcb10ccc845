#pragma once
// The address a /play or /resolve request carries in its "u" parameter, as UTF-8, without the
// white space around it (clipboard texts often end with a line break).

#include <string>
#include <string_view>

namespace miravue::player_service {

// The program percent-encodes the bytes of its GBK text; the page works in UTF-8. The raw
// target is read, not a decoded parameter: that would take "+" for a space and read "%uXXXX"
// escapes, neither of which the program sends.
std::string RequestAddress(std::string_view target);

}  // namespace miravue::player_service
