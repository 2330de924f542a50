"""Generated media of the demo library and of the test fixtures.

Every file is made by ffmpeg from synthetic sources, once, and kept in a cache
folder. Several processes (parallel test programs) may ask for the same file at
the same time, so each file is made under an exclusive lock, written to a
temporary name and renamed into place; a small signature file beside it tells
whether it was made by the current recipe.

Command line, for the C++ tests and by hand:

    python3 backend/media.py --out DIR [name ...]

makes the named fixtures (all of them when none is named) in DIR and prints
their paths, one per line.
"""

import argparse
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

RECIPE_VERSION = "2"

# Keyframes every 2 s (25 fps) and no scene-cut keyframes, so that cutting a
# TS file at keyframes gives regular segments.
_X264 = ["-c:v", "libx264", "-preset", "ultrafast", "-crf", "30",
         "-pix_fmt", "yuv420p", "-g", "50", "-keyint_min", "50", "-sc_threshold", "0"]
_AAC = ["-c:a", "aac", "-b:a", "64k", "-ar", "48000", "-ac", "2"]

SUBTITLES_SRT = """1
00:00:01,000 --> 00:00:05,000
Bonjour et bienvenue.

2
00:00:06,000 --> 00:00:12,000
Le voyage commence au bout du monde.

3
00:00:14,000 --> 00:00:24,000
Le vent se lève sur la steppe.
"""


class MediaError(Exception):
    """A fixture could not be made (ffmpeg missing or failing)."""


def _testsrc(size, seconds, rate=25):
    return ["-f", "lavfi", "-i", f"testsrc2=s={size}:r={rate}:d={seconds}"]


def _sine(freq, seconds):
    return ["-f", "lavfi", "-i", f"sine=f={freq}:r=48000:d={seconds}"]


def _plain(size, seconds, freq, title, fmt):
    args = _testsrc(size, seconds) + _sine(freq, seconds) + ["-map", "0:v", "-map", "1:a"]
    args += _X264 + _AAC + ["-metadata", f"title={title}"]
    if fmt == "mp4":
        args += ["-movflags", "+faststart", "-f", "mp4"]
    else:
        args += ["-f", fmt]
    return args


def _live():
    # The sound stops a little before the picture so that the file loops
    # without the sound of one loop overlapping the next.
    args = _testsrc("320x180", 10) + _sine(880, 9.9) + ["-map", "0:v", "-map", "1:a"]
    return args + _X264 + _AAC + ["-metadata", "title=Aurelune Info", "-f", "mpegts"]


def _still():
    # One unchanging picture at 10 fps with sound, like a radio's card: the
    # decoder gets every frame, the picture never changes. A keyframe every
    # 2 s, so that the live relay cuts it into regular segments.
    seconds = 10
    args = ["-f", "lavfi", "-i", f"smptebars=s=320x180:r=10:d={seconds}"] + _sine(660, seconds - 0.1)
    # Lossless, so that every decoded picture is the same to the byte.
    args += ["-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0",
             "-pix_fmt", "yuv420p", "-g", "20", "-keyint_min", "20", "-sc_threshold", "0"]
    return args + _AAC + ["-metadata", "title=Aurelune Radio", "-f", "mpegts"]


def _bands():
    # Pure red, green and blue thirds of a 640x360 picture (214, 212 and 214
    # pixels: 4:2:0 needs even widths); lossless so that the colours survive.
    graph = ("color=c=0xFF0000:s=214x360:r=25:d=10[r];"
             "color=c=0x00FF00:s=212x360:r=25:d=10[g];"
             "color=c=0x0000FF:s=214x360:r=25:d=10[b];"
             "[r][g][b]hstack=inputs=3,format=yuv420p[v]")
    return ["-filter_complex", graph, "-map", "[v]", "-c:v", "libx264", "-preset", "ultrafast",
            "-qp", "0", "-pix_fmt", "yuv420p", "-g", "50",
            "-colorspace", "smpte170m", "-color_primaries", "smpte170m", "-color_trc", "smpte170m",
            "-color_range", "tv", "-movflags", "+faststart", "-f", "mp4"]


def _two_tracks(srt_path):
    seconds = 30
    args = _testsrc("320x180", seconds) + _sine(440, seconds) + _sine(660, seconds)
    args += ["-i", str(srt_path), "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s"]
    args += _X264 + _AAC + ["-c:s", "srt"]
    # Both audio tracks carry the same name on purpose: track restore must not
    # rely on names being unique.
    for stream in ("a:0", "a:1", "s:0"):
        args += [f"-metadata:s:{stream}", "title=Français", f"-metadata:s:{stream}", "language=fre"]
    args += ["-metadata", "title=Voyage en Patagonie", "-f", "matroska"]
    return args


