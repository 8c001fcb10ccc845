#!/usr/bin/env python3
"""The player service's resident memory while the player page reloads a live HLS playlist
through the relay, a playlist that names 1000 new addresses of about 8 KB at every reload
(what a hostile or broken live stream can do). All on 127.0.0.1 against the real service
process, the way the player page asks: the key prefix, the /play page's token, /resolve, then
the relayed playlist 100 times. A stand-in for yt-dlp says that the page plays that playlist
with a Referer, which is what sends it through the relay.

Prints the service's RSS before, every 10 reloads and at the end; asserts nothing.
Usage: bench/relay_memory/measure.py [--service PATH] [--reloads N] [--new N] [--name-bytes N]
"""

import argparse
import http.server
import json
import os
import re
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_SERVICE = os.path.join(HERE, "..", "..", "build", "service", "miravue-player-service")
NEW_PER_RELOAD = 1000
NAME_BYTES = 8000


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class LiveSite(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), LiveHandler)
        self.reloads = 0


class LiveHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the relay refused a playlist before reading all of it

    def do_GET(self):
        if self.path.startswith("/watch.html"):
            body = b"<html><body>a live stream</body></html>"
            kind = "text/html"
        elif self.path.startswith("/live.m3u8"):
            server = self.server
            server.reloads += 1
            new, name_bytes = server.new_per_reload, server.name_bytes
            first = (server.reloads - 1) * new
            lines = ["#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-TARGETDURATION:2",
                     f"#EXT-X-MEDIA-SEQUENCE:{first}"]
            for n in range(first, first + new):
                lines += ["#EXTINF:2.0,", f"/seg/{n}/" + "x" * name_bytes + ".ts"]
            body = ("\n".join(lines) + "\n").encode()
            kind = "application/vnd.apple.mpegurl"
        else:
            body = b"\0" * 188
            kind = "video/mp2t"
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def fake_ytdlp(folder, site_port):
    """A yt-dlp that answers every page with the live playlist, to be fetched with a Referer."""
    path = os.path.join(folder, "yt-dlp")
    answer = {
        "title": "live", "webpage_url": f"http://127.0.0.1:{site_port}/watch.html",
        "formats": [{
            "format_id": "hls", "ext": "mp4", "protocol": "m3u8_native",
            "url": f"http://127.0.0.1:{site_port}/live.m3u8",
            "vcodec": "avc1.64001f", "acodec": "mp4a.40.2",
            "http_headers": {"Referer": f"http://127.0.0.1:{site_port}/watch.html"},
        }],
    }
    with open(path, "w") as out:
        out.write("#!/bin/sh\n")
        out.write('for a in "$@"; do [ "$a" = --version ] && { echo 2023.03.04; exit 0; }; done\n')
        out.write("cat <<'JSON'\n" + json.dumps(answer) + "\nJSON\n")
    os.chmod(path, stat.S_IRWXU)
    return path


def get(url, headers=None):
    with urllib.request.urlopen(urllib.request.Request(url, headers=headers or {}),
                                timeout=60) as answer:
        return answer.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", default=DEFAULT_SERVICE)
    parser.add_argument("--reloads", type=int, default=100)
    parser.add_argument("--new", type=int, default=NEW_PER_RELOAD)
    parser.add_argument("--name-bytes", type=int, default=NAME_BYTES)
    args = parser.parse_args()

    site = LiveSite()
    site.new_per_reload, site.name_bytes = args.new, args.name_bytes
    threading.Thread(target=site.serve_forever, daemon=True).start()
    site_port = site.server_address[1]
    with tempfile.TemporaryDirectory() as folder:
        port = free_port()
        env = dict(os.environ, XDG_RUNTIME_DIR=folder, XDG_DATA_HOME=folder,
                   XDG_STATE_HOME=folder, XDG_CACHE_HOME=folder)
        service = subprocess.Popen(
            [args.service, "--port", str(port), "--yt-dlp", fake_ytdlp(folder, site_port),
             "--no-torrents", "--no-history", "--key-file", os.path.join(folder, "key")],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            base = f"http://127.0.0.1:{port}"
            for _ in range(200):
                try:
                    prefix = get(base + "/key").decode()
                    break
                except OSError:
                    time.sleep(0.05)
            else:
                sys.exit("the service did not answer /key")
            page_address = f"http://127.0.0.1:{site_port}/watch.html"
            page = get(prefix + urllib.parse.quote(page_address, safe="")).decode()
            token = re.search(r'name="miravue-page" content="([0-9a-f]+)"', page).group(1)
            resolved = json.loads(get(base + "/resolve", {"X-Miravue-Page": token}))
            if not resolved.get("relayed"):
                sys.exit(f"the playlist is not relayed: {resolved}")
            src = resolved["src"]
            print(f"relayed at {src.split('/')[1]}/…; {args.new} new addresses of "
                  f"{args.name_bytes} bytes per reload")
            print(f"reload   0: RSS {rss_kib(service.pid) / 1024:7.1f} MiB")
            refused = 0
            for reload in range(1, args.reloads + 1):
                try:
                    get(base + src)
                except urllib.error.HTTPError as error:
                    refused += 1
                    if refused == 1:
                        print(f"reload {reload:3}: answered {error.code}")
                if reload % 10 == 0:
                    print(f"reload {reload:3}: RSS {rss_kib(service.pid) / 1024:7.1f} MiB")
            print(f"{refused} of {args.reloads} reloads refused")
        finally:
            service.terminate()
            service.wait(timeout=30)


if __name__ == "__main__":
    main()
