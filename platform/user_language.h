#pragma once
// The languages the desktop's user reads, for the program's own notices.

#include <string>
#include <vector>

namespace miravue::platform {

// Locale or language names ("zh_CN.UTF-8", "zh-CN", "C"), the one the user prefers first.
// Linux: the locale's variables as gettext reads them (LANGUAGE, LC_ALL, LC_MESSAGES, LANG);
// Windows: the user's interface language. Empty when the system will not say.
std::vector<std::string> UserLanguages();

}  // namespace miravue::platform