# name -> (function giving the ffmpeg output arguments, needs the subtitle file)
_RECIPES = {
    "film.mp4": lambda _s: _plain("640x360", 60, 440, "Le Phare des brumes", "mp4"),
    "episode1.mp4": lambda _s: _plain("320x180", 20, 523, "Les Veilleurs du port 1", "mp4"),
    "episode2.mp4": lambda _s: _plain("320x180", 20, 587, "Les Veilleurs du port 2", "mp4"),
    "episode3.mp4": lambda _s: _plain("320x180", 20, 659, "Les Veilleurs du port 3", "mp4"),
    "live.ts": lambda _s: _live(),
    "replay.ts": lambda _s: _plain("320x180", 120, 330, "Journal du soir", "mpegts"),
    "download.mkv": _two_tracks,
    "still.ts": lambda _s: _still(),
    "bands-16x9.mp4": lambda _s: _bands(),
    "film-1080p.mp4": lambda _s: _plain("1920x1080", 20, 440, "Banc d'essai 1080p", "mp4"),
}

FIXTURES = tuple(_RECIPES)

_thread_locks = {}
_thread_locks_guard = threading.Lock()
_running = set()
_running_guard = threading.Lock()


def _signature(name):
    args = _RECIPES[name]("SUBTITLES")
    return "\n".join([RECIPE_VERSION, name, SUBTITLES_SRT] + args)


def _signature_path(folder, name):
    return folder / f".{name}.recipe"


def _is_fresh(folder, name):
    target = folder / name
    try:
        if target.stat().st_size == 0:
            return False
        return _signature_path(folder, name).read_text(encoding="utf-8") == _signature(name)
    except OSError:
        return False


def ffmpeg_path():
    found = shutil.which("ffmpeg") or ("/usr/bin/ffmpeg" if os.path.exists("/usr/bin/ffmpeg") else None)
    if not found:
        raise MediaError("ffmpeg est introuvable.")
    return found


def _thread_lock(path):
    # flock serialises processes; this serialises the threads of one process,
    # which share nothing else.
    with _thread_locks_guard:
        return _thread_locks.setdefault(str(path), threading.Lock())


def ensure(name, folder):
    """Makes fixture `name` in `folder` unless a current one is there; returns its path."""
    if name not in _RECIPES:
        raise MediaError(f"Fichier inconnu : {name}")
    folder = Path(folder)
    target = folder / name
    if _is_fresh(folder, name):
        return target
    folder.mkdir(parents=True, exist_ok=True)
    lock_path = folder / f".{name}.lock"
    with _thread_lock(lock_path), open(lock_path, "a", encoding="utf-8") as lock:
        fcntl.flock(lock.fileno(), fcntl.LOCK_EX)
        try:
            if not _is_fresh(folder, name):
                _generate(name, folder)
        finally:
            fcntl.flock(lock.fileno(), fcntl.LOCK_UN)
    return target


def _generate(name, folder):
    with tempfile.TemporaryDirectory(prefix=f".{name}.", dir=folder) as scratch:
        scratch = Path(scratch)
        srt = scratch / "sous-titres.srt"
        srt.write_text(SUBTITLES_SRT, encoding="utf-8")
        output = scratch / ("out" + Path(name).suffix)
        command = [ffmpeg_path(), "-nostdin", "-hide_banner", "-loglevel", "error", "-y"]
        command += _RECIPES[name](srt) + [str(output)]
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        with _running_guard:
            _running.add(process)
        try:
            _, errors = process.communicate()
        finally:
            with _running_guard:
                _running.discard(process)
        if process.returncode != 0 or not output.exists() or output.stat().st_size == 0:
            tail = errors.decode("utf-8", "replace")[-800:]
            raise MediaError(f"ffmpeg n'a pas pu créer {name} : {tail}")
        os.replace(output, folder / name)
        signature = scratch / "signature"
        signature.write_text(_signature(name), encoding="utf-8")
        os.replace(signature, _signature_path(folder, name))


def stop_generating():
    """Kills the ffmpeg processes still running (the backend is stopping)."""
    with _running_guard:
        running = list(_running)
    for process in running:
        if process.poll() is None:
            process.kill()


def ensure_all(names, folder, parallel=3):
    """Makes several fixtures, a few at a time; raises the first failure."""
    errors = []
    pending = list(names)
    guard = threading.Lock()

    def worker():
        while True:
            with guard:
                if not pending:
                    return
                name = pending.pop(0)
            try:
                ensure(name, folder)
            except MediaError as error:
                with guard:
                    errors.append(error)

    threads = [threading.Thread(target=worker, daemon=True) for _ in range(max(1, parallel))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if errors:
        raise errors[0]
    return [Path(folder) / name for name in names]


def main(argv=None):
    parser = argparse.ArgumentParser(description="Makes the generated media fixtures.")
    parser.add_argument("--out", required=True, help="destination folder")
    parser.add_argument("names", nargs="*", help=f"fixtures to make, among: {', '.join(FIXTURES)}")
    args = parser.parse_args(argv)
    names = args.names or list(FIXTURES)
    unknown = [name for name in names if name not in _RECIPES]
    if unknown:
        parser.error(f"unknown fixture(s): {', '.join(unknown)}")
    try:
        paths = ensure_all(names, args.out)
    except MediaError as error:
        print(error, file=sys.stderr)
        return 1
    for path in paths:
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
