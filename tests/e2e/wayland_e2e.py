#!/usr/bin/env python3
"""End-to-end tests of the real Miravue program in a Wayland session: a headless weston, a
private session bus, the reference player service on 127.0.0.1 and, where the case wants
one, a fake desktop portal with the GlobalShortcuts interface.

    wayland_e2e.py --program P --service S --fake-portal F --wayland-clipboard C --port N CASE

The headless compositor has no input devices, so no client there holds the keyboard focus
and the clipboard offers nothing: a play started by the shortcut asks for the player page
of the empty address, after the program's bounded wait for the focus. Where a case needs a
clipboard, weston runs inside a private X display instead, which gives it a seat.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from x_session import (  # noqa: E402
    E2EError, E2ESession, Image, PlayerService, SessionBus, Xvfb, run_case, wait_until,
)

APP_ID = "io.github.miravue.Miravue"
NOTICE_BACKGROUND = (0x30, 0x34, 0x3C)  # platform/gtk/hotkey_notice_gtk.cpp
NOTICE_MIN_WIDTH = 600  # of the window's 800
PORTAL_CHOSEN = "global hot key: desktop portal GlobalShortcuts (Wayland display)"
NOT_REGISTERED = "global shortcut not registered"
START_TIMEOUT = 90
PLAY_TIMEOUT = 30

# The portal must be Debian's python3 with python3-gi, whichever python runs this script.
SYSTEM_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


class Weston:
    """A Wayland compositor with its socket in the session's runtime directory: headless, or
    inside a private X display (the X backend), which gives it a seat with a keyboard, and so
    a clipboard."""

    def __init__(self, processes, workdir, runtime_dir, x_display=None):
        self._processes = processes
        self._log = os.path.join(workdir, "weston.log")
        self.runtime_dir = runtime_dir
        self.socket = f"miravue-e2e-{os.getpid()}"
        self._x_display = x_display

    def start(self):
        backend = "x11-backend.so" if self._x_display else "headless-backend.so"
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime_dir)
        if self._x_display:
            env["DISPLAY"] = self._x_display
        process = self._processes.start(
            # Pixman renders, so that a screenshot shows what a user would see; --debug lets
            # weston-screenshooter take it.
            ["weston", f"--backend={backend}", "--use-pixman", "--debug",
             f"--socket={self.socket}", "--no-config", "--idle-time=0", "--width=1024",
             "--height=768"],
            env=env, stdout=open(self._log, "wb"), stderr=subprocess.STDOUT)

        def ready():
            if process.poll() is not None:
                raise E2EError(f"weston ended with code {process.returncode}")
            return os.path.exists(os.path.join(self.runtime_dir, self.socket))

        wait_until(ready, START_TIMEOUT, "weston's socket")
        return self.socket


class Session(E2ESession):
    """One weston, one session bus, one player service, maybe a portal, one Miravue."""

    LOGS = ("program-output.log", "portal.log", "portal.err", "weston.log",
            "service-requests.log")

    def __init__(self, options, portal, with_seat):
        super().__init__()
        self.options = options
        self.portal = portal  # None, "binds" or "refuses"
        self.with_seat = with_seat
        self.runtime_dir = os.path.join(self.workdir, "runtime")
        os.makedirs(self.runtime_dir, mode=0o700)
        self.portal_log = os.path.join(self.workdir, "portal.log")
        self.program_output = os.path.join(self.workdir, "program-output.log")

    def start(self):
        self.bus_address = SessionBus(self.processes, self.workdir).start()
        x_display = Xvfb(self.processes, self.workdir).start() if self.with_seat else None
        self.wayland_display = Weston(self.processes, self.workdir, self.runtime_dir,
                                      x_display).start()
        self.service = PlayerService(self.processes, self.options.service, self.options.port,
                                     self.workdir)
        self.service.start()
        if self.portal:
            self.start_portal()
        self.program = self.processes.start(
            [self.options.program], env=self.env(), stdout=open(self.program_output, "wb"),
            stderr=subprocess.STDOUT)
        wait_until(lambda: self.alive() and PORTAL_CHOSEN in self.program_says(), START_TIMEOUT,
                   "the program's window and its choice of hot key")

    def env(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(XDG_RUNTIME_DIR=self.runtime_dir, WAYLAND_DISPLAY=self.wayland_display,
                   GDK_BACKEND="wayland", DBUS_SESSION_BUS_ADDRESS=self.bus_address,
                   WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS="1", GSK_RENDERER="cairo",
                   G_MESSAGES_DEBUG="miravue", LC_ALL="C.UTF-8")
        return env

    def start_portal(self):
        args = [SYSTEM_PYTHON, self.options.fake_portal, "--log", self.portal_log]
        if self.portal == "refuses":
            args.append("--refuse")
        process = self.processes.start(args, env=self.env(), stdout=subprocess.DEVNULL,
                                       stderr=open(os.path.join(self.workdir, "portal.err"),
                                                   "wb"))

        def ready():
            if process.poll() is not None:
                raise E2EError("the fake portal ended: " + self.read("portal.err"))
            return "ready" in self.portal_says()

        wait_until(ready, START_TIMEOUT, "the fake portal on the bus")

    def program_says(self):
        return self.read("program-output.log")

    def portal_says(self):
        return self.read("portal.log")

    def alive(self):
        if self.program.poll() is not None:
            raise E2EError(f"the program ended with code {self.program.returncode}")
        return True

    def set_clipboard(self, text):
        """A second Wayland client copies text; it stays the clipboard's owner."""
        output = os.path.join(self.workdir, "wayland-clipboard.log")
        process = self.processes.start(
            [SYSTEM_PYTHON, self.options.wayland_clipboard, text], env=self.env(),
            stdout=open(output, "wb"), stderr=subprocess.STDOUT)

        def offered():
            if process.poll() is not None:
                raise E2EError("the clipboard helper ended: " + self.read("wayland-clipboard.log"))
            return "set" in self.read("wayland-clipboard.log")

        wait_until(offered, START_TIMEOUT, "the Wayland clipboard to hold the text")

    def press_shortcut(self):
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop",
                        "--object-path", "/org/freedesktop/portal/desktop", "--method",
                        "org.miravue.test.FakePortal.Press"],
                       env=self.env(), check=True, capture_output=True, timeout=30)

    def screenshot(self):
        folder = tempfile.mkdtemp(dir=self.workdir)
        subprocess.run(["weston-screenshooter"], cwd=folder, env=self.env(), check=True,
                       capture_output=True, timeout=30)
        shots = [name for name in os.listdir(folder) if name.endswith(".png")]
        if len(shots) != 1:
            raise E2EError(f"weston-screenshooter left {shots}")
        path = os.path.join(folder, shots[0])
        if os.environ.get("MIRAVUE_E2E_KEEP"):
            shutil.copy(path, os.environ["MIRAVUE_E2E_KEEP"])
        ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                             capture_output=True, timeout=60).stdout
        return Image.from_ppm(ppm)

    def shows_notice(self):
        """True when a row of the screen is the notice's colour over most of the window's
        width (no window manager here decides where the window stands)."""
        shot = self.screenshot()
        for y in range(shot.height):
            run = 0
            for x in range(shot.width):
                run = run + 1 if shot.pixel(x, y) == NOTICE_BACKGROUND else 0
                if run >= NOTICE_MIN_WIDTH:
                    return True
        return False

    def plays(self):
        return [r.target for r in self.service.requests() if r.target.startswith("/play")]

    def keys(self):
        return [r for r in self.service.requests() if r.target == "/key"]

    def wait_for_plays(self, count):
        return wait_until(lambda: len(p := self.plays()) >= count and p, PLAY_TIMEOUT,
                          f"{count} /play request(s) at the service")


