/*
 * Holds, as a string constant, the Python source of a long-lived helper for the warm yt-dlp:
 * yt-dlp is imported and its extractors prepared once, then each page is one JSON line in and one
 * JSON line out. Its first line says whether a usable yt-dlp was loaded, and with which version;
 * after that, requests are answered one at a time, in the order they arrive.
 */
#pragma once
// The program the warm yt-dlp runs in Python: it loads the yt-dlp it is given once and then
// answers one request a line. It is sent as "python3 -c", so the service needs no file of its
// own beside it.

namespace miravue::player_service {

// The custom raw-string delimiter lets the Python text contain )" without ending the literal. In
// answer, an integer SystemExit code is kept, None becomes 0 and anything else 1, with a string
// code also written to the error text; the error text is cut to its last 65536 characters, so
// yt-dlp's final ERROR line survives. A request that is not JSON with a list of strings under
// "args" gets exit 2 without running yt-dlp, and the loop goes on.
inline constexpr const char* kYtDlpHelperScript = R"miravue_helper(
# Resolves page links for the player service with a yt-dlp that is imported once: the service
# starts this with the interpreter of the yt-dlp it was told to use and that yt-dlp's path, and
# sends it one request a line: {"args": [...]}, yt-dlp's own command-line arguments. Each answer
# is one line: {"exit": code, "out": what yt-dlp wrote, "err": what it said on its error output}.
import contextlib
import io
import json
import runpy
import sys


def quiet():
    return contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO())


def load(path):
    # The program itself is run, not as __main__: its own imports (a zip application's, a
    # virtual environment's) decide which yt_dlp it means, and its main() does not start.
    out, err = quiet()
    try:
        with out, err:
            runpy.run_path(path, run_name="miravue_ytdlp_helper")
    except BaseException:  # noqa: B036 - whatever it does, it is then no yt-dlp we can use
        return None
    module = sys.modules.get("yt_dlp")
    return module if module is not None and hasattr(module, "main") else None


def warm(yt_dlp):
    # Every extractor's address pattern is compiled on first use: once, here, not on F9.
    try:
        from yt_dlp.extractor import gen_extractor_classes
        for extractor in gen_extractor_classes():
            extractor.suitable("https://example.invalid/watch?v=0")
    except Exception:  # noqa: B902 - only a head start; the first request does it otherwise
        pass


def answer(yt_dlp, args):
    out, err = io.StringIO(), io.StringIO()
    code = 0
    try:
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            yt_dlp.main(args)
    except SystemExit as done:
        code = done.code if isinstance(done.code, int) else (0 if done.code is None else 1)
        if isinstance(done.code, str):
            err.write(done.code + "\n")
    except BaseException as failure:  # noqa: B036 - reported as yt-dlp would, the helper lives on
        code = 1
        err.write(f"ERROR: {failure}\n")
    return {"exit": code, "out": out.getvalue(), "err": err.getvalue()[-65536:]}


def serve():
    reply = sys.stdout
    yt_dlp = load(sys.argv[1])
    if yt_dlp is None:
        reply.write(json.dumps({"ready": False}) + "\n")
        reply.flush()
        return
    warm(yt_dlp)
    version = getattr(getattr(yt_dlp, "version", None), "__version__", "")
    reply.write(json.dumps({"ready": True, "version": version}) + "\n")
    reply.flush()
    for line in sys.stdin:
        try:
            args = json.loads(line)["args"]
        except (ValueError, KeyError, TypeError):
            args = None
        if not isinstance(args, list) or not all(isinstance(a, str) for a in args):
            result = {"exit": 2, "out": "", "err": "ERROR: the helper was sent no arguments\n"}
        else:
            result = answer(yt_dlp, args)
        reply.write(json.dumps(result) + "\n")
        reply.flush()


serve()
)miravue_helper";

}  // namespace miravue::player_service
