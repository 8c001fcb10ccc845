/*
 * Reads the desktop language once from the locale's environment variables, and an unset variable
 * reaches LanguageFromLocale as an empty string.
 */
#include "os/system_language.h"

#include <cstdlib>
#include <string>

namespace miravue::player_service {

i18n::Language SystemLanguage() {
    static const i18n::Language language = i18n::LanguageFromLocale([](std::string_view name) {
        const char* value = std::getenv(std::string(name).c_str());
        return std::string(value ? value : "");
    });
    return language;
}

}  // namespace miravue::player_service
