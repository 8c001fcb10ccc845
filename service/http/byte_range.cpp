/*
 * Reads a single-range Range header against a file of known size and gives back one of three
 * answers: the whole file, a part with inclusive ends, or unsatisfiable. Only the "bytes=" unit is
 * read, and only a single range. Anything else that is not a usable byte range falls back to the
 * whole file.
 */
#include "http/byte_range.h"

#include <algorithm>
#include <charconv>

#include "text/ascii.h"

namespace miravue::player_service {

namespace {

// Digits only (no sign, no spaces), at most 18 of them so that the value fits with room.
bool ParseOffset(std::string_view text, std::int64_t& value) {
    // The cap of 18 digits keeps the value below the int64 maximum, so from_chars cannot overflow.
    // Empty text, a sign or a space fails before it.
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

RangeRequest ParseRange(std::string_view header, std::int64_t size) {
    RangeRequest whole;
    RangeRequest unsatisfiable{RangeRequest::Kind::kUnsatisfiable, 0, 0};
    header = TrimAscii(header);
    if (header.empty()) {
        return whole;
    }
    constexpr std::string_view kUnit = "bytes=";
    if (header.substr(0, kUnit.size()) != kUnit) {
        return whole;
    }
    const std::string_view spec = TrimAscii(header.substr(kUnit.size()));
    // A list such as "bytes=0-1,5-9" gets the whole file rather than any one part of it.
    if (spec.find(',') != std::string_view::npos) {
        return whole;
    }
    const size_t dash = spec.find('-');
    // A bytes unit with no dash is malformed, and is answered as unsatisfiable rather than
    // ignored.
    if (dash == std::string_view::npos) {
        return unsatisfiable;
    }
    const std::string_view first_text = TrimAscii(spec.substr(0, dash));
    const std::string_view last_text = TrimAscii(spec.substr(dash + 1));
    std::int64_t first = 0;
    std::int64_t last = 0;
    // For size 1000, "bytes=-300" gives 700..999 and "bytes=-5000" is cut to 0..999. "bytes=-0"
    // and any suffix on an empty file are unsatisfiable.
    if (first_text.empty()) {
        // The final N bytes.
        if (!ParseOffset(last_text, last) || last == 0 || size == 0) {
            return unsatisfiable;
        }
        return {RangeRequest::Kind::kPart, size - std::min(last, size), size - 1};
    }
    // A start at or past the end cannot be served: "bytes=1000-" on a 1000-byte file is
    // unsatisfiable.
    if (!ParseOffset(first_text, first) || first >= size) {
        return unsatisfiable;
    }
    if (last_text.empty()) {
        return {RangeRequest::Kind::kPart, first, size - 1};
    }
    if (!ParseOffset(last_text, last) || last < first) {
        return unsatisfiable;
    }
    // For size 1000, "bytes=500-2000" becomes 500..999.
    return {RangeRequest::Kind::kPart, first, std::min(last, size - 1)};
}

}  // namespace miravue::player_service
