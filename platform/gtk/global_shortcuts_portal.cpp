// The hot key on Wayland: the desktop portal's GlobalShortcuts interface. The program asks
// for a session, binds one shortcut with F9 as its preferred trigger and hears of its
// activations. The desktop decides the trigger (and may ask the user first), so every
// answer comes back later as the Response of a Request object, per the portal's pattern.

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "common/i18n/translate.h"
#include "platform/gtk/application_gtk.h"
#include "platform/gtk/system_key_hook_gtk.h"
#include "platform/gtk/user_language_gtk.h"
#include "platform/gtk/window_focus_gtk.h"

namespace miravue::platform {
namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kShortcutsInterface[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
constexpr char kRegistryInterface[] = "org.freedesktop.host.portal.Registry";
constexpr char kShortcutId[] = "play-clipboard";
constexpr const char* kShortcutDescription = i18n::N_("Play the address on the clipboard");
constexpr char kPreferredTrigger[] = "F9";
constexpr std::uint32_t kF9 = 120;
// A portal answers each call at once and the user's choice later, in the Response; one that
// has not answered a call in this time is not there in any useful way.
constexpr int kCallTimeoutMs = 10000;

struct PortalShortcut {
    GDBusConnection* bus = nullptr;  // the application's connection
    KeyboardHookProcedure procedure = nullptr;
    std::string session_handle;
    guint activated_subscription = 0;
    unsigned requests = 0;  // makes each request's token unique
};

PortalShortcut g_portal;

using ResponseStep = void (*)(guint32 response, GVariant* results);

// One call's Request object: its Response is heard on the path the portal derives from
// our bus name and the token we chose.
struct PendingRequest {
    ResponseStep step = nullptr;
    guint subscription = 0;
    std::string path;
};

void Fail(const char* what, const char* why) {
    g_debug("global shortcut not registered: %s: %s", what, why);
    gtk::ShowHotkeyNotice();
}

std::string NextToken() {
    return "miravue" + std::to_string(++g_portal.requests);
}

std::string RequestPath(const std::string& token) {
    // ":1.42" becomes "1_42".
    std::string sender = g_dbus_connection_get_unique_name(g_portal.bus);
    if (!sender.empty() && sender[0] == ':') {
        sender.erase(0, 1);
    }
    for (char& c : sender) {
        if (c == '.') {
            c = '_';
        }
    }
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

void OnResponse(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/,
                const gchar* /*interface*/, const gchar* /*signal*/, GVariant* parameters,
                gpointer data) {
    auto* request = static_cast<PendingRequest*>(data);
    const ResponseStep step = request->step;
    // Unsubscribing frees the request; nothing of it is used after this.
    g_dbus_connection_signal_unsubscribe(g_portal.bus, request->subscription);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
        Fail("portal", "malformed Response");
        return;
    }
    guint32 response = 0;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    step(response, results);
    g_variant_unref(results);
}

void DeleteRequest(gpointer data) {
    delete static_cast<PendingRequest*>(data);
}

void OnRequestCalled(GObject* source, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<PendingRequest*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        g_dbus_connection_signal_unsubscribe(g_portal.bus, request->subscription);
        Fail("portal call", error->message);
        g_error_free(error);
        return;
    }
    g_variant_unref(reply);
}

// Calls method of the GlobalShortcuts interface with parameters that carry `token` as
// their handle_token; `step` gets the Response.
void CallWithRequest(const char* method, GVariant* parameters, const std::string& token,
                     ResponseStep step) {
    auto* request = new PendingRequest{step, 0, RequestPath(token)};
    // Subscribed before the call, so that a fast Response cannot slip past.
    request->subscription = g_dbus_connection_signal_subscribe(
        g_portal.bus, kPortalName, kRequestInterface, "Response", request->path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, OnResponse, request, DeleteRequest);
    g_dbus_connection_call(g_portal.bus, kPortalName, kPortalPath, kShortcutsInterface, method,
                           parameters, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                           kCallTimeoutMs, nullptr, OnRequestCalled, request);
}

void OnActivated(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/,
                 const gchar* /*interface*/, const gchar* /*signal*/, GVariant* parameters,
                 gpointer /*data*/) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
        return;
    }
    const gchar* session = nullptr;
    const gchar* shortcut = nullptr;
    guint64 timestamp = 0;
    GVariant* options = nullptr;
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &shortcut, &timestamp, &options);
    const bool ours = g_portal.session_handle == session && g_strcmp0(shortcut, kShortcutId) == 0;
    const gchar* token = nullptr;
    if (ours && g_variant_lookup(options, "activation_token", "&s", &token)) {
        gtk::SetActivationToken(token);
    }
    g_variant_unref(options);
    if (!ours || g_portal.procedure == nullptr) {
        return;
    }
    // The desktop pressed the key for us: it reaches the program as F9 does on X11, a press
    // and its release, never a key held down.
    KeyEvent event;
    event.vkCode = kF9;
    event.time = static_cast<std::uint32_t>(timestamp);
    g_portal.procedure(kHookAction, kKeyDownMessage, &event);
    event.flags = kKeyFlagUp;
    g_portal.procedure(kHookAction, kKeyUpMessage, &event);
}

