#!/usr/bin/env python3
"""A local BitTorrent swarm for the player service's tests and measurements, on 127.0.0.1
only: media made with gst-launch-1.0 (once per build, kept in a cache folder), a .torrent made
with the engine's create_torrent, and a seeder on the same engine (python3-libtorrent).

    torrent_swarm.py media CACHE_DIR            make the media set (if missing), print its folder
    torrent_swarm.py seed CONTENT TORRENT [--upload-limit BYTES_PER_S] [--piece-size N]
                                                 make TORRENT from CONTENT and seed it; prints
                                                 "port N" and "hash H", then seeds until killed
    torrent_swarm.py make CONTENT TORRENT       make TORRENT only, print "hash H"
"""

import argparse
import array
import os
import shutil
import signal
import subprocess
import sys
import time

# Kept small: the tests make these on a busy two-core machine.
MEDIA = {
    # The largest video: H.264 + AAC in MP4, its index at the end (mp4mux's default), so that a
    # player has to fetch the file's last bytes before the first frame.
    "clip.mp4": (
        "videotestsrc num-buffers=300 pattern=ball ! "
        "video/x-raw,width=640,height=360,framerate=25/1 ! x264enc bitrate=1500 speed-preset=ultrafast "
        "key-int-max=25 ! h264parse ! mp4mux name=mux ! filesink location={out} "
        "audiotestsrc num-buffers=560 wave=sine ! audioconvert ! avenc_aac ! mux."
    ),
    # A smaller video in the other common container.
    "trailer.webm": (
        "videotestsrc num-buffers=100 pattern=smpte ! "
        "video/x-raw,width=320,height=240,framerate=25/1 ! vp8enc deadline=1 ! "
        "webmmux name=mux ! filesink location={out} "
        "audiotestsrc num-buffers=180 wave=sine ! audioconvert ! vorbisenc ! mux."
    ),
}
README = "Test torrent: a video, a trailer and this note.\n"


def encode(pipeline, out):
    """One gst-launch-1.0 pipeline whose {out} is the file to write."""
    args = [part.replace("{out}", out) for part in pipeline.split()]
    subprocess.run(["gst-launch-1.0", "-q", "-e", *args],
                   check=True, timeout=300, stdout=subprocess.DEVNULL)


def make_media(cache_dir):
    """The multi-file content folder (made once): clip.mp4, trailer.webm, readme.txt."""
    content = os.path.join(cache_dir, "Test Movie")
    done = os.path.join(cache_dir, "media.done")
    if os.path.exists(done):
        return content
    shutil.rmtree(content, ignore_errors=True)
    os.makedirs(content)
    for name, pipeline in MEDIA.items():
        encode(pipeline, os.path.join(content, name))
    with open(os.path.join(content, "readme.txt"), "w") as note:
        note.write(README)
    open(done, "w").close()
    return content


# A short series whose names sort wrongly as text: "E10" comes before "E2" in a torrent's list.
SERIES_EPISODES = ("Show E1.mp4", "Show E2.mp4", "Show E10.mp4")


def make_series(cache_dir):
    """Three episodes of three seconds each, their index at the front (made once)."""
    content = os.path.join(cache_dir, "Show")
    done = os.path.join(cache_dir, "series.done")
    if os.path.exists(done):
        return content
    shutil.rmtree(content, ignore_errors=True)
    os.makedirs(content)
    # Moving pictures, each its own: a still one would be a tenth of the size, and no episode.
    for pattern, name in zip(("smpte", "ball", "pinwheel"), SERIES_EPISODES):
        pipeline = (f"videotestsrc num-buffers=75 pattern={pattern} ! "
                    "video/x-raw,width=320,height=240,framerate=25/1 ! "
                    "x264enc bitrate=300 speed-preset=ultrafast key-int-max=25 ! h264parse ! "
                    f"mp4mux faststart=true name=mux ! filesink location={{out}} "
                    "audiotestsrc num-buffers=140 wave=sine ! audioconvert ! avenc_aac ! mux.")
        encode(pipeline, os.path.join(content, name))
    open(done, "w").close()
    return content


def make_text_only(folder):
    """A torrent's content with no video at all."""
    content = os.path.join(folder, "Notes")
    os.makedirs(content, exist_ok=True)
    for name, text in (("chapter1.txt", "one\n" * 5000), ("chapter2.txt", "two\n" * 3000)):
        with open(os.path.join(content, name), "w") as out:
            out.write(text)
    return content


