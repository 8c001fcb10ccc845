"""A small HTTP file server for the media fixtures, on 127.0.0.1 only, that answers Range
requests as media servers do (python's http.server does not), and can hold a file back
unless the request carries a given Referer, the way some sites guard their media. Like the
servers of streams meant for web players, it lets pages of other origins read what it serves
(CORS): stream libraries fetch playlists and segments with XMLHttpRequest.

    python3 range_server.py DIRECTORY [--port N] [--referer-guard PATH=REFERER]...

Prints "serving on PORT" once it listens.
"""

import argparse
import mimetypes
import os
import re
import sys
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit

TYPES = {
    ".mp4": "video/mp4", ".webm": "video/webm", ".mkv": "video/x-matroska",
    ".mp3": "audio/mpeg", ".flv": "video/x-flv", ".m3u8": "application/vnd.apple.mpegurl", ".ts": "video/mp2t",
    ".mpd": "application/dash+xml", ".m4s": "video/iso.segment", ".html": "text/html; charset=utf-8",
}
CHUNK = 64 * 1024


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    guards = {}

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        sys.stderr.write("%s %s\n" % (self.requestline, format % args))

    def resolve(self):
        path = unquote(urlsplit(self.path).path)
        full = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        if not full.startswith(os.path.realpath(self.root) + os.sep) or not os.path.isfile(full):
            return path, None
        return path, full

    def send_error_page(self, status):
        body = f"{status.value} {status.phrase}\n".encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def end_headers(self):
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Access-Control-Expose-Headers", "Content-Length, Content-Range")
        super().end_headers()

    def send_page(self, full):
        """A page whole, with "@ORIGIN@" made this server's address: some page formats
        (JSON-LD) name their media only by absolute URLs."""
        with open(full, "rb") as page:
            body = page.read().replace(
                b"@ORIGIN@", f"http://127.0.0.1:{self.server.server_address[1]}".encode())
        self.send_response(HTTPStatus.OK)
        self.send_header("Content-Type", TYPES[".html"])
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_OPTIONS(self):
        self.send_response(HTTPStatus.NO_CONTENT)
        self.send_header("Access-Control-Allow-Methods", "GET, HEAD")
        self.send_header("Access-Control-Allow-Headers", "Range")
        self.send_header("Content-Length", "0")
        self.end_headers()

    def guard_of(self, path):
        """The Referer a path wants: its own guard, or that of a folder ("/dir/") it is in."""
        if path in self.guards:
            return self.guards[path]
        return next((referer for guarded, referer in self.guards.items()
                     if guarded.endswith("/") and path.startswith(guarded)), None)

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        path, full = self.resolve()
        if full is None:
            self.send_error_page(HTTPStatus.NOT_FOUND)
            return
        wanted = self.guard_of(path)
        if wanted is not None and wanted.startswith("@"):
            # "@/page.html": that page on this very server.
            wanted = f"http://127.0.0.1:{self.server.server_address[1]}{wanted[1:]}"
        referer = self.headers.get("Referer", "")
        if wanted is not None and referer.split("?")[0] != wanted:
            self.send_error_page(HTTPStatus.FORBIDDEN)
            return
        if full.endswith(".html"):
            self.send_page(full)
            return
        size = os.path.getsize(full)
        start, end = 0, size - 1
        status = HTTPStatus.OK
        match = re.fullmatch(r"bytes=(\d*)-(\d*)", self.headers.get("Range", "").strip())
        if match and (match.group(1) or match.group(2)):
            if match.group(1):
                start = int(match.group(1))
                end = min(int(match.group(2)), size - 1) if match.group(2) else size - 1
            else:
                start = max(0, size - int(match.group(2)))
            if start > end or start >= size:
                self.send_response(HTTPStatus.REQUESTED_RANGE_NOT_SATISFIABLE)
                self.send_header("Content-Range", f"bytes */{size}")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            status = HTTPStatus.PARTIAL_CONTENT
        extension = os.path.splitext(full)[1].lower()
        content_type = TYPES.get(extension) or mimetypes.guess_type(full)[0] or \
            "application/octet-stream"
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(end - start + 1))
        if status == HTTPStatus.PARTIAL_CONTENT:
            self.send_header("Content-Range", f"bytes {start}-{end}/{size}")
        self.end_headers()
        if self.command == "HEAD":
            return
        with open(full, "rb") as media:
            media.seek(start)
            left = end - start + 1
            try:
                while left > 0:
                    data = media.read(min(CHUNK, left))
                    if not data:
                        break
                    self.wfile.write(data)
                    left -= len(data)
            except (BrokenPipeError, ConnectionResetError):
                pass  # the player seeks by dropping a connection and opening a new one


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("directory")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--referer-guard", action="append", default=[],
                        help="PATH=REFERER: answer PATH (or all under PATH/) only to requests with "
                             "that Referer (\"@/path\" names a path on this server)")
    options = parser.parse_args()
    Handler.root = options.directory
    Handler.guards = dict(guard.split("=", 1) for guard in options.referer_guard)
    server = ThreadingHTTPServer(("127.0.0.1", options.port), Handler)
    server.daemon_threads = True
    print(f"serving on {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
