#pragma once
// The play notice: one short text at the foot of the main window, over the page, that says
// why a play did not happen. The user can close it.

#include <string_view>

namespace miravue::platform {

// Shows text (UTF-8) as the play notice, in place of the one shown before, if any. Does
// nothing before the main window exists.
void ShowPlayNotice(std::string_view text);

// Takes the play notice away, if one is shown.
void ClearPlayNotice();

}  // namespace miravue::platform
