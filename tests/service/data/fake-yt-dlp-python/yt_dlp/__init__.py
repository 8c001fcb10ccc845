"""A yt_dlp package for the warm resolver's tests. Its answer depends on the page address, the
last argument, as the shell fake's does; every run appends its process id to $FAKE_YTDLP_PIDS
when that is set, which tells a kept process from new ones."""
import os
import sys
import time

SITE_JSON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ytdlp_site.json")


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    pids = os.environ.get("FAKE_YTDLP_PIDS")
    if pids:
        with open(pids, "a") as out:
            out.write(f"{os.getpid()}\n")
    page = argv[-1] if argv else ""
    if "slow" in page:
        time.sleep(30)
    if "unsupported" in page:
        print("WARNING: something first", file=sys.stderr)
        print(f"ERROR: [generic] Unsupported URL: {page}", file=sys.stderr)
        sys.exit(1)
    with open(SITE_JSON) as site:
        sys.stdout.write(site.read())
    sys.exit(0)
