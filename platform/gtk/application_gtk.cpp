// One instance per desktop session. The program registers its application id on the
// session bus; a second start finds the first there, hands it its request (raise the
// window, or play the clipboard) and ends. The desktop's own key settings and
// "gapplication action" reach the same "play-clipboard" action.

#include "platform/gtk/application_gtk.h"

#include "platform/gtk/main_window_state.h"

namespace miravue::platform::gtk {
namespace {

constexpr char kPlayClipboardAction[] = "play-clipboard";

struct ApplicationState {
    GtkApplication* application = nullptr;  // lives as long as the process
    bool registered = false;
    StartRequest request = StartRequest::kShowWindow;
    void (*play_requested)() = nullptr;
};

ApplicationState& TheApplication() {
    static ApplicationState state;
    return state;
}

void OnPlayClipboard(GSimpleAction* /*action*/, GVariant* /*parameter*/, gpointer /*data*/) {
    if (TheApplication().play_requested != nullptr && TheMainWindow().window != nullptr) {
        TheApplication().play_requested();
    }
}

void OnActivate(GApplication* /*application*/, gpointer /*data*/) {
    // Another start of the program: the user wants the window they already have.
    if (TheMainWindow().window != nullptr) {
        gtk_window_present(GTK_WINDOW(TheMainWindow().window));
    }
}

}  // namespace

void RequestAtStart(StartRequest request) {
    TheApplication().request = request;
}

InstanceRole StartApplication(void (*playRequested)()) {
    ApplicationState& state = TheApplication();
    state.play_requested = playRequested;
    if (state.application == nullptr) {
        state.application =
            gtk_application_new(MIRAVUE_APPLICATION_ID, G_APPLICATION_DEFAULT_FLAGS);
        GSimpleAction* play = g_simple_action_new(kPlayClipboardAction, nullptr);
        g_signal_connect(play, "activate", G_CALLBACK(OnPlayClipboard), nullptr);
        g_action_map_add_action(G_ACTION_MAP(state.application), G_ACTION(play));
        g_object_unref(play);
        g_signal_connect(state.application, "activate", G_CALLBACK(OnActivate), nullptr);
    }
    GApplication* application = G_APPLICATION(state.application);
    GError* error = nullptr;
    state.registered = g_application_register(application, nullptr, &error);
    if (!state.registered) {
        // The name is held by something that is no instance of ours, or the bus failed
        // half-way: running alone beats not running.
        g_debug("running as a separate instance: %s", error->message);
        g_error_free(error);
        return InstanceRole::kFirst;
    }
    if (!g_application_get_is_remote(application)) {
        return InstanceRole::kFirst;
    }
    if (state.request == StartRequest::kPlayClipboard) {
        g_action_group_activate_action(G_ACTION_GROUP(application), kPlayClipboardAction, nullptr);
    } else {
        g_application_activate(application);
    }
    // The request is only queued so far; it must reach the bus before this process ends.
    if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    return InstanceRole::kForwarded;
}

GtkApplication* RegisteredApplication() {
    const ApplicationState& state = TheApplication();
    return state.registered ? state.application : nullptr;
}

void CompleteStartRequest() {
    // No instance ran yet: this one starts, and then plays as asked.
    if (TheApplication().request == StartRequest::kPlayClipboard) {
        OnPlayClipboard(nullptr, nullptr, nullptr);
    }
}

}  // namespace miravue::platform::gtk
