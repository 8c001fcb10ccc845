#!/usr/bin/env python3
"""End-to-end tests of the real Miravue program on a private Xvfb display, against the
reference player service on 127.0.0.1, driven the way a user drives it: xclip puts text or a
picture on the clipboard, xdotool presses keys and drags files from a second X client.

    miravue_e2e.py --program P --service S --drag-source D --close-window C \
                   --image-clipboard I --port N [--fixtures DIR] CASE

The player cases play media fixtures (media_fixtures.py, made in DIR) from a local server and
read the page's playback events from the service's log.

Each CASE runs in a fresh session (display, service, program) and exits 0 when it passes.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.parse
import urllib.request

# The test imports its helpers from the source tree, which must stay free of build output.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_fixtures  # noqa: E402
from process_usage import sample, web_process  # noqa: E402
from x_session import (  # noqa: E402
    E2EError, E2ESession, MediaServer, PlayerService, Seeder, SessionBus, XTools, Xvfb,
    make_torrent, media_folder, run_case, same_colour, torrent_info_hash, unused_port,
    wait_until, x_env,
)

CAPTION = "Miravue beta- (热键：F9 播放剪贴板中的地址)"
CAPTION_REGEX = r"^Miravue beta-"
APP_ID = "io.github.miravue.Miravue"
NOTICE_BACKGROUND = (0x30, 0x34, 0x3C)  # platform/gtk/hotkey_notice_gtk.cpp
DRAG_SOURCE_REGEX = r"^Miravue e2e drag source$"
MAGNET_ENCODED = "magnet%3A%3Fxt%3Durn%3Abtih%3A"

# Colours of the player page (service/pages/play_page.cpp).
PAGE_BACKGROUND = (0x1B, 0x22, 0x30)
PAGE_BARS = (0x14, 0x1A, 0x25)  # header and footer
PAGE_CARD = (0x24, 0x2D, 0x3F)

# Generous on purpose: a loaded two-core machine starts WebKit slowly. Nothing waits this long
# when things work.
WINDOW_TIMEOUT = 90
PLAY_TIMEOUT = 30
EXIT_TIMEOUT = 30
# From F9 to a second of playback, a page resolution by yt-dlp included.
PLAYBACK_TIMEOUT = 60
# How long a held key is held: past the server's auto-repeat delay, so that it repeats.
HOLD_SECONDS = 2


class Session(E2ESession):
    """One display, one player service, one running Miravue."""

    LOGS = ("program-output.log", "service-output.log", "service-requests.log",
            "media-server.log")

    def __init__(self, options, xvfb_args=()):
        super().__init__()
        self.options = options
        self.xvfb_args = xvfb_args
        self.program = None
        self.window = None
        self.media = None
        self.program_language = None  # the desktop's language, where a case needs one

    def start(self):
        self.display = Xvfb(self.processes, self.workdir, extra_args=self.xvfb_args).start()
        self.bus_address = SessionBus(self.processes, self.workdir).start()
        self.x = XTools(self.display, self.bus_address)
        # Torrents stay on this machine: no DHT, no public trackers, BitTorrent on the loopback
        # address only.
        self.service = PlayerService(self.processes, self.options.service, self.options.port,
                                     self.workdir, ["--no-dht", "--no-default-trackers",
                                                    "--listen-address", "127.0.0.1"])
        self.service.start()
        self.start_program()

    def program_env(self):
        # Set by the test, not by the program: WebKit's sandbox needs user namespaces that a
        # root container lacks, and Xvfb has no GL for the default renderer. The program's
        # debug messages say which global hot key it chose.
        runtime_dir = os.path.join(self.workdir, "xdg-runtime")
        os.makedirs(runtime_dir, mode=0o700, exist_ok=True)
        env = x_env(self.display, self.bus_address,
                    WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS="1", GSK_RENDERER="cairo",
                    XDG_RUNTIME_DIR=runtime_dir, G_MESSAGES_DEBUG="miravue",
                    # The page's remembered volume and speed stay with the run.
                    XDG_DATA_HOME=os.path.join(self.workdir, "xdg-data"),
                    XDG_CACHE_HOME=os.path.join(self.workdir, "xdg-program-cache"))
        if self.program_language:
            # The page's navigator.language follows the locale; the locale is compiled into
            # the test's own folder, so that the machine needs none installed.
            locales = os.path.join(self.workdir, "locales")
            name = f"{self.program_language}.UTF-8"
            if not os.path.isdir(os.path.join(locales, name)):
                os.makedirs(locales, exist_ok=True)
                subprocess.run(["localedef", "-i", self.program_language, "-f", "UTF-8",
                                os.path.join(locales, name)], check=True, timeout=120,
                               capture_output=True)
            env.update(LOCPATH=locales, LC_ALL=name)
        return env

    def start_program(self, *args):
        env = self.program_env()
        self.program_output = os.path.join(self.workdir, "program-output.log")
        self.started_at = time.monotonic()
        self.program = self.processes.start(
            [self.options.program, *args], env=env, stdout=open(self.program_output, "wb"),
            stderr=subprocess.STDOUT,
        )
        program = self.program

        def window_or_exit():
            if program.poll() is not None:
                raise E2EError(f"the program ended with code {program.returncode} before its "
                               "window was shown")
            windows = self.x.find_windows(CAPTION_REGEX)
            return windows[0] if windows else None

        self.window = wait_until(window_or_exit, WINDOW_TIMEOUT, "the program's window")

    def restart_service(self, extra_args):
        """The player service again on the same port, with more options (a torrent swarm)."""
        self.processes.stop(self.service.process)
        self.service = PlayerService(self.processes, self.options.service, self.options.port,
                                     self.workdir, extra_args)
        self.service.start()

    def wait_for_event(self, what, predicate, timeout):
        """The first page event (type, fields) that satisfies predicate."""
        def found():
            return next((e for e in self.service.events() if predicate(e["type"], e.fields)),
                        None)

        try:
            event = wait_until(found, timeout, what)
        except E2EError as error:
            recent = [e.fields for e in self.service.events()[-12:]]
            raise E2EError(f"{error}; events: {recent}") from None
        return event["type"], event.fields

    def dump_logs(self):
        super().dump_logs()
        for name in sorted(n for n in os.listdir(self.workdir) if n.startswith("seeder-")):
            text = self.read(name)
            if text:
                print(f"---- {name} (last 3000 characters) ----\n{text[-3000:]}",
                      file=sys.stderr)

    def placed_geometry(self):
        """The window's geometry once it stands where the program puts it."""
        return wait_until(lambda: (g := self.x.geometry(self.window)) == (50, 50, 800, 480) and g,
                          PLAY_TIMEOUT, "the window at 50,50, 800x480")

    def program_says(self):
        return self.read("program-output.log")

    def run_again(self, *args, command=None):
        """Another start of the program (or `command`) beside the running one, as a user
        or the desktop makes it; returns its exit code and output."""
        try:
            result = subprocess.run(command or [self.options.program, *args],
                                    env=self.program_env(), capture_output=True,
                                    timeout=WINDOW_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise E2EError(f"{command or args} still runs after {WINDOW_TIMEOUT} s") from None
        return result.returncode, (result.stdout + result.stderr).decode("utf-8", "replace")

    # What the service saw ------------------------------------------------------------------

    def mark(self):
        """A point in the service's log; later checks look only at what came after it."""
        return len(self.service.requests())

    def requests_since(self, mark):
        return self.service.requests()[mark:]

    def plays_since(self, mark):
        return [r.target for r in self.requests_since(mark) if r.target.startswith("/play")]

    def keys_since(self, mark):
        return [r for r in self.requests_since(mark) if r.target == "/key"]

    def wait_for_plays(self, mark, count, timeout=PLAY_TIMEOUT):
        def enough():
            plays = self.plays_since(mark)
            return plays if len(plays) >= count else None

        try:
            return wait_until(enough, timeout, f"{count} /play request(s) at the service")
        except E2EError as error:
            raise E2EError(f"{error}; it saw {self.requests_since(mark)}") from None

    def press_and_expect(self, clipboard_text, keys, encoded):
        """Puts text on the clipboard, presses keys and waits for the browser to ask the
        service for the play page of `encoded`."""
        self.x.set_clipboard_text(clipboard_text)
        mark = self.mark()
        self.x.key(keys)
        plays = self.wait_for_plays(mark, 1)
        expect_equal(plays, ["/play?u=" + encoded], f"play requests after {keys}")
        carried = [r.capability for r in self.requests_since(mark) if r.target.startswith("/play")]
        expect_equal(carried, ["[hidden]"], "the secret in the play request, hidden in the log")
        return mark

    def expect_nothing_more(self, mark, plays_so_far):
        """Proves that nothing but `plays_so_far` was played since `mark`: one more F9 with a
        marker text must be the very next key request and play. Waiting for silence instead
        could only ever guess how long is long enough."""
        self.x.set_clipboard_text("end-marker")
        self.x.key("F9")
        plays = self.wait_for_plays(mark, len(plays_so_far) + 1)
        expect_equal(plays, plays_so_far + ["/play?u=end-marker"], "play requests")
        expect_equal(len(self.keys_since(mark)), len(plays_so_far) + 1, "key endpoint requests")

    # Playing media -------------------------------------------------------------------------

    def media_url(self, path):
        """The address of a media fixture on the local media server (started on first use)."""
        if self.media is None:
            if not self.options.fixtures:
                raise E2EError("this case needs --fixtures")
            directory = media_fixtures.ensure(self.options.fixtures)
            # The page's media answers only to the page as Referer, as guarded sites do; a
            # framed player's media only to the page that frames it.
            self.media = MediaServer(self.processes, directory, self.workdir,
                                     guards=[("/guarded/clip.mp4", "/page.html"),
                                             ("/guarded/framed.mp4", "/framing.html")] +
                                     [(f"/guarded-hls/{name}/", "/guarded-hls.html")
                                      for name in media_fixtures.GUARDED_HLS_RENDITIONS]).start()
        return self.media.url(path)

    def press_f9_on(self, text):
        """Copies text and presses F9; returns the number of playback events before."""
        self.x.set_clipboard_text(text)
        before = len(self.service.events())
        self.x.key("F9")
        return before

    def events_since(self, mark):
        return self.service.events()[mark:]

    def wait_for_playback(self, mark, seconds=1.0, timeout=PLAYBACK_TIMEOUT):
        """Waits until the page reports playback at `seconds` or later; fails at once on an
        error event. Returns that event."""
        def reached():
            for event in self.events_since(mark):
                if event["type"] == "error":
                    raise E2EError(f"the page reported an error: {event['reason']}")
                if event["type"] in ("playing", "time") and (event["time"] or 0) >= seconds:
                    return event
            return None

        try:
            return wait_until(reached, timeout, f"playback to reach {seconds:g} s", interval=0.1)
        except E2EError as error:
            raise E2EError(f"{error}; events: {[e.fields for e in self.events_since(mark)]}") \
                from None

    def wait_for_error(self, mark, timeout=PLAYBACK_TIMEOUT):
        def failed():
            for event in self.events_since(mark):
                if event["type"] == "error":
                    return event
                if event["type"] == "playing":
                    raise E2EError(f"the page played instead of failing: {event.fields}")
            return None

        return wait_until(failed, timeout, "the page to report an error", interval=0.1)

    # Other X clients -----------------------------------------------------------------------

    def start_drag_source(self, files, where=(900, 600)):
        output = os.path.join(self.workdir, f"drag-source-{len(files)}.log")
        process = self.processes.start([self.options.drag_source, *files], env=self.x.env,
                                       stdout=open(output, "wb"), stderr=subprocess.STDOUT)
        window = self.x.wait_for_window(DRAG_SOURCE_REGEX, WINDOW_TIMEOUT)
        # It says "ready" once it has drawn its first frame, from which on a press can start a
        # drag.
        wait_until(lambda: b"ready" in open(output, "rb").read(), WINDOW_TIMEOUT,
                   "the drag source to draw its window")
        # No window manager places it: move it off Miravue's window, which starts at 50,50.
        self.x.run("xdotool", "windowmove", "--sync", str(window), str(where[0]), str(where[1]))
        return process, window, output

    def drop_files(self, files):
        """Drags the files from the drag source onto the middle of Miravue's window."""
        process, source, output = self.start_drag_source(files)
        try:
            sx, sy, sw, sh = self.x.geometry(source)
            mx, my, mw, mh = self.x.geometry(self.window)
            self.x.drag((sx + sw // 2, sy + sh // 2), (mx + mw // 2, my + mh // 2))
            # The source says when the drag is over on its side, dropped or not.
            wait_until(lambda: b"drag-end" in open(output, "rb").read(), PLAY_TIMEOUT,
                       "the drag to end at the drag source")
        finally:
            # A source left behind would be the window the next drop finds.
            self.processes.stop(process)

    # The page on the screen ----------------------------------------------------------------

    def page_fills_window(self):
        """True when the player page's layout spans the window's whole area: the header at the
        top edge, the fixed footer at the bottom edge, and the card centred between the left
        and right edges (which it only is when the page's viewport is the window's width)."""
        x, y, w, h = self.x.geometry(self.window)
        shot = self.x.screenshot()
        right = x + w - 6
        if not same_colour(shot.pixel(right, y + 2), PAGE_BARS):
            return False
        if not same_colour(shot.pixel(right, y + h - 2), PAGE_BARS):
            return False
        if not same_colour(shot.pixel(x + w - 10, y + h - 40), PAGE_BACKGROUND):
            return False
        row = y + 110
        card = [px for px in range(x, x + w) if same_colour(shot.pixel(px, row), PAGE_CARD)]
        if not card:
            return False
        left_margin, right_margin = card[0] - x, (x + w - 1) - card[-1]
        return abs(left_margin - right_margin) <= 2

    def describe_page_pixels(self):
        x, y, w, h = self.x.geometry(self.window)
        shot = self.x.screenshot()
        points = {"top right": (x + w - 6, y + 2), "bottom right": (x + w - 6, y + h - 2),
                  "above footer": (x + w - 10, y + h - 40)}
        return ", ".join(f"{name} {shot.pixel(*p)}" for name, p in points.items()) + \
            f" in window {x},{y} {w}x{h}"


def expect_equal(actual, expected, what):
    if actual != expected:
        raise E2EError(f"{what}: expected {expected!r}, got {actual!r}")


# The cases ---------------------------------------------------------------------------------

CASES = {}
XVFB_ARGS = {}


def case(function=None, xvfb_args=()):
    def register(f):
        CASES[f.__name__] = f
        XVFB_ARGS[f.__name__] = xvfb_args
        return f

    return register(function) if function else register


def hotkey_plays_clipboard(s, keys):
    mark = s.press_and_expect("abc def", keys, "abc%20def")
    s.expect_nothing_more(mark, ["/play?u=abc%20def"])


@case
def f9_plays_clipboard(s):
    hotkey_plays_clipboard(s, "F9")
    # The program's debug output names each load without the secret the page address carries.
    with urllib.request.urlopen(f"http://127.0.0.1:{s.service.port}/key", timeout=10) as answer:
        prefix = answer.read().decode()
    secret = urllib.parse.parse_qs(urllib.parse.urlsplit(prefix).query)["k"][0]
    said = s.program_says()
    expect_equal("navigating to http://127.0.0.1" in said, True, "a debug line naming the load")
    expect_equal(secret in said, False, "the secret in the program's debug output")


@case
def ctrl_f9_plays_clipboard(s):
    hotkey_plays_clipboard(s, "ctrl+F9")


@case
def alt_f9_plays_clipboard(s):
    hotkey_plays_clipboard(s, "alt+F9")


@case
def held_f9_plays_once(s):
    # Two seconds of F9 bring the server's auto-repeat: some 35 presses, none released.
    s.x.set_clipboard_text("abc def")
    mark = s.mark()
    s.x.hold_key("F9", HOLD_SECONDS)
    expect_equal(s.wait_for_plays(mark, 1), ["/play?u=abc%20def"], "play requests after the hold")
    s.expect_nothing_more(mark, ["/play?u=abc%20def"])


@case
def two_f9_presses_play_twice(s):
    s.x.set_clipboard_text("abc def")
    mark = s.mark()
    for count in (1, 2):
        # Each press waits for the play of the one before to start: a press made while a
        # play still waits joins that play.
        s.x.key("F9")
        wait_until(lambda: len(s.keys_since(mark)) >= count, PLAY_TIMEOUT,
                   f"key endpoint request {count}")
    # The same address twice: the browser may drop the first page for the second, so the key
    # requests are what counts.
    s.x.set_clipboard_text("end-marker")
    s.x.key("F9")
    wait_until(lambda: "/play?u=end-marker" in s.plays_since(mark), PLAY_TIMEOUT,
               "the end marker's play")
    expect_equal(len(s.keys_since(mark)), 3, "key endpoint requests (two presses and the marker)")


@case
def f8_plays_nothing(s):
    s.x.set_clipboard_text("abc def")
    mark = s.mark()
    s.x.key("F8")
    s.x.key("ctrl+F8")
    s.expect_nothing_more(mark, [])


@case
def f9_plays_while_another_client_has_focus(s):
    other = make_torrent(s.workdir, "focus-holder")
    _, window, _ = s.start_drag_source([other])
    s.x.run("xdotool", "windowfocus", "--sync", str(window))
    expect_equal(s.x.focused_window(), window, "focused window")
    s.press_and_expect("abc def", "F9", "abc%20def")
    expect_equal(s.x.focused_window(), window, "focused window after F9")


@case
def gbk_clipboard_plays_gbk_bytes(s):
    mark = s.press_and_expect("中文", "F9", "%D6%D0%CE%C4")
    s.expect_nothing_more(mark, ["/play?u=%D6%D0%CE%C4"])


@case
def image_clipboard_plays_prefix_alone(s):
    output = os.path.join(s.workdir, "image-clipboard.log")
    s.processes.start([s.options.image_clipboard], env=s.x.env, stdout=open(output, "wb"),
                      stderr=subprocess.STDOUT)
    wait_until(lambda: b"ready" in open(output, "rb").read(), WINDOW_TIMEOUT,
               "the image clipboard helper")
    wait_until(lambda: s.x.clipboard_targets() and "UTF8_STRING" not in s.x.clipboard_targets()
               and "image/png" in s.x.clipboard_targets(), PLAY_TIMEOUT,
               "the clipboard to offer a picture and no text")
    mark = s.mark()
    s.x.key("F9")
    expect_equal(s.wait_for_plays(mark, 1), ["/play?u="], "play requests")


@case
def key_request_carries_default_headers(s):
    mark = s.press_and_expect("abc def", "F9", "abc%20def")
    key = s.keys_since(mark)
    expect_equal(len(key), 1, "key endpoint requests")
    expect_equal(key[0].method, "GET", "key request method")
    expect_equal(key[0].version, "HTTP/1.1", "key request version")
    endpoint = f"http://127.0.0.1:{s.options.port}/key"
    for name, value in (("Referer", endpoint), ("Accept", "*/*"), ("Accept-Language", "zh-cn"),
                        ("Content-Type", "application/x-www-form-urlencoded")):
        expect_equal(key[0].header(name), value, f"{name} line of the key request")
    expect_equal(key[0].header("User-Agent"),
                 "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; NOVUS; .NET CLR 2.0.50727; "
                 ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)", "user agent of the key request")


@case
def torrent_drop_plays_magnet(s):
    torrent = make_torrent(s.workdir, "one")
    mark = s.mark()
    s.drop_files([torrent])
    plays = s.wait_for_plays(mark, 1)
    expect_equal(plays, ["/play?u=" + MAGNET_ENCODED + torrent_info_hash(torrent)],
                 "play requests after the drop")
    s.expect_nothing_more(mark, plays)


@case
def three_torrents_play_in_order(s):
    torrents = [make_torrent(s.workdir, name) for name in ("first", "second", "third")]
    expected = ["/play?u=" + MAGNET_ENCODED + torrent_info_hash(t) for t in torrents]
    mark = s.mark()
    s.drop_files(torrents)
    # All three are played inside the one drop, so the browser may abandon the first two
    # pages before it asks for them; what it does ask for comes in the drop's order and ends
    # with the third. The key endpoint is asked once per torrent.
    wait_until(lambda: len(s.keys_since(mark)) >= 3, PLAY_TIMEOUT, "three key requests")
    plays = wait_until(lambda: (p := s.plays_since(mark)) and p[-1] == expected[2] and p,
                       PLAY_TIMEOUT, "the third torrent's play page")
    positions = [expected.index(p) if p in expected else -1 for p in plays]
    if -1 in positions or positions != sorted(set(positions)):
        raise E2EError(f"plays out of the drop's order: {plays}, expected a part of {expected}")
    s.expect_nothing_more(s.mark(), [])
    expect_equal(len(s.keys_since(mark)), 4, "key requests (three torrents and the marker)")


@case
def mixed_drop_plays_only_torrents(s):
    torrent = make_torrent(s.workdir, "only")
    text_file = os.path.join(s.workdir, "notes.txt")
    upper = os.path.join(s.workdir, "upper.TORRENT")
    for path in (text_file, upper):
        with open(path, "w") as out:
            out.write("not a torrent\n")
    mark = s.mark()
    s.drop_files([text_file, torrent, upper])
    plays = s.wait_for_plays(mark, 1)
    expect_equal(plays, ["/play?u=" + MAGNET_ENCODED + torrent_info_hash(torrent)],
                 "play requests after the drop")
    s.expect_nothing_more(mark, plays)


@case
def resize_keeps_page_filling_window(s):
    s.press_and_expect("abc def", "F9", "abc%20def")
    for size in ((800, 480), (1100, 760), (560, 360)):
        if size != (800, 480):
            s.x.run("xdotool", "windowsize", "--sync", str(s.window), str(size[0]),
                    str(size[1]))
        wait_until(lambda: s.x.geometry(s.window)[2:] == size, PLAY_TIMEOUT,
                   f"the window to be {size[0]}x{size[1]}")
        try:
            wait_until(s.page_fills_window, PLAY_TIMEOUT, f"the page to fill {size}")
        except E2EError as error:
            raise E2EError(f"{error}: {s.describe_page_pixels()}") from None


@case
def window_has_exact_caption_and_size(s):
    expect_equal(s.x.window_name(s.window), CAPTION, "window name")
    expect_equal(s.x.window_property(s.window, "_NET_WM_NAME"),
                 f'_NET_WM_NAME(UTF8_STRING) = "{CAPTION}"', "_NET_WM_NAME")
    x, y, w, h = s.x.geometry(s.window)
    expect_equal((w, h), (800, 480), "window size")
    expect_equal((x, y), (50, 50), "window position")


@case
def closing_window_ends_program(s):
    s.press_and_expect("abc def", "F9", "abc%20def")
    s.x.run(s.options.close_window, str(s.window))
    try:
        code = s.program.wait(EXIT_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise E2EError(f"the program still runs {EXIT_TIMEOUT} s after its window was closed")
    expect_equal(code, 0, "exit code")
    expect_equal(s.x.find_windows(CAPTION_REGEX, visible=False), [], "windows left")


# Torrents, streamed by the service from a local swarm -------------------------------------------

# A loaded two-core machine makes WebKit and GStreamer slow to start; playing takes far less.
TORRENT_PLAY_TIMEOUT = 90


def swarm_service_args(s, seeder_port, *extra):
    return ["--peer", f"127.0.0.1:{seeder_port}", "--no-dht", "--no-default-trackers",
            "--listen-address", "127.0.0.1",
            "--download-dir", os.path.join(s.workdir, "downloads"), *extra]


def seed_test_movie(s):
    content = media_folder(s.options.swarm, s.options.media_cache)
    torrent = os.path.join(s.workdir, "Test Movie.torrent")
    seeder = Seeder(s.processes, s.options.swarm, s.workdir).start(content, torrent,
                                                                   "--piece-size", "32768")
    s.restart_service(swarm_service_args(s, seeder.port))
    return torrent, seeder


def largest_video_index(content_torrent_order=("readme.txt", "trailer.webm", "clip.mp4")):
    """clip.mp4 is the largest video; the torrent lists the folder's files by name."""
    return content_torrent_order.index("clip.mp4")


def played_to(s, seconds, file_index):
    def enough(kind, fields):
        return (kind == "playing" and (fields.get("time") or 0) >= seconds and
                fields.get("file") == file_index)

    return s.wait_for_event(f"the page to play file {file_index} to {seconds} s", enough,
                            TORRENT_PLAY_TIMEOUT)


@case
def torrent_drop_plays_largest_video(s):
    torrent, seeder = seed_test_movie(s)
    s.drop_files([torrent])
    _, fields = played_to(s, 1.0, largest_video_index())
    expect_equal(fields["hash"], seeder.info_hash, "info hash of the playing torrent")
    errors = [e.fields for e in s.service.events() if e["type"] == "error"]
    expect_equal(errors, [], "error events")


@case
def torrent_seek_to_80_percent_plays_from_there(s):
    torrent, _ = seed_test_movie(s)
    s.drop_files([torrent])
    _, fields = played_to(s, 1.0, largest_video_index())
    duration = fields.get("duration") or 0
    if duration <= 5:
        raise E2EError(f"the test movie should last about 12 s, the page says {duration}")
    # The number keys jump to that tenth of the video.
    s.x.run("xdotool", "windowfocus", "--sync", str(s.window))
    s.x.key("8")
    s.wait_for_event("the seek event", lambda kind, f: kind == "seek", PLAY_TIMEOUT)
    target = 0.8 * duration

    def after_seek():
        events = s.service.events()
        seek = max(i for i, e in enumerate(events) if e["type"] == "seek")
        return [e.fields for e in events[seek + 1:] if e["type"] == "playing"]

    # Played from there, not reached by playing on: the first report after the seek is already
    # at the new position, and a later one shows the playback going on from it.
    wait_until(lambda: any((f.get("time") or 0) >= target + 0.5 for f in after_seek()),
               TORRENT_PLAY_TIMEOUT, f"playing past {target + 0.5:.1f} s after the seek")
    first = after_seek()[0].get("time") or 0
    if first < target - 0.5:
        raise E2EError(f"the first position after the seek was {first} s, not near {target:.1f}")


@case
def torrent_without_video_lists_its_files(s):
    notes = os.path.join(s.workdir, "notes")
    os.makedirs(notes)
    from importlib.machinery import SourceFileLoader
    swarm = SourceFileLoader("torrent_swarm", s.options.swarm).load_module()
    content = swarm.make_text_only(notes)
    torrent = os.path.join(s.workdir, "Notes.torrent")
    seeder = Seeder(s.processes, s.options.swarm, s.workdir).start(content, torrent)
    s.restart_service(swarm_service_args(s, seeder.port))
    s.drop_files([torrent])
    _, fields = s.wait_for_event("the page to say there is nothing to play",
                                 lambda kind, f: kind == "error", TORRENT_PLAY_TIMEOUT)
    reason = fields.get("reason", "")
    for expected in ("No playable file", "chapter1.txt", "chapter2.txt"):
        if expected not in reason:
            raise E2EError(f"the error should name {expected!r}: {reason!r}")


SUBTITLE_CUES = {
    # language: (file in the torrent, its bytes, the first cue's text and start)
    "zh-Hans": ("Subbed.Movie.chs.srt",
                "1\r\n00:00:02,000 --> 00:00:04,000\r\n第一句字幕：你好，世界\r\n\r\n"
                "2\r\n00:00:05,000 --> 00:00:07,000\r\n第二句字幕：再见\r\n".encode("gbk"),
                "第一句字幕：你好，世界", 2.0),
    "en": ("Subs/Subbed.Movie.en.ass",
           ("[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
            "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
            "Dialogue: 0,0:00:06.00,0:00:08.00,Default,,0,0,0,,Later line\n"
            "Dialogue: 0,0:00:03.00,0:00:05.50,Default,,0,0,0,,{\\i1}The English track{\\i0}\\Nline two\n"
            ).encode("utf-8"),
           "<i>The English track</i>\nline two", 3.0),
}


def save_screenshot(s, name):
    """The window as it is, into $MIRAVUE_E2E_SCREENSHOTS (the docs pictures) when that is set."""
    shot = os.path.join(s.workdir, name)
    s.x.save_window_png(s.window, shot)
    if os.environ.get("MIRAVUE_E2E_SCREENSHOTS"):
        shutil.copy(shot, os.path.join(os.environ["MIRAVUE_E2E_SCREENSHOTS"], name))


@case
def torrent_subtitles_show_at_their_time(s):
    """A film with a GBK SubRip beside it and a SubStation file in its Subs folder, on a
    Chinese desktop: both are the page's tracks, the Chinese one is shown, each first cue
    becomes active when the film reaches its time, and H moves the cues 100 ms later each."""
    s.program_language = "zh_CN"
    s.processes.stop(s.program)
    s.start_program()
    source = media_folder(s.options.swarm, s.options.media_cache)
    content = os.path.join(s.workdir, "Subbed Movie")
    os.makedirs(os.path.join(content, "Subs"))
    shutil.copy(os.path.join(source, "clip.mp4"), os.path.join(content, "Subbed.Movie.mp4"))
    for name, data, _, _ in SUBTITLE_CUES.values():
        with open(os.path.join(content, name), "wb") as out:
            out.write(data)
    torrent = os.path.join(s.workdir, "Subbed Movie.torrent")
    seeder = Seeder(s.processes, s.options.swarm, s.workdir).start(content, torrent,
                                                                   "--piece-size", "32768")
    s.restart_service(swarm_service_args(s, seeder.port))
    s.drop_files([torrent])
    _, listed = s.wait_for_event("the subtitle tracks", lambda kind, f: kind == "subtitles",
                                 TORRENT_PLAY_TIMEOUT)
    expect_equal((listed.get("count"), listed.get("desktop"), listed.get("shown")),
                 (2, "zh", "zh-Hans"), "subtitle tracks, desktop language, track shown")

    def cue_event(language, after=0):
        def match():
            events = s.service.events()[after:]
            return next((e.fields for e in events
                         if e["type"] == "cue" and e.fields.get("language") == language), None)
        return wait_until(match, TORRENT_PLAY_TIMEOUT, f"a {language} cue")

    def expect_cue(cue, language, text, start, shown):
        expect_equal((cue.get("text"), round(cue.get("start") or 0, 3), cue.get("shown")),
                     (text, start, shown), f"the {language} cue (text, start, shown)")
        at = cue.get("time") or 0
        # Active once the film reaches the cue: not before, and within a second of it.
        if not start - 0.05 <= at <= start + 1.0:
            raise E2EError(f"the {language} cue became active at {at:.2f} s, not at {start} s")

    for language, (_, _, text, start) in SUBTITLE_CUES.items():
        expect_cue(cue_event(language), language, text, start, language == "zh-Hans")
    # The English cue comes a second into the Chinese one, which is on the screen by then.
    save_screenshot(s, "torrent-subtitles.png")

    # Three steps later, then back to the start: the first cue comes 300 ms later than before.
    s.x.run("xdotool", "windowfocus", "--sync", str(s.window))
    for _ in range(3):
        s.x.key("h")
    s.wait_for_event("the offset at +300 ms",
                     lambda kind, f: kind == "subtitle-offset" and f.get("offset") == 300,
                     PLAY_TIMEOUT)
    s.x.key("0")
    s.wait_for_event("the seek to the start", lambda kind, f: kind == "seek", PLAY_TIMEOUT)
    seek = max(i for i, e in enumerate(s.service.events()) if e["type"] == "seek")
    _, _, text, start = SUBTITLE_CUES["zh-Hans"]
    expect_cue(cue_event("zh-Hans", seek + 1), "zh-Hans", text, start + 0.3, True)


@case
def series_plays_on_and_back_and_resumes_where_left(s):
    """Three episodes whose torrent lists E10 before E2: E2 follows E1 by itself (and was
    fetched near E1's end), a new page starts at the episode played last, and P goes back."""
    result = subprocess.run([s.options.swarm, "series", s.options.media_cache], check=True,
                            capture_output=True, timeout=600)
    content = result.stdout.decode().strip()
    torrent = os.path.join(s.workdir, "Show.torrent")
    seeder = Seeder(s.processes, s.options.swarm, s.workdir).start(content, torrent,
                                                                   "--piece-size", "16384")
    s.restart_service(swarm_service_args(s, seeder.port))
    listed = subprocess.run([s.options.swarm, "files", torrent], check=True, capture_output=True,
                            timeout=60).stdout.decode().split("\n")
    e1, e2 = listed.index("Show E1.mp4"), listed.index("Show E2.mp4")

    def playing(file_index, after, old_pages=()):
        def match():
            return next((e.fields for e in s.service.events()[after:]
                         if e["type"] == "playing" and e.fields.get("file") == file_index
                         and (e.fields.get("time") or 0) > 0
                         and e.fields.get("page") not in old_pages), None)
        return wait_until(match, TORRENT_PLAY_TIMEOUT, f"file {file_index} playing")

    def index_of(kind, after=0):
        def found():
            events = s.service.events()
            return next((i for i, e in enumerate(events) if i >= after and e["type"] == kind),
                        None)
        return wait_until(found, TORRENT_PLAY_TIMEOUT, f"a {kind} event")

    s.drop_files([torrent])
    playing(e1, 0)
    ended = index_of("ended")
    prefetch = index_of("prefetch")
    expect_equal(s.service.events()[prefetch].fields.get("next"), e2, "the file fetched ahead")
    if prefetch > ended:
        raise E2EError("the next episode was not fetched before the first one ended")
    playing(e2, ended)

    # As after a restart: the torrent opened anew starts at the episode played last.
    mark = len(s.service.events())
    old_pages = {e.fields.get("page") for e in s.service.events()}
    s.restart_service(swarm_service_args(s, seeder.port))
    s.drop_files([torrent])
    # The first page may still report a moment longer; the new one is another page.
    playing(e2, mark, old_pages)
    s.x.run("xdotool", "windowfocus", "--sync", str(s.window))
    s.x.key("p")
    back = index_of("previous", mark)
    # From E2 that is E1; should E2 have ended first under a heavy load, the page was on E10,
    # and before that comes E2: either way the episode before the one the key was pressed in.
    order = [listed.index(name) for name in ("Show E1.mp4", "Show E2.mp4", "Show E10.mp4")]
    pressed_in = s.service.events()[back].fields.get("file")
    if pressed_in not in order[1:]:
        raise E2EError(f"P was pressed in file {pressed_in}, which has no previous episode")
    playing(order[order.index(pressed_in) - 1], back)


@case
def torrent_without_seeder_says_no_peers(s):
    torrent = make_torrent(s.workdir, "lonely")
    no_peers_after = 5
    s.restart_service(swarm_service_args(s, unused_port(), "--no-peers-after",
                                         str(no_peers_after)))
    dropped = time.time()
    s.drop_files([torrent])
    _, fields = s.wait_for_event("the no-peers message", lambda kind, f: kind == "error",
                                 TORRENT_PLAY_TIMEOUT)
    waited = time.time() - dropped
    if not fields.get("reason", "").startswith("No peers found after 5 seconds"):
        raise E2EError(f"unexpected reason: {fields.get('reason')!r}")
    # Bounded: the option's wait, plus the page's start and a poll or two.
    if waited > no_peers_after + 30:
        raise E2EError(f"the message took {waited:.1f} s")
# Playing media ------------------------------------------------------------------------------


def expect_played(s, mark, kind, audio=True):
    """Playback reached a second without any click: a `playing` event came, then one at 1 s or
    later, unpaused, unmuted, with sound where the fixture has sound."""
    event = s.wait_for_playback(mark)
    events = s.events_since(mark)
    if not any(e["type"] == "playing" for e in events):
        raise E2EError(f"no playing event: {[e.fields for e in events]}")
    expect_equal(event["kind"], kind, "kind of media the page played")
    expect_equal(event["paused"], False, "paused at 1 s")
    expect_equal(event["muted"], False, "muted at 1 s")
    if audio:
        # Sound is decoded a little after the picture starts: give it the rest of the clip.
        def audible():
            return next((e for e in s.events_since(mark)
                         if e["type"] in ("time", "playing") and e["audio"]), None)

        try:
            event = wait_until(audible, 10, "the page to report sound", interval=0.1)
        except E2EError:
            raise E2EError(f"no sound reported: {[e.fields for e in s.events_since(mark)]}") \
                from None
    print(f"played: {event.fields}")
    return event


def play_fixture(s, path, kind, audio=True):
    mark = s.press_f9_on(s.media_url(path))
    return expect_played(s, mark, kind, audio)


@case
def plays_mp4_h264_aac(s):
    play_fixture(s, "clip.mp4", "video")


@case
def plays_of_all_kinds_keep_nothing_of_the_last(s):
    """Twenty plays of five kinds of media, each page replacing the last: the web process holds
    no more descriptors after them than after the first five (each earlier page was kept for a
    way back that the program does not have, with a session-bus connection of its media)."""
    addresses = [s.media_url(path) for path in
                 ("clip.mp4", "hls/stream.m3u8", "dash/stream.mpd", "tone.mp3", "clip.webm")]

    def play(address):
        mark = s.press_f9_on(address)
        wait_until(lambda: any(e["type"] == "playing" for e in s.events_since(mark)),
                   PLAYBACK_TIMEOUT, f"{address} to play")

    for address in addresses:
        play(address)
    web = web_process(s.program.pid)
    before = (sample(web) or {}).get("fds")
    for _ in range(3):
        for address in addresses:
            play(address)
    after = (sample(web) or {}).get("fds")
    if before is None or after is None or web_process(s.program.pid) != web:
        raise E2EError("the web process should have lasted through the plays")
    print(f"web process descriptors: {before} after 5 plays, {after} after 20")
    # A page's own come and go; fifteen kept pages held fifteen more.
    if after > before + 4:
        raise E2EError(f"the web process held {before} descriptors after 5 plays and {after} "
                       "after 20")


@case
def direct_link_shows_the_subtitles_beside_it(s):
    """A copied film's address with a Windows-1251 SubRip file of the same name beside it: the
    file is the page's track, shown, and its first cue becomes active at its time."""
    mark = s.press_f9_on(s.media_url("subbed/Film.mp4"))

    def event(kind):
        def match():
            return next((e.fields for e in s.events_since(mark) if e["type"] == kind), None)
        return wait_until(match, PLAY_TIMEOUT, f"a {kind} event")

    listed = event("subtitles")
    expect_equal((listed.get("count"), listed.get("shown")), (1, "Subtitles (SubRip)"),
                 "subtitle tracks and the track shown")
    cue = event("cue")
    expect_equal((cue.get("text"), round(cue.get("start") or 0, 3), cue.get("shown")),
                 ("Привет, мир", 1.0, True), "the first cue (text, start, shown)")
    if not 0.95 <= (cue.get("time") or 0) <= 2.0:
        raise E2EError(f"the cue became active at {cue.get('time')} s, not at 1 s")


@case
def keys_work_without_a_click(s):
    """Space, Right, M, > and F change the player at once, with no click into the page first."""
    mark = s.press_f9_on(s.media_url("long.mp4"))
    expect_played(s, mark, "video")
    s.x.run("xdotool", "windowfocus", "--sync", str(s.window))

    def after(key, kind, check, what):
        before = len(s.service.events())
        s.x.key(key)

        def match():
            return next((e.fields for e in s.service.events()[before:]
                         if e["type"] == kind and check(e.fields)), None)
        try:
            return wait_until(match, PLAY_TIMEOUT, f"{what} after {key}")
        except E2EError as error:
            seen = [(e["type"], e.fields.get("time"), e.fields.get("paused"))
                    for e in s.events_since(mark)]
            raise E2EError(f"{error}; events since the play: {seen}") from None

    paused = after("space", "pause", lambda f: f.get("paused") is True, "the pause")
    at = paused.get("time") or 0
    after("Right", "seek", lambda f: f.get("by") == 5, "a skip of 5 s")
    # The position after the skip: 5 s on from where it was paused.
    moved = after("m", "volume", lambda f: f.get("muted") is True, "muted sound")
    if not at + 4.5 <= (moved.get("time") or 0) <= at + 5.5:
        raise E2EError(f"paused at {at:.2f} s, the skip left it at {moved.get('time')} s")
    after("greater", "speed", lambda f: f.get("speed") == 1.25, "a speed of 1.25")
    after("less", "speed", lambda f: f.get("speed") == 1, "the speed back at 1")
    after("f", "fullscreen", lambda f: f.get("on") is True, "full screen")
    # Playing again: whether the element says "playing" or first "waiting" for the data at
    # its new position, its reports go on unpaused.
    resumed = after("space", "time", lambda f: f.get("paused") is False, "playing again")
    if (resumed.get("time") or 0) < at + 5:
        raise E2EError(f"after the skip the playback went on from {resumed.get('time')} s")


@case
def f9_again_resumes_where_it_stopped(s):
    """A film played to 0:05, then F9 on it again: the new page starts where the old one was,
    says so, and the history file on disk names it."""
    url = s.media_url("long.mp4")
    mark = s.press_f9_on(url)

    def reported_at(seconds, since):
        def match():
            return next((e.fields for e in s.events_since(since)
                         if e["type"] in ("time", "playing") and e.fields.get("history")
                         and (e.fields.get("time") or 0) >= seconds), None)
        return wait_until(match, PLAY_TIMEOUT, f"a position report at {seconds} s or later")

    reported_at(5.0, mark)
    again = s.press_f9_on(url)
    last = [e.fields.get("time") for e in s.events_since(mark)[:again - mark]
            if e.fields.get("history")][-1]
    resumed = wait_until(lambda: next((e.fields for e in s.events_since(again)
                                       if e["type"] == "resumed"), None),
                         PLAY_TIMEOUT, "the resumed event")
    at = resumed.get("at") or 0
    if abs(at - last) > 1.0:
        raise E2EError(f"the first page was last at {last:.2f} s, the new one resumed at {at}")
    # It plays on from there, not from the start.
    reported_at(at + 0.5, again)
    with open(os.path.join(s.workdir, "xdg-state", "miravue", "history.json"), encoding="utf-8") \
            as stored:
        plays = json.load(stored)["plays"]
    expect_equal(plays[0]["address"], url, "the newest play in the history file")


def page_events(s, mark, what):
    """The events of the first player page that said it was there after `mark`: a page
    before it may still send its last reports."""
    first = wait_until(lambda: next((e for e in s.events_since(mark) if e["type"] == "page"),
                                    None), PLAY_TIMEOUT, f"the page of {what}")
    page = first.fields.get("page")
    return lambda: [e for e in s.events_since(mark) if e.fields.get("page") == page]


def page_event(s, events, kind, check=lambda f: True, what=None):
    """The first of the page's events of `kind` that passes `check`, waited for."""
    def match():
        return next((e.fields for e in events() if e["type"] == kind and check(e.fields)), None)

    try:
        return wait_until(match, PLAY_TIMEOUT, what or f"a {kind} event")
    except E2EError as error:
        seen = [(e["type"], e.fields.get("time")) for e in events()]
        raise E2EError(f"{error}; the page's events: {seen}") from None


def played_elsewhere(s):
    """Another address played in between, as a viewer moves on and comes back."""
    other = s.press_f9_on(s.media_url("clip.webm"))
    page_event(s, page_events(s, other, "the clip between"), "playing")


@case
def f9_again_shows_nothing_before_where_it_stopped(s):
    """A film watched to 0:06, another address, then F9 on the film again: the new page's
    very first position is 0:05 or later, never its start."""
    url = s.media_url("long.mp4")
    first = page_events(s, s.press_f9_on(url), "the first play")
    page_event(s, first, "time", lambda f: f.get("history") and (f.get("time") or 0) >= 6.0,
               "a position report at 0:06")
    played_elsewhere(s)
    again = page_events(s, s.press_f9_on(url), "the play again")
    page_event(s, again, "time", lambda f: (f.get("time") or 0) >= 7.0, "playing on past 0:07")
    times = [(e["type"], e.fields.get("time")) for e in again()
             if e.fields.get("time") is not None]
    if not times or any(time < 5.0 for _, time in times):
        raise E2EError(f"positions the page reported, in order: {times}")


@case
def hls_played_again_keeps_its_language_subtitles_and_offset(s):
    """An HLS stream of two audio languages and two subtitle tracks: French, the German
    subtitles and +0.3 s chosen, played again after another address, it comes back with all
    three before its first frame."""
    url = s.media_url("hls-multi/master.m3u8")
    first = page_events(s, s.press_f9_on(url), "the first play")
    page_event(s, first, "subtitles", lambda f: f.get("count") == 2, "two subtitle tracks")
    page_event(s, first, "playing")
    s.x.run("xdotool", "windowfocus", "--sync", str(s.window))
    s.x.key("a")
    page_event(s, first, "audio-track", lambda f: f.get("language") == "fr", "French chosen")
    s.x.key("v")
    s.x.key("v")
    page_event(s, first, "subtitles-shown", lambda f: f.get("track") == 1, "German subtitles")
    for _ in range(3):
        s.x.key("h")
    page_event(s, first, "subtitle-offset", lambda f: f.get("offset") == 300, "+0.3 s")

    def kept(f):
        choices = f.get("choices") or {}
        return ((choices.get("audio") or {}).get("language") == "fr" and
                (choices.get("subtitle") or {}).get("language") == "de" and
                choices.get("offset") == 300)

    page_event(s, first, "time", lambda f: f.get("history") and kept(f),
               "a position report with the choices")
    played_elsewhere(s)
    again = page_events(s, s.press_f9_on(url), "the play again")
    shown = page_event(s, again, "subtitles", what="the subtitle tracks again")
    expect_equal((shown.get("shown"), shown.get("offset")), ("de", 300),
                 "subtitles shown and their offset")
    page_event(s, again, "playing")
    switched = [e.fields.get("track") for e in again() if e["type"] == "audio-switched"]
    expect_equal(switched[:1], [1], "the audio track the stream started with")
    page_event(s, again, "subtitle-switched", lambda f: f.get("track") == 1,
               "the German subtitles loaded")
    save_screenshot(s, "choices-kept.png")


@case
def chapters_show_as_marks_and_page_down_goes_to_the_next(s):
    """An MKV and an MP4 of three chapters each: three marks under the player, and Page Down
    lands on the second chapter's start (0:06)."""
    for name in ("chapters.mkv", "chapters.mp4"):
        events = page_events(s, s.press_f9_on(s.media_url(name)), name)
        marks = page_event(s, events, "chapters", what=f"the chapter marks of {name}")
        expect_equal((marks.get("marks"), marks.get("starts")), (3, [0, 6, 13]),
                     f"the marks of {name}")
        page_event(s, events, "playing")
        s.x.run("xdotool", "windowfocus", "--sync", str(s.window))
        before = len(events())
        s.x.key("Next")
        page_event(s, lambda: events()[before:], "chapter",
                   lambda f: f.get("index") == 1 and f.get("by") == "key", "Page Down")
        # The positions the page reports after it went there (one made before the key may
        # still be on its way).
        chapter = next(i for i, e in enumerate(events())
                       if i >= before and e["type"] == "chapter")
        landed = page_event(s, lambda: events()[chapter + 1:], "time",
                            lambda f: f.get("time") is not None, f"a position in {name}")
        if not 6.0 <= landed["time"] < 7.5:
            raise E2EError(f"Page Down in {name} landed at {landed['time']} s")
    # The marks of the second film, once it plays on from its second chapter.
    page_event(s, events, "time", lambda f: (f.get("time") or 0) >= 6.5, "playing on")
    save_screenshot(s, "chapters.png")


@case
def frame_steps_move_the_paused_picture(s):
    """Paused, . five times moves the picture five frames on (a 30 frames a second film), and
    it stays paused."""
    events = page_events(s, s.press_f9_on(s.media_url("long.mp4")), "the film")
    page_event(s, events, "time", lambda f: (f.get("time") or 0) >= 2.0, "two seconds played")
    s.x.run("xdotool", "windowfocus", "--sync", str(s.window))
    s.x.key("space")
    paused = page_event(s, events, "pause", lambda f: f.get("paused") is True, "the pause")
    for _ in range(5):
        s.x.key("period")
    steps = wait_until(lambda: (found := [e.fields for e in events()
                                          if e["type"] == "frame-step"]) and len(found) == 5
                       and found, PLAY_TIMEOUT, "five frame steps")
    moved = steps[-1]["time"] - paused["time"]
    if abs(moved - 5 / 30) > 0.01 or not all(f.get("paused") for f in steps):
        raise E2EError(f"five steps moved the paused film by {moved:.4f} s, not {5 / 30:.4f}")
    save_screenshot(s, "frame-steps.png")


@case
def hls_lists_its_qualities_and_languages_and_switches(s):
    """An HLS stream of two qualities and two audio languages: the page lists both (Auto first),
    and Q and A switch the quality and the language while it plays on."""
    mark = s.press_f9_on(s.media_url("hls-multi/master.m3u8"))

    def event(kind, check=lambda f: True, since=None):
        def match():
            return next((e.fields for e in s.events_since(mark if since is None else since)
                         if e["type"] == kind and check(e.fields)), None)
        try:
            return wait_until(match, PLAY_TIMEOUT, f"a {kind} event")
        except E2EError as error:
            seen = [(e["type"], e.fields.get("time")) for e in s.events_since(mark)]
            raise E2EError(f"{error}; events since the play: {seen}") from None

    tracks = event("tracks", lambda f: len(f.get("audio") or []) == 2)
    expect_equal((tracks.get("qualities"), tracks.get("audio")), (2, ["en", "fr"]),
                 "qualities and audio languages listed")
    event("playing")
    s.x.run("xdotool", "windowfocus", "--sync", str(s.window))
    before = len(s.service.events())
    s.x.key("a")
    expect_equal(event("audio-track", since=before).get("language"), "fr", "the language chosen")
    event("audio-switched", lambda f: f.get("track") == 1, since=before)
    # Auto, then the first quality: 240 lines. hls.js may have started on that level and not
    # yet left it (it has no bandwidth figure at first); then nothing switches, and the level
    # it last switched to is the one chosen.
    before = len(s.service.events())
    s.x.key("q")
    expect_equal(event("quality", since=before).get("level"), 0, "the quality chosen")

    def on_240_lines():
        switches = [e.fields for e in s.events_since(mark) if e["type"] == "level-switched"]
        return switches and switches[-1].get("height") == 240

    wait_until(on_240_lines, PLAY_TIMEOUT, "the stream on its 240-line level")
    # Still playing, not started over.
    event("time", lambda f: f.get("paused") is False, since=len(s.service.events()))
    # Played again, the stream resumes where it was, its menus shown again.
    event("time", lambda f: (f.get("time") or 0) >= 5.0 and f.get("history"), since=before)
    again = s.press_f9_on(s.media_url("hls-multi/master.m3u8"))
    at = event("resumed", since=again).get("at") or 0
    event("tracks", since=again)
    event("time", lambda f: (f.get("time") or 0) > at + 0.5 and f.get("paused") is False,
          since=again)
    save_screenshot(s, "resume-and-tracks.png")


@case
def history_lists_the_last_plays_and_plays_one_again(s):
    """Three plays, then Ctrl+H: the history page lists them newest first, and its first entry
    (key 1) plays again through a one-time /play address the service handed the page."""
    urls = [s.media_url(name) for name in ("long.mp4", "clip.mp4", "clip.webm")]
    for url in urls:
        mark = s.press_f9_on(url)
        wait_until(lambda: next((e for e in s.events_since(mark)
                                 if e["type"] in ("time", "playing") and e.fields.get("history")
                                 and e.fields.get("address") == url), None),
                   PLAY_TIMEOUT, f"a position report of {url}")
    # The log hides the secret: the key endpoint gives it, as it gives the program.
    with urllib.request.urlopen(f"http://127.0.0.1:{s.service.port}/key", timeout=10) as answer:
        prefix = answer.read().decode()
    # A player page of its own (as the program's /play load makes one) opens the history at the
    # one-time address the service gives it.
    with urllib.request.urlopen(prefix, timeout=10) as answer:
        player = answer.read().decode()
    token = re.search(r'<meta name="miravue-page" content="([0-9a-f]{32})">', player).group(1)
    with urllib.request.urlopen(urllib.request.Request(
            f"http://127.0.0.1:{s.service.port}/history/open",
            headers={"X-Miravue-Page": token}), timeout=10) as answer:
        once = json.loads(answer.read().decode())["url"]
    with urllib.request.urlopen(f"http://127.0.0.1:{s.service.port}{once}", timeout=10) as answer:
        page = answer.read().decode()
    order = [page.find(f'<div class="address">{url}</div>') for url in reversed(urls)]
    if -1 in order or order != sorted(order):
        raise E2EError(f"the history page does not list the three plays newest first: {order}")

    mark = s.mark()
    shown = len(s.service.events())
    s.x.run("xdotool", "windowfocus", "--sync", str(s.window))
    s.x.key("ctrl+h")
    listed = wait_until(lambda: next((e.fields for e in s.events_since(shown)
                                      if e["type"] == "history-page"), None),
                        PLAY_TIMEOUT, "the history page")
    if (listed.get("count") or 0) < 3:
        raise E2EError(f"the history page shown lists {listed.get('count')} plays")
    save_screenshot(s, "history.png")
    played = len(s.service.events())
    s.x.key("1")
    # Each entry plays again at a one-time /play address the history page was given.
    try:
        wait_until(lambda: any(re.fullmatch(r"/play\?t=[0-9a-f]{32}", r.target)
                               for r in s.requests_since(mark)), PLAY_TIMEOUT,
                   "the newest play asked for again")
    except E2EError as error:
        asked = [f"{r.method} {r.target}" for r in s.requests_since(mark)]
        raise E2EError(f"{error}; asked since Ctrl+H: {asked}") from None
    s.wait_for_playback(played)


@case
def plays_webm_vp9_opus(s):
    play_fixture(s, "clip.webm", "video")


@case
def plays_mkv_h264_ac3(s):
    play_fixture(s, "clip.mkv", "video")


@case
def plays_mp3_in_audio_player(s):
    play_fixture(s, "tone.mp3", "audio")


@case
def plays_hls_stream(s):
    play_fixture(s, "hls/stream.m3u8", "hls")


@case
def plays_dash_stream(s):
    play_fixture(s, "dash/stream.mpd", "dash")


@case
def plays_web_page_link_through_resolver(s):
    # The page's video answers only with the page as Referer: it plays only when the service
    # relays it with the headers the resolver asked for.
    mark = s.press_f9_on(s.media_url("page.html"))
    expect_played(s, mark, "video")
    relayed = [r for r in s.service.requests() if r.target.startswith("/relay/")]
    if not relayed:
        raise E2EError("the page's video was not relayed by the service")
    if "GET /guarded/clip.mp4" not in s.media.requests():
        raise E2EError("the media server never served the guarded video")


@case
def plays_hls_that_answers_only_to_its_page_through_the_relay(s):
    """A page's HLS stream whose playlists and segments answer only with the page as Referer:
    the service hands the page its playlists rewritten, and fetches every file of the stream
    with the Referer."""
    mark = s.press_f9_on(s.media_url("guarded-hls.html"))
    expect_played(s, mark, "hls")
    relayed = [r.target for r in s.service.requests() if r.target.startswith("/relay/")]
    if not any(re.fullmatch(r"/relay/[0-9a-f]+/[0-9]+", target) for target in relayed):
        raise E2EError(f"the stream's files were not relayed: {relayed}")
    served = s.media.requests()
    for wanted in (r'"GET /guarded-hls/v\d+/index\.m3u8 HTTP/1\.1" 200',
                   r'"GET /guarded-hls/v\d+/seg\d+\.ts HTTP/1\.1" 20[06]',
                   r'"GET /guarded-hls/(en|fr)/seg\d+\.ts HTTP/1\.1" 20[06]'):
        if not re.search(wanted, served):
            raise E2EError(f"the media server served nothing like {wanted}:\n{served[-2000:]}")


@case
def plays_page_whose_json_ld_names_an_flv(s):
    # yt-dlp finds the FLV without naming its codecs; the player plays FLV.
    mark = s.press_f9_on(s.media_url("jsonld.html"))
    expect_played(s, mark, "video")
    if "GET /clip.flv" not in s.media.requests():
        raise E2EError("the page's FLV was never fetched")


@case
def plays_the_player_a_page_embeds_in_a_frame(s):
    # yt-dlp finds nothing on the framing page; the service resolves the framed player and
    # fetches its media as the framing page would, with that page as Referer.
    mark = s.press_f9_on(s.media_url("framing.html"))
    expect_played(s, mark, "video")
    if "GET /guarded/framed.mp4" not in s.media.requests():
        raise E2EError("the framed player's video was never served")


@case
def plays_20kb_address(s):
    url = s.media_url("clip.mp4") + "?signature=" + "a1B2" * 5000
    mark = s.press_f9_on(url)
    expect_played(s, mark, "video")
    plays = [r.target for r in s.service.requests() if r.target.startswith("/play?u=")]
    expect_equal(len(plays[-1]) > 20000, True, "a play request holding the whole address")


@case
def missing_media_says_http_404(s):
    mark = s.press_f9_on(s.media_url("missing.mp4"))
    reason = s.wait_for_error(mark)["reason"]
    if "HTTP 404" not in reason:
        raise E2EError(f"the reason does not name the server's 404: {reason!r}")


@case
def undecodable_media_names_its_type(s):
    mark = s.press_f9_on(s.media_url("nodecoder.mkv"))
    reason = s.wait_for_error(mark)["reason"]
    if "video/x-matroska" not in reason or "decoder" not in reason:
        raise E2EError(f"the reason does not name the undecodable type: {reason!r}")


@case
def page_without_video_says_why(s):
    mark = s.press_f9_on(s.media_url("novideo.html"))
    reason = s.wait_for_error(mark)["reason"]
    if "Unsupported URL" not in reason and "no video" not in reason:
        raise E2EError(f"the reason does not say the page has no video: {reason!r}")


# The desktop's language ---------------------------------------------------------------------


# What a page shows as it is in any language: addresses, file names, names and commands.
AS_IS = [re.compile(p) for p in (
    r"(https?|magnet|ftp):\S+", r"[0-9a-f]{40}", r"[\w.-]+\.(mp4|webm|mkv|txt|torrent|html)\b",
    r"\bTest Movie\b", r"\blonely\b", r"\bMiravue\b", r"\bF9\b", r"\bCtrl\+[A-Z]\b",
    r"\bPage (Up|Down)\b",  # key caps, as printed on the keys
    r"\byt-dlp\b", r"\bHTTP\b", r"\b[KMG]iB\b", r"\bMbit/s\b", r"\bMEDIA_ERR_\w+")]
CJK = re.compile(r"[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]")


def pages_in_desktop_language(s, locale, screenshots):
    """With the desktop in `locale`, what the viewer reads on each page once its scripts ran,
    as the page reports it with its playback events: {page: text}."""
    s.program_language = locale
    s.processes.stop(s.program)
    s.start_program()
    texts = {}

    def shown(mark, kind, what, check=lambda f: True):
        def match():
            return next((e.fields["shown"] for e in s.events_since(mark)
                         if e["type"] == kind and e.fields.get("shown") and check(e.fields)),
                        None)
        return wait_until(match, TORRENT_PLAY_TIMEOUT, what)

    url = s.media_url("long.mp4")
    mark = s.press_f9_on(url)
    texts["player"] = shown(mark, "playing", "the playing player page")
    # Remembered for the history once the page has reported where it is.
    wait_until(lambda: next((e for e in s.events_since(mark)
                             if e.fields.get("history") and e.fields.get("address") == url),
                            None), PLAY_TIMEOUT, "a position report for the history")
    if screenshots:
        # Once frames have come for a while, so that the picture has the film in it.
        wait_until(lambda: next((e for e in s.events_since(mark) if e["type"] == "time" and
                                 (e.fields.get("time") or 0) >= 2), None),
                   PLAYBACK_TIMEOUT, "two seconds played")
        save_screenshot(s, f"player-{locale}.png")
    s.x.run("xdotool", "windowfocus", "--sync", str(s.window))
    mark = len(s.service.events())
    s.x.key("question")
    texts["keys help"] = shown(mark, "keys-help", "the list of keys")
    mark = len(s.service.events())
    s.x.key("ctrl+h")
    texts["history"] = shown(mark, "history-page", "the history page")
    if screenshots:
        # The page reports itself before the window has painted it, while the film and the
        # keys help behind it are still on the screen: the history page is still, the film
        # was not, so two screens alike mean it is there.
        last = [None]

        def still():
            now = s.x.screenshot()
            alike, last[0] = now.same(last[0]), now
            return alike
        wait_until(still, PLAY_TIMEOUT, "the history page on the screen")
        save_screenshot(s, f"history-{locale}.png")
    mark = s.press_f9_on(s.media_url("missing.mp4"))
    texts["error"] = shown(mark, "error", "the page of an address that answers 404")
    mark = s.press_f9_on(s.media_url("novideo.html"))
    texts["error with details"] = shown(mark, "error", "the page of a page with no video")

    torrent, _ = seed_test_movie(s)
    mark = len(s.service.events())
    s.drop_files([torrent])
    texts["torrent"] = shown(mark, "playing", "the playing torrent page")
    if screenshots:
        played_to(s, 2.0, largest_video_index())
        save_screenshot(s, f"torrent-{locale}.png")
    s.restart_service(swarm_service_args(s, unused_port(), "--no-peers-after", "5"))
    mark = len(s.service.events())
    s.drop_files([make_torrent(s.workdir, "lonely")])
    texts["torrent without peers"] = shown(mark, "error", "the no-peers message")
    return texts


def leftover(text):
    for kept in AS_IS:
        text = kept.sub(" ", text)
    return text


@case
def chinese_desktop_reads_chinese(s):
    """The desktop in zh_CN.UTF-8: the player page, the keys help, the history, an error with
    its details, and the torrent page at its stages say everything in Chinese."""
    texts = pages_in_desktop_language(s, "zh_CN", screenshots=True)
    wanted = {"player": "正在播放", "keys help": "播放/暂停", "history": "清空播放记录",
              "error": "媒体服务器返回 HTTP 404（未找到）", "error with details": "详细信息",
              "torrent": "个节点", "torrent without peers": "5 秒内没有找到任何节点"}
    for page, text in texts.items():
        print(f"{page}: {text!r}")
        english = re.findall(r"[A-Za-z]{2,}", leftover(text))
        if english or wanted[page] not in text:
            raise E2EError(f"the {page} page is not all Chinese (English: {english}, "
                           f"looked for {wanted[page]!r}): {text!r}")


@case
def english_desktop_reads_no_chinese(s):
    """The same pages with the desktop in en_US.UTF-8: no Chinese outside addresses and file
    names."""
    texts = pages_in_desktop_language(s, "en_US", screenshots=False)
    for page, text in texts.items():
        print(f"{page}: {text!r}")
        if CJK.search(leftover(text)) or not re.search(r"[A-Za-z]{3,}", text):
            raise E2EError(f"the {page} page is not in English: {text!r}")


@case
def second_start_raises_first_and_exits(s):
    _, other, _ = s.start_drag_source([make_torrent(s.workdir, "cover")], where=(60, 60))
    s.x.run("xdotool", "windowraise", str(other))
    wait_until(lambda: (o := s.x.stacking_order()).index(other) > o.index(s.window), PLAY_TIMEOUT,
               "the other window to cover Miravue's")
    code, output = s.run_again()
    expect_equal(code, 0, f"exit code of the second start (output: {output!r})")
    wait_until(lambda: (o := s.x.stacking_order()).index(s.window) > o.index(other), PLAY_TIMEOUT,
               "Miravue's window to come on top")
    expect_equal(s.x.find_windows(CAPTION_REGEX, visible=False), [s.window], "Miravue windows")
    expect_equal(s.program.poll(), None, "exit code of the first instance")
    # The first instance still plays, and only once per press.
    mark = s.press_and_expect("abc def", "F9", "abc%20def")
    s.expect_nothing_more(mark, ["/play?u=abc%20def"])


def remote_play_plays_clipboard(s, command):
    s.x.set_clipboard_text("abc def")
    mark = s.mark()
    code, output = s.run_again(command=command)
    expect_equal(code, 0, f"exit code of {command[-1]} (output: {output!r})")
    expect_equal(s.wait_for_plays(mark, 1), ["/play?u=abc%20def"], "play requests")
    expect_equal(s.x.find_windows(CAPTION_REGEX, visible=False), [s.window], "Miravue windows")
    s.expect_nothing_more(mark, ["/play?u=abc%20def"])


@case
def play_clipboard_option_plays_in_running_instance(s):
    remote_play_plays_clipboard(s, [s.options.program, "--play-clipboard"])


@case
def gapplication_action_plays_clipboard(s):
    remote_play_plays_clipboard(s, ["gapplication", "action", APP_ID, "play-clipboard"])


@case
def play_clipboard_option_starts_miravue_when_none_runs(s):
    s.processes.stop(s.program)
    expect_equal(s.x.find_windows(CAPTION_REGEX, visible=False), [], "Miravue windows")
    s.x.set_clipboard_text("abc def")
    mark = s.mark()
    s.start_program("--play-clipboard")
    expect_equal(s.wait_for_plays(mark, 1), ["/play?u=abc%20def"], "play requests")
    expect_equal(s.program.poll(), None, "exit code of the started Miravue")
    # What desktops match the window to its desktop entry by.
    expect_equal(s.x.window_property(s.window, "WM_CLASS"),
                 'WM_CLASS(STRING) = "miravue", "miravue"', "WM_CLASS")
    expect_equal(s.x.window_property(s.window, "_GTK_APPLICATION_ID"),
                 f'_GTK_APPLICATION_ID(UTF8_STRING) = "{APP_ID}"', "application id")
    s.expect_nothing_more(mark, ["/play?u=abc%20def"])


@case
def x11_hot_key_is_x_record(s):
    expect_equal(s.program_says().count("global hot key: X RECORD (X11 display)"), 1,
                 "debug lines naming the hot key")
    x, y, w, h = s.placed_geometry()
    expect_equal(same_colour(s.x.screenshot().pixel(x + 6, y + h - 6), NOTICE_BACKGROUND), False,
                 "a notice at the window's foot")


@case(xvfb_args=("-extension", "RECORD"))
def no_hot_key_shows_notice_once_and_keeps_playing(s):
    wait_until(lambda: "global hot key: none (X11 display without RECORD)" in s.program_says(),
               PLAY_TIMEOUT, "the debug line naming no hot key")
    x, y, w, h = s.placed_geometry()
    wait_until(lambda: same_colour(s.x.screenshot().pixel(x + 6, y + h - 6), NOTICE_BACKGROUND),
               PLAY_TIMEOUT, "the notice at the window's foot")
    s.x.save_window_png(s.window, os.path.join(s.workdir, "notice.png"))
    if os.environ.get("MIRAVUE_E2E_KEEP"):
        s.x.save_window_png(s.window, os.environ["MIRAVUE_E2E_KEEP"])
    # F9 goes nowhere, the desktop's own key still plays.
    s.x.set_clipboard_text("abc def")
    mark = s.mark()
    s.x.key("F9")
    code, output = s.run_again("--play-clipboard")
    expect_equal(code, 0, f"exit code of --play-clipboard (output: {output!r})")
    expect_equal(s.wait_for_plays(mark, 1), ["/play?u=abc%20def"], "play requests")
    expect_equal(len(s.keys_since(mark)), 1, "key requests (F9 must not have played)")
    expect_equal(s.program.poll(), None, "exit code of the program")


# Another user's program on the key endpoint's port: it accepts and tells what it received.
FOREIGN_LISTENER = r"""
import socket, sys, time
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
deadline = time.monotonic() + 30
while True:  # the service that held the port is going away
    try:
        listener.bind(("127.0.0.1", int(sys.argv[1])))
        break
    except OSError:
        if time.monotonic() > deadline:
            raise
        time.sleep(0.1)
listener.listen()
print("listening", flush=True)
while True:
    connection, _ = listener.accept()
    print("connection", flush=True)
    connection.settimeout(5)
    try:
        print("received", connection.recv(65536)[:300], flush=True)
    except OSError:
        pass
    connection.close()
"""
SKIPPED = 77  # ctest's SKIP_RETURN_CODE for this case
NOBODY_UID = 65534


@case
def port_held_by_another_user_hears_nothing(s):
    if os.geteuid() != 0:
        # A user namespace maps its root back to the caller's own uid, so it makes no second
        # user that the kernel would name: only root can start a listener of another uid.
        print("skipped: a listener of another user needs root", file=sys.stderr)
        sys.exit(SKIPPED)
    s.processes.stop(s.service.process)
    heard = os.path.join(s.workdir, "foreign-listener.log")
    foreign = s.processes.start(
        ["setpriv", f"--reuid={NOBODY_UID}", f"--regid={NOBODY_UID}", "--clear-groups",
         sys.executable if sys.executable.startswith("/usr/") else "/usr/bin/python3",
         "-c", FOREIGN_LISTENER, str(s.options.port)],
        env=dict(os.environ), stdout=open(heard, "wb"), stderr=subprocess.STDOUT)
    wait_until(lambda: b"listening" in open(heard, "rb").read() or foreign.poll() is not None,
               PLAY_TIMEOUT, "another user's listener on the key endpoint's port")
    expect_equal(foreign.poll(), None, f"the foreign listener ({open(heard, 'rb').read()!r})")
    s.x.set_clipboard_text("private words")
    s.x.key("F9")
    wait_until(lambda: "play notice:" in s.program_says() or
               b"connection" in open(heard, "rb").read(), PLAY_TIMEOUT,
               "the play notice in the program's debug messages")
    expect_equal(open(heard, "rb").read().decode(errors="replace").strip(), "listening",
                 "what the foreign listener heard")
    notice = s.program_says().split("play notice:", 1)[1].split("\n", 1)[0]
    if "another user's program" not in notice or f":{s.options.port}" not in notice:
        raise E2EError(f"the notice says {notice!r}")
    x, y, w, h = s.placed_geometry()
    wait_until(lambda: same_colour(s.x.screenshot().pixel(x + 6, y + h - 6), NOTICE_BACKGROUND),
               PLAY_TIMEOUT, "the notice at the window's foot")
    # Plays run one after another on the UI thread: once a second press has shown its notice,
    # anything the first play sent would have arrived.
    s.x.key("F9")
    wait_until(lambda: s.program_says().count("play notice:") >= 2, PLAY_TIMEOUT,
               "the second press's notice")
    expect_equal(open(heard, "rb").read().decode(errors="replace").strip(), "listening",
                 "what the foreign listener heard")
    # With the user's own service back on the port, F9 plays again and the notice goes.
    s.processes.stop(foreign)
    s.service.start()
    s.press_and_expect("abc def", "F9", "abc%20def")
    wait_until(lambda: not same_colour(s.x.screenshot().pixel(x + 6, y + h - 6),
                                       NOTICE_BACKGROUND),
               PLAY_TIMEOUT, "the notice to go")


def add_session_arguments(parser):
    """The programs and media a session is made of (the soak run's too)."""
    parser.add_argument("--program", required=True)
    parser.add_argument("--service", required=True)
    parser.add_argument("--drag-source", required=True)
    parser.add_argument("--close-window", required=True)
    parser.add_argument("--image-clipboard", required=True)
    parser.add_argument("--port", type=int, default=17380)
    parser.add_argument("--swarm", help="tests/service/streaming/torrent_swarm.py")
    parser.add_argument("--media-cache", help="where the swarm's media is made once")
    parser.add_argument("--fixtures", help="directory of the media fixtures (made when missing)")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    add_session_arguments(parser)
    parser.add_argument("case", choices=sorted(CASES))
    options = parser.parse_args()
    return run_case(options.case, Session(options, XVFB_ARGS[options.case]),
                    CASES[options.case])


if __name__ == "__main__":
    sys.exit(main())
