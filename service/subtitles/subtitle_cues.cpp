/*
 * Shared parsing steps for the subtitle readers. Text is split into lines, and clocks and "start
 * --> end" timing lines are read by taking characters off the front of a string_view. TakeDigits
 * feeds TakeClock, which ParseTimingLine calls once for each side of the arrow. Finished cue text
 * goes through AddCue, which tidies it and keeps only cues that have a duration and some text.
 */
#include "subtitles/subtitle_cues.h"

#include "text/ascii.h"

namespace miravue::player_service::subtitle_cues {

namespace {

// A clock's hours are free in number of digits; longer than a few days is no subtitle.
constexpr std::int64_t kMaxClockMs = std::int64_t{240} * 3600 * 1000;

// Takes one character off the front only when it is one of `any_of`; an empty `text` or a mismatch
// leaves `text` unchanged.
bool TakeChar(std::string_view& text, std::string_view any_of) {
    if (text.empty() || any_of.find(text.front()) == std::string_view::npos) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

// Cue text may hold neither an empty line (it would end the cue) nor "-->".
std::string TidyCueText(const std::string& text) {
    std::string out;
    for (std::string_view line : SplitLines(text)) {
        line = TrimAscii(line);
        if (line.empty()) {
            continue;
        }
        if (!out.empty()) {
            out += '\n';
        }
        std::string kept(line);
        for (size_t at = kept.find("-->"); at != std::string::npos; at = kept.find("-->", at)) {
            // Only the '>' is escaped, so "a-->b" becomes "a--&gt;b"; the next search starts at
            // the same place, where "--&" no longer matches.
            kept.replace(at + 2, 1, "&gt;");
        }
        out += kept;
    }
    return out;
}

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // The `<=` lets the piece after a final line end through as an empty line: "a\n" gives "a" and
    // "", and empty text gives one empty line.
    while (start <= text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

std::optional<std::int64_t> TakeDigits(std::string_view& text, size_t max_digits) {
    size_t count = 0;
    std::int64_t value = 0;
    while (count < text.size() && IsDigit(text[count])) {
        // More digits than `max_digits` fails without taking any: "12345" with a limit of 4 is
        // rejected, not read as 1234.
        if (count == max_digits) {
            return std::nullopt;
        }
        value = value * 10 + (text[count] - '0');
        ++count;
    }
    if (count == 0) {
        return std::nullopt;
    }
    text.remove_prefix(count);
    return value;
}

std::optional<std::int64_t> TakeClock(std::string_view& text) {
    text = TrimAscii(text);
    std::vector<std::int64_t> parts;
    for (;;) {
        // Hours may have up to four digits, and minutes and seconds two; at most three parts are
        // read.
        const auto part = TakeDigits(text, parts.empty() ? 4 : 2);
        if (!part) {
            return std::nullopt;
        }
        parts.push_back(*part);
        if (parts.size() == 3 || !TakeChar(text, ":")) {
            break;
        }
    }
    if (parts.size() < 2) {
        return std::nullopt;
    }
    // Two parts are minutes and seconds, so "02:03" becomes 0, 2, 3; both must then be at most 59.
    if (parts.size() == 2) {
        parts.insert(parts.begin(), 0);
    }
    if (parts[1] > 59 || parts[2] > 59) {
        return std::nullopt;
    }
    std::int64_t ms = ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000;
    if (TakeChar(text, ",.")) {
        const size_t before = text.size();
        const auto fraction = TakeDigits(text, 3);
        if (!fraction) {
            return std::nullopt;
        }
        const size_t digits = before - text.size();
        // The fraction is scaled by its digit count: "1:02:03,5" gives ((1*60+2)*60+3)*1000 + 500
        // = 3723500, and ",05" adds 50.
        ms += *fraction * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
    }
    if (ms > kMaxClockMs) {
        return std::nullopt;
    }
    return ms;
}

std::optional<std::pair<std::int64_t, std::int64_t>> ParseTimingLine(std::string_view line) {
    const size_t arrow = line.find("-->");
    if (arrow == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view left = line.substr(0, arrow);
    std::string_view right = line.substr(arrow + 3);
    const auto start = TakeClock(left);
    const auto end = TakeClock(right);
    // Anything left after the start clock fails the line, but text after the end clock is allowed,
    // since settings may follow it.
    if (!start || !end || !TrimAscii(left).empty()) {
        return std::nullopt;
    }
    return std::make_pair(*start, *end);
}

void AppendEscaped(std::string& out, char c) {
    switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
    }
}

void AddCue(std::vector<Cue>& cues, std::int64_t start, std::int64_t end, const std::string& text) {
    std::string tidy = TidyCueText(text);
    // An end equal to the start counts as no duration, so a zero-length cue is dropped as well.
    if (end > start && !tidy.empty()) {
        cues.push_back(Cue{start, end, std::move(tidy)});
    }
}

}  // namespace miravue::player_service::subtitle_cues
