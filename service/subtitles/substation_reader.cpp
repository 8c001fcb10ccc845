/*
 * Turns a SubStation Alpha (.ssa/.ass) script into cues. ParseSubStation walks the lines,
 * remembers whether it is inside the [Events] section, and keeps the column order from the latest
 * Format line. AddDialogue splits each Dialogue line by those columns, reads the start and end
 * times, and hands the text to AssCueText. AssCueText keeps the plain text with <i> and <b> tags,
 * turns \N, \n and \h into a line break and a no-break space, and lets ApplyOverrides update the
 * style state of the {...} blocks as it goes. Text drawn as vector shapes is left out.
 */
#include "subtitles/substation_reader.h"

#include <algorithm>
#include <optional>
#include <string>

#include "text/ascii.h"

namespace miravue::player_service::subtitle_cues {

namespace {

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
        // A code counts as a flag only when its name is followed at once by a digit. So "\i1"
        // turns italic on and "\i0" turns it off, while "\bord2" and "\pos(…)" are not read as
        // bold or drawing. Any nonzero value, such as "\b700", counts as on.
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
            // A tag is written only when the state changes, so "{\i1}a{\i1}b" opens one <i>, not
            // two.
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
            // Drawing only changes the state and writes nothing; while it is on, AssCueText drops
            // the text.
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
            // A '{' with no closing '}' is kept as a literal character further down.
            if (close != std::string_view::npos) {
                ApplyOverrides(text.substr(i + 1, close - i - 1), state, out);
                i = close + 1;
                continue;
            }
        }
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            // Both \N and \n become a line break, and \h becomes a no-break space. Inside a
            // drawing they are consumed without output.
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
    // Tags still open at the end of the cue are closed, bold before italic, so every cue stands
    // alone.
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
    // Only the first count−1 fields are split off and trimmed; the last one keeps the rest
    // untouched. With ten columns, "0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi, you" gives the
    // text "Hi, you". With too few commas, fewer than `count` fields come back.
    while (fields.size() + 1 < count) {
        const size_t comma = line.find(',');
        if (comma == std::string_view::npos) {
            break;
        }
        fields.push_back(TrimAscii(line.substr(0, comma)));
        line.remove_prefix(comma + 1);
    }
    fields.push_back(line);  // the text keeps its commas and its spaces
    return fields;
}

// The column names of a Format line, in their order, lowered.
std::vector<std::string> ReadFormat(std::string_view rest) {
    std::vector<std::string> format;
    for (std::string_view name : SplitFields(rest, 64)) {
        // The inner loop splits again on commas, which matters only for the last field SplitFields
        // returns, since it keeps the commas of any columns beyond its limit.
        for (std::string_view part = name; !part.empty();) {
            const size_t comma = part.find(',');
            format.push_back(AsciiLowered(TrimAscii(part.substr(0, comma))));
            part = comma == std::string_view::npos ? "" : part.substr(comma + 1);
        }
    }
    return format;
}

std::optional<size_t> ColumnOf(const std::vector<std::string>& format, std::string_view name) {
    const auto it = std::find(format.begin(), format.end(), name);
    return it == format.end() ? std::nullopt
                              : std::optional<size_t>(static_cast<size_t>(it - format.begin()));
}

// A Dialogue line's cue, added to `cues` when its columns and times can be read.
void AddDialogue(const std::vector<std::string>& format, std::string_view rest,
                 std::vector<Cue>& cues) {
    const auto start_column = ColumnOf(format, "start");
    const auto end_column = ColumnOf(format, "end");
    const auto text_column = ColumnOf(format, "text");
    // The text must be the last column, because SplitFields leaves every remaining comma in the
    // last field. A Format line that puts Text elsewhere, or has no Start, End or Text, makes
    // every Dialogue line be skipped.
    if (!start_column || !end_column || !text_column || *text_column + 1 != format.size()) {
        return;
    }
    const std::vector<std::string_view> fields = SplitFields(rest, format.size());
    if (fields.size() != format.size()) {
        return;
    }
    std::string_view start_text = fields[*start_column];
    std::string_view end_text = fields[*end_column];
    const auto start = TakeClock(start_text);
    const auto end = TakeClock(end_text);
    if (start && end) {
        AddCue(cues, *start, *end, AssCueText(fields[*text_column]));
    }
}

}  // namespace

std::vector<Cue> ParseSubStation(std::string_view text) {
    // The usual columns, for a file whose [Events] has no Format line of its own.
    std::vector<std::string> format = {"layer",   "start",   "end",     "style",  "name",
                                       "marginl", "marginr", "marginv", "effect", "text"};
    bool in_events = false;
    std::vector<Cue> cues;
    for (std::string_view line : SplitLines(text)) {
        line = TrimAscii(line);
        if (!line.empty() && line.front() == '[') {
            // Any section header ends the previous section. Only [Events], in any case, turns
            // reading on, so Format and Dialogue lines in other sections are ignored.
            in_events = AsciiLowered(line) == "[events]";
            continue;
        }
        const size_t colon = line.find(':');
        if (!in_events || colon == std::string_view::npos) {
            continue;
        }
        const std::string key = AsciiLowered(TrimAscii(line.substr(0, colon)));
        const std::string_view rest = TrimAscii(line.substr(colon + 1));
        if (key == "format") {
            // A Format line replaces the default columns for every Dialogue line after it.
            format = ReadFormat(rest);
        } else if (key == "dialogue") {
            AddDialogue(format, rest, cues);
        }
        // Other lines are comments, pictures and sounds.
    }
    return cues;
}

}  // namespace miravue::player_service::subtitle_cues
