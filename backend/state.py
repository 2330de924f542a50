"""What the stand-in backend remembers while it runs: the request log, the
progress reports, the per-run page token and the test switches."""

import json
import os
import secrets
import sys
import tempfile
import threading
import time


MASKED = "***"
SECRET_HEADERS = ("x-app-token",)


def masked_headers(headers):
    """The request's headers as logged: secrets never reach the file."""
    return {name: (MASKED if name.lower() in SECRET_HEADERS else value) for name, value in headers}


class RequestLog:
    """Every request of this run as one JSON line in `<data-dir>/requests.jsonl`,
    flushed at once, so that a test reading the file right after an answer
    finds its request. The file starts empty at each launch. It is capped: past
    `max_entries` lines the older half is dropped, and a body is kept up to
    `max_body` characters, so a long run or a flood cannot fill the disk."""

    def __init__(self, path, max_entries=20000, max_body=64 * 1024):
        self._path = path
        self._lock = threading.Lock()
        self._max_entries = max_entries
        self._max_body = max_body
        self._count = 0
        self._file = self._open(os.O_TRUNC)

    def _open(self, mode):
        fd = os.open(self._path, os.O_WRONLY | os.O_CREAT | os.O_APPEND | mode, 0o600)
        return os.fdopen(fd, "a", encoding="utf-8")

    def append(self, entry):
        body = entry.get("body")
        if isinstance(body, str) and len(body) > self._max_body:
            entry = {**entry, "body": body[:self._max_body], "bodyTruncated": True}
        line = json.dumps(entry, ensure_ascii=False, sort_keys=True)
        with self._lock:
            if self._count >= self._max_entries:
                self._drop_older_half()
            self._file.write(line + "\n")
            self._file.flush()
            self._count += 1

    def _drop_older_half(self):
        with open(self._path, encoding="utf-8") as source:
            kept = source.read().splitlines()[self._count - self._max_entries // 2:]
        temporary = f"{self._path}.tmp"
        fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w", encoding="utf-8") as out:
            out.write("".join(line + "\n" for line in kept))
        os.replace(temporary, self._path)
        self._file.close()
        self._file = self._open(0)
        self._count = len(kept)

    def entries(self):
        with self._lock:
            with open(self._path, encoding="utf-8") as source:
                lines = source.read().splitlines()
        result = []
        for line in lines:
            try:
                result.append(json.loads(line))
            except ValueError:
                continue
        return result

    def close(self):
        with self._lock:
            self._file.close()


def _is_int(value):
    return isinstance(value, int) and not isinstance(value, bool)


def parse_progress(body):
    """The stored form of a progress report, or an error text."""
    if not isinstance(body, dict):
        return None, "Le corps doit être un objet JSON."
    profile, media_id = body.get("profile"), body.get("mediaId")
    position, duration = body.get("position"), body.get("duration")
    stamp = body.get("removalStamp", "")
    if not isinstance(profile, str) or not isinstance(media_id, str) or not media_id:
        return None, "profile et mediaId doivent être des textes."
    if not _is_int(position) or not _is_int(duration) or position < 0 or duration < 0:
        return None, "position et duration doivent être des entiers positifs."
    if not isinstance(stamp, str):
        return None, "removalStamp doit être un texte."
    return {"profile": profile, "mediaId": media_id, "position": position, "duration": duration,
            "removalStamp": stamp}, None


class ProgressFile:
    """The stored progress in `<data-dir>/progress.json`, so that "Reprendre"
    survives a restart. Each save goes to a temporary file in the same folder
    that replaces the old one, so a crash leaves the old or the new list,
    never half of one. An unreadable file is set aside, not overwritten."""

    def __init__(self, path):
        self._path = path

    def load(self):
        try:
            with open(self._path, encoding="utf-8") as source:
                items = json.load(source)
        except FileNotFoundError:
            return {}
        except (OSError, ValueError) as error:
            return self._set_aside(error)
        if not isinstance(items, list):
            return self._set_aside("not a list")
        progress = {}
        for item in items:
            record, _ = parse_progress(item)
            updated = item.get("updatedAt") if isinstance(item, dict) else None
            if record and isinstance(updated, (int, float)) and not isinstance(updated, bool):
                progress[(record["profile"], record["mediaId"])] = {**record, "updatedAt": float(updated)}
        return progress

    def save(self, progress):
        folder = os.path.dirname(self._path) or "."
        fd, temporary = tempfile.mkstemp(prefix=".progress-", suffix=".json", dir=folder)
        try:
            with os.fdopen(fd, "w", encoding="utf-8") as out:
                json.dump(list(progress.values()), out, ensure_ascii=False, sort_keys=True)
                out.flush()
                os.fsync(out.fileno())
            os.replace(temporary, self._path)
        except OSError as error:
            print(f"progress not saved: {error}", file=sys.stderr)
            try:
                os.unlink(temporary)
            except OSError:
                pass

    def _set_aside(self, reason):
        print(f"progress file unreadable ({reason}): kept as progress.json.unreadable", file=sys.stderr)
        try:
            os.replace(self._path, str(self._path) + ".unreadable")
        except OSError:
            pass
        return {}


class BackendState:
    def __init__(self, log, progress_delay=0.0, token=None, progress_file=None):
        self.log = log
        self.token = token or secrets.token_hex(16)
        self.started = time.time()
        self._lock = threading.Lock()
        self._progress_file = progress_file
        self._progress = progress_file.load() if progress_file else {}
        self._default_delay = max(0.0, float(progress_delay))
        self._held_delay = 0.0
        self._held_count = 0
        self._live_status = {}
        # Tests serve the replay TS as a stream that cannot seek.
        self.replay_seekable = True
        self._live_sources = {}
        self._zapping = None
        self._source_breaks = {}

    # Progress -----------------------------------------------------------
    def store_progress(self, record):
        with self._lock:
            self._progress[(record["profile"], record["mediaId"])] = {**record, "updatedAt": time.time()}
            if self._progress_file:
                self._progress_file.save(self._progress)

    def progress(self, profile=None):
        with self._lock:
            items = [dict(item) for item in self._progress.values()]
        if profile is not None:
            items = [item for item in items if item["profile"] == profile]
        return sorted(items, key=lambda item: -item["updatedAt"])

    def hold_progress(self, seconds, count):
        with self._lock:
            self._held_delay, self._held_count = seconds, count

    def take_progress_delay(self):
        """The delay before answering the next progress report."""
        with self._lock:
            if self._held_count > 0:
                self._held_count -= 1
                return self._held_delay
            return self._default_delay

    # Live playback status -----------------------------------------------
    def set_live_status(self, key, status):
        """A fixed reply of 200 with `status` as its body (None: back to {})."""
        self.script_live_status(key, None if status is None else [{"body": status}])

    def script_live_status(self, key, replies):
        """Replies given in turn, the last one repeating (None or []: back to {})."""
        with self._lock:
            if replies:
                self._live_status[key] = [dict(reply) for reply in replies]
            else:
                self._live_status.pop(key, None)

    def take_live_status(self, key):
        """The next scripted reply of a channel: {"status", "body" or "raw", "delaySeconds"}."""
        with self._lock:
            queue = self._live_status.get(key)
            if not queue:
                return {"body": {}}
            return dict(queue.pop(0) if len(queue) > 1 else queue[0])

    # Live sources -------------------------------------------------------
    def set_live_source(self, key, form, alternate, mode, seconds):
        """How the source of a channel in a format and alternate answers."""
        with self._lock:
            if mode == "normal":
                self._live_sources.pop((key, form, alternate), None)
            else:
                self._live_sources[(key, form, alternate)] = {"mode": mode, "seconds": seconds, "sessions": {}}

    def live_source(self, key, form, alternate, session):
        """(mode, wall time of the freeze or end) for a request; the time
        counts from the first request of the session."""
        with self._lock:
            rule = self._live_sources.get((key, form, alternate))
            if rule is None:
                return "normal", 0.0
            began = rule["sessions"].setdefault(session, time.time())
            return rule["mode"], began + rule["seconds"]

    # Broken file sources ------------------------------------------------
    def set_source_break(self, key, after_bytes, seconds, count):
        """The next `count` answers for the item that cross the file offset
        `after_bytes` end there; after each break every request for it
        answers 503 for `seconds`. A count of 0 clears the rule."""
        with self._lock:
            if count <= 0:
                self._source_breaks.pop(key, None)
            else:
                self._source_breaks[key] = {"bytes": after_bytes, "seconds": seconds, "count": count,
                                            "until": 0.0}

    def source_break(self, key):
        """("refuse", None) while the item answers 503, ("cut", bytes) while a
        break is due, else ("normal", None)."""
        with self._lock:
            rule = self._source_breaks.get(key)
            if rule is None:
                return "normal", None
            if time.time() < rule["until"]:
                return "refuse", None
            if rule["count"] > 0:
                return "cut", rule["bytes"]
            return "normal", None

    def source_broke(self, key):
        """An answer for the item was cut: the refusals begin."""
        with self._lock:
            rule = self._source_breaks.get(key)
            if rule is not None and rule["count"] > 0:
                rule["count"] -= 1
                rule["until"] = time.time() + rule["seconds"]

    # Zapping list -------------------------------------------------------
    def set_zapping(self, reply):
        with self._lock:
            self._zapping = dict(reply) if reply else None

    def zapping(self):
        with self._lock:
            return dict(self._zapping) if self._zapping else None
