#pragma once
// Backend-internal: the program as the desktop's one instance of it (GtkApplication).

#include <gtk/gtk.h>

namespace miravue::platform::gtk {

// What a start of the program asks for.
enum class StartRequest {
    kShowWindow,     // a plain start: show the window (or raise the one already shown)
    kPlayClipboard,  // --play-clipboard: play the clipboard in the running instance
};

enum class InstanceRole {
    kFirst,      // this process shows the window
    kForwarded,  // another instance runs and has been handed this start's request
};

// Remembered from the command line for StartApplication.
void RequestAtStart(StartRequest request);

// Registers the application id on the session bus. When another instance holds it, hands
// that instance this start's request and returns kForwarded. Without a session bus every
// start is a first one. `playRequested` runs for the "play-clipboard" action.
InstanceRole StartApplication(void (*playRequested)());

// The application the main window belongs to; nullptr when it could not be registered.
GtkApplication* RegisteredApplication();

// After the main window has been shown: what the start asked for beyond showing it.
void CompleteStartRequest();

}  // namespace miravue::platform::gtk
