"""Media the player end-to-end tests play, made with gst-launch-1.0: a moving ball and a
440 Hz tone, three seconds long, in each format the player page has to handle. Made once per
build directory and kept there: `ensure(directory)` returns at once when they exist.

    python3 media_fixtures.py DIRECTORY     (makes them by hand)
"""

import os
import shutil
import struct
import subprocess
import sys

# Bump when a fixture changes, so that a build directory makes them again.
VERSION = "12"

SECONDS = 3
VIDEO = (f"videotestsrc num-buffers={30 * SECONDS} pattern=ball ! "
         "video/x-raw,format=I420,width=320,height=240,framerate=30/1")
# 1024 samples a buffer at 44.1 kHz: a little under the picture's length, so that no stream
# outlasts the other.
AUDIO = (f"audiotestsrc num-buffers={43 * SECONDS} freq=440 samplesperbuffer=1024 ! "
         "audio/x-raw,rate=44100,channels=2 ! audioconvert")
H264 = "x264enc speed-preset=ultrafast key-int-max=30 ! h264parse"
AAC = "avenc_aac ! aacparse"

# The files and the pipelines that make them (after "gst-launch-1.0 -q").
# Long enough to pause, skip 5 s ahead and still be playing.
LONG_SECONDS = 20

PIPELINES = {
    "long.mp4": (f"videotestsrc num-buffers={30 * LONG_SECONDS} pattern=ball ! "
                 "video/x-raw,format=I420,width=320,height=240,framerate=30/1 ! "
                 f"{H264} ! mp4mux faststart=true name=m ! filesink location=long.mp4 "
                 f"audiotestsrc num-buffers={43 * LONG_SECONDS} freq=440 samplesperbuffer=1024 ! "
                 f"audio/x-raw,rate=44100,channels=2 ! audioconvert ! {AAC} ! m."),
    # The index behind the media, where a chapter list is added after (add_mp4_chapters).
    "chapters.mp4": (f"videotestsrc num-buffers={30 * LONG_SECONDS} pattern=ball ! "
                     "video/x-raw,format=I420,width=320,height=240,framerate=30/1 ! "
                     f"{H264} ! mp4mux name=m ! filesink location=chapters.mp4 "
                     f"audiotestsrc num-buffers={43 * LONG_SECONDS} freq=440 "
                     f"samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! "
                     f"{AAC} ! m."),
    "chapters.mkv": (f"videotestsrc num-buffers={30 * LONG_SECONDS} pattern=ball ! "
                     "video/x-raw,format=I420,width=320,height=240,framerate=30/1 ! "
                     f"{H264} ! matroskamux name=m ! filesink location=chapters.mkv "
                     f"audiotestsrc num-buffers={43 * LONG_SECONDS} freq=440 "
                     f"samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! "
                     f"avenc_ac3 ! ac3parse ! m."),
    "clip.mp4": f"{VIDEO} ! {H264} ! mp4mux faststart=true name=m ! filesink location=clip.mp4 "
                f"{AUDIO} ! {AAC} ! m.",
    "clip.webm": f"{VIDEO} ! vp9enc deadline=1 cpu-used=8 ! webmmux name=m ! "
                 f"filesink location=clip.webm {AUDIO} ! audioresample ! opusenc ! m.",
    "clip.mkv": f"{VIDEO} ! {H264} ! matroskamux name=m ! filesink location=clip.mkv "
                f"{AUDIO} ! avenc_ac3 ! ac3parse ! m.",
    "clip.flv": f"{VIDEO} ! {H264} ! flvmux name=m ! filesink location=clip.flv "
                f"{AUDIO} ! {AAC} ! m.",
    "tone.mp3": f"{AUDIO} ! lamemp3enc ! filesink location=tone.mp3",
    # hlssink2 and dashsink do not end on this GStreamer (1.22): the older hlssink does.
    "hls/stream.m3u8": f"mpegtsmux name=m ! hlssink location=hls/seg%05d.ts "
                       "playlist-location=hls/stream.m3u8 target-duration=1 max-files=0 "
                       f"playlist-length=0 {VIDEO} ! {H264} ! queue ! m. "
                       f"{AUDIO} ! {AAC} ! queue ! m.",
    "dash/video.mp4": f"{VIDEO} ! {H264} ! mp4mux fragment-duration=1000 streamable=true ! "
                      "filesink location=dash/video.mp4",
    "dash/audio.mp4": f"{AUDIO} ! {AAC} ! mp4mux fragment-duration=1000 streamable=true ! "
                      "filesink location=dash/audio.mp4",
}

