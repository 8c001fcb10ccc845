// The one notice the program shows: no global hot key could be set up on this desktop, and
// what the user can do about it. Shown once, at the foot of the window, over the page; it
// can be closed and never comes back during the run.

#include <gtk/gtk.h>

#include "platform/gtk/main_window_gtk.h"
#include "platform/gtk/system_key_hook_gtk.h"

namespace miravue::platform::gtk {
namespace {

constexpr char kNoticeText[] =
    "F9 could not be registered: bind it to "
    "\xe2\x80\x9cmiravue --play-clipboard\xe2\x80\x9d in the desktop's keyboard settings.";

constexpr char kNoticeCss[] =
    ".miravue-notice { background-color: #30343c; color: #f0f0f0; padding: 6px 10px; }\n"
    ".miravue-notice button { min-height: 0; min-width: 0; padding: 0 6px; color: #f0f0f0;"
    " background: none; border: none; box-shadow: none; }\n";

void OnClose(GtkButton* /*button*/, gpointer notice) {
    GtkWidget* overlay = TheMainWindow().overlay;
    if (overlay != nullptr) {
        gtk_overlay_remove_overlay(GTK_OVERLAY(overlay), GTK_WIDGET(notice));
    }
}

void AddStyle(GdkDisplay* display) {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kNoticeCss, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(css),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

}  // namespace

void ShowHotkeyNotice() {
    static bool shown = false;
    GtkWidget* overlay = TheMainWindow().overlay;
    if (shown || overlay == nullptr) {
        return;
    }
    shown = true;
    AddStyle(gtk_widget_get_display(overlay));
    GtkWidget* notice = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_add_css_class(notice, "miravue-notice");
    gtk_widget_set_valign(notice, GTK_ALIGN_END);
    GtkWidget* text = gtk_label_new(kNoticeText);
    gtk_label_set_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_xalign(GTK_LABEL(text), 0.0F);
    gtk_widget_set_hexpand(text, TRUE);
    gtk_label_set_selectable(GTK_LABEL(text), TRUE);
    gtk_box_append(GTK_BOX(notice), text);
    GtkWidget* close = gtk_button_new_with_label("\xc3\x97");
    gtk_widget_set_tooltip_text(close, "Close");
    g_signal_connect(close, "clicked", G_CALLBACK(OnClose), notice);
    gtk_box_append(GTK_BOX(notice), close);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), notice);
}

}  // namespace miravue::platform::gtk
