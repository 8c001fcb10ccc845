#!/usr/bin/python3
"""Torrent streaming on a swarm that behaves like a real one, not one fast seeder:

- three seeders (python3-libtorrent) with upload limits of 1, 2 and 4 Mbit/s,
- each reached through a relay of its own, on its own loopback address (127.0.0.2 to .4, as
  peers of a real swarm have their own), that delays every TCP chunk and UDP datagram (uTP) by
  40 ms +- 10 ms each way (this machine's kernel has no netem; the relay keeps order, as a link
  does),
- a 3 Mbit/s H.264 + AAC video of 90 s, as a faststart MP4, an MP4 with its index at the end,
  and an MKV,
- the player service from the build tree with a new download folder for every run, and a
  GStreamer player (playbin: the media stack WebKit plays through) reading /stream as the page
  would, with the page's capability cookie.

For each format, the median of --runs runs (default 5) of: magnet played -> first frame, stalls
(the picture standing more than half a second longer than the media time between two frames) and their total during --play-seconds of
playback (default 60), and the bytes the player read and the service counted as needed before
the first frame; and of as many fresh runs of seek to 70% right after the first frame -> first
frame there. Prints figures and writes them as JSON; asserts nothing.

    bench/torrent_swarm/measure.py --service build/service/miravue-player-service
"""

import argparse
import asyncio
import http.client
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

import gi

gi.require_version("Gst", "1.0")
from gi.repository import GLib, Gst  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SWARM = os.path.join(HERE, "..", "..", "tests", "service", "streaming", "torrent_swarm.py")
UPLOAD_LIMITS_MBIT = (1, 2, 4)
DELAY_MS, JITTER_MS = 40, 10
VIDEO_SECONDS = 90
FORMATS = {
    # name: (file name, muxer)
    "mp4-faststart": ("film-faststart.mp4", "mp4mux faststart=true"),
    "mp4-index-at-end": ("film-index-at-end.mp4", "mp4mux"),
    "mkv": ("film.mkv", "matroskamux"),
}


def make_video(folder, name, muxer):
    """3 Mbit/s: 2.8 of H.264 at 854x480, 128k of AAC; made once per cache folder. The
    picture is noise, so that the encoder spends the whole rate, as on a real film."""
    path = os.path.join(folder, name)
    if os.path.exists(path):
        return path
    frames = VIDEO_SECONDS * 25
    pipeline = (f"videotestsrc num-buffers={frames} pattern=snow ! "
                "video/x-raw,width=854,height=480,framerate=25/1 ! "
                "x264enc bitrate=2800 speed-preset=ultrafast key-int-max=50 "
                "vbv-buf-capacity=1000 ! h264parse ! "
                f"{muxer} name=mux ! filesink location={path}.part "
                f"audiotestsrc num-buffers={VIDEO_SECONDS * 44100 // 1024} wave=sine ! "
                "audioconvert ! avenc_aac bitrate=128000 ! mux.")
    subprocess.run(["gst-launch-1.0", "-q", "-e", *pipeline.split()], check=True, timeout=1800,
                   stdout=subprocess.DEVNULL)
    os.rename(path + ".part", path)
    return path


class DelayedDatagrams(asyncio.DatagramProtocol):
    """One direction of a UDP relay: each datagram leaves 40 +- 10 ms after it came, in order."""

    def __init__(self, deliver):
        self.deliver = deliver  # (data, address) -> None
        self.last = 0.0
        self.transport = None

    def connection_made(self, transport):
        self.transport = transport

    def datagram_received(self, data, address):
        delay = (DELAY_MS + random.uniform(-JITTER_MS, JITTER_MS)) / 1000
        self.last = max(self.last, time.monotonic() + delay)
        loop = asyncio.get_event_loop()
        loop.call_at(loop.time() + (self.last - time.monotonic()), self.deliver, data, address)


