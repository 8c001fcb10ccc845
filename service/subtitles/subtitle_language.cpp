/*
 * Reads a language, and track kinds such as forced or SDH, from the words of a subtitle file's
 * name. Words are lowered and matched against a fixed table of names and codes. The first language
 * found sets the code and label, an uppercase two-letter region may follow it, and kind words are
 * appended to the label at the end. When no language is named, the label is the name itself.
 */
#include "subtitles/subtitle_language.h"

#include <array>
#include <vector>

#include "common/i18n/translate.h"
#include "text/ascii.h"

namespace miravue::player_service {

using i18n::Fill;
using i18n::N_;

namespace {

struct Language {
    std::string_view code;
    std::string_view label;
    // Lists shorter than six are padded with empty views, which Find skips, so an empty word never
    // matches.
    std::array<std::string_view, 6> names;  // lower case: codes and names people write
};

// The languages subtitles most often come in. The Chinese scripts are told apart, since a
// reader of one may not read the other.
constexpr std::array<Language, 30> kLanguages = {{
    {"en", N_("English"), {"en", "eng", "english"}},
    {"zh-Hans", N_("Chinese (Simplified)"), {"chs", "sc", "zh-hans", "zh-cn", "简体", "gb"}},
    {"zh-Hant", N_("Chinese (Traditional)"), {"cht", "tc", "zh-hant", "zh-tw", "繁体", "big5"}},
    {"zh", N_("Chinese"), {"zh", "chi", "zho", "chinese", "中文", "cn"}},
    {"ja", N_("Japanese"), {"ja", "jpn", "japanese", "jp"}},
    {"ko", N_("Korean"), {"ko", "kor", "korean"}},
    {"es", N_("Spanish"), {"es", "spa", "spanish", "español"}},
    {"fr", N_("French"), {"fr", "fre", "fra", "french", "français"}},
    {"de", N_("German"), {"de", "ger", "deu", "german", "deutsch"}},
    {"it", N_("Italian"), {"it", "ita", "italian", "italiano"}},
    {"pt", N_("Portuguese"), {"pt", "por", "portuguese", "português"}},
    {"ru", N_("Russian"), {"ru", "rus", "russian"}},
    {"ar", N_("Arabic"), {"ar", "ara", "arabic"}},
    {"nl", N_("Dutch"), {"nl", "dut", "nld", "dutch"}},
    {"pl", N_("Polish"), {"pl", "pol", "polish"}},
    {"tr", N_("Turkish"), {"tr", "tur", "turkish"}},
    {"sv", N_("Swedish"), {"sv", "swe", "swedish"}},
    {"no", N_("Norwegian"), {"no", "nor", "nob", "norwegian"}},
    {"da", N_("Danish"), {"da", "dan", "danish"}},
    {"fi", N_("Finnish"), {"fi", "fin", "finnish"}},
    {"el", N_("Greek"), {"el", "gre", "ell", "greek"}},
    {"he", N_("Hebrew"), {"he", "heb", "hebrew"}},
    {"hi", N_("Hindi"), {"hi", "hin", "hindi"}},
    {"th", N_("Thai"), {"th", "tha", "thai"}},
    {"vi", N_("Vietnamese"), {"vi", "vie", "vietnamese"}},
    {"id", N_("Indonesian"), {"id", "ind", "indonesian"}},
    {"cs", N_("Czech"), {"cs", "cze", "ces", "czech"}},
    {"hu", N_("Hungarian"), {"hu", "hun", "hungarian"}},
    {"ro", N_("Romanian"), {"ro", "rum", "ron", "romanian"}},
    {"uk", N_("Ukrainian"), {"uk", "ukr", "ukrainian"}},
}};

// Words that say which kind of track it is, kept in the label.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kKinds = {
    {{"forced", "forced"}, {"sdh", "SDH"}, {"cc", "CC"}, {"hi", "SDH"}}};

std::vector<std::string> Words(std::string_view text) {
    return SplitWords(text, "._- []()");
}

// Returns the first table entry that lists the name, so table order decides a name listed twice;
// names are compared exactly, so the caller lowers the word first.
const Language* Find(std::string_view lower) {
    for (const Language& language : kLanguages) {
        for (std::string_view name : language.names) {
            if (!name.empty() && name == lower) {
                return &language;
            }
        }
    }
    return nullptr;
}

bool IsRegion(std::string_view word) {
    // Only uppercase letters count: "BR" in "pt-BR" is a region, but "br" is not.
    return word.size() == 2 && word[0] >= 'A' && word[0] <= 'Z' && word[1] >= 'A' && word[1] <= 'Z';
}

}  // namespace

SubtitleLanguage LanguageOfSubtitleName(std::string_view name_part) {
    const std::vector<std::string> words = Words(name_part);
    SubtitleLanguage result;
    std::vector<std::string> kinds;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string lower = AsciiLowered(words[i]);
        // "zh-CN" and "pt-BR" come apart at the dash; joined again, they may name a script.
        if (result.code.empty() && i + 1 < words.size()) {
            if (const Language* joined = Find(lower + "-" + AsciiLowered(words[i + 1]))) {
                result.code = joined->code;
                result.label = joined->label;
                ++i;
                continue;
            }
        }
        // Only the first language found counts; later language words fall through to the kind
        // check.
        if (result.code.empty()) {
            if (const Language* language = Find(lower)) {
                result.code = language->code;
                result.label = language->label;
                // For "pt-BR", "pt-br" is not in the table, so "pt" gives Portuguese and the
                // region makes the code "pt-BR" and the label "Portuguese (BR)". A code that
                // already has a script, such as "zh-Hant", gets no region.
                if (i + 1 < words.size() && IsRegion(words[i + 1]) &&
                    result.code.find('-') == std::string::npos) {
                    result.code += "-" + words[i + 1];
                    result.label += " (" + words[i + 1] + ")";
                    ++i;
                }
                continue;
            }
        }
        for (const auto& [word, shown] : kKinds) {
            // "hi" is read as Hindi while no language is set; after one is set, as in "en.hi", it
            // means SDH.
            if (lower == word && !(word == "hi" && result.code.empty())) {
                kinds.emplace_back(shown);
            }
        }
    }
    // Kinds are dropped here; an empty name part gives an empty label, which SubtitlesFor
    // replaces.
    if (result.code.empty()) {
        // No language named: the name itself tells the tracks apart.
        result.label = std::string(TrimAscii(name_part));
        return result;
    }
    // "eng.forced.sdh" gives "English, forced, SDH", with the kinds in the order their words came.
    for (const std::string& kind : kinds) {
        result.label += ", " + kind;
    }
    return result;
}

}  // namespace miravue::player_service
