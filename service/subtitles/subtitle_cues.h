#pragma once
// What the subtitle readers share: lines, clocks, timing lines and WebVTT cue text. Each reader
// (SubRip in subtitle_text.cpp, SubStation Alpha in substation_reader.cpp) turns its own markup
// into cue text and adds cues here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace miravue::player_service::subtitle_cues {

struct Cue {
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
    std::string text;  // WebVTT cue text: escaped, only <i>, <b> and <u> tags
};

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

inline bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Split at CRLF, CR or LF.
std::vector<std::string_view> SplitLines(std::string_view text);

// Digits at the front of `text`, taken off it; nullopt when there are none or too many.
std::optional<std::int64_t> TakeDigits(std::string_view& text, size_t max_digits);

// [H:]MM:SS followed by a fraction after ',' or '.', of 1 to 3 digits (SubRip writes
// milliseconds, SubStation centiseconds). Takes what it reads off `text`.
std::optional<std::int64_t> TakeClock(std::string_view& text);

// "start --> end [settings]": the times, or nullopt when the line is not a timing line.
std::optional<std::pair<std::int64_t, std::int64_t>> ParseTimingLine(std::string_view line);

// `c` as cue text: &, < and > escaped.
void AppendEscaped(std::string& out, char c);

// A cue of `text` (cue text already), tidied; none when it is empty or ends before it starts.
void AddCue(std::vector<Cue>& cues, std::int64_t start, std::int64_t end, const std::string& text);

}  // namespace miravue::player_service::subtitle_cues
