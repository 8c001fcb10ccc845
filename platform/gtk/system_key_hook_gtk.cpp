// The global hot key by the kind of display the session gives. X11 lets a client record
// every key (RECORD). Wayland lets no client see another's keys: the desktop portal binds
// the shortcut instead (RECORD on XWayland would see only X clients' keys). Where neither
// works, the window says once how to bind a key in the desktop's own settings.

#include <gdk/wayland/gdkwayland.h>
#include <gdk/x11/gdkx.h>

#include "platform/gtk/system_key_hook_gtk.h"

namespace miravue::platform {
namespace {

HookHandle SetHookForDisplay(GdkDisplay* display, KeyboardHookProcedure procedure,
                             const char** how) {
    if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
        const HookHandle hook = gtk::SetRecordHook(procedure);
        *how = hook != 0 ? "X RECORD (X11 display)" : "none (X11 display without RECORD)";
        return hook;
    }
    if (display != nullptr && GDK_IS_WAYLAND_DISPLAY(display)) {
        const HookHandle hook = gtk::SetPortalShortcutHook(procedure);
        *how = hook != 0 ? "desktop portal GlobalShortcuts (Wayland display)"
                         : "none (Wayland display, no session bus)";
        return hook;
    }
    *how = "none (display neither X11 nor Wayland)";
    return 0;
}

}  // namespace

HookHandle SetKeyboardHook(KeyboardHookProcedure procedure) {
    const char* how = "";
    const HookHandle hook = SetHookForDisplay(gdk_display_get_default(), procedure, &how);
    static bool logged = false;
    if (!logged) {
        logged = true;
        g_debug("global hot key: %s", how);
    }
    if (hook == 0) {
        gtk::ShowHotkeyNotice();
    }
    return hook;
}

std::intptr_t CallNextKeyboardHook(HookHandle /*hook*/, std::int32_t /*code*/,
                                   std::uintptr_t /*wparam*/, const KeyEvent* /*event*/) {
    // Neither recording nor a portal shortcut chains: the key reached its client anyway.
    return 0;
}

}  // namespace miravue::platform
