/*
 * Maps the Windows user interface language to a catalog language once per process. The language is
 * first turned into a locale name, narrowed to ASCII; English is used when Windows gives no name
 * or the name matches no known language.
 */
#include "os/system_language.h"

#include <windows.h>

#include <string>

namespace miravue::player_service {

namespace {

// "zh-CN" for the user's interface language; empty when Windows will not say.
std::string UserInterfaceLocale() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    // A result of zero or less means Windows gave no name; the empty string then leads
    // SystemLanguage to English.
    if (LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, 0) <= 0) {
        return {};
    }
    std::string ascii;
    // Any character above 0x7F becomes '?', so the result is always plain ASCII.
    for (const wchar_t* c = name; *c && ascii.size() < LOCALE_NAME_MAX_LENGTH; ++c) {
        ascii += *c < 0x80 ? static_cast<char>(*c) : '?';
    }
    return ascii;
}

}  // namespace

i18n::Language SystemLanguage() {
    static const i18n::Language language = [] {
        const i18n::Language* found = i18n::LanguageFromName(UserInterfaceLocale());
        return found ? *found : i18n::kEnglish;
    }();
    return language;
}

}  // namespace miravue::player_service