def make_blob(folder, name, size):
    """One file of `size` bytes whose every 8-byte word holds its own offset, so that any byte
    range can be checked without a copy of the file."""
    path = os.path.join(folder, name)
    if os.path.exists(path) and os.path.getsize(path) == size:
        return path
    os.makedirs(folder, exist_ok=True)
    with open(path, "wb") as out:
        chunk = 1 << 20
        for start in range(0, size, chunk):
            words = array.array("Q", range(start // 8, (min(size, start + chunk) + 7) // 8))
            if sys.byteorder != "little":
                words.byteswap()
            out.write(words.tobytes()[:min(size, start + chunk) - start])
    return path


def _lt():
    import libtorrent  # python3-libtorrent; imported late so that "media" works without it
    return libtorrent


def make_torrent(content, torrent_path, piece_size=0):
    lt = _lt()
    files = lt.file_storage()
    lt.add_files(files, content)
    creator = lt.create_torrent(files, piece_size, flags=lt.create_torrent.v1_only)
    lt.set_piece_hashes(creator, os.path.dirname(os.path.abspath(content)))
    data = lt.bencode(creator.generate())
    with open(torrent_path, "wb") as out:
        out.write(data)
    return str(lt.torrent_info(torrent_path).info_hashes().v1)


def seed(content, torrent_path, upload_limit=0, piece_size=0, listen="127.0.0.1:0"):
    lt = _lt()
    info_hash = make_torrent(content, torrent_path, piece_size)
    settings = {
        "listen_interfaces": listen,
        "enable_dht": False, "enable_lsd": False, "enable_upnp": False, "enable_natpmp": False,
        "allow_multiple_connections_per_ip": True,
        "upload_rate_limit": upload_limit,
        "alert_mask": 0,
    }
    session = lt.session(settings)
    # The engine exempts peers on the local network from rate limits, and every peer here is
    # on 127.0.0.1: put them all in the global class, so that the upload limit holds.
    everyone = lt.ip_filter()
    everyone.add_rule("0.0.0.0", "255.255.255.255", 1 << session.global_peer_class_id)
    session.set_peer_class_filter(everyone)
    session.add_torrent({
        "ti": lt.torrent_info(torrent_path),
        "save_path": os.path.dirname(os.path.abspath(content)),
        "flags": lt.torrent_flags.seed_mode,
    })
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    print(f"port {session.listen_port()}", flush=True)
    print(f"hash {info_hash}", flush=True)
    while not stop:
        time.sleep(0.1)


def _ensure_engine():
    """python3-libtorrent is Debian's: when another python3 (pyenv, a venv) runs this script,
    run it again under the system's interpreter, which has the module."""
    try:
        _lt()
    except ImportError:
        system = "/usr/bin/python3"
        if os.path.realpath(sys.executable) != os.path.realpath(system) and os.path.exists(system):
            os.execv(system, [system, *sys.argv])
        raise


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    media = commands.add_parser("media")
    media.add_argument("cache_dir")
    series = commands.add_parser("series")
    series.add_argument("cache_dir")
    seeder = commands.add_parser("seed")
    seeder.add_argument("content")
    seeder.add_argument("torrent")
    seeder.add_argument("--upload-limit", type=int, default=0)
    seeder.add_argument("--piece-size", type=int, default=0)
    # A seeder of its own address, as peers of a real swarm are, and at a fixed port: one that
    # leaves and comes back is found again where its peers knew it.
    seeder.add_argument("--listen", default="127.0.0.1:0", help="ADDRESS:PORT")
    maker = commands.add_parser("make")
    maker.add_argument("content")
    maker.add_argument("torrent")
    maker.add_argument("--piece-size", type=int, default=0)
    listing = commands.add_parser("files")
    listing.add_argument("torrent")
    blob = commands.add_parser("blob")
    blob.add_argument("folder")
    blob.add_argument("name")
    blob.add_argument("size", type=int)
    options = parser.parse_args()
    if options.command in ("seed", "make", "files"):
        _ensure_engine()
    if options.command == "media":
        print(make_media(options.cache_dir))
    elif options.command == "series":
        print(make_series(options.cache_dir))
    elif options.command == "seed":
        seed(options.content, options.torrent, options.upload_limit, options.piece_size,
             options.listen)
    elif options.command == "files":
        # The torrent's files in its own order, which is the file indices the service uses.
        storage = _lt().torrent_info(options.torrent).files()
        for index in range(storage.num_files()):
            print(os.path.basename(storage.file_path(index)))
    elif options.command == "make":
        print(f"hash {make_torrent(options.content, options.torrent, options.piece_size)}")
    else:
        print(make_blob(options.folder, options.name, options.size))
    return 0


if __name__ == "__main__":
    sys.exit(main())
