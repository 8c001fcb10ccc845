/*
 * Parses a decimal whole number that fills all of the text and lies in low..high, or gives
 * nullopt.
 */
#include "text/whole_number.h"

#include <charconv>

namespace miravue::player_service {

std::optional<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t low,
                                             std::int64_t high) {
    std::int64_t value = 0;
    // from_chars takes a leading "-" but no "+" or spaces, fails on empty text and on values past
    // int64; the end check rejects "8080x".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

}  // namespace miravue::player_service
