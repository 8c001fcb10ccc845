/*
 * Turns a subtitle file's text into WebVTT for the page. SubtitleFormatOf picks the reader from
 * the extension. ToWebVtt caps the size, then sends SubRip through ParseSrt and SubStation through
 * ParseSubStation into cues, which WriteVtt sorts and writes out. A WebVTT file is only checked
 * and passed on with its line ends made LF.
 */
#include "subtitles/subtitle_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "subtitles/substation_reader.h"
#include "subtitles/subtitle_cues.h"
#include "text/ascii.h"

namespace miravue::player_service {

using subtitle_cues::AddCue;
using subtitle_cues::AppendEscaped;
using subtitle_cues::Cue;
using subtitle_cues::IsDigit;
using subtitle_cues::IsLetter;
using subtitle_cues::ParseSubStation;
using subtitle_cues::ParseTimingLine;
using subtitle_cues::SplitLines;

namespace {

// SubRip text as cue text: <i>, <b> and <u> kept, other tags (<font>) and SubStation override
// blocks ({\an8}) dropped, everything else escaped.
std::string SrtCueText(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '<') {
            const size_t close = text.find('>', i);
            // A '<' opens a tag only if a '>' follows within 64 characters; otherwise it is
            // escaped as text.
            if (close != std::string_view::npos && close - i <= 64) {
                const std::string tag = AsciiLowered(text.substr(i + 1, close - i - 1));
                // Kept tags are written in lower case, so "<I>" becomes "<i>"; "<i class=x>"
                // matches none of them and is dropped.
                for (const char* kept : {"i", "/i", "b", "/b", "u", "/u"}) {
                    if (tag == kept) {
                        out += "<" + tag + ">";
                    }
                }
                // A tag must start with a letter or '/', so "<3" and "a < b > c" stay text and
                // come out as "&lt;3" and "a &lt; b &gt; c".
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

bool IsIndexLine(std::string_view line) {
    line = TrimAscii(line);
    // One to nine digits after trimming, like SubRip's cue numbers.
    return !line.empty() && line.size() <= 9 &&
           std::all_of(line.begin(), line.end(), [](char c) { return IsDigit(c); });
}

std::vector<Cue> ParseSrt(std::string_view text) {
    const std::vector<std::string_view> lines = SplitLines(text);
    std::vector<Cue> cues;
    size_t i = 0;
    while (i < lines.size()) {
        // Any line that is not a timing line, such as a cue number or stray text, is skipped until
        // the next timing line.
        const auto times = ParseTimingLine(lines[i]);
        ++i;
        if (!times) {
            continue;
        }
        // With no blank lines, "Hi", "2", then a timing line ends the body at "Hi", because "2" is
        // followed by a timing line; a lone number inside the text stays in the body.
        std::string body;
        // The text runs to an empty line; a file that leaves those out still starts its next
        // cue at an index line followed by a timing line.
        while (i < lines.size() && !TrimAscii(lines[i]).empty() && !ParseTimingLine(lines[i]) &&
               !(IsIndexLine(lines[i]) && i + 1 < lines.size() && ParseTimingLine(lines[i + 1]))) {
            if (!body.empty()) {
                body += '\n';
            }
            body += lines[i];
            ++i;
        }
        // Lines are joined raw. SrtCueText turns the markup into cue text, and AddCue then trims
        // each line and drops empty or backward cues.
        AddCue(cues, times->first, times->second, SrtCueText(body));
    }
    return cues;
}

// 3723500 ms gives "01:02:03.500"; hours are not wrapped, so 100 hours gives "100:00:00.000".
std::string Clock(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld",
                  static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}

std::string WriteVtt(std::vector<Cue> cues) {
    // The sort is stable, so cues with the same start keep their file order.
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
    // A dot followed later by '/' belongs to a folder name, as in "Season.1/readme", so the path
    // has no extension.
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
    // Checked before any parsing; the limit is shown in whole MiB by shifting right by 20.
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
            cues = ParseSubStation(text);
            break;
        case SubtitleFormat::kVtt: {
            // WebVTT is the page's own format; only its signature and a cue are checked, and
            // its line ends made one kind.
            const std::vector<std::string_view> lines = SplitLines(text);
            // The first line must be "WEBVTT" alone or followed by a space or tab, so "WEBVTTX" is
            // refused.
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
            // SplitLines split at CRLF and CR as well as LF, so rejoining with '\n' leaves only LF
            // ends, and every line, the last included, ends with one.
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
    // A SubRip or SubStation file with no usable cue fails, rather than giving an empty WebVTT
    // file.
    if (cues.empty()) {
        error = "no cue in the subtitle file";
        return std::nullopt;
    }
    return WriteVtt(std::move(cues));
}

}  // namespace miravue::player_service
