// The browser host operations on the main window's WebKit web view.

#include <webkit/webkit.h>

#include <algorithm>
#include <string>

#include "platform/browser.h"
#include "platform/codepage.h"
#include "platform/gtk/main_window_gtk.h"
#include "platform/gtk/shell_windows.h"

namespace miravue::platform {

namespace gtk {

GtkWidget* NewWebView() {
    // The user's F9 is the gesture that asks for playback, but it reaches the program, not
    // the page: without this policy WebKit starts only silent media and stops the rest on
    // their first frame until a click.
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "website-policies", policies, nullptr));
    g_object_unref(policies);
    return view;
}

}  // namespace gtk

WindowHandle BrowserWindow() {
    GtkWidget* browser = gtk::TheMainWindow().browser;
    return browser != nullptr ? gtk::HandleOf(browser) : 0;
}

void SetBrowserWidth(std::int32_t width) {
    gtk::TheMainWindow().browser_width = std::max(width, 0);
    gtk::RelayoutBrowser();
}

void SetBrowserHeight(std::int32_t height) {
    gtk::TheMainWindow().browser_height = std::max(height, 0);
    gtk::RelayoutBrowser();
}

void Navigate(std::string_view url) {
    GtkWidget* browser = gtk::TheMainWindow().browser;
    if (browser == nullptr) {
        return;
    }
    const std::string utf8 = GbkToUtf8(url);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(browser), utf8.c_str());
}

}  // namespace miravue::platform
