#!/usr/bin/python3
"""A desktop portal with only the GlobalShortcuts interface, for the end-to-end tests on a
private session bus. It answers CreateSession and BindShortcuts the portal way: the call
returns a Request object path at once and the answer follows as that Request's Response
signal. A test presses the bound shortcut through the extra interface
org.miravue.test.FakePortal (method Press), which emits Activated and Deactivated.

    fake_portal.py --log FILE [--refuse]

Every call is written to FILE, one line each; "ready" once the portal's name is owned.
With --refuse, BindShortcuts answers as a user who turned the shortcut down.
"""

import argparse
import sys
import time

from gi.repository import Gio, GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"

INTERFACES = """
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
    </method>
  </interface>
  <interface name="org.miravue.test.FakePortal">
    <method name="Press"/>
  </interface>
</node>
"""


class FakePortal:
    def __init__(self, log_path, refuse):
        self.log = open(log_path, "a", buffering=1, encoding="utf-8")
        self.refuse = refuse
        self.session = None
        self.bound = []
        self.connection = None

    def write(self, line):
        self.log.write(line + "\n")

    @staticmethod
    def request_path(sender, token):
        return f"{PATH}/request/{sender.lstrip(':').replace('.', '_')}/{token}"

    def respond_later(self, path, response, results):
        # After the method's reply, as a real portal does (the user's answer comes later).
        def respond():
            self.connection.emit_signal(None, path, "org.freedesktop.portal.Request", "Response",
                                        GLib.Variant("(ua{sv})", (response, results)))
            return GLib.SOURCE_REMOVE

        GLib.timeout_add(20, respond)

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        args = parameters.unpack()
        if method == "Register":
            self.write(f"Register {args[0]}")
            invocation.return_value(None)
        elif method == "CreateSession":
            options = args[0]
            token = options.get("handle_token", "t")
            session_token = options.get("session_handle_token", "s")
            sender_part = sender.lstrip(":").replace(".", "_")
            self.session = f"{PATH}/session/{sender_part}/{session_token}"
            self.write(f"CreateSession handle_token={token} session_handle_token={session_token}")
            request = self.request_path(sender, token)
            invocation.return_value(GLib.Variant("(o)", (request,)))
            # The first version of the interface hands the session over as a string.
            self.respond_later(request, 0,
                               {"session_handle": GLib.Variant("s", self.session)})
        elif method == "BindShortcuts":
            session, shortcuts, parent, options = args
            token = options.get("handle_token", "t")
            described = " ".join(
                f"{sid} preferred_trigger={props.get('preferred_trigger', '')} "
                f"description={props.get('description', '')!r}" for sid, props in shortcuts)
            self.write(f"BindShortcuts session={'ours' if session == self.session else session} "
                       f"{described}")
            request = self.request_path(sender, token)
            invocation.return_value(GLib.Variant("(o)", (request,)))
            if self.refuse:
                self.respond_later(request, 1, {})
                return
            self.bound = [sid for sid, _ in shortcuts]
            results = [(sid, {"description": GLib.Variant("s", props.get("description", "")),
                              "trigger_description": GLib.Variant("s", "F9")})
                       for sid, props in shortcuts]
            self.respond_later(request, 0, {"shortcuts": GLib.Variant("a(sa{sv})", results)})
        elif method == "Press":
            if not self.session or not self.bound:
                invocation.return_dbus_error("org.miravue.test.Error", "nothing bound yet")
                return
            stamp = int(time.monotonic() * 1000)
            for signal in ("Activated", "Deactivated"):
                self.connection.emit_signal(
                    None, PATH, "org.freedesktop.portal.GlobalShortcuts", signal,
                    GLib.Variant("(osta{sv})", (self.session, self.bound[0], stamp, {
                        "activation_token": GLib.Variant("s", "fake-activation-token")})))
            self.write(f"Press {self.bound[0]}")
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def on_get_property(self, connection, sender, path, interface, name):
        return GLib.Variant("u", 1) if name == "version" else None

    def on_bus(self, connection, name):
        self.connection = connection
        info = Gio.DBusNodeInfo.new_for_xml(INTERFACES)
        for interface in info.interfaces:
            connection.register_object(PATH, interface, self.on_call, self.on_get_property, None)

    def on_name(self, connection, name):
        self.write("ready")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--log", required=True)
    parser.add_argument("--refuse", action="store_true")
    options = parser.parse_args()
    portal = FakePortal(options.log, options.refuse)
    loop = GLib.MainLoop()

    def lost(connection, name):
        portal.write("name lost")
        loop.quit()

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, portal.on_bus,
                     portal.on_name, lost)
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
