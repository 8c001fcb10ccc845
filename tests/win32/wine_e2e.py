#!/usr/bin/env python3
"""End-to-end smoke test of the real miravue.exe under Wine on a private Xvfb display, against
the reference player service on 127.0.0.1, driven as a user would (xclip, xdotool, a real
drag from a GTK drag source).

  wine_e2e.py --wine-run CMD --prefix DIR --loader PATH --program EXE --service PATH
              --port N [--drag-source PATH] CASE

CASE: caption | f9 | f9_held | f9_twice | drop | port_held_by_another_user
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

CAPTION = "Miravue beta- (热键：F9 播放剪贴板中的地址)"
# How long a held key is held: past the X server's auto-repeat delay, so that it repeats.
HOLD_SECONDS = 2
DEFAULT_HEADER_LINES = [
    "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; NOVUS; .NET CLR 2.0.50727;"
    " .NET CLR 3.0.04506.648; .NET CLR 3.5.21022)",
    "Accept: */*",
    "Accept-Language: zh-cn",
    "Content-Type: application/x-www-form-urlencoded",
]


class Failure(Exception):
    pass


def wait_for(what, check, timeout):
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.05)


class Session:
    """Xvfb, the service and Wine; everything started here is ended on exit."""

    def __init__(self, args):
        self.args = args
        self.processes = []
        self.tmp = tempfile.mkdtemp(prefix="miravue-wine-e2e-")
        self.log = os.path.join(self.tmp, "requests.log")
        self.env = dict(os.environ)

    def spawn(self, argv, **kwargs):
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        process = subprocess.Popen(argv, env=self.env, **kwargs)
        self.processes.append(process)
        return process

    def start_display(self):
        for number in range(90, 160):
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(
                    f"/tmp/.X11-unix/X{number}"):
                continue
            xvfb = self.spawn(["Xvfb", f":{number}", "-screen", "0", "1280x800x24", "-nolisten",
                               "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for("Xvfb", lambda: os.path.exists(f"/tmp/.X11-unix/X{number}")
                         or xvfb.poll() is not None, 10)
            except Failure:
                continue
            if xvfb.poll() is None:
                self.env["DISPLAY"] = f":{number}"
                return
        raise Failure("no free X display")

    def start_service(self):
        service = self.spawn([self.args.service, "--port", str(self.args.port), "--log", self.log],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            wait_for("the player service", lambda: os.path.exists(self.log)
                     or service.poll() is not None, 10)
        except Failure:
            pass
        time.sleep(0.2)
        if service.poll() is not None:
            raise Failure("the player service did not start: "
                          + service.stderr.read().decode(errors="replace"))

    def start_program(self, debug_output=None):
        """Starts the program; with debug_output, Wine writes what the program gives
        OutputDebugString to that file."""
        started = time.monotonic()
        if debug_output:
            self.env["WINEDEBUG"] = "-all,+debugstr"
        self.spawn([self.args.wine_run, self.args.prefix, self.args.loader, self.args.program],
                   stdout=subprocess.DEVNULL,
                   stderr=open(debug_output, "wb") if debug_output else subprocess.DEVNULL)
        window = wait_for("the Miravue window", lambda: self.find_window(CAPTION), 60)
        print(f"start-up to window shown: {time.monotonic() - started:.2f} s")
        return window

    def find_window(self, caption):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                "^" + re.escape(caption) + "$"],
                               env=self.env, capture_output=True, text=True)
        ids = found.stdout.split()
        return ids[0] if ids else None

    def xdotool(self, *argv):
        subprocess.run(["xdotool", *argv], env=self.env, check=True, capture_output=True)

    def requests(self):
        """The logged requests: (target, {header: value}) in arrival order."""
        if not os.path.exists(self.log):
            return []
        entries = []
        for line in open(self.log, encoding="utf-8", errors="replace"):
            if line.startswith("\t"):
                name, _, value = line[1:].rstrip("\n").partition(": ")
                entries[-1][1].append(f"{name}: {value}")
            elif line.strip():
                parts = line.split(" ")
                entries.append((parts[2] if len(parts) > 2 else "", []))
        return entries

    def key_requests(self):
        return [entry for entry in self.requests() if entry[0] == "/key"]

    def close(self):
        env = dict(self.env, WINEPREFIX=self.args.prefix)
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=env, capture_output=True)
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.tmp, ignore_errors=True)


def check_key_request(session, count):
    requests = wait_for(f"request {count} to /key", lambda: len(session.key_requests()) >= count
                        and session.key_requests(), 20)
    headers = requests[count - 1][1]
    expected = DEFAULT_HEADER_LINES + [f"Referer: http://127.0.0.1:{session.args.port}/key"]
    missing = [line for line in expected if line not in headers]
    if missing:
        raise Failure(f"/key request lacks {missing}; it had {headers}")


def case_caption(session):
    window = session.start_program()
    name = subprocess.run(["xdotool", "getwindowname", window], env=session.env,
                          capture_output=True, text=True).stdout.rstrip("\n")
    if name != CAPTION:
        raise Failure(f"caption is {name!r}")


def start_focused_with_clipboard(session, debug_output=None):
    """Starts the program with "abc def" on the clipboard and gives its window the focus:
    Wine's low-level hook sees keys only while a Wine window has it."""
    window = session.start_program(debug_output)
    # -quiet keeps xclip in the foreground, serving the selection, until the session ends it.
    xclip = session.spawn(["xclip", "-selection", "clipboard", "-quiet"], stdin=subprocess.PIPE,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    xclip.stdin.write(b"abc def")
    xclip.stdin.close()
    time.sleep(0.3)
    session.xdotool("windowfocus", "--sync", window)
    time.sleep(0.3)


def check_key_count(session, count):
    """Waits for the count-th /key request, then checks that there are no more: one more F9
    press must make exactly the next one. The hook reports keys in their order and the plays
    run in the order they were posted, so any further request of the earlier presses would
    come before the marker's (a held key's repeats play while it is held). The marker's
    request looks like the others, so the count is read once count + 1 have come."""
    wait_for(f"request {count} to /key", lambda: len(session.key_requests()) >= count, 20)
    session.xdotool("key", "F9")
    wait_for(f"request {count + 1} to /key",
             lambda: len(session.key_requests()) >= count + 1, 20)
    made = len(session.key_requests()) - 1
    if made != count:
        raise Failure(f"{made} /key requests where {count} were due")


def case_f9(session):
    start_focused_with_clipboard(session)
    session.xdotool("key", "F9")
    check_key_request(session, 1)
    print("F9 with \"abc def\" on the clipboard reached /key with the default header lines")


def case_f9_held(session):
    start_focused_with_clipboard(session)
    # Held past the X server's auto-repeat delay, so that Wine's hook sees repeated key-downs.
    session.xdotool("keydown", "F9")
    time.sleep(HOLD_SECONDS)  # the length of the user's hold, not a wait for something
    session.xdotool("keyup", "F9")
    check_key_count(session, 1)
    print(f"F9 held for {HOLD_SECONDS} s made one /key request")


def case_f9_twice(session):
    start_focused_with_clipboard(session)
    for count in (1, 2):
        # Each press waits for the play of the one before to start: a press made while a
        # play still waits joins that play.
        session.xdotool("key", "F9")
        wait_for(f"request {count} to /key", lambda: len(session.key_requests()) >= count, 20)
    check_key_count(session, 2)
    print("two separate F9 presses made two /key requests")


def case_drop(session):
    if not session.args.drag_source:
        raise Failure("no drag source given")
    window = session.start_program()
    content = os.path.join(session.tmp, "video.bin")
    with open(content, "wb") as out:
        out.write(os.urandom(70000))
    torrent = os.path.join(session.tmp, "a.torrent")
    subprocess.run(["mktorrent", "-a", "http://127.0.0.1:9/announce", "-o", torrent, content],
                   check=True, capture_output=True)
    source = session.spawn([session.args.drag_source, torrent], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
    source_window = wait_for("the drag source window",
                             lambda: session.find_window("Miravue e2e drag source"), 30)
    session.xdotool("windowmove", "--sync", source_window, "950", "100")
    session.xdotool("windowmove", "--sync", window, "50", "50")
    time.sleep(0.5)
    session.xdotool("mousemove", "--sync", "1000", "150")
    session.xdotool("mousedown", "1")
    for x, y in [(990, 160), (960, 180), (800, 220), (600, 260), (460, 290), (450, 290)]:
        session.xdotool("mousemove", "--sync", str(x), str(y))
        time.sleep(0.1)
    time.sleep(0.3)
    session.xdotool("mouseup", "1")
    check_key_request(session, 1)
    print("dropping a .torrent on the window reached /key with the default header lines")


# Another user's program on the key endpoint's port: it accepts and tells what it received.
FOREIGN_LISTENER = r"""
import socket, sys
listener = socket.socket()
# The earlier cases' connections to this port linger in TIME_WAIT; any server may bind over them.
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", int(sys.argv[1])))
listener.listen()
print("listening", flush=True)
while True:
    connection, _ = listener.accept()
    print("connection", flush=True)
    connection.close()
"""
NOBODY_UID = 65534
SKIPPED = 77  # ctest's SKIP_RETURN_CODE for this case


def case_port_held_by_another_user(session):
    """Under Wine the program asks the Linux kernel whose the listener is: a listener of
    another uid hears nothing, and the program says why in its debug output."""
    heard = os.path.join(session.tmp, "foreign-listener.log")
    foreign = session.spawn(
        ["setpriv", f"--reuid={NOBODY_UID}", f"--regid={NOBODY_UID}", "--clear-groups",
         "/usr/bin/python3", "-c", FOREIGN_LISTENER, str(session.args.port)],
        stdout=open(heard, "wb"), stderr=subprocess.STDOUT)
    wait_for("another user's listener", lambda: b"listening" in open(heard, "rb").read()
             or foreign.poll() is not None, 20)
    if foreign.poll() is not None:
        raise Failure(f"the foreign listener ended: {open(heard, 'rb').read()!r}")
    debug = os.path.join(session.tmp, "program-debug.log")
    start_focused_with_clipboard(session, debug)

    def notices():
        return open(debug, "rb").read().decode(errors="replace").count("play notice:")

    # Plays run one after another on the UI thread: once the second press has shown its
    # notice, anything the first play sent would have arrived.
    for count in (1, 2):
        session.xdotool("key", "F9")
        wait_for(f"play notice {count}", lambda: notices() >= count, 20)
    # Wine writes the debug string with its bytes escaped and cuts it short: the notice's
    # first words, "其他用户" (another user) among them, and the port are what it keeps.
    text = open(debug, "rb").read().decode(errors="replace")
    other_user = "其他用户".encode().hex()
    escaped = "".join(f"\\x{other_user[i:i + 2]}" for i in range(0, len(other_user), 2))
    if escaped not in text or f"127.0.0.1:{session.args.port}" not in text:
        raise Failure(f"the notice does not name another user's program: {text[-600:]!r}")
    if open(heard, "rb").read().decode().strip() != "listening":
        raise Failure(f"the foreign listener heard: {open(heard, 'rb').read()!r}")
    print("F9 with another user's listener on the port showed the notice and sent nothing")


CASES = {"caption": case_caption, "f9": case_f9, "f9_held": case_f9_held,
         "f9_twice": case_f9_twice, "drop": case_drop,
         "port_held_by_another_user": case_port_held_by_another_user}


def main():
    parser = argparse.ArgumentParser()
    for name in ("--wine-run", "--prefix", "--loader", "--program", "--service"):
        parser.add_argument(name, required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--drag-source")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    session = Session(args)
    if args.case == "port_held_by_another_user" and os.geteuid() != 0:
        print("skipped: a listener of another user needs root", file=sys.stderr)
        return SKIPPED
    try:
        session.start_display()
        if args.case != "port_held_by_another_user":
            session.start_service()
        CASES[args.case](session)
    except (Failure, subprocess.CalledProcessError) as error:
        print(f"FAILED: {error}", file=sys.stderr)
        if os.path.exists(session.log):
            print(open(session.log, encoding="utf-8", errors="replace").read(), file=sys.stderr)
        return 1
    finally:
        session.close()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
