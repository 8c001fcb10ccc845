// The options of the Linux program: what a key bound in the desktop's own settings runs.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/command_line.h"
#include "platform/gtk/application_gtk.h"

namespace miravue::platform {
namespace {

// Printed to stdout for --help or -h, and to stderr after the message naming an unknown argument.
constexpr char kUsage[] =
    "Usage: miravue [--play-clipboard]\n"
    "Options:\n"
    "  --play-clipboard  play the address on the clipboard, as F9 does, in the Miravue that\n"
    "                    runs (or start Miravue and play it); bind a desktop key to this\n"
    "                    where F9 cannot be registered as a global shortcut\n"
    "  --help            show this text\n";

}  // namespace

// Reads the arguments after the program name in order. --play-clipboard only records a start
// request; --help or -h exits with status 0, and any other argument exits with status 2, so
// arguments after these are never read.
void ReadCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--play-clipboard") {
            gtk::RequestAtStart(gtk::StartRequest::kPlayClipboard);
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else {
            std::fprintf(stderr, "miravue: unknown argument \"%s\"\n%s", argv[i], kUsage);
            std::exit(2);
        }
    }
}

}  // namespace miravue::platform
