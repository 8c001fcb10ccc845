#!/usr/bin/env python3
"""A media server that misbehaves the ways real ones do, on 127.0.0.1:

    /stall/NAME   answers 200 with the file's length, sends its first 64 KiB, then says nothing
                  more for --stall seconds (default 120) before closing;
    /reset/NAME   reads the request and resets the connection (RST, not FIN);
    /fail/NAME    answers 500.

NAME is a file of DIRECTORY. Prints "serving on PORT" once it listens.

    faulty_server.py DIRECTORY [--stall S]
"""

import argparse
import os
import socket
import struct
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."
    stall_seconds = 120

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        sys.stderr.write("%s %s\n" % (self.requestline, format % args))

    def file(self, name):
        full = os.path.realpath(os.path.join(self.root, name))
        if not full.startswith(os.path.realpath(self.root) + os.sep) or not os.path.isfile(full):
            return None
        return full

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        mode, _, name = unquote(urlsplit(self.path).path).lstrip("/").partition("/")
        full = self.file(name)
        if mode == "reset":
            # SO_LINGER with a zero timeout makes close() send RST.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))
            self.close_connection = True
            self.connection.close()
            return
        if mode == "fail" or full is None:
            status = 500 if mode == "fail" else 404
            body = b"no\n"
            self.send_response(status)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)
            return
        size = os.path.getsize(full)
        self.send_response(200)
        self.send_header("Content-Type", "video/mp4")
        self.send_header("Content-Length", str(size))
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        if self.command == "HEAD":
            return
        with open(full, "rb") as media:
            self.wfile.write(media.read(64 * 1024))
        self.wfile.flush()
        time.sleep(self.stall_seconds)
        self.close_connection = True


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("directory")
    parser.add_argument("--stall", type=float, default=120)
    options = parser.parse_args()
    Handler.root = options.directory
    Handler.stall_seconds = options.stall
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(f"serving on {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
