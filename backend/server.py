"""Stand-in for the library backend: started by the app exactly as the real
one, it serves the demo library's pages, its media and the HTTP API the app
uses, on 127.0.0.1 at a port of its choosing.

    server.py --port 0 --parent-pid PID --ready-file PATH --data-dir DIR --config FILE

Once listening it writes {"port": N} to the ready file (atomically). It ends by
itself when its parent process is gone and on SIGTERM. See README.md.
"""

import argparse
import json
import os
import re
import signal
import sys
import tempfile
import threading
import time
from http.server import ThreadingHTTPServer
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import catalogue  # noqa: E402
import media  # noqa: E402
import routes  # noqa: E402
import streams  # noqa: E402
import tsindex  # noqa: E402
from state import BackendState, ProgressFile, RequestLog  # noqa: E402

PARENT_POLL_SECONDS = 0.5
_PAGE_NAME = re.compile(r"[a-z0-9-]+\.(html|js|css|svg|png)")
_PAGE_TYPES = {"html": "text/html; charset=utf-8", "js": "text/javascript; charset=utf-8",
               "css": "text/css; charset=utf-8", "svg": "image/svg+xml", "png": "image/png"}


def parse_args(argv):
    parser = argparse.ArgumentParser(prog="server.py", allow_abbrev=False,
                                     description="Stand-in library backend.")
    parser.add_argument("--port", type=int, required=True, help="port to listen on; 0 chooses a free one")
    parser.add_argument("--parent-pid", type=int, required=True, help="exit when this process is gone")
    parser.add_argument("--ready-file", required=True, help="where to write {\"port\": N} once listening")
    parser.add_argument("--data-dir", required=True, help="folder for the request log and generated media")
    parser.add_argument("--config", required=True, help="optional JSON file of test options")
    args = parser.parse_args(argv)
    if not 0 <= args.port <= 65535:
        parser.error("--port must lie in 0...65535")
    return args


def load_config(path):
    """The config file's object; a missing or unreadable file gives {}."""
    try:
        value = json.loads(Path(path).read_text(encoding="utf-8"))
    except FileNotFoundError:
        return {}
    except (OSError, ValueError) as error:
        print(f"config ignored: {error}", file=sys.stderr)
        return {}
    if not isinstance(value, dict):
        print("config ignored: not a JSON object", file=sys.stderr)
        return {}
    return value


def _number(config, key, default, low, high):
    value = config.get(key, default)
    if isinstance(value, bool) or not isinstance(value, (int, float)) or not low <= value <= high:
        return default
    return value


_TOKEN = re.compile(r"[A-Za-z0-9_-]{8,128}")


def test_options(config):
    """(test switches on, fixed page token or None, also answer the name
    localhost): all off unless the config turns the test switches on."""
    if config.get("testSwitches") is not True:
        return False, None, False
    token = config.get("pageToken")
    token = token if isinstance(token, str) and _TOKEN.fullmatch(token) else None
    return True, token, config.get("answerLocalhost") is True


def media_folder(config, config_path, data_dir):
    configured = config.get("mediaCache")
    if isinstance(configured, str) and configured:
        return (Path(config_path).parent / configured).resolve()
    from_env = os.environ.get("AURELUNE_MEDIA_CACHE")
    if from_env:
        return Path(from_env).resolve()
    return data_dir / "media"


