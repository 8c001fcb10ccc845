#include "platform/user_language.h"

#include <windows.h>

namespace miravue::platform {

std::vector<std::string> UserLanguages() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, 0) <= 0) {
        return {};
    }
    // Locale names are ASCII ("zh-CN").
    std::string ascii;
    for (const wchar_t* c = name; *c; ++c) {
        ascii += *c < 0x80 ? static_cast<char>(*c) : '?';
    }
    return {ascii};
}

}  // namespace miravue::platform