void OnShortcutsBound(guint32 response, GVariant* results) {
    if (response != 0) {
        Fail("BindShortcuts", response == 1 ? "turned down by the user" : "refused");
        return;
    }
    GVariant* shortcuts = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
    if (shortcuts != nullptr) {
        GVariantIter iter;
        g_variant_iter_init(&iter, shortcuts);
        const gchar* id = nullptr;
        GVariant* properties = nullptr;
        while (g_variant_iter_loop(&iter, "(&s@a{sv})", &id, &properties)) {
            const gchar* trigger = nullptr;
            if (!g_variant_lookup(properties, "trigger_description", "&s", &trigger)) {
                trigger = "(not told)";
            }
            g_debug("global shortcut %s bound to %s", id, trigger);
        }
        g_variant_unref(shortcuts);
    }
}

void BindShortcut() {
    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(
        &shortcut, "{sv}", "description",
        g_variant_new_string(
            std::string(i18n::Tr(gtk::DesktopLanguage(), kShortcutDescription)).c_str()));
    g_variant_builder_add(&shortcut, "{sv}", "preferred_trigger",
                          g_variant_new_string(kPreferredTrigger));
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&shortcuts, "(sa{sv})", kShortcutId, &shortcut);
    const std::string token = NextToken();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // No parent window: the portal then shows any question of its own as a window of its own.
    CallWithRequest("BindShortcuts",
                    g_variant_new("(oa(sa{sv})sa{sv})", g_portal.session_handle.c_str(), &shortcuts,
                                  "", &options),
                    token, OnShortcutsBound);
}

void OnSessionCreated(guint32 response, GVariant* results) {
    const gchar* handle = nullptr;
    // The handle is a string in the interface's first version and an object path later.
    if (response != 0 || (!g_variant_lookup(results, "session_handle", "&s", &handle) &&
                          !g_variant_lookup(results, "session_handle", "&o", &handle))) {
        Fail("CreateSession", response != 0 ? "refused" : "no session handle");
        return;
    }
    g_portal.session_handle = handle;
    g_portal.activated_subscription = g_dbus_connection_signal_subscribe(
        g_portal.bus, kPortalName, kShortcutsInterface, "Activated", kPortalPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, OnActivated, nullptr, nullptr);
    BindShortcut();
}

void CreateSession() {
    const std::string token = NextToken();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(token.c_str()));
    CallWithRequest("CreateSession", g_variant_new("(a{sv})", &options), token, OnSessionCreated);
}

void OnRegistered(GObject* source, GAsyncResult* result, gpointer /*data*/) {
    // Portals older than the host registry do without it; the answer only matters for the
    // name the desktop shows beside the shortcut.
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (reply != nullptr) {
        g_variant_unref(reply);
    }
    CreateSession();
}

}  // namespace

HookHandle gtk::SetPortalShortcutHook(KeyboardHookProcedure procedure) {
    constexpr HookHandle kPortalHook = 2;
    g_portal.procedure = procedure;
    if (g_portal.bus != nullptr) {
        return kPortalHook;  // already asked; the newest procedure hears the activations
    }
    GtkApplication* application = RegisteredApplication();
    GDBusConnection* bus = application != nullptr
                               ? g_application_get_dbus_connection(G_APPLICATION(application))
                               : nullptr;
    if (bus == nullptr) {
        return 0;
    }
    g_portal.bus = bus;
    // A program outside a sandbox tells the portal who it is before its first request.
    g_dbus_connection_call(bus, kPortalName, kPortalPath, kRegistryInterface, "Register",
                           g_variant_new("(sa{sv})", MIRAVUE_APPLICATION_ID, nullptr), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, OnRegistered, nullptr);
    return kPortalHook;
}

}  // namespace miravue::platform
