// A play asked for from outside the window (the portal's shortcut, a desktop key bound to
// --play-clipboard) finds the window without the keyboard focus. Wayland gives the
// clipboard only to the focused client, so the window comes forward first.

#include "platform/gtk/window_focus_gtk.h"

#include <gdk/wayland/gdkwayland.h>
#include <gtk/gtk.h>

#include <utility>

#include "platform/gtk/main_window_state.h"

namespace miravue::platform::gtk {
namespace {

std::string& PendingToken() {
    static std::string token;
    return token;
}

gboolean OnWaitOver(gpointer data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
}

void OnActiveChanged(GObject* /*window*/, GParamSpec* /*property*/, gpointer /*data*/) {
    g_main_context_wakeup(nullptr);
}

bool MainWindowActive() {
    GtkWidget* window = TheMainWindow().window;
    return window == nullptr || gtk_window_is_active(GTK_WINDOW(window));
}

}  // namespace

void SetActivationToken(std::string token) {
    PendingToken() = std::move(token);
}

void FocusForClipboard(gint64 deadline) {
    GdkDisplay* display = gdk_display_get_default();
    GtkWidget* window = TheMainWindow().window;
    if (display == nullptr || !GDK_IS_WAYLAND_DISPLAY(display) || MainWindowActive()) {
        return;
    }
    if (!PendingToken().empty()) {
        gtk_window_set_startup_id(GTK_WINDOW(window), PendingToken().c_str());
        PendingToken().clear();
    }
    gtk_window_present(GTK_WINDOW(window));
    const gint64 left = deadline - g_get_monotonic_time();
    if (left <= 0) {
        return;
    }
    bool waitOver = false;
    const guint timer = g_timeout_add(static_cast<guint>(left / 1000 + 1), OnWaitOver, &waitOver);
    const gulong handler =
        g_signal_connect(window, "notify::is-active", G_CALLBACK(OnActiveChanged), nullptr);
    // The window may be closed while we wait; the state then forgets it.
    while (!waitOver && !MainWindowActive()) {
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!waitOver) {
        g_source_remove(timer);
    }
    if (TheMainWindow().window == window) {
        g_signal_handler_disconnect(window, handler);
    }
}

}  // namespace miravue::platform::gtk
