#pragma once
// Backend-internal: bringing the main window forward where the clipboard needs it.

#include <glib.h>

#include <string>

namespace miravue::platform::gtk {

// The desktop's permission to raise the window with the next activation (a Wayland
// activation token), as a shortcut's activation may carry it.
void SetActivationToken(std::string token);

// On Wayland only the focused client may read the clipboard. Presents the main window,
// when it is not the focused one, and waits for the focus until `deadline` (monotonic
// microseconds). Returns at once elsewhere.
void FocusForClipboard(gint64 deadline);

}  // namespace miravue::platform::gtk