# An HLS stream of two qualities and two audio languages: each variant and each rendition a
# playlist of its own, named by a master playlist. The case that plays it switches the language
# and the quality, then plays it again to resume: the stream must outlast all of that however
# slowly the machine goes (at 8 seconds, a slow switch once reached the end, and a stream that
# has ended reports no more playing positions).
MULTI_SECONDS = 60


def multi_video(name, width, height, bitrate):
    return (f"mpegtsmux name=m ! hlssink location=hls-multi/{name}/seg%05d.ts "
            f"playlist-location=hls-multi/{name}/index.m3u8 target-duration=1 max-files=0 "
            f"playlist-length=0 videotestsrc num-buffers={30 * MULTI_SECONDS} pattern=ball ! "
            f"video/x-raw,format=I420,width={width},height={height},framerate=30/1 ! "
            f"x264enc speed-preset=ultrafast key-int-max=30 bitrate={bitrate} ! h264parse ! "
            "queue ! m.")


def multi_audio(name, frequency):
    return (f"mpegtsmux name=m ! hlssink location=hls-multi/{name}/seg%05d.ts "
            f"playlist-location=hls-multi/{name}/index.m3u8 target-duration=1 max-files=0 "
            f"playlist-length=0 audiotestsrc num-buffers={43 * MULTI_SECONDS} freq={frequency} "
            "samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! "
            f"{AAC} ! queue ! m.")


PIPELINES.update({
    "hls-multi/v240/index.m3u8": multi_video("v240", 320, 240, 300),
    "hls-multi/v480/index.m3u8": multi_video("v480", 640, 480, 900),
    "hls-multi/en/index.m3u8": multi_audio("en", 440),
    "hls-multi/fr/index.m3u8": multi_audio("fr", 660),
})

MULTI_MASTER = """#EXTM3U
#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",LANGUAGE="en",NAME="English",DEFAULT=YES,AUTOSELECT=YES,URI="en/index.m3u8"
#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",LANGUAGE="fr",NAME="Fran\u00e7ais",DEFAULT=NO,AUTOSELECT=YES,URI="fr/index.m3u8"
#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="subs",LANGUAGE="en",NAME="English",DEFAULT=NO,AUTOSELECT=NO,URI="subs-en/index.m3u8"
#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="subs",LANGUAGE="de",NAME="Deutsch",DEFAULT=NO,AUTOSELECT=NO,URI="subs-de/index.m3u8"
#EXT-X-STREAM-INF:BANDWIDTH=500000,RESOLUTION=320x240,AUDIO="aud",SUBTITLES="subs"
v240/index.m3u8
#EXT-X-STREAM-INF:BANDWIDTH=1200000,RESOLUTION=640x480,AUDIO="aud",SUBTITLES="subs"
v480/index.m3u8
"""

# Each subtitle rendition: one WebVTT segment over the whole stream, a cue every two seconds.
SUBTITLE_PLAYLIST = f"""#EXTM3U
#EXT-X-VERSION:3
#EXT-X-TARGETDURATION:{MULTI_SECONDS}
#EXT-X-MEDIA-SEQUENCE:0
#EXT-X-PLAYLIST-TYPE:VOD
#EXTINF:{MULTI_SECONDS}.0,
cues.vtt
#EXT-X-ENDLIST
"""


def subtitle_cues(word):
    cues = ["WEBVTT", ""]
    for second in range(0, MULTI_SECONDS, 2):
        cues += [f"00:00:{second:02d}.000 --> 00:00:{second + 1:02d}.500"
                 if second + 1 < 60 else f"00:00:{second:02d}.000 --> 00:01:00.000",
                 f"{word} {second}", ""]
    return "\n".join(cues)


