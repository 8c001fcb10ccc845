#include "app/frame.h"

#include <string>

#include "app/user_language.h"
#include "common/i18n/translate.h"

namespace miravue {
namespace {

// Runs the release routine once, whichever way the frame is left.
class ReleaseOnExit {
  public:
    explicit ReleaseOnExit(void (*release)()) : release_(release) {}
    ReleaseOnExit(const ReleaseOnExit&) = delete;
    ReleaseOnExit& operator=(const ReleaseOnExit&) = delete;
    ~ReleaseOnExit() {
        if (release_ != nullptr) {
            release_();
        }
    }

  private:
    void (*release_)();
};

}  // namespace

int RunFrame(const platform::WindowDescription& description, const FrameRoutines& routines) {
    if (routines.create_globals != nullptr) {
        routines.create_globals();
    }
    const ReleaseOnExit release(routines.release_globals);
    if (!platform::CreateMainWindow(description, routines.window_events)) {
        const std::string_view message =
            i18n::Tr(ProgramLanguage(),
                     "Miravue cannot create its main window (no display, or no web engine).");
        platform::ShowErrorMessage(std::string(message));
        return 1;
    }
    platform::RunMessageLoop();
    return 0;
}

}  // namespace miravue
