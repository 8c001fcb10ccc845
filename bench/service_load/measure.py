#!/usr/bin/env python3
"""Measures how fast the player service answers the program's /key (what F9 waits for) while
other clients hold it busy, all on 127.0.0.1 against the real service process:

- idle: nothing else going on;
- slow clients: 500 connections that each sent part of a request head and nothing more;
- slow requests: 100 /probe requests of a local server that accepts and never answers (each
  holds a worker for the probe's whole timeout), on top of the slow clients.

Each figure is the median and the slowest of 50 /key requests, each on a new connection, as the
program makes it. Also the service's resident memory under the load. Prints figures; asserts
nothing. Usage: bench/service_load/measure.py [--service PATH]
"""

import argparse
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_SERVICE = os.path.join(HERE, "..", "..", "build", "service", "miravue-player-service")
SAMPLES = 50


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def key_time(port):
    """Seconds from connecting to the whole /key answer."""
    started = time.monotonic()
    with socket.create_connection(("127.0.0.1", port), timeout=60) as connection:
        connection.sendall(f"GET /key HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                           "Connection: close\r\n\r\n".encode())
        answer = b""
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                break
            answer += chunk
    if not answer.startswith(b"HTTP/1.1 200"):
        raise RuntimeError(f"/key answered {answer[:60]!r}")
    return time.monotonic() - started


def key_times(port):
    times = sorted(key_time(port) for _ in range(SAMPLES))
    return statistics.median(times), times[-1]


def report(name, figures):
    median, slowest = figures
    print(f"{name:<40} median {median * 1000:8.2f} ms   slowest {slowest * 1000:8.2f} ms")


def silent_server():
    """A server that accepts connections and never answers; keeps them open."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(512)
    held = []

    def accept():
        while True:
            try:
                held.append(listener.accept()[0])
            except OSError:
                return

    threading.Thread(target=accept, daemon=True).start()
    return listener, held


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", default=DEFAULT_SERVICE)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="service-load-")
    service = subprocess.Popen(
        [args.service, "--port", "0", "--key-file", os.path.join(work, "key"), "--no-torrents"],
        stdout=subprocess.PIPE, text=True)
    try:
        line = service.stdout.readline()
        port = int(re.search(r"127\.0\.0\.1:(\d+)/", line).group(1))
        secret = re.search(r"k=([0-9a-f]+)&", subprocess.run(
            ["curl", "-s", f"http://127.0.0.1:{port}/key"], capture_output=True,
            text=True).stdout).group(1)
        report("idle", key_times(port))

        slow = []
        for _ in range(500):
            connection = socket.create_connection(("127.0.0.1", port))
            connection.sendall(f"GET /key HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nX-".encode())
            slow.append(connection)
        report("500 slow clients", key_times(port))

        listener, _held = silent_server()
        silent = listener.getsockname()[1]
        # A player page of that address, as the program's /play load makes one: it may probe it.
        page = subprocess.run(
            ["curl", "-s", f"http://127.0.0.1:{port}/play?k={secret}"
                           f"&u=http%3A%2F%2F127.0.0.1%3A{silent}%2Fv.mp4"],
            capture_output=True, text=True).stdout
        token = re.search(r'<meta name="miravue-page" content="([0-9a-f]{32})"', page).group(1)
        probes = []
        for _ in range(100):
            connection = socket.create_connection(("127.0.0.1", port))
            connection.sendall(
                f"GET /probe?url=http%3A%2F%2F127.0.0.1%3A{silent}%2Fv.mp4 HTTP/1.1\r\n"
                f"Host: 127.0.0.1:{port}\r\nX-Miravue-Page: {token}\r\n\r\n".encode())
            probes.append(connection)
        time.sleep(0.5)  # let the probes reach the silent server before measuring
        report("+ 100 probes of a silent server", key_times(port))
        print(f"{'service resident memory under load':<40} {rss_kib(service.pid) / 1024:.1f} MiB")
        for connection in slow + probes:
            connection.close()
        listener.close()
    finally:
        service.terminate()
        service.wait(timeout=30)


if __name__ == "__main__":
    sys.exit(main())
