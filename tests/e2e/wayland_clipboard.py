#!/usr/bin/python3
"""Puts text on the clipboard of a Wayland session, as any Wayland program's copy does, and
stays its owner until ended. Prints "set" once the text is offered.

    wayland_clipboard.py TEXT
"""

import sys

import gi

gi.require_version("Gdk", "4.0")
gi.require_version("Gtk", "4.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    Gtk.init()
    display = Gdk.Display.get_default()
    if display is None or display.get_default_seat() is None:
        print("no Wayland seat to own a clipboard", file=sys.stderr)
        return 1
    display.get_clipboard().set(sys.argv[1])
    print("set", flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
