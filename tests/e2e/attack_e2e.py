#!/usr/bin/env python3
"""Attacks on the player service through its own player page, end to end: the real program
on Xvfb plays what a user copied, and what it plays names the service's own routes. The
hostile web (a site, a tracker, an internal server, a stranger's listener) runs on loopback
addresses of its own (hostile_server.py), each logging every request it gets.

    attack_e2e.py --program P --service S ... CASE      (the arguments of miravue_e2e.py)

Each case delivers its attacks, proves that each reached the service (a row the page never
sends shows nothing, and fails), asserts that nothing of it happened, and plays the user's own
media in the same browser afterwards.
"""

import argparse
import hashlib
import json
import os
import sys
import urllib.parse
import urllib.request

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import media_fixtures  # noqa: E402
import miravue_e2e as e2e  # noqa: E402
from x_session import E2EError, run_case, wait_until  # noqa: E402

HOSTILE_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hostile_server.py")


class HostileServer:
    """One hostile_server.py, started on a free port of `host`."""

    def __init__(self, s, name, host="127.0.0.1", root="", redirects=(), cloaked=(),
                 tracker=False):
        self.name = name
        self.log_path = os.path.join(s.workdir, f"hostile-{name}.log")
        output = os.path.join(s.workdir, f"hostile-{name}.out")
        args = ["python3", HOSTILE_SERVER, "--log", self.log_path, "--host", host]
        if root:
            args += ["--root", root]
        for path, location in redirects:
            args += ["--redirect", f"{path}={location}"]
        for path, location in cloaked:
            args += ["--cloaked-redirect", f"{path}={location}"]
        if tracker:
            args.append("--tracker")
        process = s.processes.start(args, env=os.environ.copy(), stdout=open(output, "wb"),
                                    stderr=open(os.path.join(s.workdir, f"hostile-{name}.err"),
                                                "wb"))

        def port():
            if process.poll() is not None:
                raise E2EError(f"the {name} server did not start")
            with open(output, "rb") as text:
                line = text.read().decode()
            return int(line.split()[-1]) if line.endswith("\n") else None

        self.base = f"http://{host}:{wait_until(port, 30, f'the {name} server')}"

    def url(self, path):
        return f"{self.base}/{path}"

    def requests(self):
        """Every request it got so far: {"method", "target", "headers": [[name, value]]}."""
        try:
            with open(self.log_path, encoding="utf-8") as log:
                lines = log.read().split("\n")
        except FileNotFoundError:
            return []
        # The last line may still be being written.
        return [json.loads(line) for line in lines[:-1] if line]


def service_url(s, target):
    return f"http://127.0.0.1:{s.service.port}{target}"


def quoted(text):
    return urllib.parse.quote(text, safe="")


def hostile_magnet(label, tracker):
    """A magnet link of a torrent nobody has, announced to `tracker`; returns (hash, link)."""
    info_hash = hashlib.sha1(label.encode()).hexdigest()
    return info_hash, f"magnet:?xt=urn:btih:{info_hash}&tr={quoted(tracker.url('announce'))}"


def announced(tracker):
    """The info hashes the tracker was asked about, in hex, in the order they came."""
    hashes = []
    for request in tracker.requests():
        query = urllib.parse.urlsplit(request["target"]).query
        for pair in query.split("&"):
            name, _, value = pair.partition("=")
            if name == "info_hash":
                hashes.append(urllib.parse.unquote_to_bytes(value).hex())
    return hashes


def service_secret(s):
    """The login's secret, from the key endpoint's prefix, as the program gets it."""
    with urllib.request.urlopen(service_url(s, "/key"), timeout=10) as answer:
        prefix = answer.read().decode()
    return urllib.parse.parse_qs(urllib.parse.urlsplit(prefix).query)["k"][0]


# What the attacker serves ------------------------------------------------------------------


def hls_playlist(s, segment=None, key=None, last=True):
    """The fixture stream's playlist, its segments on the media server, with `segment` as its
    last segment (its first one without `last`) or with `key` as the key of every segment (the
    attribute list written with a space after its comma). A junk first segment was seen to leave
    the browser's player stuck for over a minute, so that the next F9 opened no page; a row
    must fail for what it tests, not for that."""
    fixtures = media_fixtures.ensure(s.options.fixtures)
    with open(os.path.join(fixtures, "hls", "stream.m3u8"), encoding="utf-8") as source:
        lines = source.read().splitlines()
    media = s.media_url("hls/")
    uris = [line for line in lines if line and not line.startswith("#")]
    hostile = uris[-1] if last else uris[0]
    written = []
    for line in lines:
        if not line or line.startswith("#"):
            written.append(line)
            continue
        if line == uris[0] and key:
            written.append(f'#EXT-X-KEY:METHOD=AES-128, URI="{key}"')
        hostile_here = segment and line == hostile
        written.append(segment if hostile_here else urllib.parse.urljoin(media, line))
    return "\n".join(written) + "\n"