def write_ready_file(path, port):
    """Writes the ready file through a temporary file in the same folder, so a
    reader never sees it half written."""
    path = Path(path)
    fd, temporary = tempfile.mkstemp(prefix=f".{path.name}.", suffix=".tmp", dir=path.parent)
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as out:
            out.write(json.dumps({"port": port}))
            out.flush()
            os.fsync(out.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def discover_pages(folder):
    pages = {}
    if folder.is_dir():
        for entry in folder.iterdir():
            match = _PAGE_NAME.fullmatch(entry.name)
            if match and entry.is_file():
                pages[entry.name] = (entry, _PAGE_TYPES[match.group(1)])
    return pages


class Backend(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def __init__(self, port, state, media_dir, replay_step, test_switches=False,
                 answer_localhost=False):
        super().__init__(("127.0.0.1", port), routes.Handler)
        self.state = state
        self.test_switches = test_switches
        self.debug_panels = False
        self.media_dir = media_dir
        self.replay_step = replay_step
        self.origin = f"http://127.0.0.1:{self.server_address[1]}"
        self.hosts = {f"127.0.0.1:{self.server_address[1]}"}
        if answer_localhost:
            self.hosts.add(f"localhost:{self.server_address[1]}")
        self.pages = discover_pages(HERE / "pages")
        self.stopping = threading.Event()
        self.remuxers = streams.Remuxers(media.ffmpeg_path() if _has_ffmpeg() else "ffmpeg")
        self._clocks = {}
        self._clocks_lock = threading.Lock()
        self._preparing = False

    def media_path(self, name):
        return media.ensure(name, self.media_dir)

    def prepare_media(self):
        """Starts making the library's media in the background, once: called
        when the library is first shown, so that playback finds them ready."""
        with self._clocks_lock:
            if self._preparing:
                return
            self._preparing = True
        threading.Thread(target=_prepare_media, args=(self,), daemon=True).start()

    def live_clock(self, path):
        index = tsindex.index_of(path)
        with self._clocks_lock:
            clock = self._clocks.get(id(index))
            if clock is None or clock.index is not index:
                clock = streams.LiveClock(index, self.state.started)
                self._clocks[id(index)] = clock
            return clock


def _has_ffmpeg():
    try:
        media.ffmpeg_path()
        return True
    except media.MediaError:
        return False


def _parent_gone(parent_pid, first_ppid):
    if os.getppid() != first_ppid:
        return True
    if parent_pid <= 0:
        return False
    try:
        os.kill(parent_pid, 0)
    except ProcessLookupError:
        return True
    except PermissionError:
        return False
    return False


def _prepare_media(backend):
    try:
        media.ensure_all(catalogue.LIBRARY_MEDIA, backend.media_dir, parallel=2)
    except media.MediaError as error:
        print(error, file=sys.stderr)


def main(argv=None):
    args = parse_args(argv)
    first_ppid = os.getppid()
    config = load_config(args.config)
    data_dir = Path(args.data_dir)
    os.makedirs(data_dir, mode=0o700, exist_ok=True)
    log = RequestLog(data_dir / "requests.jsonl")
    switches, token, localhost = test_options(config)
    state = BackendState(log, _number(config, "progressDelaySeconds", 0, 0, 120), token,
                         ProgressFile(data_dir / "progress.json"))
    replay_step = int(_number(config, "replayStartStepSeconds", 60, 1, 3600))
    backend = Backend(args.port, state, media_folder(config, args.config, data_dir), replay_step,
                      test_switches=switches, answer_localhost=localhost)
    # The page's raw message log and window-visibility line are for debugging.
    backend.debug_panels = config.get("debugPanels") is True

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())

    def watch_parent():
        while not stop.wait(PARENT_POLL_SECONDS):
            if _parent_gone(args.parent_pid, first_ppid):
                stop.set()

    threading.Thread(target=backend.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    threading.Thread(target=watch_parent, daemon=True).start()
    write_ready_file(args.ready_file, backend.server_address[1])

    while not stop.wait(1.0):
        pass
    backend.stopping.set()
    backend.remuxers.stop_all()
    media.stop_generating()
    deadline = time.monotonic() + 2
    closer = threading.Thread(target=backend.shutdown, daemon=True)
    closer.start()
    closer.join(max(0.0, deadline - time.monotonic()))
    log.close()
    sys.stdout.flush()
    sys.stderr.flush()
    # Streaming threads may still be blocked in a write: do not wait for them.
    os._exit(0)


if __name__ == "__main__":
    main()
