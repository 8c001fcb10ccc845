#!/usr/bin/env python3
"""Measures torrent streaming through the player service on a loopback swarm (127.0.0.1 only):

- drop of a .torrent on the real program to the page's first `playing` event (median of 5, each
  with a new download folder, so every run fetches metadata and pieces from the seeder),
- the /stream endpoint's throughput for a fully downloaded 200 MB file against `cat` of the
  same file (both from the page cache; median of 3),
- the service's resident memory while it streams.

Prints figures; asserts nothing. Run it through bench/torrent_stream/measure.sh.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # the helpers are imported from the source tree
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

from miravue_e2e import Session, swarm_service_args, seed_test_movie  # noqa: E402
from x_session import Seeder, read_request_log, wait_until  # noqa: E402

DROPS = 5
BIG = 200 * 1000 * 1000


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def events(log_path, kind):
    """(time, page id) of the log's events of one type."""
    import json
    found = []
    with open(log_path, "rb") as log:
        for line in log.read().decode("utf-8", "replace").splitlines():
            parts = line.split(" ", 2)
            if len(parts) == 3 and parts[1] == "EVENT":
                try:
                    fields = json.loads(parts[2])
                except ValueError:
                    continue
                if fields.get("type") == kind:
                    found.append((float(parts[0]), fields.get("page")))
    return found


def measure_drops(s):
    torrent, seeder = seed_test_movie(s)
    results = []
    peak = 0
    for run in range(DROPS):
        downloads = os.path.join(s.workdir, f"downloads-{run}")
        s.restart_service(swarm_service_args(s, seeder.port)[:-2] + ["--download-dir", downloads])
        # A new state folder too: nothing may be resumed from the previous run.
        shutil.rmtree(os.path.join(s.workdir, "xdg-state"), ignore_errors=True)
        # The log outlives the restarts, and the page of the previous run goes on reporting
        # until the new one replaces it: only a new page's events count.
        log = s.service.log_path
        since = time.time()
        old_pages = {page for _, page in events(log, "playing")} if os.path.exists(log) else set()
        s.drop_files([torrent])
        playing = wait_until(
            lambda: [t for t, page in events(log, "playing") if page not in old_pages], 90,
            "the first playing event")
        keys = [r.time for r in read_request_log(log) if r.target == "/key" and r.time > since]
        plays = [r.time for r in read_request_log(log)
                 if r.target.startswith("/play") and r.time > since]
        peak = max(peak, rss_kib(s.service.process.pid))
        results.append((playing[0] - keys[-1], playing[0] - plays[-1]))
        print(f"  drop {run + 1}: drop -> playing {results[-1][0]:.2f} s "
              f"(page request -> playing {results[-1][1]:.2f} s)", flush=True)
    print(f"drop -> first playing, median of {DROPS}: "
          f"{statistics.median(r[0] for r in results):.2f} s "
          f"(page -> playing {statistics.median(r[1] for r in results):.2f} s); "
          f"service RSS while playing: {peak / 1024:.1f} MiB")


def timed(command):
    started = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - started


def measure_throughput(s):
    content = os.path.join(s.options.media_cache, "Big")
    swarm = os.path.join(HERE, "..", "..", "tests", "service", "streaming", "torrent_swarm.py")
    # Named as a video, so that the service picks it to play and fetches it whole.
    subprocess.run([swarm, "blob", content, "big.mp4", str(BIG)], check=True,
                   stdout=subprocess.DEVNULL)
    torrent = os.path.join(s.workdir, "Big.torrent")
    seeder = Seeder(s.processes, swarm, s.workdir).start(content, torrent, timeout=300)
    s.restart_service(swarm_service_args(s, seeder.port))
    base = f"http://127.0.0.1:{s.options.port}"
    # As the program opens it: the key's prefix, then the torrent page's own token.
    prefix = urllib.request.urlopen(f"{base}/key").read().decode()
    page = urllib.request.urlopen(
        f"{prefix}magnet%3A%3Fxt%3Durn%3Abtih%3A{seeder.info_hash}").read().decode()
    token = re.search(r'<meta name="miravue-page" content="([0-9a-f]{32})"', page).group(1)

    def ask(path):
        request = urllib.request.Request(f"{base}{path}", headers={"X-Miravue-Page": token})
        return urllib.request.urlopen(request).read()

    def complete():
        return b'"phase":"complete"' in ask(f"/torrent/{seeder.info_hash}/status")

    started = time.monotonic()
    wait_until(complete, 600, "the 200 MB file to download", interval=0.2)
    print(f"loopback download of {BIG / 1e6:.0f} MB: {time.monotonic() - started:.1f} s")
    time.sleep(1.5)  # the engine's flush, after which pieces are read from the file itself
    path = os.path.join(content, "big.mp4")
    stream = base + json.loads(ask(f"/torrent/{seeder.info_hash}/stream/0"))["src"]
    pid = s.service.process.pid
    peak = 0
    stream_times, cat_times = [], []
    for _ in range(3):
        cat_times.append(timed(["cat", path]))
        curl = subprocess.Popen(["curl", "-s", "-o", "/dev/null", stream])
        began = time.monotonic()
        while curl.poll() is None:
            peak = max(peak, rss_kib(pid))
            time.sleep(0.02)
        stream_times.append(time.monotonic() - began)
    cat_rate = BIG / statistics.median(cat_times) / 1e6
    stream_rate = BIG / statistics.median(stream_times) / 1e6
    print(f"throughput of a downloaded 200 MB file: /stream {stream_rate:.0f} MB/s, "
          f"cat {cat_rate:.0f} MB/s, ratio {stream_rate / cat_rate:.2f}; "
          f"service RSS while streaming: {peak / 1024:.1f} MiB")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    for name in ("program", "service", "drag-source", "close-window", "image-clipboard",
                 "swarm", "media-cache"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--only", choices=("drops", "throughput"))
    options = parser.parse_args()
    with Session(options) as s:
        if options.only != "throughput":
            measure_drops(s)
        if options.only != "drops":
            measure_throughput(s)
    return 0


if __name__ == "__main__":
    sys.exit(main())
