#!/usr/bin/env python3
"""An evening of use in --minutes (default 60): the real program on a private Xvfb display and
the real player service, started as its socket unit starts it, inside a network namespace of
their own that has only a loopback device. A seeded random viewer plays direct media, HLS,
DASH, page links and magnet links from a local swarm of three seeders, seeks, goes to the next
episode, drops .torrent files, holds and repeats F9, and closes and reopens the program, while
faults come on a schedule: the service killed mid-stream, a seeder leaving and coming back, a
media server that stalls, resets or answers 500, a download folder on a small tmpfs that fills
up, and a clipboard holding 64 KiB of text, binary bytes or nothing.

Each minute it records what the program, its web processes and the service hold (resident
memory, descriptors, threads), the download folder's size, plays started and played, errors by
reason and F9 -> /play latencies. At the end it prints a summary, writes it as JSON (--json)
and draws memory and descriptors over time (--plot, SVG). It exits 1 when a judgement fails:

- no crash of the program or the service (a killed service answers the next F9 within 2 s),
- resident memory and descriptors of each long-lived process within 5% from its minute 10 on
  (judged on runs of 20 minutes or more),
- every play playing or showing its reason within 10 s,
- F9 -> /play under 50 ms at the 99th percentile,
- resume positions, history and torrent resume data intact after every kill,
- the small disk never filled.

    bench/soak/soak.py --program build/app/miravue --service build/service/miravue-player-service \\
        --drag-source build/tests/e2e/drag_source --close-window build/tests/e2e/close_window \\
        --image-clipboard build/tests/e2e/image_clipboard --swarm tests/service/streaming/torrent_swarm.py \\
        --media-cache build/swarm-media --fixtures build/e2e-fixtures [--minutes 60] [--seed 1]
"""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.path.insert(0, HERE)

import media_fixtures  # noqa: E402
import miravue_e2e  # noqa: E402
from miravue_e2e import Session  # noqa: E402
from report import judge, percentile, write_plot  # noqa: E402
from socket_unit import SocketUnit, check_systemd_activation  # noqa: E402
from process_usage import (  # noqa: E402
    children, command_name, folder_bytes, sample, web_process,
)
from x_session import (  # noqa: E402
    E2EError, MediaServer, SessionBus, XTestKeyboard, XTools, Xvfb, wait_until,
)

INSIDE = "MIRAVUE_SOAK_NAMESPACE"
# What a viewer waits for before judging a play: playing, or a reason on the page.
OUTCOME_SECONDS = 10
# How long a play that is late is still followed, so that the summary can say what came.
FOLLOW_SECONDS = 45
SEEDERS = 3
# The series of tests/service/streaming/torrent_swarm.py, in natural order, ends with this episode.
LAST_EPISODE = "Show E10.mp4"


class SoakSession(Session):
    """The e2e session, with the service behind a socket held as its unit holds it."""

    def __init__(self, options):
        super().__init__(options)
        self.downloads = os.path.join(self.workdir, "downloads")
        self.state = os.path.join(self.workdir, "xdg-state")
        self.unit = None

    def service_env(self):
        return dict(os.environ, XDG_STATE_HOME=self.state,
                    XDG_CACHE_HOME=os.path.join(self.workdir, "xdg-cache"),
                    XDG_RUNTIME_DIR=os.path.join(self.workdir, "xdg-runtime"))

    def start(self):
        os.makedirs(self.downloads, exist_ok=True)
        os.makedirs(os.path.join(self.workdir, "xdg-runtime"), mode=0o700, exist_ok=True)
        if os.environ.get(INSIDE):
            # The namespace is the run's own: the small disk is mounted over the folder.
            subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={self.options.disk_mib}m",
                            "tmpfs", self.downloads], check=True)
        self.display = Xvfb(self.processes, self.workdir).start()
        self.bus_address = SessionBus(self.processes, self.workdir).start()
        self.x = XTools(self.display, self.bus_address)

    def start_service(self, args):
        self.unit = SocketUnit(self.options.service, self.options.port, self.workdir,
                               ["--download-dir", self.downloads, *args], self.service_env())
        self.service = self.unit.start()

    def __exit__(self, kind, value, tb):
        if self.unit:
            self.unit.close()
        if self.options.keep:
            shutil.copytree(self.workdir, self.options.keep, dirs_exist_ok=True,
                            ignore=shutil.ignore_patterns("downloads", "xdg-*"))
        result = super().__exit__(kind, value, tb)
        if os.environ.get(INSIDE):
            subprocess.run(["umount", "-l", self.downloads], check=False)
            shutil.rmtree(self.workdir, ignore_errors=True)
        return result


