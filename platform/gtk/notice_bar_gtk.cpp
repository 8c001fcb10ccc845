// The notices over the foot of the page, and the play notice among them.

#include "platform/gtk/notice_bar_gtk.h"

#include <string>

#include "common/i18n/translate.h"
#include "platform/gtk/main_window_state.h"
#include "platform/gtk/user_language_gtk.h"
#include "platform/notice.h"

namespace miravue::platform {
namespace gtk {
namespace {

constexpr char kNoticeCss[] =
    ".miravue-notice { background-color: #30343c; color: #f0f0f0; padding: 6px 10px; }\n"
    ".miravue-notice button { min-height: 0; min-width: 0; padding: 0 6px; color: #f0f0f0;"
    " background: none; border: none; box-shadow: none; }\n";

// The column the notices stack in, made with the first of them.
GtkWidget*& Bar() {
    static GtkWidget* bar = nullptr;
    return bar;
}

void AddStyle(GdkDisplay* display) {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kNoticeCss, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(css),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

GtkWidget* TheBar(GtkWidget* overlay) {
    if (Bar() == nullptr) {
        AddStyle(gtk_widget_get_display(overlay));
        Bar() = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
        gtk_widget_set_valign(Bar(), GTK_ALIGN_END);
        g_object_add_weak_pointer(G_OBJECT(Bar()), reinterpret_cast<gpointer*>(&Bar()));
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay), Bar());
    }
    return Bar();
}

void OnClose(GtkButton* /*button*/, gpointer notice) {
    RemoveNotice(GTK_WIDGET(notice));
}

}  // namespace

GtkWidget* AddNotice(std::string_view text) {
    GtkWidget* overlay = TheMainWindow().overlay;
    if (overlay == nullptr) {
        return nullptr;
    }
    GtkWidget* notice = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_add_css_class(notice, "miravue-notice");
    const std::string labelText(text);
    GtkWidget* label = gtk_label_new(labelText.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    gtk_box_append(GTK_BOX(notice), label);
    GtkWidget* close = gtk_button_new_with_label("\xc3\x97");
    gtk_widget_set_tooltip_text(close, std::string(i18n::Tr(DesktopLanguage(), "Close")).c_str());
    g_signal_connect(close, "clicked", G_CALLBACK(OnClose), notice);
    gtk_box_append(GTK_BOX(notice), close);
    gtk_box_append(GTK_BOX(TheBar(overlay)), notice);
    return notice;
}

void RemoveNotice(GtkWidget* notice) {
    if (notice != nullptr && Bar() != nullptr && gtk_widget_get_parent(notice) == Bar()) {
        gtk_box_remove(GTK_BOX(Bar()), notice);
    }
}

namespace {

// The play notice on show; cleared by GTK when the notice goes, however it goes.
GtkWidget*& PlayNotice() {
    static GtkWidget* notice = nullptr;
    return notice;
}

}  // namespace
}  // namespace gtk

void ShowPlayNotice(std::string_view text) {
    ClearPlayNotice();
    GtkWidget*& notice = gtk::PlayNotice();
    notice = gtk::AddNotice(text);
    if (notice != nullptr) {
        g_object_add_weak_pointer(G_OBJECT(notice), reinterpret_cast<gpointer*>(&notice));
        // What the user was shown, for whoever reads the program's debug messages.
        const std::string line(text);
        g_debug("play notice: %s", line.c_str());
    }
}

void ClearPlayNotice() {
    GtkWidget*& notice = gtk::PlayNotice();
    if (notice != nullptr) {
        g_object_remove_weak_pointer(G_OBJECT(notice), reinterpret_cast<gpointer*>(&notice));
        gtk::RemoveNotice(notice);
        notice = nullptr;
    }
}

}  // namespace miravue::platform
