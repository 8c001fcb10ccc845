#pragma once
// Backend-internal: the ways the Linux desktop gives a global hot key.

#include <string>

#include "platform/system_key_hook.h"

namespace miravue::platform::gtk {

// X11: the RECORD extension sees every client's keys. 0 when the server lacks it.
HookHandle SetRecordHook(KeyboardHookProcedure procedure);

// Wayland: the desktop portal's global shortcut, bound to F9 where the desktop agrees. Each
// activation reaches the procedure as an F9 press and release. 0 when there is no session
// bus to ask; a portal that turns the shortcut down later shows the hot-key notice.
HookHandle SetPortalShortcutHook(KeyboardHookProcedure procedure);

// Once per run, in the main window: no global hot key could be set up here, and how to
// bind a desktop key to "miravue --play-clipboard" instead.
void ShowHotkeyNotice();

}  // namespace miravue::platform::gtk
