#pragma once
// Backend-internal: the notices at the foot of the main window, over the page, one above the
// other. Each can be closed by the user.

#include <gtk/gtk.h>

#include <string_view>

namespace miravue::platform::gtk {

// Adds a notice of text (UTF-8) at the foot of the main window. Null before the window
// exists. The notice is the bar's until it is closed or removed.
GtkWidget* AddNotice(std::string_view text);

// Takes a notice off the bar; a notice already gone is left alone.
void RemoveNotice(GtkWidget* notice);

}  // namespace miravue::platform::gtk