class Swarm:
    """Seeders of their own loopback addresses (127.0.0.10 on), as peers of a real swarm have
    their own, at a fixed port: one that leaves is found again when it comes back."""

    PORT = 6881

    def __init__(self, session, swarm_script):
        self.session = session
        self.script = swarm_script
        self.seeders = {}  # address -> (process, content, torrent, extra)
        self.hashes = {}  # torrent -> info hash

    def seed(self, content, torrent, address, *extra):
        log = os.path.join(self.session.workdir, f"seeder-{address}.log")
        process = self.session.processes.start(
            [self.script, "seed", content, torrent, "--listen", f"{address}:{self.PORT}",
             *extra], env=os.environ.copy(), stdout=open(log, "wb"), stderr=subprocess.STDOUT)
        wait_until(lambda: b"hash " in open(log, "rb").read() or process.poll() is not None,
                   120, f"the seeder at {address}")
        if process.poll() is not None:
            raise E2EError(f"the seeder at {address} ended: {open(log, 'rb').read()[-500:]!r}")
        self.seeders[address] = (process, content, torrent, extra)
        self.hashes[torrent] = open(log).read().split("hash ", 1)[1].split()[0]

    def leave(self, address):
        self.session.processes.stop(self.seeders[address][0])

    def come_back(self, address):
        _, content, torrent, extra = self.seeders[address]
        self.seed(content, torrent, address, *extra)

    def peer_args(self):
        return [arg for address in self.seeders
                for arg in ("--peer", f"{address}:{self.PORT}")]


def snapshot_state(folder):
    """What the service keeps (history, resume positions, torrent resume data): file -> bytes."""
    kept = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            try:
                with open(path, "rb") as data:
                    kept[os.path.relpath(path, folder)] = data.read()
            except FileNotFoundError:
                continue
    return kept


def state_losses(before, after):
    """What a kill lost or broke: files gone, history entries gone, files no longer whole."""
    losses = []
    for name, data in before.items():
        if name.endswith(".tmp") or ".tmp" in os.path.basename(name):
            continue
        if name not in after:
            losses.append(f"{name} is gone")
            continue
        now = after[name]
        if name.endswith(".json"):
            try:
                old, new = json.loads(data), json.loads(now)
            except ValueError as error:
                losses.append(f"{name} no longer reads as JSON ({error})")
                continue
            lost = _history_keys(old) - _history_keys(new)
            if lost:
                losses.append(f"{name} lost {sorted(lost)}")
        elif name.endswith(".resume") or name.endswith(".state"):
            if not (now.startswith(b"d") and now.endswith(b"e")):
                losses.append(f"{name} is no longer whole bencoding")
        elif name.endswith(".last-file") and not now.strip().isdigit():
            losses.append(f"{name} no longer names a file: {now[:40]!r}")
    return losses


def _history_keys(history):
    entries = history.get("plays", []) if isinstance(history, dict) else []
    keys = set()
    for entry in entries if isinstance(entries, list) else []:
        if isinstance(entry, dict):
            keys.add((entry.get("address"), entry.get("file")))
    return keys


