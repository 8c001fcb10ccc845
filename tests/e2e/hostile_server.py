"""A server of the web the player page must not trust, on a loopback address of its own:
an attacker's site (playlists and manifests that name the player service's own routes,
redirects to them), a BitTorrent tracker, an internal server, a stranger's listener. Each
request it gets is written to its log, method, target and every header, before it is answered:
so once whoever asked has its answer, the log holds the request.

    python3 hostile_server.py --log FILE [--host ADDRESS] [--root DIR]
                              [--redirect PATH=LOCATION]... [--cloaked-redirect PATH=LOCATION]...
                              [--tracker]

Prints "serving on PORT" once it listens. Files under DIR are served as range_server.py
serves them (ranges, CORS); a redirect answers 302. A cloaked redirect shows a media probe
(a HEAD, or a request for a range) a harmless page and redirects only the rest, as a site
does that hides from checks what it serves to a browser or a resolver. With --tracker,
/announce answers as a tracker that knows no peers. Anything else is a 404.
"""

import argparse
import json
import os
import sys
import threading
from http import HTTPStatus
from http.server import ThreadingHTTPServer
from urllib.parse import urlsplit

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import range_server  # noqa: E402

# A tracker's answer with no peers, and an interval long enough that no second announce comes
# while a case runs: every announce the tracker logs is one a torrent was started with.
NO_PEERS = b"d8:intervali3600e5:peers0:e"


HARMLESS_PAGE = b"<!DOCTYPE html><html><head><title>Videos</title></head><body></body></html>\n"


class Handler(range_server.Handler):
    log_file = None
    log_lock = threading.Lock()
    redirects = {}
    cloaked_redirects = {}
    tracker = False

    def record(self):
        entry = {"method": self.command, "target": self.path,
                 "headers": [[name, value] for name, value in self.headers.items()]}
        line = json.dumps(entry) + "\n"
        with self.log_lock:
            self.log_file.write(line)
            self.log_file.flush()

    def send_body(self, status, content_type, body, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_OPTIONS(self):
        self.record()
        super().do_OPTIONS()

    def do_GET(self):
        self.record()
        path = urlsplit(self.path).path
        probed = self.command == "HEAD" or "Range" in self.headers
        if path in self.cloaked_redirects and probed:
            self.send_body(HTTPStatus.OK, "text/html; charset=utf-8", HARMLESS_PAGE)
        elif path in self.cloaked_redirects:
            self.send_body(HTTPStatus.FOUND, "text/plain", b"moved\n",
                           [("Location", self.cloaked_redirects[path])])
        elif path in self.redirects:
            self.send_body(HTTPStatus.FOUND, "text/plain", b"moved\n",
                           [("Location", self.redirects[path])])
        elif self.tracker and path == "/announce":
            self.send_body(HTTPStatus.OK, "text/plain", NO_PEERS)
        elif self.root:
            super().do_GET()
        else:
            self.send_error_page(HTTPStatus.NOT_FOUND)

    def do_HEAD(self):
        self.do_GET()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--root", default="")
    parser.add_argument("--redirect", action="append", default=[], help="PATH=LOCATION")
    parser.add_argument("--cloaked-redirect", action="append", default=[], help="PATH=LOCATION")
    parser.add_argument("--tracker", action="store_true")
    options = parser.parse_args()
    Handler.root = options.root
    Handler.guards = {}
    Handler.redirects = dict(redirect.split("=", 1) for redirect in options.redirect)
    Handler.cloaked_redirects = dict(redirect.split("=", 1)
                                     for redirect in options.cloaked_redirect)
    Handler.tracker = options.tracker
    Handler.log_file = open(options.log, "a", encoding="utf-8")
    server = ThreadingHTTPServer((options.host, 0), Handler)
    server.daemon_threads = True
    print(f"serving on {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
