"""The player service started the way the package's systemd socket unit starts it: a listening
socket held by someone else, handed over on the first connection (LISTEN_FDS, LISTEN_PID), and
handed over again when the service has died and the next connection comes.

systemd-socket-activate cannot stand in for the unit here: it passes its socket once and is
gone with the service, so a killed service would leave nothing listening. This class keeps the
socket as the unit does; systemd-socket-activate is used, where it is installed, to check that
the service accepts a socket passed by systemd's own tool (see check_systemd_activation).
"""

import os
import select
import socket
import subprocess
import threading
import time

from x_session import E2EError, read_events, read_request_log, wait_until

# The service reads its socket from fd 3 (SD_LISTEN_FDS_START).
LISTEN_FD = 3


class SocketUnit:
    def __init__(self, executable, port, workdir, args=(), env=None):
        self._executable = executable
        self._args = list(args)
        self._env = dict(env or os.environ)
        self.port = port
        self.log_path = os.path.join(workdir, "service-requests.log")
        self._output_path = os.path.join(workdir, "service-output.log")
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", port))
        self._listener.listen(128)
        self._lock = threading.Lock()
        self.process = None
        self.starts = []  # time.time() of every start: the first, and each one after a death
        self.deaths = []  # (time.time(), return code) of every end the unit saw
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _start(self):
        output = open(self._output_path, "ab")
        listener = self._listener.fileno()
        # bash (which takes descriptors past 9) moves the socket to fd 3 and, as LISTEN_PID has to name the service itself,
        # gives it its own $$, which the exec keeps.
        move = "" if listener == LISTEN_FD else f" {LISTEN_FD}<&{listener} {listener}<&-"
        command = ["/bin/bash", "-c", f'LISTEN_PID=$$ LISTEN_FDS=1 exec "$0" "$@"{move}',
                   self._executable, "--log", self.log_path, *self._args]
        self.process = subprocess.Popen(command, env=self._env, stdout=output,
                                        stderr=subprocess.STDOUT, pass_fds=(listener,))
        output.close()
        self.starts.append(time.time())

    def _watch(self):
        """Starts the service when a connection waits and no service runs, as systemd does."""
        while not self._stop.is_set():
            with self._lock:
                process = self.process
                if process is not None and process.poll() is not None:
                    self.deaths.append((time.time(), process.returncode))
                    self.process = process = None
            if process is None:
                readable, _, _ = select.select([self._listener], [], [], 0.05)
                if readable and not self._stop.is_set():
                    with self._lock:
                        self._start()
            else:
                self._stop.wait(0.05)

    def start(self, timeout=30):
        """Starts the service at once (a first request would do the same) and waits for it."""
        with self._lock:
            self._start()
        wait_until(lambda: self.process and self.process.poll() is None and
                   b"listening on" in open(self._output_path, "rb").read(),
                   timeout, "the player service to serve its socket")
        return self

    def kill(self):
        """SIGKILL, as a crash or the OOM killer ends it; returns its pid, or None."""
        with self._lock:
            process = self.process
        if process is None or process.poll() is not None:
            return None
        process.kill()
        process.wait(timeout=30)
        return process.pid

    def pid(self):
        with self._lock:
            return self.process.pid if self.process and self.process.poll() is None else None

    def close(self):
        self._stop.set()
        self._thread.join(timeout=5)
        with self._lock:
            if self.process and self.process.poll() is None:
                self.process.terminate()
                try:
                    self.process.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
        self._listener.close()

    def requests(self):
        return read_request_log(self.log_path)

    def events(self):
        return read_events(self.log_path)


def check_systemd_activation(executable, args, env, workdir, timeout=30):
    """The service answers /key on a socket that systemd-socket-activate passes it. Returns
    None when the tool is not installed, else True; raises when the service does not answer."""
    tool = "/usr/bin/systemd-socket-activate"
    if not os.path.exists(tool):
        return None
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    output = open(os.path.join(workdir, "socket-activate.log"), "wb")
    process = subprocess.Popen([tool, "-l", f"127.0.0.1:{port}", executable, *args], env=env,
                               stdout=output, stderr=subprocess.STDOUT)
    try:
        def answered():
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=5) as connection:
                    connection.sendall(f"GET /key HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                                       "Connection: close\r\n\r\n".encode())
                    return connection.recv(64).startswith(b"HTTP/1.1 200")
            except OSError:
                return None
        if not wait_until(answered, timeout, "the service behind systemd-socket-activate"):
            raise E2EError("the service behind systemd-socket-activate did not answer /key")
        return True
    finally:
        process.terminate()
        try:
            process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        output.close()
