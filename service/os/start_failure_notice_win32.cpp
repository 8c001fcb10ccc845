/*
 * Shows the start failure in a Windows message box in the system's language. The translated
 * message is filled into a translated template, then both texts go from UTF-8 to wide strings for
 * MessageBoxW.
 */
#include <windows.h>

#include <string>

#include "common/codepage_936.h"
#include "common/i18n/translate.h"
#include "os/start_failure_notice.h"
#include "os/system_language.h"

namespace miravue::player_service {

namespace {

// Copies each UTF-16 unit into a wchar_t, which is 16 bits on Windows, so surrogate pairs pass
// through unchanged.
std::wstring Wide(const std::string& utf8) {
    const std::u16string units = codepage::Utf8ToUtf16Units(utf8);
    return std::wstring(units.begin(), units.end());
}

}  // namespace

void ShowStartFailureNotice(const std::string& message) {
    const i18n::Language language = SystemLanguage();
    const std::string text = i18n::Fill(
        i18n::Tr(language,
                 "The Miravue player service could not start:\n\n{0}\n\nUntil it runs, F9 in "
                 "Miravue shows an error page instead of the player. Close the program that uses "
                 "the port, then sign out and in again, or reinstall Miravue."),
        {i18n::TranslateText(language, message)});
    const std::string caption(i18n::Tr(language, "Miravue player service"));
    // The box has no owner window, and the call returns only once the user closes it.
    MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(),
                MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

}  // namespace miravue::player_service