# Where the chaptered films' three chapters start, in seconds, and what they are called.
CHAPTERS = [(0.0, "Opening"), (6.0, "The ball"), (13.0, "Credits")]


def add_mp4_chapters(path, chapters):
    """Adds a chapter list (moov/udta/chpl) to an MP4 whose moov is its last box, as
    mp4mux writes it without faststart: nothing before it moves."""
    with open(path, "rb") as source:
        data = bytearray(source.read())
    at = 0
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"moov":
            break
        at += size
    if kind != b"moov" or at + size != len(data):
        raise RuntimeError(f"{path}: its moov is not its last box")
    body = b"\x01\x00\x00\x00" + b"\x00" * 4 + bytes([len(chapters)])
    for start, title in chapters:
        name = title.encode()
        body += struct.pack(">QB", int(start * 10_000_000), len(name)) + name
    chpl = struct.pack(">I4s", 8 + len(body), b"chpl") + body
    udta = struct.pack(">I4s", 8 + len(chpl), b"udta") + chpl
    data += udta
    data[at:at + 4] = struct.pack(">I", size + len(udta))
    with open(path, "wb") as out:
        out.write(data)


def ebml(element_id, content):
    """One EBML element, its size written in eight bytes."""
    width = (element_id.bit_length() + 7) // 8
    return element_id.to_bytes(width, "big") + b"\x01" + len(content).to_bytes(7, "big") + content


def add_mkv_chapters(path, chapters):
    """Adds a Chapters element at the end of a Matroska file's segment, which runs to the
    file's end as matroskamux writes it, and grows the segment's size to hold it."""
    with open(path, "rb") as source:
        data = bytearray(source.read())
    atoms = b""
    for number, (start, title) in enumerate(chapters, 1):
        display = ebml(0x80, ebml(0x85, title.encode()) + ebml(0x437C, b"eng"))
        atoms += ebml(0xB6, ebml(0x73C4, number.to_bytes(8, "big")) +
                      ebml(0x91, int(start * 1e9).to_bytes(8, "big")) + display)
    element = ebml(0x1043A770, ebml(0x45B9, atoms))
    if data[:4] != b"\x1a\x45\xdf\xa3":
        raise RuntimeError(f"{path}: no EBML header")
    length = 1
    while not data[4] & (0x80 >> (length - 1)):
        length += 1
    header_size = int.from_bytes(bytes([data[4] & (0xFF >> length)]) + data[5:4 + length], "big")
    segment = 4 + length + header_size
    if data[segment:segment + 4] != b"\x18\x53\x80\x67" or data[segment + 4] != 0x01:
        raise RuntimeError(f"{path}: the segment's size is not eight bytes")
    size = int.from_bytes(data[segment + 5:segment + 12], "big")
    if segment + 12 + size != len(data):
        raise RuntimeError(f"{path}: the segment does not end with the file")
    data[segment + 5:segment + 12] = (size + len(element)).to_bytes(7, "big")
    data += element
    with open(path, "wb") as out:
        out.write(data)

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>A ball and a tone</title></head>
<body><h1>A ball and a tone</h1><video controls src="guarded/clip.mp4"></video></body></html>
"""


# A page that names its video only in JSON-LD, as news and shop pages do; the video is an FLV.
JSON_LD_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>A ball in Flash video</title>
<script type="application/ld+json">
{"@context": "https://schema.org", "@type": "VideoObject", "name": "A ball in Flash video",
 "description": "A ball and a tone", "uploadDate": "2026-12-13T00:00:00Z",
 "thumbnailUrl": "@ORIGIN@/thumb.jpg", "contentUrl": "@ORIGIN@/clip.flv"}
</script></head>
<body><h1>A ball in Flash video</h1></body></html>
"""


# A page whose player sits in a frame, as most sites embed theirs, and the framed player.
FRAMING_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>A framed ball</title></head>
<body><h1>A framed ball</h1>
<iframe width="640" height="360" src="framed-player.html" allowfullscreen></iframe></body></html>
"""

FRAMED_PLAYER = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Player</title></head>
<body><video controls src="guarded/framed.mp4"></video></body></html>
"""