class DelayRelay:
    """A relay to one seeder that holds every chunk 40 +- 10 ms, in order, each way: TCP, and
    UDP on the same port for uTP, which libtorrent tries first."""

    def __init__(self, address, target_port):
        self.address = address  # a loopback address of its own: one peer per address
        self.target_port = target_port
        self.port = 0
        self._loop = asyncio.new_event_loop()
        ready = threading.Event()
        self._thread = threading.Thread(target=self._run, args=(ready,), daemon=True)
        self._thread.start()
        ready.wait(10)

    def _run(self, ready):
        asyncio.set_event_loop(self._loop)

        async def start():
            server = await asyncio.start_server(self._connection, self.address, 0)
            self.port = server.sockets[0].getsockname()[1]
            await self._start_udp()
            ready.set()

        self._loop.run_until_complete(start())
        self._loop.run_forever()

    async def _start_udp(self):
        loop = asyncio.get_event_loop()
        upstreams = {}  # client address -> its own socket towards the seeder

        def to_seeder(data, client):
            upstream = upstreams.get(client)
            if upstream is not None:
                upstream.transport.sendto(data)

        def to_client(data, _seeder, client):
            listener.transport.sendto(data, client)

        async def open_upstream(client):
            _, protocol = await loop.create_datagram_endpoint(
                lambda: DelayedDatagrams(lambda data, a: to_client(data, a, client)),
                remote_addr=("127.0.0.1", self.target_port))
            upstreams[client] = protocol

        class Listener(DelayedDatagrams):
            def datagram_received(self, data, address):
                if address not in upstreams:
                    upstreams[address] = None
                    task = asyncio.ensure_future(open_upstream(address))
                    task.add_done_callback(
                        lambda _: DelayedDatagrams.datagram_received(self, data, address))
                    return
                DelayedDatagrams.datagram_received(self, data, address)

        _, listener = await loop.create_datagram_endpoint(lambda: Listener(to_seeder),
                                                          local_addr=(self.address, self.port))

    async def _pump(self, reader, writer):
        queue = asyncio.Queue()

        async def deliver():
            while True:
                release, data = await queue.get()
                if data is None:
                    break
                await asyncio.sleep(max(0.0, release - time.monotonic()))
                writer.write(data)
                await writer.drain()
            writer.close()

        sender = asyncio.ensure_future(deliver())
        last = 0.0
        try:
            while True:
                data = await reader.read(16384)
                if not data:
                    break
                delay = (DELAY_MS + random.uniform(-JITTER_MS, JITTER_MS)) / 1000
                last = max(last, time.monotonic() + delay)  # a link does not reorder
                queue.put_nowait((last, data))
        except (ConnectionError, OSError):
            pass
        queue.put_nowait((0, None))
        try:
            await sender
        except (ConnectionError, OSError):
            pass

    async def _connection(self, reader, writer):
        try:
            up_reader, up_writer = await asyncio.open_connection("127.0.0.1", self.target_port)
        except OSError:
            writer.close()
            return
        await asyncio.gather(self._pump(reader, up_writer), self._pump(up_reader, writer))

    def close(self):
        self._loop.call_soon_threadsafe(self._loop.stop)