def dash_manifest(s, initialization):
    """The fixture stream's manifest, its segments on the media server, whose video starts
    with `initialization`."""
    fixtures = media_fixtures.ensure(s.options.fixtures)
    with open(os.path.join(fixtures, "dash", "stream.mpd"), encoding="utf-8") as source:
        mpd = source.read()
    escaped = initialization.replace("&", "&amp;").replace('"', "&quot;")
    mpd = mpd.replace('initialization="video-init.mp4"', f'initialization="{escaped}"', 1)
    return mpd.replace("<Period", f"<BaseURL>{s.media_url('dash/')}</BaseURL>\n<Period", 1)


def relayed_files(s, page, relative):
    """A page and its stream for the relay, whose playlist names `relative` (an address on the
    origin the playlist is read from) as its key, or after a line ended by a lone CR as its
    last segment: the forms a playlist rewrite that reads lines as text misses."""
    playlist = page.replace(".html", ".m3u8")
    if "key" in page:
        text = hls_playlist(s, key=relative)
    else:
        # Last: a stream whose first segment fails leaves WebKit stuck on the next navigation
        # for most of a minute, which would hide what this row is about.
        text = hls_playlist(s, segment=relative, last=True).replace("\n", "\r")
    return {page: relayed_page(playlist), playlist: text}


def write_site(s, files):
    """The attacker's files, {path: text}, in a folder of their own; returns the folder."""
    root = os.path.join(s.workdir, "attacker-site")
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)
    return root


# Delivering an attack ----------------------------------------------------------------------


def deliver(s, copied, route, hostile_word, what):
    """Copies `copied`, presses F9 and waits until the hostile request (a target on `route`
    holding `hostile_word`) has been answered by the service: the service logs a request once it has
    answered it, so whatever the request made the service do before its answer is done by
    then. A page that never sends it fails the row: it would show nothing."""
    mark = s.mark()
    events = s.press_f9_on(copied)
    try:
        wait_until(lambda: any(r.target.startswith(route) and hostile_word in r.target
                               for r in s.requests_since(mark)),
                   e2e.PLAYBACK_TIMEOUT, f"{what} to reach the service", interval=0.1)
    except E2EError as error:
        said = [e.fields for e in s.events_since(events)]
        raise E2EError(f"{error}; the page said {said}") from None
    new_page(s, events, what)
    expect_running(s, what)


def deliver_relayed(s, copied, hostile_word, attacker, what):
    """Copies a page link whose stream the service relays, presses F9 and waits until the
    hostile address went somewhere: to the service itself (a rewrite missed it and the page
    resolved it against the relay's address), to the attacker (the relay fetched it there), or
    nowhere while the page played or failed (the rewrite dropped it)."""
    mark = s.mark()
    events = s.press_f9_on(copied)
    page = new_page(s, events, what)

    def settled():
        return (any(hostile_word in r.target for r in s.requests_since(mark)) or
                any(hostile_word in r["target"] for r in attacker.requests()) or
                any(e["type"] == "error" or (e["type"] == "playing" and (e["time"] or 0) >= 1)
                    for e in s.events_since(events) if e["page"] == page))

    wait_until(settled, e2e.PLAYBACK_TIMEOUT, f"{what} to be played", interval=0.1)
    expect_running(s, what)


def new_page(s, events, what):
    """The id of the page an F9 opened: the first to report after `events`. Every page reports
    as its script starts, and each F9 here waits for that, so no older page reports its start
    after it."""
    try:
        return wait_until(lambda: next((e["page"] for e in s.events_since(events)
                                        if e["type"] == "page"), None),
                          e2e.PLAYBACK_TIMEOUT, f"the page of {what}", interval=0.1)
    except E2EError as error:
        raise E2EError(f"{error}: the browser never showed it") from None


def expect_running(s, what):
    if s.program.poll() is not None:
        raise E2EError(f"{what}: the program ended with code {s.program.returncode}")


def play_own(s, address, kind):
    """Plays the user's own `address` and expects a second of it, unpaused, unmuted, with
    sound. The page of an attack may still report a moment after the next F9 (its stream
    failing): only the new page's reports count."""
    mark = s.press_f9_on(address)
    page = new_page(s, mark, address)

    def own(kinds):
        return [e for e in s.events_since(mark) if e["page"] == page and e["type"] in kinds]

    def played():
        failed = own(("error",))
        if failed:
            raise E2EError(f"the user's own {address} failed: {failed[0]['reason']}")
        return next((e for e in own(("playing", "time")) if (e["time"] or 0) >= 1), None)

    event = wait_until(played, e2e.PLAYBACK_TIMEOUT, f"the user's own {address} to play a second",
                       interval=0.1)
    e2e.expect_equal((event["kind"], event["paused"], event["muted"]), (kind, False, False),
                     f"kind, paused and muted of {address} at a second")
    wait_until(lambda: any(e["audio"] for e in own(("playing", "time"))), e2e.PLAY_TIMEOUT,
               f"sound from {address}")
    return mark, page