# A page whose HLS stream's variants, renditions and segments answer only to that page as
# Referer. Its master playlist is open: yt-dlp reads it without the Referer to list the formats.
GUARDED_HLS_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>A guarded stream</title></head>
<body><h1>A guarded stream</h1>
<video controls><source src="guarded-hls/master.m3u8" type="application/x-mpegURL"></video>
</body></html>
"""
GUARDED_HLS_RENDITIONS = ("v240", "v480", "en", "fr")


NO_VIDEO_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Words only</title></head>
<body><h1>Words only</h1><p>This page holds no video.</p></body></html>
"""


def boxes(data):
    """The top-level boxes of an ISO BMFF file: (type, bytes) pairs."""
    position = 0
    while position + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[position:position + 8])
        if size < 8 or position + size > len(data):
            raise ValueError(f"bad box at {position}")
        yield kind.decode("latin-1"), data[position:position + size]
        position += size


def split_fragmented(path, prefix):
    """Writes the init segment (ftyp, moov) and one media segment per moof+mdat pair of a
    fragmented MP4; returns the number of media segments."""
    with open(path, "rb") as source:
        data = source.read()
    init, segments, current = b"", [], b""
    for kind, box in boxes(data):
        if kind in ("ftyp", "moov"):
            init += box
        elif kind == "moof":
            current = box
        elif kind == "mdat" and current:
            segments.append(current + box)
            current = b""
    directory = os.path.dirname(path)
    with open(os.path.join(directory, f"{prefix}-init.mp4"), "wb") as out:
        out.write(init)
    for number, segment in enumerate(segments, 1):
        with open(os.path.join(directory, f"{prefix}-{number}.m4s"), "wb") as out:
            out.write(segment)
    return init, len(segments)


def avc_codec(init):
    at = init.find(b"avcC")
    if at < 0:
        raise ValueError("no avcC box in the video's init segment")
    profile, compatibility, level = init[at + 5], init[at + 6], init[at + 7]
    return f"avc1.{profile:02x}{compatibility:02x}{level:02x}"


def write_mpd(directory):
    video_init, video_count = split_fragmented(os.path.join(directory, "video.mp4"), "video")
    _, audio_count = split_fragmented(os.path.join(directory, "audio.mp4"), "audio")

    def representation(name, mime, codecs, count, extra):
        # Segments of one second each, as the muxer cut them.
        return (f'<Representation id="{name}" mimeType="{mime}" codecs="{codecs}" '
                f'bandwidth="200000" {extra}><SegmentTemplate timescale="1000" duration="1000" '
                f'startNumber="1" initialization="{name}-init.mp4" media="{name}-$Number$.m4s"/>'
                f"</Representation>")

    mpd = f"""<?xml version="1.0" encoding="UTF-8"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" profiles="urn:mpeg:dash:profile:isoff-live:2011"
     type="static" mediaPresentationDuration="PT{SECONDS}S" minBufferTime="PT1S">
<Period id="0" start="PT0S">
<AdaptationSet contentType="video" segmentAlignment="true">
{representation("video", "video/mp4", avc_codec(video_init), video_count,
                'width="320" height="240" frameRate="30"')}
</AdaptationSet>
<AdaptationSet contentType="audio" segmentAlignment="true" lang="en">
{representation("audio", "audio/mp4", "mp4a.40.2", audio_count, 'audioSamplingRate="44100"')}
</AdaptationSet>
</Period>
</MPD>
"""
    with open(os.path.join(directory, "stream.mpd"), "w") as out:
        out.write(mpd)


def write_undecodable(directory):
    """A Matroska file of picture only (with a playable sound track the player would rightly
    play the sound) whose video track names a codec nobody has: everything about the file is
    right except that no decoder exists for it."""
    path = os.path.join(directory, "nodecoder.mkv")
    subprocess.run(["gst-launch-1.0", "-q", *f"{VIDEO} ! {H264} ! matroskamux ! "
                    f"filesink location={path}".split()], check=True, capture_output=True,
                   timeout=120)
    with open(path, "rb") as source:
        data = source.read()
    old, new = b"V_MPEG4/ISO/AVC", b"V_MIRAVUE/NONE1"
    if data.count(old) != 1:
        raise ValueError("the Matroska fixture does not name its video codec once")
    with open(path, "wb") as out:
        out.write(data.replace(old, new))


