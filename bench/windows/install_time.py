#!/usr/bin/env python3
"""What a new Windows user waits for: from starting miravue-setup.exe /S to the installed
player service answering /key, under wine64, each run in a fresh prefix (the prefix's own
first boot is not counted: a real Windows has booted long before). Prints every run and the
median, plus the sizes of the installer and of the programs it installs.

  bench/windows/install_time.py --setup build-win32/miravue-setup.exe --port 17380 [--runs 5]

The port is the one the installer's build asks (MIRAVUE_KEY_ENDPOINT); nothing else may hold it.
"""
import argparse
import os
import statistics
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "win32"))
import installer_e2e  # noqa: E402
import wine_e2e  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--setup", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--loader", default="/usr/lib/wine/wine64")
    args = parser.parse_args()
    args.wine_run = os.path.join(ROOT, "cmake", "wine-run")
    args.setup = os.path.abspath(args.setup)
    args.prefix = tempfile.mkdtemp(prefix="miravue-install-bench-")
    args.service = args.drag_source = None
    prefix = installer_e2e.Prefix(args)
    times = []
    try:
        for run in range(args.runs):
            session = wine_e2e.Session(args)
            try:
                installer_e2e.start_session(session, prefix)
                boot = installer_e2e.make_fresh_prefix(args, prefix)
                seconds, _ = installer_e2e.install_silently(args, session)
                times.append(seconds)
                print(f"run {run + 1}: installer start to /key {seconds:.2f} s "
                      f"(prefix first boot {boot:.1f} s, not counted)")
                folder = prefix.install_dir()
            finally:
                session.close()
        print(f"median of {len(times)}: {statistics.median(times):.2f} s")
        print(f"miravue-setup.exe: {os.path.getsize(args.setup)} bytes")
        for name in ("miravue.exe", "miravue-player-service.exe"):
            print(f"{name}: {os.path.getsize(os.path.join(folder, name))} bytes")
    finally:
        prefix.stop_all()
        installer_e2e.shutil.rmtree(args.prefix, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
