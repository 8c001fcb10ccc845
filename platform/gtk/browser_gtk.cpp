// The browser host operations on the main window's WebKit web view.

#include <webkit/webkit.h>

#include <algorithm>
#include <optional>
#include <string>

#include "common/codepage_936.h"
#include "platform/browser.h"
#include "platform/gtk/main_window_gtk.h"
#include "platform/gtk/main_window_state.h"
#include "platform/gtk/shell_windows.h"

namespace miravue::platform {

namespace gtk {

namespace {

// The query of a player page's address carries the service's secret, and a debug log may end
// up in a bug report: the line names where the load goes, and only the length of the rest.
std::string WithoutQuery(std::string_view url) {
    const size_t query = url.find_first_of("?#");
    if (query == std::string_view::npos) {
        return std::string(url);
    }
    return std::string(url.substr(0, query)) + " (and " + std::to_string(url.size() - query) +
           " bytes of query)";
}

// What the page's loads and its web process do is logged, so that a window left blank can be
// read from the program's debug output rather than guessed at.
gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    g_debug("page load failed: %s: %s", WithoutQuery(uri != nullptr ? uri : "").c_str(),
            error != nullptr ? error->message : "");
    return FALSE;  // WebKit's own error page says it to the viewer
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_COMMITTED) {
        const gchar* uri = webkit_web_view_get_uri(view);
        g_debug("page committed: %.120s", WithoutQuery(uri != nullptr ? uri : "").c_str());
    }
}

void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
    g_warning("the page's web process ended (%s)",
              reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
              : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "over its memory limit"
                                                                   : "ended by the program");
}

}  // namespace

GtkWidget* NewWebView() {
    // One page at a time and never a way back: WebKit's back-forward cache kept earlier player
    // pages, one more descriptor (a session-bus connection of their media) with every play of
    // another kind of media, up to 134 in the web process in 45 minutes of use.
    webkit_web_context_set_cache_model(webkit_web_context_get_default(),
                                       WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // The user's F9 is the gesture that asks for playback, but it reaches the program, not
    // the page: without this policy WebKit starts only silent media and stops the rest on
    // their first frame until a click.
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "website-policies", policies, nullptr));
    g_object_unref(policies);
    g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), nullptr);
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

namespace {

// Loads asked for in one turn of the main loop (a drop of several torrents plays each in
// turn) go to the engine as one, the last: WebKit given three loads within milliseconds, while
// its first page was still settling, was seen to end on about:blank without asking for any.
std::optional<std::string>& PendingNavigation() {
    static std::optional<std::string> pending;
    return pending;
}

gboolean NavigateNow(gpointer) {
    std::optional<std::string> url;
    url.swap(PendingNavigation());
    GtkWidget* browser = gtk::TheMainWindow().browser;
    if (browser != nullptr && url) {
        g_debug("navigating to %.120s", gtk::WithoutQuery(*url).c_str());
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(browser), url->c_str());
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

void Navigate(std::string_view url) {
    if (gtk::TheMainWindow().browser == nullptr) {
        return;
    }
    const bool scheduled = PendingNavigation().has_value();
    PendingNavigation() = codepage::GbkToUtf8(url);
    if (!scheduled) {
        g_idle_add(NavigateNow, nullptr);
    }
}

}  // namespace miravue::platform
