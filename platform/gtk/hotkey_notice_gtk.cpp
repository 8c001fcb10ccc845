// The hot-key notice: no global hot key could be set up on this desktop, and what the user
// can do about it. Shown once, at the foot of the window, over the page; it can be closed and
// never comes back during the run.

#include <gtk/gtk.h>

#include "platform/gtk/notice_bar_gtk.h"
#include "platform/gtk/system_key_hook_gtk.h"

namespace miravue::platform::gtk {
namespace {

constexpr char kNoticeText[] =
    "F9 could not be registered: bind it to "
    "\xe2\x80\x9cmiravue --play-clipboard\xe2\x80\x9d in the desktop's keyboard settings.";

}  // namespace

void ShowHotkeyNotice() {
    static bool shown = false;
    if (!shown) {
        shown = AddNotice(kNoticeText) != nullptr;
    }
}

}  // namespace miravue::platform::gtk
