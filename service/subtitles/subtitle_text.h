#pragma once
// Text subtitles as the page's <track> takes them: SubRip and (Advanced) SubStation Alpha turned
// into WebVTT, and WebVTT checked. The input is UTF-8 (subtitle_encoding decodes the file).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace miravue::player_service {

enum class SubtitleFormat { kNone, kSrt, kVtt, kAss };

// By the file name's extension, in any case: .srt, .vtt, .ass and .ssa.
SubtitleFormat SubtitleFormatOf(std::string_view path);

// Bigger files are no subtitles: a film's longest run to a few hundred KiB.
inline constexpr std::size_t kMaxSubtitleBytes = 8u << 20;

// A WebVTT document with the cues of `text`, in start order; nullopt, with `error` set, when
// the text holds no cue at all (not a subtitle of that format).
std::optional<std::string> ToWebVtt(std::string_view text, SubtitleFormat format,
                                    std::string& error);

}  // namespace miravue::player_service
