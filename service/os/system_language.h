#pragma once
// The language of the desktop the service runs in, for what it says outside any request
// (a page asks with its browser's Accept-Language, which wins).

#include "common/i18n/language.h"

namespace miravue::player_service {

// POSIX: the locale's variables (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); Windows: the user's
// interface language. Read once.
i18n::Language SystemLanguage();

}  // namespace miravue::player_service
