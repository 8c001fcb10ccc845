// The hot-key notice: no global hot key could be set up on this desktop, and what the user
// can do about it. Shown once, at the foot of the window, over the page; it can be closed and
// never comes back during the run.

#include <gtk/gtk.h>

#include <string>

#include "common/i18n/translate.h"
#include "platform/gtk/notice_bar_gtk.h"
#include "platform/gtk/system_key_hook_gtk.h"
#include "platform/gtk/user_language_gtk.h"

namespace miravue::platform::gtk {

void ShowHotkeyNotice() {
    static bool shown = false;
    if (!shown) {
        const std::string text(
            i18n::Tr(DesktopLanguage(),
                     "F9 could not be registered: bind it to “miravue --play-clipboard” in "
                     "the desktop's keyboard settings."));
        shown = AddNotice(text) != nullptr;
    }
}

}  // namespace miravue::platform::gtk
