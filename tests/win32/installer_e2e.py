#!/usr/bin/env python3
"""End-to-end test of miravue-setup.exe as a new Windows user meets it: a fresh Wine prefix,
the silent install, the installed player service and program, and the uninstaller.

  installer_e2e.py --wine-run CMD --prefix DIR --loader PATH --setup EXE --port N
                   [--es5-check CMD] CASE

CASE, in this order (each leaves the prefix to the next):
  install      a fresh prefix; /S installs the files, shortcuts and the Run entry; the
               service it starts answers /key and serves the page
  f9           the installed program's F9 reaches the installed service, started by its
               Run entry as at logon
  port-in-use  with the port taken, the service started at logon says so in a message box
  uninstall    uninstall.exe /S stops the service and removes the files, shortcuts and
               the Run entry
"""
import argparse
import glob
import os
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_e2e  # noqa: E402
from wine_e2e import Failure, wait_for  # noqa: E402

RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
RUN_VALUE = "Miravue player service"
# The message box speaks the system's language: a Chinese Windows here.
SERVICE_TITLE = "Miravue 播放服务"
INSTALLED_FILES = ["miravue.exe", "miravue-player-service.exe", "LICENSES.txt", "uninstall.exe"]
# What the notices beside the programs must cover: our code, the vendored and bundled
# libraries, and the runtime linked in statically.
NOTICES = ["Files: *", "Files: third_party/cpp-httplib/*", "Files: node_modules/hls.js/*",
           "Files: node_modules/dashjs/*", "Files: mingw-w64-libraries/winpthreads/*"]
# The installer speaks the system's language, and the tests' Wine is a Chinese Windows.
SHORTCUTS = ["Miravue.lnk", "卸载 Miravue.lnk"]


def http_get(port, target, timeout=5):
    """(status, body) of a GET on the loopback service, or None when nothing answers."""
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}{target}", timeout=timeout) as r:
            return r.status, r.read().decode("utf-8", errors="replace")
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode("utf-8", errors="replace")
    except (OSError, urllib.error.URLError):
        return None


class Prefix:
    """The Wine prefix the installer installs into, and what it holds."""

    def __init__(self, args):
        self.args = args
        self.drive_c = os.path.join(args.prefix, "drive_c")
        # The first Wine program of a session makes the desktop that all the others share, so
        # every one of them runs on the case's display: a desktop made without one would keep
        # the installed programs' windows off the screen.
        self.env = None

    def wine(self, *argv, **kwargs):
        return subprocess.run([self.args.wine_run, self.args.prefix, self.args.loader, *argv],
                              env=self.env, stdin=subprocess.DEVNULL, **kwargs)

    def install_dir(self):
        """The unix path of the installed folder (a 32-bit installer uses Program Files (x86))."""
        for folder in ("Program Files", "Program Files (x86)"):
            path = os.path.join(self.drive_c, folder, "Miravue")
            if os.path.isdir(path):
                return path
        return None

    def shortcut_dir(self):
        return os.path.join(self.drive_c, "ProgramData", "Microsoft", "Windows", "Start Menu",
                            "Programs", "Miravue")

    def run_entry(self):
        """The Run entry's command line, or None when there is none."""
        result = self.wine("reg", "query", RUN_KEY, "/v", RUN_VALUE, capture_output=True,
                           text=True, errors="replace")
        for line in result.stdout.splitlines():
            match = re.match(r"\s*" + re.escape(RUN_VALUE) + r"\s+REG_SZ\s+(.*)$", line)
            if match:
                return match.group(1).strip()
        return None

    def run_entry_argv(self):
        entry = self.run_entry()
        if not entry:
            raise Failure("the Run entry is missing")
        return shlex.split(entry.replace("\\", "/"))

    def stop_all(self):
        env = dict(os.environ, WINEPREFIX=self.args.prefix)
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=env, capture_output=True)


