#pragma once
// The language a subtitle file's name gives it, as people name them: "Film.en.srt",
// "Film.eng.forced.srt", "Subs/2_English.srt", "Film.chs.ass", "Film.pt-BR.srt".

#include <string>
#include <string_view>

namespace miravue::player_service {

struct SubtitleLanguage {
    std::string code;   // a BCP 47 tag ("en", "zh-Hans", "pt-BR"); empty when none is named
    std::string label;  // what the page's track menu shows
};

// `name_part` is what the file name adds to the video's name (or the whole name, in a
// subtitles folder); the separators ".", "_", "-" and " " split it into words.
SubtitleLanguage LanguageOfSubtitleName(std::string_view name_part);

}  // namespace miravue::player_service
