#pragma once
// Backend-internal: between the main window and its browser control.

#include <gtk/gtk.h>

namespace miravue::platform::gtk {

// A new web view, set up as the program's browser control (browser_gtk.cpp).
GtkWidget* NewWebView();

// Lays the browser out again after the program changed its size.
void RelayoutBrowser();

}  // namespace miravue::platform::gtk
