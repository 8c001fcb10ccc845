#pragma once
// The platform's own command-line options. The program itself reads no argument; a desktop
// may offer options that reach an instance already running (a key bound in the desktop's
// settings to "miravue --play-clipboard").

namespace miravue::platform {

// Takes the options the platform knows, for CreateMainWindow to act on. Returns to go on;
// ends the process after printing the usage (--help, exit 0) or on an argument it does not
// know (exit 2), before anything of the program has started.
void ReadCommandLine(int argc, char** argv);

}  // namespace miravue::platform
