#pragma once
// Backend-internal: the one main window and its browser control, as the frame, the browser
// host, the application and the notices above the browser all see it.

#include <gtk/gtk.h>

#include <cstdint>

namespace miravue::platform::gtk {

struct MainWindowState {
    GtkWidget* window = nullptr;    // the toplevel
    GtkWidget* overlay = nullptr;   // the window's child: the client area, notices above it
    GtkWidget* client = nullptr;    // fills the window; places the browser at 0,0
    GtkWidget* browser = nullptr;   // the web view; also the browser's host window
    std::int32_t client_width = 0;  // as last allocated
    std::int32_t client_height = 0;
    std::int32_t browser_width = 0;  // as the program set them
    std::int32_t browser_height = 0;
    bool allocating = false;  // inside the client's allocation
    bool open = false;        // from creation until the window was closed
    void (*size_changed)() = nullptr;
};

MainWindowState& TheMainWindow();

}  // namespace miravue::platform::gtk