class Viewer:
    """The random viewer and the schedule of faults, and what they saw."""

    def __init__(self, session, options, swarm, media, faulty, torrents):
        self.s = session
        self.options = options
        self.rng = random.Random(options.seed)
        self.swarm = swarm
        self.media = media
        self.faulty = faulty
        self.torrents = torrents  # name -> (torrent path, info hash)
        self.keyboard = XTestKeyboard(session.display)
        self.plays = []  # one dict a play
        self.latencies = []  # F9 -> /play, seconds, for presses the running service answered
        self.recoveries = []  # F9 -> /play right after a kill
        self.kills = []
        self.seeder_faults = []
        self.program_exits = []  # exits the viewer did not ask for
        self.state_problems = []
        self.unmade_moves = []  # moves the harness itself could not make, with what it saw
        self.playing_now = None  # the kind of what plays, for seeks and next

    # Playing ---------------------------------------------------------------------------------

    def press_f9(self, clipboard=None, data=None, target="UTF8_STRING"):
        """Puts text (or raw data) on the clipboard and presses F9; returns the press's time,
        the request and event marks before it, and the pages seen before."""
        if data is not None:
            self.s.x.set_clipboard(data, target)
        else:
            self.s.x.set_clipboard_text(clipboard)
        requests, events = self.s.mark(), len(self.s.service.events())
        pages = {e["page"] for e in self.s.service.events()}
        sent = self.keyboard.press("F9")
        return sent, requests, events, pages

    def play_request(self, requests_mark, sent, timeout=OUTCOME_SECONDS):
        def found():
            return next((r for r in self.s.requests_since(requests_mark)
                         if r.target.startswith("/play") and r.time >= sent - 0.5), None)
        try:
            return wait_until(found, timeout, "the /play request")
        except E2EError:
            return None

    def outcome(self, events_mark, old_pages, started):
        """('playing'|'error'|'waiting', reason, seconds) of the first page after the press, or
        ('late', '', None) when neither came within FOLLOW_SECONDS."""
        def came():
            for event in self.s.service.events()[events_mark:]:
                if event["page"] in old_pages:
                    continue
                if event["type"] in ("error", "slow-start"):
                    # A slow start names what it waits for: a reason shown, the play going on.
                    outcome = "error" if event["type"] == "error" else "waiting"
                    return outcome, str(event["reason"] or ""), event.time - started
                if event["type"] in ("playing", "time"):
                    return "playing", "", event.time - started
            return None
        try:
            return wait_until(came, FOLLOW_SECONDS, "the page's outcome", interval=0.1)
        except E2EError:
            return "late", "", None

    def play(self, kind, address, expect="playing"):
        sent, requests, events, pages = self.press_f9(address)
        request = self.play_request(requests, sent)
        if request is None:
            self.record(kind, address, "no /play", "", None, None)
            return False
        self.latencies.append(request.time - sent)
        what, reason, seconds = self.outcome(events, pages, sent)
        self.record(kind, address, what, reason, seconds, request.time - sent, expect)
        self.playing_now = kind if what == "playing" else None
        return what == "playing"

    def record(self, kind, address, what, reason, seconds, latency, expect="playing"):
        self.plays.append({"at": time.time(), "kind": kind, "address": address[:200],
                           "outcome": what, "reason": reason[:200], "seconds": seconds,
                           "latency": latency, "expected": expect})

    def drop(self, name):
        torrent, _ = self.torrents[name]
        events = len(self.s.service.events())
        pages = {e["page"] for e in self.s.service.events()}
        started = time.time()
        self.s.drop_files([torrent])
        what, reason, seconds = self.outcome(events, pages, started)
        self.record("drop", name, what, reason, seconds, None)
        self.playing_now = "magnet" if what == "playing" else None

    def magnet(self, name):
        _, info_hash = self.torrents[name]
        return f"magnet:?xt=urn:btih:{info_hash}&dn={name.replace(' ', '+')}"

    def key(self, keys):
        self.s.x.run("xdotool", "windowfocus", "--sync", str(self.s.window))
        self.s.x.key(keys)

    def press_and_expect(self, key, event, what):
        """Presses a player key and waits for the page's event of it."""
        events = len(self.s.service.events())
        self.key(key)
        try:
            wait_until(lambda: any(e["type"] == event for e in self.s.service.events()[events:]),
                       OUTCOME_SECONDS, f"the {event} event")
            self.record(what, "", event, "", None, None, event)
        except E2EError:
            self.record(what, "", "late", "", None, None, event)

    def settle(self):
        """The same short clip, played from its start: the state each minute's figures are read
        in."""
        self.play("settle", self.media.url("clip.mp4"))

    def seek(self):
        self.press_and_expect(str(self.rng.randint(1, 8)), "seek", "seek")

    def next_episode(self):
        # Three-second episodes run out fast: at the last one N has nowhere to go, and the
        # page rightly does nothing.
        shown = [e for e in self.s.service.events() if e["type"] in ("playing", "time")]
        if shown and str(shown[-1]["title"] or "").endswith(LAST_EPISODE):
            return
        self.press_and_expect("n", "next", "next")

    # The viewer's moves ----------------------------------------------------------------------

    def make(self, name, act):
        """Makes one move. A move the harness cannot make (a drag that never starts, a window
        that never shows) is recorded with a picture of the screen, and the run goes on: one
        lost move should not cost the rest of an hour's figures."""
        try:
            act()
        except E2EError as error:
            number = len(self.unmade_moves) + 1
            picture = os.path.join(self.s.workdir, f"unmade-move-{number}.png")
            windows = ""
            try:
                self.s.x.run("import", "-window", "root", picture, timeout=60)
                windows = self.s.x.run("xwininfo", "-root", "-children").decode(errors="replace")
            except (E2EError, subprocess.SubprocessError, OSError) as seen:
                windows = f"(the screen could not be read: {seen})"
            print(f"move {name} not made: {error}", flush=True)
            self.unmade_moves.append({"at": time.time(), "move": name, "error": str(error),
                                      "picture": picture, "windows": windows[-2000:]})
            self.playing_now = None

    def moves(self):
        m = self.media
        return [
            (20, "direct", lambda: self.play("direct", m.url(self.rng.choice(
                ["clip.mp4", "long.mp4", "clip.webm", "clip.mkv", "clip.flv", "tone.mp3"])))),
            (8, "hls", lambda: self.play("hls", m.url(self.rng.choice(
                ["hls/stream.m3u8", "hls-multi/master.m3u8"])))),
            (8, "dash", lambda: self.play("dash", m.url("dash/stream.mpd"))),
            (8, "page", lambda: self.play("page", m.url("page.html"))),
            (10, "magnet", lambda: self.play("magnet", self.magnet("Test Movie"))),
            (5, "series", lambda: self.play("series", self.magnet("Show"))),
            (5, "drop", lambda: self.drop(self.rng.choice(["Test Movie", "Show"]))),
            (10, "seek", lambda: self.seek() if self.playing_now else None),
            (4, "next", lambda: self.next_episode() if self.playing_now == "series" else None),
            (4, "held", self.held_f9),
            (4, "repeated", self.repeated_f9),
            (2, "reopen", self.reopen),
            (2, "big clipboard", lambda: self.clipboard_fault("x" * 65536)),
            (2, "binary clipboard", lambda: self.clipboard_fault(None, bytes(range(256)) * 4)),
            (2, "empty clipboard", lambda: self.clipboard_fault("")),
            (6, "faulty server", lambda: self.play("faulty", self.faulty + "/" + self.rng.choice(
                ["stall", "reset", "fail"]) + "/clip.mp4", expect="error")),
        ]

    def held_f9(self):
        self.s.x.set_clipboard_text(self.media.url("clip.mp4"))
        requests = self.s.mark()
        self.s.x.hold_key("F9", 2)
        plays = self.s.plays_since(requests)
        self.record("held", "", "plays", str(len(plays)), None, None, "plays")
        wait_until(lambda: self.s.plays_since(requests), OUTCOME_SECONDS, "the held F9's play")
        self.playing_now = "direct"

    def repeated_f9(self):
        address = self.media.url("clip.webm")
        self.s.x.set_clipboard_text(address)
        requests = self.s.mark()
        for _ in range(5):
            self.keyboard.press("F9")
            time.sleep(self.rng.uniform(0.05, 0.4))
        wait_until(lambda: self.s.plays_since(requests), OUTCOME_SECONDS, "a repeated F9's play")
        self.record("repeated", "", "plays", str(len(self.s.plays_since(requests))), None, None,
                    "plays")
        self.playing_now = "direct"

    def clipboard_fault(self, text, data=None):
        requests = self.s.mark()
        sent, _, _, _ = self.press_f9(text, data=data,
                                      target="UTF8_STRING" if data is None else "text/plain")
        try:
            wait_until(lambda: self.s.keys_since(requests), OUTCOME_SECONDS, "the key request")
            self.record("clipboard", repr((text or data or b"")[:20]), "asked", "", None, None,
                        "asked")
        except E2EError:
            self.record("clipboard", repr((text or data or b"")[:20]), "late", "", None, None,
                        "asked")
        self.playing_now = None

    def reopen(self):
        self.s.x.run(self.s.options.close_window, str(self.s.window))
        try:
            self.s.program.wait(miravue_e2e.EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.program_exits.append((time.time(), "did not end after its window was closed"))
            self.s.processes.stop(self.s.program)
        self.s.start_program()
        self.keyboard.close()
        self.keyboard = XTestKeyboard(self.s.display)
        self.record("reopen", "", "reopened", "", None, None, "reopened")
        self.playing_now = None

    # Faults on a schedule --------------------------------------------------------------------

    def kill_mid_stream(self):
        """Plays a torrent, kills the service while it streams, and presses F9 again."""
        self.play("magnet", self.magnet("Test Movie"))
        before = snapshot_state(self.s.state)
        pid = self.s.unit.kill()
        sent, requests, events, pages = self.press_f9(self.media.url("clip.mp4"))
        request = self.play_request(requests, sent, timeout=30)
        back = request.time - sent if request else None
        self.recoveries.append(back)
        what, reason, seconds = self.outcome(events, pages, sent) if request else ("no /play",
                                                                                   "", None)
        self.record("after kill", "clip.mp4", what, reason, seconds, back)
        after = snapshot_state(self.s.state)
        losses = state_losses(before, after)
        self.state_problems += losses
        self.kills.append({"at": time.time(), "pid": pid, "back_seconds": back,
                           "files_kept": len(before), "losses": losses})

    def seeder_leaves(self, address):
        self.swarm.leave(address)
        self.seeder_faults.append({"at": time.time(), "seeder": address, "event": "left"})

    def seeder_returns(self, address):
        self.swarm.come_back(address)
        self.seeder_faults.append({"at": time.time(), "seeder": address, "event": "back"})

    def fill_disk(self):
        """Two large torrents on the small disk: the first fits, the second cannot."""
        for name in ("Big A", "Big B"):
            self.play("big", self.magnet(name), expect="either")


class Recorder(threading.Thread):
    """Each minute, what the processes hold (taken between moves); every few seconds, on its
    own thread, the small disk's free space."""

    def __init__(self, session, viewer, started):
        super().__init__(daemon=True)
        self.s = session
        self.viewer = viewer
        self.started = started
        self.minutes = []
        self.lowest_free = None
        self.next_minute = started + 60
        self.stop = threading.Event()

    def processes(self):
        program = self.s.program.pid if self.s.program and self.s.program.poll() is None else None
        roles = {"program": program, "service": self.s.unit.pid(), "web": web_process(program)}
        for child in children(program) if program else []:
            if command_name(child).startswith("WebKitNetworkP"):
                roles["network"] = child
        return roles

    def run(self):
        while not self.stop.wait(2):
            self.watch_disk()

    def watch_disk(self):
        stat = os.statvfs(self.s.downloads)
        free = stat.f_bavail * stat.f_frsize
        self.lowest_free = free if self.lowest_free is None else min(self.lowest_free, free)
        return free

    def due(self):
        return time.time() >= self.next_minute

    def take_settled(self):
        """The minute's figures, read with the page in the same state each time: what a web
        process holds while a stream plays and while its page rests differs by more than the
        growth looked for, so a minute read at a random moment says more about that moment
        than about a leak."""
        self.viewer.settle()
        while self.next_minute <= time.time():
            self.next_minute += 60
        self.take(self.watch_disk())

    def take(self, free):
        v = self.viewer
        plays, latencies = list(v.plays), list(v.latencies)
        entry = {"minute": round((time.time() - self.started) / 60, 2),
                 "downloads_bytes": folder_bytes(self.s.downloads), "disk_free_bytes": free,
                 "plays": len([p for p in plays if p["expected"] in ("playing", "error",
                                                                       "either")]),
                 "playing": len([p for p in plays if p["outcome"] == "playing"]),
                 "errors": {}, "latency_ms_p99": None}
        for p in plays:
            if p["outcome"] == "error":
                entry["errors"][p["reason"][:60]] = entry["errors"].get(p["reason"][:60], 0) + 1
        if latencies:
            entry["latency_ms_p99"] = round(percentile(latencies, 0.99) * 1000, 1)
        for role, pid in self.processes().items():
            entry[role] = dict(sample(pid) or {}, pid=pid)
        self.minutes.append(entry)
        print(f"minute {entry['minute']}: " + ", ".join(
            f"{role} {entry[role].get('rss_kib', 0) // 1024} MiB/{entry[role].get('fds', 0)} fds"
            for role in ("program", "web", "service") if role in entry) +
            f"; plays {entry['plays']}, playing {entry['playing']}", flush=True)


def make_content(session, options):
    """The swarm's torrents: the test movie, a series, and two files too big for the disk."""
    media = miravue_e2e.media_folder(options.swarm, options.media_cache)
    series = subprocess.run([options.swarm, "series", options.media_cache], check=True,
                            capture_output=True, timeout=600).stdout.decode().strip()
    big = []
    size = options.disk_mib * 5 // 8 * (1 << 20)
    for name in ("Big A", "Big B"):
        folder = os.path.join(options.media_cache, "soak", name)
        subprocess.run([options.swarm, "blob", folder, "film.mp4", str(size)], check=True,
                       capture_output=True, timeout=600)
        big.append((name, folder))
    return [("Test Movie", media), ("Show", series)] + big


def run(options):
    started_run = time.time()
    with SoakSession(options) as s:
        content = make_content(s, options)
        swarm = Swarm(s, options.swarm)
        torrents = {}
        addresses = iter(f"127.0.0.{10 + n}" for n in range(100))
        movie_seeders = []
        for name, folder in content:
            torrent = os.path.join(s.workdir, f"{name}.torrent")
            for _ in range(SEEDERS if name == "Test Movie" else 1):
                address = next(addresses)
                swarm.seed(folder, torrent, address, "--piece-size", "32768")
                if name == "Test Movie":
                    movie_seeders.append(address)
            torrents[name] = (torrent, swarm.hashes[torrent])
        service_args = ["--no-dht", "--no-default-trackers", "--listen-address", "127.0.0.1",
                        *swarm.peer_args()]
        systemd_tool = check_systemd_activation(options.service, service_args, s.service_env(),
                                                s.workdir)
        s.start_service(service_args)
        s.start_program()
        fixtures = media_fixtures.ensure(options.fixtures)
        s.media = MediaServer(s.processes, fixtures, s.workdir,
                              guards=[("/guarded/clip.mp4", "/page.html")]).start()
        faulty_log = os.path.join(s.workdir, "faulty-server.log")
        faulty = s.processes.start([sys.executable, os.path.join(HERE, "faulty_server.py"),
                                    fixtures, "--stall", "60"], env=os.environ.copy(),
                                   stdout=open(faulty_log, "wb"), stderr=subprocess.STDOUT)
        port = wait_until(lambda: faulty.poll() is None and "serving on" in open(faulty_log).read()
                          and open(faulty_log).read().split("serving on ")[1].split()[0], 30,
                          "the faulty server")
        viewer = Viewer(s, options, swarm, s.media, f"http://127.0.0.1:{port}", torrents)
        started = time.time()
        recorder = Recorder(s, viewer, started)
        recorder.start()
        end = started + options.minutes * 60
        moves = viewer.moves()
        weights = [w for w, _, _ in moves]
        schedule = fault_schedule(options, movie_seeders, started)
        try:
            while time.time() < end:
                while schedule and schedule[0][0] <= time.time():
                    _, name, act = schedule.pop(0)
                    print(f"{(time.time() - started) / 60:5.1f} fault: {name}", flush=True)
                    viewer.make(name, lambda: act(viewer))
                    if s.program.poll() is not None:
                        raise E2EError(f"the program ended ({s.program.returncode}) after {name}")
                if recorder.due():
                    recorder.take_settled()
                _, name, act = viewer.rng.choices(moves, weights)[0]
                viewer.make(name, act)
                if s.program.poll() is not None:
                    viewer.program_exits.append((time.time(), f"code {s.program.returncode} "
                                                 f"after {name}"))
                    s.start_program()
                # Watching for a while, as a viewer does between moves.
                time.sleep(viewer.rng.uniform(1, 8))
        finally:
            recorder.stop.set()
            recorder.join()
        recorder.take_settled()
        kills = [d for d in s.unit.deaths]
        summary = judge(options, viewer, recorder, kills, systemd_tool,
                        time.time() - started_run)
    return summary


def fault_schedule(options, movie_seeders, started):
    """(time, name, action) in time order. Spread over the run, each kind more than once on an
    hour: a kill every --kill-every minutes, a seeder away for two minutes every 9, the disk
    filled once a quarter of the way in."""
    minutes = options.minutes
    events = []
    t = options.kill_every / 2
    while t < minutes:
        events.append((t, "service killed mid-stream", lambda v: v.kill_mid_stream()))
        t += options.kill_every
    t, turn = 1.5, 0
    while t < minutes:
        seeder = movie_seeders[turn % len(movie_seeders)]
        events.append((t, f"seeder {seeder} leaves", lambda v, a=seeder: v.seeder_leaves(a)))
        if t + 2 < minutes:
            events.append((t + 2, f"seeder {seeder} comes back",
                           lambda v, a=seeder: v.seeder_returns(a)))
        t += 9
        turn += 1
    events.append((minutes / 4, "the small disk fills", lambda v: v.fill_disk()))
    return sorted(((started + t * 60, name, act) for t, name, act in events),
                  key=lambda e: e[0])


def can_unshare():
    return subprocess.run(["unshare", "--net", "--mount", "true"], capture_output=True,
                          check=False).returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    miravue_e2e.add_session_arguments(parser)
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--kill-every", type=float, default=6, help="minutes between kills")
    parser.add_argument("--disk-mib", type=int, default=64, help="the download folder's tmpfs")
    parser.add_argument("--json", help="where to write the summary")
    parser.add_argument("--plot", help="where to draw memory and descriptors (SVG)")
    parser.add_argument("--keep", help="a folder to copy the run's logs to")
    parser.add_argument("--no-namespace", action="store_true",
                        help="run in this network namespace (no small disk then)")
    parser.add_argument("--test", action="store_true",
                        help="judge what happens, not how fast (speed is reported only)")
    options = parser.parse_args()
    if not (options.swarm and options.media_cache and options.fixtures):
        parser.error("the run plays from a swarm and fixtures: --swarm, --media-cache and "
                     "--fixtures are needed")
    if not options.no_namespace and not os.environ.get(INSIDE) and not can_unshare():
        print("soak: no network namespace can be made here (it needs CAP_SYS_ADMIN); running "
              "in this one, with the download folder on the normal disk", flush=True)
        options.no_namespace = True
    if not options.no_namespace and not os.environ.get(INSIDE):
        # A namespace with nothing but loopback: nothing the run does reaches a network, and
        # its fixed port cannot meet another run's. Its mounts are its own too.
        command = ["unshare", "--net", "--mount", "--", sys.executable, os.path.abspath(__file__),
                   *sys.argv[1:]]
        return subprocess.run(command, env=dict(os.environ, **{INSIDE: "1"})).returncode
    if os.environ.get(INSIDE):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    try:
        summary = run(options)
    except E2EError as error:
        print(f"soak: {error}", file=sys.stderr)
        return 1
    print(json.dumps(summary["judgements"], indent=2))
    if options.json:
        with open(options.json, "w") as out:
            json.dump(summary, out, indent=1)
    if options.plot:
        write_plot(summary, options.plot)
    return 0 if all(j["passed"] for j in summary["judgements"].values()) else 1


if __name__ == "__main__":
    sys.exit(main())