# A film with a SubRip file of the same name beside it, in Windows-1251 and naming no language.
SUBBED_SRT = ("1\r\n00:00:01,000 --> 00:00:02,500\r\nПривет, мир\r\n\r\n"
              "2\r\n00:00:02,600 --> 00:00:02,900\r\nПока\r\n").encode("cp1251")


def make(directory):
    work = directory + ".partial"
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "hls"))
    os.makedirs(os.path.join(work, "dash"))
    os.makedirs(os.path.join(work, "guarded"))
    os.makedirs(os.path.join(work, "subbed"))
    for rendition in ("v240", "v480", "en", "fr", "subs-en", "subs-de"):
        os.makedirs(os.path.join(work, "hls-multi", rendition))
    for name, pipeline in PIPELINES.items():
        result = subprocess.run(["gst-launch-1.0", "-q", *pipeline.split()], cwd=work,
                                capture_output=True, timeout=120)
        if result.returncode != 0 or not os.path.getsize(os.path.join(work, name)):
            raise RuntimeError(f"gst-launch-1.0 could not make {name}: "
                               f"{result.stderr.decode(errors='replace')}")
    write_mpd(os.path.join(work, "dash"))
    add_mp4_chapters(os.path.join(work, "chapters.mp4"), CHAPTERS)
    add_mkv_chapters(os.path.join(work, "chapters.mkv"), CHAPTERS)
    for language, word in (("en", "Hello"), ("de", "Hallo")):
        folder = os.path.join(work, "hls-multi", f"subs-{language}")
        with open(os.path.join(folder, "index.m3u8"), "w") as out:
            out.write(SUBTITLE_PLAYLIST)
        with open(os.path.join(folder, "cues.vtt"), "w") as out:
            out.write(subtitle_cues(word))
    write_undecodable(work)
    shutil.copy(os.path.join(work, "clip.mp4"), os.path.join(work, "guarded", "clip.mp4"))
    shutil.copy(os.path.join(work, "clip.mp4"), os.path.join(work, "subbed", "Film.mp4"))
    with open(os.path.join(work, "subbed", "Film.srt"), "wb") as out:
        out.write(SUBBED_SRT)
    with open(os.path.join(work, "hls-multi", "master.m3u8"), "w", encoding="utf-8") as out:
        out.write(MULTI_MASTER)
    with open(os.path.join(work, "page.html"), "w") as out:
        out.write(PAGE)
    shutil.copytree(os.path.join(work, "hls-multi"), os.path.join(work, "guarded-hls"))
    with open(os.path.join(work, "guarded-hls.html"), "w") as out:
        out.write(GUARDED_HLS_PAGE)
    shutil.copy(os.path.join(work, "clip.mp4"), os.path.join(work, "guarded", "framed.mp4"))
    with open(os.path.join(work, "framing.html"), "w") as out:
        out.write(FRAMING_PAGE)
    with open(os.path.join(work, "framed-player.html"), "w") as out:
        out.write(FRAMED_PLAYER)
    with open(os.path.join(work, "jsonld.html"), "w") as out:
        out.write(JSON_LD_PAGE)
    with open(os.path.join(work, "novideo.html"), "w") as out:
        out.write(NO_VIDEO_PAGE)
    with open(os.path.join(work, "VERSION"), "w") as out:
        out.write(VERSION)
    shutil.rmtree(directory, ignore_errors=True)
    os.replace(work, directory)


def ensure(directory):
    """The fixtures in `directory`, made unless they are there at this VERSION."""
    try:
        with open(os.path.join(directory, "VERSION")) as stamp:
            if stamp.read() == VERSION:
                return directory
    except OSError:
        pass
    make(directory)
    return directory


if __name__ == "__main__":
    print(ensure(sys.argv[1]))