class InstalledSession(wine_e2e.Session):
    """The smoke test's session, with the installed service started by its Run entry."""

    def __init__(self, args, prefix):
        super().__init__(args)
        self.prefix = prefix

    def start_service(self):
        argv = self.prefix.run_entry_argv() + ["--log", self.log]
        service = self.spawn([self.args.wine_run, self.args.prefix, self.args.loader, *argv],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        # Any answer shows it listens; the smoke test counts the /key requests in the log.
        wait_for("the installed service to answer",
                 lambda: http_get(self.args.port, "/") or service.poll() is not None, 60)
        if service.poll() is not None:
            raise Failure("the installed service did not start: "
                          + service.stderr.read().decode(errors="replace"))


def check_page(args):
    # As the program does: the prefix from the key endpoint, the address appended.
    key = http_get(args.port, "/key")
    if not key or key[0] != 200:
        raise Failure(f"/key answered {key}")
    prefix = urllib.parse.urlsplit(key[1])
    status, body = http_get(args.port, f"{prefix.path}?{prefix.query}" + urllib.parse.quote(
        "http://127.0.0.1:9/video.mp4", safe=""))
    if status != 200 or "<video" not in body:
        raise Failure(f"the page for an MP4 link is not a player ({status}): {body[:300]}")
    scripts = re.findall(r"<script\b([^>]*)>(.*?)</script>", body, re.S)
    if not scripts:
        raise Failure("the page has no script")
    for attributes, inline in scripts:
        source = re.search(r'src="([^"]+)"', attributes)
        text = inline
        if source:
            fetched = http_get(args.port, urllib.parse.urljoin("/play", source.group(1)))
            if not fetched or fetched[0] != 200:
                raise Failure(f"the page's script {source.group(1)} is not served: {fetched}")
            text = fetched[1]
        if args.es5_check and text.strip():
            with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as out:
                out.write(text)
            try:
                check = subprocess.run(shlex.split(args.es5_check) + [out.name],
                                       capture_output=True, text=True)
            finally:
                os.unlink(out.name)
            if check.returncode != 0:
                raise Failure(f"a page script is not ES5: {check.stderr or check.stdout}")
    print(f"the page is a player with {len(scripts)} script(s)"
          + (", each plain ES5" if args.es5_check else ""))


def start_session(session, prefix):
    session.start_display()
    prefix.env = session.env


def make_fresh_prefix(args, prefix):
    """Seconds the new prefix's first boot took."""
    prefix.stop_all()
    shutil.rmtree(args.prefix, ignore_errors=True)
    started = time.monotonic()
    prefix.wine("cmd", "/c", "exit", "0", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - started


def install_silently(args, session):
    """(seconds from the installer's start to the installed service answering /key, answer)."""
    started = time.monotonic()
    # Output elsewhere than a pipe: the service that the installer starts keeps its inherited
    # handles, and a pipe would never reach its end.
    setup = subprocess.run([args.wine_run, args.prefix, args.loader, args.setup, "/S"],
                           env=session.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if setup.returncode != 0:
        raise Failure(f"the installer exited with {setup.returncode}")
    answer = wait_for("the installed service to answer /key",
                      lambda: http_get(args.port, "/key"), 60)
    return time.monotonic() - started, answer


def case_install(args, prefix):
    session = wine_e2e.Session(args)
    try:
        start_session(session, prefix)
        print(f"fresh Wine prefix made in {make_fresh_prefix(args, prefix):.1f} s")
        seconds, answer = install_silently(args, session)
        print(f"installer start to the service answering /key: {seconds:.2f} s")
        if not answer or answer[0] != 200 or not re.fullmatch(
                rf"http://127\.0\.0\.1:{args.port}/play\?k=[0-9a-f]{{32}}&u=", answer[1]):
            raise Failure(f"/key answered {answer}")
        folder = prefix.install_dir()
        if not folder:
            raise Failure("nothing was installed under Program Files")
        missing = [name for name in INSTALLED_FILES
                   if not os.path.isfile(os.path.join(folder, name))]
        if missing:
            raise Failure(f"{missing} not installed in {folder}")
        with open(os.path.join(folder, "LICENSES.txt"), encoding="utf-8-sig") as notices:
            lines = notices.read().splitlines()
        missing = [stanza for stanza in NOTICES if stanza not in lines]
        if missing:
            raise Failure(f"LICENSES.txt lacks {missing}")
        missing = [name for name in SHORTCUTS
                   if not os.path.isfile(os.path.join(prefix.shortcut_dir(), name))]
        if missing:
            raise Failure(f"Start-menu shortcuts {missing} missing")
        argv = prefix.run_entry_argv()
        if not argv[0].endswith("/Miravue/miravue-player-service.exe") or "--logon" not in argv:
            raise Failure(f"the Run entry is {prefix.run_entry()!r}")
        check_page(args)
        print(f"installed into {folder}; Run entry {prefix.run_entry()}")
    finally:
        session.close()


def case_f9(args, prefix):
    folder = prefix.install_dir()
    if not folder:
        raise Failure("not installed")
    args.program = os.path.join(folder, "miravue.exe")
    session = InstalledSession(args, prefix)
    try:
        start_session(session, prefix)
        session.start_service()
        wine_e2e.case_f9(session)
    except Failure:
        if os.path.exists(session.log):
            print(open(session.log, encoding="utf-8", errors="replace").read(), file=sys.stderr)
        raise
    finally:
        session.close()


def try_bind(sock, port):
    try:
        sock.bind(("127.0.0.1", port))
        return True
    except OSError:
        return False


def case_port_in_use(args, prefix):
    holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    # Another program's listener; address reuse only skips the TIME_WAIT of earlier cases.
    holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    session = wine_e2e.Session(args)
    try:
        wait_for("the port to be free", lambda: try_bind(holder, args.port), 20)
        holder.listen(1)
        start_session(session, prefix)
        service = session.spawn([args.wine_run, args.prefix, args.loader,
                                 *prefix.run_entry_argv()],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        box = wait_for("the message box", lambda: session.find_window(SERVICE_TITLE)
                       or service.poll() is not None, 60)
        if service.poll() is not None:
            raise Failure("the service ended without a message box")
        time.sleep(1)
        session.xdotool("windowfocus", "--sync", box)
        session.xdotool("key", "Return")
        code = service.wait(30)
        stderr = service.stderr.read().decode(errors="replace")
        expected = f"port {args.port} on 127.0.0.1 is already in use"
        if code != 1 or expected not in stderr:
            raise Failure(f"the service ended with {code}: {stderr!r}")
        print(f"with the port taken, the service started at logon showed a message box ({expected})")
    finally:
        holder.close()
        session.close()


def case_uninstall(args, prefix):
    folder = prefix.install_dir()
    if not folder:
        raise Failure("not installed")
    session = wine_e2e.Session(args)
    try:
        start_session(session, prefix)
        # Running, as after a logon: the uninstaller has to stop it to remove it.
        session.spawn([args.wine_run, args.prefix, args.loader, *prefix.run_entry_argv()],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the service to answer /key", lambda: http_get(args.port, "/key"), 60)
        subprocess.run([args.wine_run, args.prefix, args.loader,
                        os.path.join(folder, "uninstall.exe"), "/S"],
                       env=session.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        # The uninstaller runs on from a copy of itself in the temporary folder.
        wait_for("the installed folder to go", lambda: not os.path.exists(folder), 60)
        if os.path.exists(prefix.shortcut_dir()):
            raise Failure("the Start-menu folder is still there")
        if prefix.run_entry() is not None:
            raise Failure(f"the Run entry is still there: {prefix.run_entry()!r}")
        wait_for("the service to stop", lambda: http_get(args.port, "/key", 1) is None, 20)
        print("uninstalled: files, shortcuts and the Run entry are gone, the service stopped")
    finally:
        session.close()


CASES = {"install": case_install, "f9": case_f9, "port-in-use": case_port_in_use,
         "uninstall": case_uninstall}


def main():
    parser = argparse.ArgumentParser()
    for name in ("--wine-run", "--prefix", "--loader", "--setup"):
        parser.add_argument(name, required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--es5-check", help="command that parses a script file as ES5")
    parser.add_argument("case", choices=list(CASES))
    args = parser.parse_args()
    args.drag_source = None
    args.service = None
    prefix = Prefix(args)
    try:
        CASES[args.case](args, prefix)
    except (Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as error:
        print(f"FAILED: {error}", file=sys.stderr)
        return 1
    finally:
        prefix.stop_all()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
