#include "platform/gtk/main_window_state.h"

namespace miravue::platform::gtk {

MainWindowState& TheMainWindow() {
    static MainWindowState state;
    return state;
}

}  // namespace miravue::platform::gtk