def expect_equal(actual, expected, what):
    if actual != expected:
        raise E2EError(f"{what}: expected {expected!r}, got {actual!r}")


def shortcut_activation_plays_clipboard(s):
    wait_until(lambda: "BindShortcuts" in s.portal_says(), PLAY_TIMEOUT, "BindShortcuts")
    calls = [line for line in s.portal_says().splitlines() if line != "ready"]
    expect_equal(calls[0], f"Register {APP_ID}", "first portal call")
    expect_equal(calls[1].split()[0], "CreateSession", "second portal call")
    expect_equal(calls[2], "BindShortcuts session=ours play-clipboard preferred_trigger=F9 "
                 "description='Play the address on the clipboard'", "third portal call")
    wait_until(lambda: "global shortcut play-clipboard bound to F9" in s.program_says(),
               PLAY_TIMEOUT, "the program to hear the shortcut bound")
    # One play per activation: each is a press and its release, never a key held down.
    for count in (1, 2):
        s.press_shortcut()
        expect_equal(s.wait_for_plays(count), ["/play?u="] * count, "play requests")
    expect_equal(len(s.keys()), 2, "key endpoint requests")
    expect_equal(NOT_REGISTERED in s.program_says(), False, "a debug line of no shortcut")
    expect_equal(s.shows_notice(), False, "a notice of no shortcut on the screen")
    s.alive()


def shortcut_activation_plays_wayland_clipboard(s):
    wait_until(lambda: "global shortcut play-clipboard bound to F9" in s.program_says(),
               PLAY_TIMEOUT, "the program to hear the shortcut bound")
    s.set_clipboard("abc 中文")
    s.press_shortcut()
    expect_equal(s.wait_for_plays(1), ["/play?u=abc%20%D6%D0%CE%C4"], "play requests")
    s.alive()


def no_shortcut_leaves_notice_and_the_desktop_key(s):
    wait_until(lambda: NOT_REGISTERED in s.program_says(), PLAY_TIMEOUT,
               "the program to learn the shortcut is not there")
    wait_until(s.shows_notice, PLAY_TIMEOUT, "the notice on the screen")
    # What the notice tells the user to bind still plays, from a second process.
    result = subprocess.run([s.options.program, "--play-clipboard"], env=s.env(),
                            capture_output=True, timeout=START_TIMEOUT)
    expect_equal(result.returncode, 0, f"exit code of --play-clipboard ({result.stderr!r})")
    expect_equal(s.wait_for_plays(1), ["/play?u="], "play requests")
    s.alive()


# case: (portal, compositor with a seat, body)
CASES = {
    "portal_shortcut_plays_on_activated": ("binds", False, shortcut_activation_plays_clipboard),
    "portal_shortcut_plays_wayland_clipboard": (
        "binds", True, shortcut_activation_plays_wayland_clipboard),
    "no_portal_shows_notice_and_keeps_running": (
        None, False, no_shortcut_leaves_notice_and_the_desktop_key),
    "refused_shortcut_shows_notice_and_keeps_running": (
        "refuses", False, no_shortcut_leaves_notice_and_the_desktop_key),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--service", required=True)
    parser.add_argument("--fake-portal", required=True)
    parser.add_argument("--wayland-clipboard", required=True)
    parser.add_argument("--port", type=int, default=17380)
    parser.add_argument("case", choices=sorted(CASES))
    options = parser.parse_args()
    if not shutil.which("weston"):
        print("FAILED: weston is not installed (scripts/setup installs it)", file=sys.stderr)
        return 1
    portal, with_seat, body = CASES[options.case]
    return run_case(options.case, Session(options, portal, with_seat), body)


if __name__ == "__main__":
    sys.exit(main())
