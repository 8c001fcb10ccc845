#include <windows.h>

#include <string>

#include "common/codepage_936.h"
#include "os/start_failure_notice.h"

namespace miravue::player_service {

void ShowStartFailureNotice(const std::string& message) {
    const std::u16string units = codepage::Utf8ToUtf16Units(message);
    const std::wstring text = L"The Miravue player service could not start:\n\n" +
                              std::wstring(units.begin(), units.end()) +
                              L"\n\nUntil it runs, F9 in Miravue shows an error page instead of "
                              L"the player. Close the program that uses the port, then sign out "
                              L"and in again, or reinstall Miravue.";
    MessageBoxW(nullptr, text.c_str(), L"Miravue player service",
                MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

}  // namespace miravue::player_service