class Process:
    def __init__(self, args, log_path):
        self.log_path = log_path
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen(args, stdout=self.log, stderr=subprocess.STDOUT)

    def wait_for(self, pattern, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with open(self.log_path, "rb") as text:
                match = re.search(pattern, text.read().decode("utf-8", "replace"))
            if match:
                return match.group(1)
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError(f"{pattern!r} not in {self.log_path}")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
        self.log.close()


class Player:
    """playbin on the stream, frames counted at a synchronised fake sink."""

    def __init__(self, url, cookie):
        self.frames = []  # (wall time, pts seconds)
        self.bytes_read = 0  # what the player's HTTP source has taken from the stream so far
        self.bytes_before_first_frame = None
        self.lock = threading.Lock()
        self.pipeline = Gst.ElementFactory.make("playbin", None)
        self.pipeline.set_property("uri", url)
        sink = Gst.ElementFactory.make("fakesink", None)
        sink.set_property("sync", True)
        sink.set_property("signal-handoffs", True)
        sink.connect("handoff", self._frame)
        self.pipeline.set_property("video-sink", sink)
        audio = Gst.ElementFactory.make("fakesink", None)
        audio.set_property("sync", True)
        self.pipeline.set_property("audio-sink", audio)
        self.pipeline.connect("source-setup", lambda _, source: self._source(source, cookie))
        self.loop = GLib.MainLoop()
        threading.Thread(target=self.loop.run, daemon=True).start()

    def _source(self, source, cookie):
        if cookie:
            source.set_property("cookies", [cookie])
        source.get_static_pad("src").add_probe(Gst.PadProbeType.BUFFER, self._read)

    def _read(self, _pad, info):
        with self.lock:
            self.bytes_read += info.get_buffer().get_size()
        return Gst.PadProbeReturn.OK

    def _frame(self, _sink, buffer, _pad):
        with self.lock:
            if not self.frames:
                self.bytes_before_first_frame = self.bytes_read
            self.frames.append((time.monotonic(), buffer.pts / Gst.SECOND))

    def play(self):
        self.pipeline.set_state(Gst.State.PLAYING)

    def frames_after(self, since, pts_at_least=0.0):
        with self.lock:
            return [f for f in self.frames if f[0] >= since and f[1] >= pts_at_least]

    def wait_frame(self, since, pts_at_least=0.0, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.frames_after(since, pts_at_least)
            if found:
                return found[0][0]
            time.sleep(0.01)
        return None

    def seek(self, seconds):
        self.pipeline.seek_simple(Gst.Format.TIME, Gst.SeekFlags.FLUSH | Gst.SeekFlags.KEY_UNIT,
                                  int(seconds * Gst.SECOND))

    def stop(self):
        self.pipeline.set_state(Gst.State.NULL)
        self.loop.quit()


def get(port, path, page=None):
    """GET `path`; with `page`, as that player page's own script asks (its token attached)."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    connection.request("GET", path, headers={"X-Miravue-Page": page} if page else {})
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return response.status, body


def one_run(options, workdir, torrent_hash, file_index, relays, run, seek):
    """A fresh service and download folder: magnet -> first frame, then either `play_seconds`
    of playback with its stalls counted, or (`seek`) at once a seek to 70% -> first frame
    there, so that the seek lands where nothing is downloaded yet, as when a viewer skips
    ahead."""
    folder = os.path.join(workdir, f"{'seek' if seek else 'play'}-{run}")
    os.makedirs(folder)
    args = [options.service, "--port", "0", "--no-dht", "--no-default-trackers",
            "--listen-address", "127.0.0.1", "--download-dir", os.path.join(folder, "downloads"),
            "--log", os.path.join(folder, "requests.log")]
    for relay in relays:
        args += ["--peer", f"{relay.address}:{relay.port}"]
    env_state = os.path.join(folder, "state")
    os.environ["XDG_STATE_HOME"] = env_state
    service = Process(args, os.path.join(folder, "service.log"))
    player = None
    polling = threading.Event()
    stages = {"trace": []}
    try:
        port = int(service.wait_for(r"listening on http://127\.0\.0\.1:(\d+)/"))
        _, key = get(port, "/key")
        secret = re.search(rb"k=([0-9a-f]{32})", key).group(1).decode()
        magnet = f"magnet:?xt=urn:btih:{torrent_hash}"
        started = time.monotonic()
        status, page = get(port, f"/play?k={secret}&u=" + urllib.parse.quote(magnet, safe=""))
        if status != 200:
            raise RuntimeError(f"/play answered {status}")
        cookie = re.search(rb'<meta name="miravue-page" content="([0-9a-f]{32})"', page) \
            .group(1).decode()

        # Where the start's time goes (the file list, then the bytes before the first frame),
        # and the peers and rate all along, for a run that goes wrong.
        def poll_status():
            while not polling.is_set():
                _, body = get(port, f"/torrent/{torrent_hash}/status", cookie)
                state = json.loads(body)
                now = time.monotonic() - started
                if state.get("phase") != "metadata":
                    stages.setdefault("file_list_s", now)
                if state.get("startNeeded") and state["startHave"] >= state["startNeeded"]:
                    stages.setdefault("start_bytes_in_s", now)
                stages["trace"].append((round(now, 1), state.get("peers"),
                                        state.get("downloadRate"), round(state.get("progress", 0), 3),
                                        state.get("bufferedAhead")))
                time.sleep(0.1)

        poller = threading.Thread(target=poll_status, daemon=True)
        poller.start()
        _, grant = get(port, f"/torrent/{torrent_hash}/stream/{file_index}", cookie)
        player = Player(f"http://127.0.0.1:{port}" + json.loads(grant)["src"], None)
        player.play()
        first = player.wait_frame(started, timeout=120)
        if first is None:
            raise RuntimeError("no first frame in 120 s")
        _, body = get(port, f"/torrent/{torrent_hash}/status", cookie)
        figures = {"file_list_s": stages.get("file_list_s"),
                   "start_bytes_in_s": stages.get("start_bytes_in_s"),
                   "first_frame_s": first - started,
                   "bytes_read_before_first_frame": player.bytes_before_first_frame,
                   "start_needed_bytes": json.loads(body).get("startNeeded")}
        if seek:
            # Once the player has its first frame, it can seek.
            target = VIDEO_SECONDS * 0.7
            seek_at = time.monotonic()
            player.seek(target)
            seeked = player.wait_frame(seek_at, pts_at_least=target - 2.5, timeout=120)
            figures["seek_to_frame_s"] = None if seeked is None else seeked - seek_at
            return figures
        # A viewer's minute: the stalls are what the frames' times show over it.
        until = first + options.play_seconds
        while time.monotonic() < until:
            time.sleep(until - time.monotonic())
        frames = player.frames_after(first)
        # A stall is the picture standing while the clock runs: wall time between two frames
        # beyond the media time between them. Frames the sink drops for being late (a busy
        # machine) leave gaps too, but the media time jumps with the wall time over them.
        gaps = [(b[0] - a[0]) - (b[1] - a[1]) for a, b in zip(frames, frames[1:])]
        stalls = [gap for gap in gaps if gap > 0.5]
        figures.update({"stalls": len(stalls), "stalled_s": sum(stalls),
                        "played_to_s": frames[-1][1] if frames else None})
        return figures
    finally:
        polling.set()
        with open(os.path.join(folder, "trace.json"), "w") as out:
            json.dump(stages["trace"], out)
        if player:
            with open(os.path.join(folder, "frames.json"), "w") as out:
                json.dump(player.frames_after(0), out)
        if player:
            player.stop()
        service.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", required=True)
    parser.add_argument("--media-cache", default=os.path.join(HERE, "..", "..", "build",
                                                              "bench-media"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--play-seconds", type=float, default=60)
    parser.add_argument("--formats", nargs="*", default=list(FORMATS))
    parser.add_argument("--json", help="where to write the figures")
    parser.add_argument("--keep", action="store_true", help="keep the work folder (logs)")
    options = parser.parse_args()
    Gst.init(None)
    os.makedirs(options.media_cache, exist_ok=True)
    workdir = tempfile.mkdtemp(prefix="miravue-swarm-bench-")
    results = {}
    try:
        for name in options.formats:
            file_name, muxer = FORMATS[name]
            content = os.path.join(workdir, name)
            os.makedirs(content)
            shutil.copy(make_video(options.media_cache, file_name, muxer), content)
            torrent = os.path.join(workdir, f"{name}.torrent")
            seeders, relays = [], []
            for number, limit in enumerate(UPLOAD_LIMITS_MBIT):
                seeder_dir = os.path.join(workdir, f"{name}-seeder{number}")
                os.makedirs(seeder_dir)
                seeder = Process([sys.executable, SWARM, "seed", content, torrent,
                                  "--upload-limit", str(limit * 1000 * 1000 // 8)],
                                 os.path.join(seeder_dir, "seeder.log"))
                seeders.append(seeder)
                port = int(seeder.wait_for(r"port (\d+)"))
                torrent_hash = seeder.wait_for(r"hash ([0-9a-f]{40})")
                # The engine takes one peer per address, as in a real swarm: 127.0.0.2 to .4.
                relays.append(DelayRelay(f"127.0.0.{number + 2}", port))
            runs, seeks = [], []
            try:
                for run in range(options.runs):
                    for seek, into in ((False, runs), (True, seeks)):
                        figures = one_run(options, os.path.join(workdir, name), torrent_hash, 0,
                                          relays, run, seek)
                        print(f"{name} {'seek' if seek else 'play'} run {run + 1}: "
                              f"{json.dumps(figures)}", flush=True)
                        into.append(figures)
            finally:
                for seeder in seeders:
                    seeder.stop()
                for relay in relays:
                    relay.close()

            def median(key):
                values = [r[key] for r in runs + seeks if r.get(key) is not None]
                return statistics.median(values) if values else None

            keys = list(dict.fromkeys(list(runs[0]) + list(seeks[0])))
            results[name] = {"play_runs": runs, "seek_runs": seeks,
                             "median": {key: median(key) for key in keys}}
            print(f"{name} median: {json.dumps(results[name]['median'])}", flush=True)
    finally:
        if options.keep:
            print(f"work folder: {workdir}")
        else:
            shutil.rmtree(workdir, ignore_errors=True)
    if options.json:
        with open(options.json, "w") as out:
            json.dump(results, out, indent=2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
