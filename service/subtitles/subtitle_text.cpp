#include "subtitles/subtitle_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "text/ascii.h"

namespace miravue::player_service {

namespace {

struct Cue {
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
    std::string text;  // WebVTT cue text: escaped, only <i>, <b> and <u> tags
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A clock's hours are free in number of digits; longer than a few days is no subtitle.
constexpr std::int64_t kMaxClockMs = std::int64_t{240} * 3600 * 1000;

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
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

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Digits at the front of `text`, taken off it; nullopt when there are none or too many.
std::optional<std::int64_t> TakeDigits(std::string_view& text, size_t max_digits) {
    size_t count = 0;
    std::int64_t value = 0;
    while (count < text.size() && IsDigit(text[count])) {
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

bool TakeChar(std::string_view& text, std::string_view any_of) {
    if (text.empty() || any_of.find(text.front()) == std::string_view::npos) {
        return false;
    }
    text.remove_prefix(1);
    return true;
}

// [H:]MM:SS followed by a fraction after ',' or '.', of 1 to 3 digits (SubRip writes
// milliseconds, SubStation centiseconds). Takes what it reads off `text`.
std::optional<std::int64_t> TakeClock(std::string_view& text) {
    text = Trim(text);
    std::vector<std::int64_t> parts;
    for (;;) {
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
        ms += *fraction * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
    }
    if (ms > kMaxClockMs) {
        return std::nullopt;
    }
    return ms;
}

// "start --> end [settings]": the times, or nullopt when the line is not a timing line.
std::optional<std::pair<std::int64_t, std::int64_t>> ParseTimingLine(std::string_view line) {
    const size_t arrow = line.find("-->");
    if (arrow == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view left = line.substr(0, arrow);
    std::string_view right = line.substr(arrow + 3);
    const auto start = TakeClock(left);
    const auto end = TakeClock(right);
    if (!start || !end || !Trim(left).empty()) {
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

// SubRip text as cue text: <i>, <b> and <u> kept, other tags (<font>) and SubStation override
// blocks ({\an8}) dropped, everything else escaped.
std::string SrtCueText(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '<') {
            const size_t close = text.find('>', i);
            if (close != std::string_view::npos && close - i <= 64) {
                const std::string tag = AsciiLowered(text.substr(i + 1, close - i - 1));
                for (const char* kept : {"i", "/i", "b", "/b", "u", "/u"}) {
                    if (tag == kept) {
                        out += "<" + tag + ">";
                    }
                }
                const bool is_tag = !tag.empty() && (IsLetter(tag[0]) || tag[0] == '/');
                if (is_tag) {
                    i = close + 1;
                    continue;
                }
            }
        } else if (c == '{' && i + 1 < text.size() && text[i + 1] == '\\') {
            const size_t close = text.find('}', i);
            if (close != std::string_view::npos) {
                i = close + 1;
                continue;
            }
        }
        AppendEscaped(out, c);
        ++i;
    }
    return out;
}

// Cue text may hold neither an empty line (it would end the cue) nor "-->".
std::string TidyCueText(const std::string& text) {
    std::string out;
    for (std::string_view line : SplitLines(text)) {
        line = Trim(line);
        if (line.empty()) {
            continue;
        }
        if (!out.empty()) {
            out += '\n';
        }
        std::string kept(line);
        for (size_t at = kept.find("-->"); at != std::string::npos; at = kept.find("-->", at)) {
            kept.replace(at + 2, 1, "&gt;");
        }
        out += kept;
    }
    return out;
}

void AddCue(std::vector<Cue>& cues, std::int64_t start, std::int64_t end, const std::string& text) {
    std::string tidy = TidyCueText(text);
    if (end > start && !tidy.empty()) {
        cues.push_back(Cue{start, end, std::move(tidy)});
    }
}

bool IsIndexLine(std::string_view line) {
    line = Trim(line);
    return !line.empty() && line.size() <= 9 &&
           std::all_of(line.begin(), line.end(), [](char c) { return IsDigit(c); });
}

std::vector<Cue> ParseSrt(std::string_view text) {
    const std::vector<std::string_view> lines = SplitLines(text);
    std::vector<Cue> cues;
    size_t i = 0;
    while (i < lines.size()) {
        const auto times = ParseTimingLine(lines[i]);
        ++i;
        if (!times) {
            continue;
        }
        std::string body;
        // The text runs to an empty line; a file that leaves those out still starts its next
        // cue at an index line followed by a timing line.
        while (i < lines.size() && !Trim(lines[i]).empty() && !ParseTimingLine(lines[i]) &&
               !(IsIndexLine(lines[i]) && i + 1 < lines.size() && ParseTimingLine(lines[i + 1]))) {
            if (!body.empty()) {
                body += '\n';
            }
            body += lines[i];
            ++i;
        }
        AddCue(cues, times->first, times->second, SrtCueText(body));
    }
    return cues;
}

// SubStation's override codes in one {...} block: italic and bold become tags; a drawing
// (\p1 and up) is no text at all.
struct AssStyleState {
    bool italic = false;
    bool bold = false;
    bool drawing = false;
};

void ApplyOverrides(std::string_view block, AssStyleState& state, std::string& out) {
    size_t at = 0;
    while ((at = block.find('\\', at)) != std::string_view::npos) {
        std::string_view code = block.substr(at + 1);
        ++at;
        const auto flag = [&](std::string_view name) -> std::optional<bool> {
            if (code.substr(0, name.size()) != name || code.size() <= name.size() ||
                !IsDigit(code[name.size()])) {
                return std::nullopt;
            }
            std::string_view digits = code.substr(name.size());
            const auto value = TakeDigits(digits, 4);
            return value && *value != 0;
        };
        if (const auto italic = flag("i")) {
            if (*italic != state.italic) {
                out += *italic ? "<i>" : "</i>";
                state.italic = *italic;
            }
        } else if (const auto bold = flag("b")) {
            if (*bold != state.bold) {
                out += *bold ? "<b>" : "</b>";
                state.bold = *bold;
            }
        } else if (const auto drawing = flag("p")) {
            state.drawing = *drawing;
        }
    }
}

std::string AssCueText(std::string_view text) {
    std::string out;
    AssStyleState state;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '{') {
            const size_t close = text.find('}', i);
            if (close != std::string_view::npos) {
                ApplyOverrides(text.substr(i + 1, close - i - 1), state, out);
                i = close + 1;
                continue;
            }
        }
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 'N' || next == 'n') {
                if (!state.drawing) {
                    out += '\n';
                }
                i += 2;
                continue;
            }
            if (next == 'h') {
                if (!state.drawing) {
                    out += "\u00a0";
                }
                i += 2;
                continue;
            }
        }
        if (!state.drawing) {
            AppendEscaped(out, c);
        }
        ++i;
    }
    if (state.bold) {
        out += "</b>";
    }
    if (state.italic) {
        out += "</i>";
    }
    return out;
}

std::vector<std::string_view> SplitFields(std::string_view line, size_t count) {
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < count) {
        const size_t comma = line.find(',');
        if (comma == std::string_view::npos) {
            break;
        }
        fields.push_back(Trim(line.substr(0, comma)));
        line.remove_prefix(comma + 1);
    }
    fields.push_back(line);  // the text keeps its commas and its spaces
    return fields;
}

std::vector<Cue> ParseAss(std::string_view text) {
    // The usual columns, for a file whose [Events] has no Format line of its own.
    std::vector<std::string> format = {"layer",   "start",   "end",     "style",  "name",
                                       "marginl", "marginr", "marginv", "effect", "text"};
    bool in_events = false;
    std::vector<Cue> cues;
    for (std::string_view line : SplitLines(text)) {
        line = Trim(line);
        if (!line.empty() && line.front() == '[') {
            in_events = AsciiLowered(line) == "[events]";
            continue;
        }
        if (!in_events) {
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string key = AsciiLowered(Trim(line.substr(0, colon)));
        const std::string_view rest = Trim(line.substr(colon + 1));
        if (key == "format") {
            format.clear();
            for (std::string_view name : SplitFields(rest, 64)) {
                for (std::string_view part = name; !part.empty();) {
                    const size_t comma = part.find(',');
                    format.push_back(AsciiLowered(Trim(part.substr(0, comma))));
                    part = comma == std::string_view::npos ? "" : part.substr(comma + 1);
                }
            }
            continue;
        }
        if (key != "dialogue") {
            continue;  // comments, pictures, sounds
        }
        const auto column = [&](std::string_view name) -> std::optional<size_t> {
            const auto it = std::find(format.begin(), format.end(), name);
            return it == format.end()
                       ? std::nullopt
                       : std::optional<size_t>(static_cast<size_t>(it - format.begin()));
        };
        const auto start_column = column("start");
        const auto end_column = column("end");
        const auto text_column = column("text");
        if (!start_column || !end_column || !text_column || *text_column + 1 != format.size()) {
            continue;
        }
        const std::vector<std::string_view> fields = SplitFields(rest, format.size());
        if (fields.size() != format.size()) {
            continue;
        }
        std::string_view start_text = fields[*start_column];
        std::string_view end_text = fields[*end_column];
        const auto start = TakeClock(start_text);
        const auto end = TakeClock(end_text);
        if (start && end) {
            AddCue(cues, *start, *end, AssCueText(fields[*text_column]));
        }
    }
    return cues;
}

std::string Clock(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld",
                  static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}

std::string WriteVtt(std::vector<Cue> cues) {
    std::stable_sort(cues.begin(), cues.end(),
                     [](const Cue& a, const Cue& b) { return a.start_ms < b.start_ms; });
    std::string out = "WEBVTT\n\n";
    for (const Cue& cue : cues) {
        out += Clock(cue.start_ms) + " --> " + Clock(cue.end_ms) + "\n" + cue.text + "\n\n";
    }
    return out;
}

}  // namespace

SubtitleFormat SubtitleFormatOf(std::string_view path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) {
        return SubtitleFormat::kNone;
    }
    const std::string extension = AsciiLowered(path.substr(dot + 1));
    if (extension == "srt") {
        return SubtitleFormat::kSrt;
    }
    if (extension == "vtt") {
        return SubtitleFormat::kVtt;
    }
    if (extension == "ass" || extension == "ssa") {
        return SubtitleFormat::kAss;
    }
    return SubtitleFormat::kNone;
}

