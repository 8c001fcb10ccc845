#pragma once
// Whole numbers given as text (options, ports): all of the text, in a range, or nothing.

#include <cstdint>
#include <optional>
#include <string_view>

namespace miravue::player_service {

// Decimal digits with an optional leading "-", and nothing else; nullopt outside low..high.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t low,
                                             std::int64_t high);

}  // namespace miravue::player_service
