// Windows takes no options: each start is a program of its own, as it always was.

#include "platform/command_line.h"

namespace miravue::platform {

void ReadCommandLine(int /*argc*/, char** /*argv*/) {}

}  // namespace miravue::platform