std::optional<std::string> ToWebVtt(std::string_view text, SubtitleFormat format,
                                    std::string& error) {
    if (text.size() > kMaxSubtitleBytes) {
        error =
            "the subtitle file is larger than " + std::to_string(kMaxSubtitleBytes >> 20) + " MiB";
        return std::nullopt;
    }
    std::vector<Cue> cues;
    switch (format) {
        case SubtitleFormat::kSrt:
            cues = ParseSrt(text);
            break;
        case SubtitleFormat::kAss:
            cues = ParseAss(text);
            break;
        case SubtitleFormat::kVtt: {
            // WebVTT is the page's own format; only its signature and a cue are checked, and
            // its line ends made one kind.
            const std::vector<std::string_view> lines = SplitLines(text);
            if (lines.empty() || lines[0].substr(0, 6) != "WEBVTT" ||
                (lines[0].size() > 6 && lines[0][6] != ' ' && lines[0][6] != '\t')) {
                error = "the file does not start with WEBVTT";
                return std::nullopt;
            }
            if (std::none_of(lines.begin(), lines.end(),
                             [](std::string_view l) { return ParseTimingLine(l).has_value(); })) {
                error = "no cue in the subtitle file";
                return std::nullopt;
            }
            std::string out;
            for (std::string_view line : lines) {
                out.append(line);
                out += '\n';
            }
            return out;
        }
        case SubtitleFormat::kNone:
            error = "not a subtitle format";
            return std::nullopt;
    }
    if (cues.empty()) {
        error = "no cue in the subtitle file";
        return std::nullopt;
    }
    return WriteVtt(std::move(cues));
}

}  // namespace miravue::player_service