def relayed_page(playlist):
    """A page whose stream yt-dlp finds with the page as its Referer: the service relays it."""
    return ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>A stream</title></head>"
            f"<body><video controls><source src=\"{playlist}\" type=\"application/x-mpegURL\">"
            "</video></body></html>\n")


# The cases ---------------------------------------------------------------------------------

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


@case
def played_streams_cannot_start_a_torrent(s):
    """A playlist's segment, its key, a DASH manifest's segment, a copied media address's
    redirect, and a relayed playlist's relative key and segment (after lone CRs) each name the
    service's /play with a magnet link of the attacker's, announced to a tracker on loopback.
    The tracker hears of none of them; it does hear of the magnet the user copies afterwards,
    which plays."""
    _, seeder = e2e.seed_test_movie(s)
    tracker = HostileServer(s, "tracker", tracker=True)
    rows, files, redirects = [], {}, []
    for label, path in (("an HLS segment", "segment.m3u8"), ("an HLS key", "key.m3u8"),
                        ("a DASH initialization segment", "stream.mpd"),
                        ("a redirect of copied media", "moved/film.mp4"),
                        ("a relayed HLS key", "relayed-key.html"),
                        ("a relayed HLS segment after a lone CR", "relayed-cr.html")):
        info_hash, magnet = hostile_magnet(label, tracker)
        hostile = service_url(s, "/play?u=" + quoted(magnet))
        if path.endswith(".m3u8"):
            files[path] = hls_playlist(s, **{"key" if "key" in path else "segment": hostile})
        elif path.endswith(".mpd"):
            files[path] = dash_manifest(s, hostile)
        elif path.endswith(".html"):
            files.update(relayed_files(s, path, "/play?u=" + quoted(magnet)))
        else:
            redirects.append(("/" + path, hostile))
        rows.append((label, path, info_hash))
    attacker = HostileServer(s, "attacker", root=write_site(s, files), redirects=redirects)
    for label, path, info_hash in rows:
        what = f"{label} naming /play with a magnet link"
        if path.endswith(".html"):
            deliver_relayed(s, attacker.url(path), info_hash, attacker, what)
        else:
            deliver(s, attacker.url(path), "/play?u=magnet", info_hash, what)

    # The user's own magnet link names the same tracker. Torrents are announced in the order
    # they were added: once the tracker has heard of this one, it has heard of any before it.
    earlier = {e["page"] for e in s.service.events()}
    s.press_f9_on(f"magnet:?xt=urn:btih:{seeder.info_hash}&tr={quoted(tracker.url('announce'))}")

    def started():
        return [(label, h) for label, _, h in rows if h in announced(tracker)]

    try:
        e2e.played_to(s, 1.0, e2e.largest_video_index())
        wait_until(lambda: seeder.info_hash in announced(tracker), e2e.PLAY_TIMEOUT,
                   "the tracker to hear of the user's own torrent")
    except E2EError as error:
        raise E2EError(f"{error}; by then the tracker had heard of the attacker's torrents "
                       f"{started()}") from None
    if started():
        raise E2EError(f"torrents of the attacker's choice were announced: {started()}; "
                       f"the tracker heard of {announced(tracker)}")
    failed = [e.fields for e in s.service.events() if e["type"] == "error" and
              e["page"] not in earlier]
    e2e.expect_equal(failed, [], "errors of the user's own torrent")


