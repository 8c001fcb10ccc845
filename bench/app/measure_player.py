#!/usr/bin/env python3
"""Measures what a user waits for with the player page, on a private Xvfb display against the
reference player service and the media fixtures on a local server:

- F9 to the page's first `playing` event for the local MP4 (median of 10),
- the same for the local HLS stream (median of 10),
- the same for the local web page holding the MP4, resolved by yt-dlp (median of 10), and
  what the resolution adds over the direct MP4, with yt-dlp kept warm (the service's default)
  and, with --cold-ytdlp, run once per page as before (through a shell wrapper, which the
  service cannot keep warm), and the warm yt-dlp's memory.

Each press plays a new address (a query of its own), so no run is served from the resolver's
cache. Prints figures; asserts nothing. Run it through bench/app/measure_player.sh.
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # the helpers are imported from the source tree
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

from measure import summary  # noqa: E402
from miravue_e2e import Session  # noqa: E402
from x_session import XTestKeyboard, wait_until  # noqa: E402

RUNS = 10
PAGE_RUNS = 10
HELPER_MARK = "miravue_ytdlp_helper"


def f9_to_playing(s, keyboard, url):
    s.x.set_clipboard_text(url)
    mark = len(s.service.events())
    pressed = keyboard.press("F9")

    def playing():
        for event in s.service.events()[mark:]:
            if event["type"] == "error":
                raise RuntimeError(f"{url}: {event['reason']}")
            if event["type"] == "playing":
                return event
        return None

    event = wait_until(playing, 60, f"playback of {url}", interval=0.01)
    # Let the clip play on a little, as a user would, before the next press replaces it.
    time.sleep(0.5)
    return (event.time - pressed) * 1000


def helper_rss_kib():
    """The warm yt-dlp's resident memory, found by the mark in its command line."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as text:
                if HELPER_MARK.encode() not in text.read():
                    continue
            with open(f"/proc/{pid}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            continue
    return None


def cold_ytdlp_wrapper(folder):
    """yt-dlp behind a shell script: the service runs it once per page, as before it kept one."""
    path = os.path.join(folder, "yt-dlp")
    with open(path, "w") as out:
        out.write('#!/bin/sh\nexec yt-dlp "$@"\n')
    os.chmod(path, 0o755)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    for name in ("--program", "--service", "--drag-source", "--close-window",
                 "--image-clipboard", "--fixtures"):
        parser.add_argument(name, required=True)
    parser.add_argument("--port", type=int, default=17380)
    parser.add_argument("--screenshots", help="also save docs pictures into this directory")
    parser.add_argument("--cold-ytdlp", action="store_true",
                        help="also measure page links with yt-dlp run once per page")
    options = parser.parse_args()

    with Session(options) as s:
        keyboard = XTestKeyboard(s.display)
        try:
            # One unmeasured play first: the web process loads GStreamer's plugins once.
            f9_to_playing(s, keyboard, s.media_url("clip.mp4?warm-up"))
            mp4 = [f9_to_playing(s, keyboard, s.media_url(f"clip.mp4?run={i}"))
                   for i in range(RUNS)]
            print(f"F9 -> playing, local MP4:        {summary(mp4)}")
            hls = [f9_to_playing(s, keyboard, s.media_url(f"hls/stream.m3u8?run={i}"))
                   for i in range(RUNS)]
            print(f"F9 -> playing, local HLS:        {summary(hls)}")
            page = [f9_to_playing(s, keyboard, s.media_url(f"page.html?run={i}"))
                    for i in range(PAGE_RUNS)]
            print(f"F9 -> playing, local page:       {summary(page)}")
            print(f"what resolving the page adds:    "
                  f"{statistics.median(page) - statistics.median(mp4):.0f} ms (median over "
                  "median)")
            rss = helper_rss_kib()
            print(f"warm yt-dlp's memory:            "
                  f"{'not running' if rss is None else f'{rss / 1024:.1f} MiB resident'}")
            if options.cold_ytdlp:
                with tempfile.TemporaryDirectory() as folder:
                    s.restart_service(["--no-dht", "--no-default-trackers", "--listen-address",
                                       "127.0.0.1", "--yt-dlp", cold_ytdlp_wrapper(folder)])
                    cold = [f9_to_playing(s, keyboard, s.media_url(f"page.html?cold={i}"))
                            for i in range(PAGE_RUNS)]
                print(f"F9 -> playing, local page, yt-dlp run once per page: {summary(cold)}")
        finally:
            keyboard.close()

        if options.screenshots:
            mark = s.press_f9_on(s.media_url("clip.mp4?screenshot"))
            s.wait_for_playback(mark, seconds=1.5)
            playing = os.path.join(options.screenshots, "player-playing.png")
            s.x.save_window_png(s.window, playing)
            mark = s.press_f9_on(s.media_url("missing.mp4"))
            s.wait_for_error(mark)
            time.sleep(0.5)
            error = os.path.join(options.screenshots, "player-error.png")
            s.x.save_window_png(s.window, error)
            print(f"screenshots saved: {playing}, {error}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