@case
def played_streams_cannot_make_the_service_fetch(s):
    """Playlist segments and keys and a DASH segment name the service's /resolve, /probe and
    /subtitles with addresses of an internal server: the service fetches none of them. Then
    the user's own film plays with the subtitles beside it."""
    internal = HostileServer(s, "internal")
    routes = {"resolve": "/resolve?u=", "probe": "/probe?url=", "subtitles": "/subtitles?media="}
    rows = [("an HLS segment", "resolve", "segment"), ("an HLS key", "resolve", "key"),
            ("an HLS segment", "probe", "segment"), ("an HLS key", "probe", "key"),
            ("an HLS key", "subtitles", "key"), ("a DASH segment", "probe", "mpd")]
    files, words = {}, []
    for number, (_, route, form) in enumerate(rows):
        # A word of its own in each internal address tells which row reached the service.
        word = f"row{number}{route}"
        # An address that names its type is played without a fetch: /resolve gets a page's.
        target = internal.url(f"{word}/watch" if route == "resolve" else f"{word}/film.mp4")
        hostile = service_url(s, routes[route] + quoted(target))
        if form == "mpd":
            files[f"{word}.mpd"] = dash_manifest(s, hostile)
        else:
            files[f"{word}.m3u8"] = hls_playlist(s, **{form: hostile})
        words.append(word)
    attacker = HostileServer(s, "attacker", root=write_site(s, files))
    for (label, route, form), word in zip(rows, words):
        what = f"{label} naming /{route}"
        copied = attacker.url(f"{word}.{'mpd' if form == 'mpd' else 'm3u8'}")
        deliver(s, copied, routes[route], word, what)

    mark, page = play_own(s, s.media_url("subbed/Film.mp4"), "video")
    listed = wait_until(lambda: next((e.fields for e in s.events_since(mark)
                                      if e["type"] == "subtitles" and e["page"] == page), None),
                        e2e.PLAY_TIMEOUT, "the film's subtitles")
    e2e.expect_equal(listed.get("count"), 1, "subtitle tracks of the user's own film")
    # Each row's own word in the internal addresses says which rows reached it.
    asked = internal.requests()
    reached = [f"{label} naming /{route}: " +
               ", ".join(f"{r['method']} {r['target']}" for r in asked if word in r["target"])
               for (label, route, _), word in zip(rows, words)
               if any(word in r["target"] for r in asked)]
    if asked:
        raise E2EError(f"the service asked the internal server {len(asked)} times, for "
                       f"{len(reached)} of {len(rows)} rows: {reached}")


@case
def another_port_never_gets_the_secret(s):
    """A film copied from another port of 127.0.0.1, directly and through a redirect: it plays,
    and no request of it carries the login's secret, in a cookie, a Referer or anywhere."""
    fixtures = media_fixtures.ensure(s.options.fixtures)
    listener = HostileServer(s, "listener", root=fixtures)
    attacker = HostileServer(s, "attacker", redirects=[("/moved.mp4", listener.url("clip.mp4"))])
    for copied in (listener.url("clip.mp4"), attacker.url("moved.mp4")):
        play_own(s, copied, "video")
    secret = service_secret(s).lower()
    leaks = []
    for server in (listener, attacker):
        requests = server.requests()
        if not requests:
            raise E2EError(f"the {server.name} was never asked: this case shows nothing")
        leaked = [r for r in requests if secret in json.dumps(r).lower()]
        if leaked:
            shown = [(r["method"], r["target"], [h for h, v in r["headers"]
                                                 if secret in v.lower()]) for r in leaked]
            leaks.append(f"{len(leaked)} of {len(requests)} requests to the {server.name} "
                         f"(method, target, headers holding it): {shown}")
    if leaks:
        raise E2EError(f"the login's secret went to another port: {'; '.join(leaks)}")


@case
def page_link_cannot_send_the_resolver_inside(s):
    """A copied page link whose site redirects the resolver (and only the resolver: a media
    probe is shown a harmless page) to an internal server on another loopback address: the
    internal server is never asked, and the page says the address cannot be played. Then a
    page link of the user's and an HLS stream through the relay still play."""
    internal = HostileServer(s, "internal", host="127.0.0.3")
    attacker = HostileServer(s, "attacker", host="127.0.0.2",
                             cloaked=[("/watch", internal.url("admin/video"))])
    mark = s.press_f9_on(attacker.url("watch"))
    # The page hears what the resolution came to once yt-dlp is done with the address.
    s.wait_for_error(mark)
    if not attacker.requests():
        raise E2EError("the attacker's page was never asked: this case shows nothing")
    # Both answer only with their page as Referer, which the player page never sends: they
    # play only when the service relays them.
    play_own(s, s.media_url("page.html"), "video")
    play_own(s, s.media_url("guarded-hls.html"), "hls")
    asked = [(r["method"], r["target"], dict(r["headers"]).get("User-Agent"))
             for r in internal.requests()]
    if asked:
        raise E2EError(f"the internal server was asked (method, target, user agent): {asked}")


class Session(e2e.Session):
    """A session whose failures also show what the hostile servers were asked."""

    def dump_logs(self):
        super().dump_logs()
        for name in sorted(n for n in os.listdir(self.workdir) if n.startswith("hostile-")):
            text = self.read(name)
            if text:
                print(f"---- {name} (last 3000 characters) ----\n{text[-3000:]}",
                      file=sys.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    e2e.add_session_arguments(parser)
    parser.add_argument("case", choices=sorted(CASES))
    options = parser.parse_args()
    return run_case(options.case, Session(options), CASES[options.case])


if __name__ == "__main__":
    sys.exit(main())
