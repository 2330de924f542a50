"""HTTP answers of the stand-in backend.

Every request is logged first (see state.RequestLog), then routed on its path
segments. Item keys are checked against the item-key rule and looked up in the
catalogue before anything touches a file: no path or command is ever built
from request text.
"""

import json
import re
import sys
import time
import traceback
from http.server import BaseHTTPRequestHandler
from urllib.parse import parse_qsl, unquote, urlsplit

import artwork
import catalogue
import media
import streams
import tsindex
from state import masked_headers, parse_progress

MAX_BODY = 1024 * 1024
_SEGMENT = re.compile(r"([0-9]{1,9})\.ts")
_ARTWORK = re.compile(r"([a-z0-9-]{1,40})\.png")
_INTEGER = re.compile(r"[0-9]{1,9}")
_UNLOGGED = ("GET", "/api/test/requests")


class ClientGone(Exception):
    """The client closed its connection while we were writing."""


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "AureluneBackend/1.0"
    timeout = 60  # idle keep-alive connections and stalled readers are dropped

    # The server object (server.Backend) provides: state, media_path(name),
    # pages, remuxers, live_clock(path), stopping, origin, replay_step.

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def do_GET(self):
        self._handle()

    def do_HEAD(self):
        self._handle()

    def do_POST(self):
        self._handle()

    # Other methods are logged too, then refused.
    do_PUT = do_DELETE = do_PATCH = do_OPTIONS = do_POST

    # Entry ---------------------------------------------------------------
    def _handle(self):
        try:
            split = urlsplit(self.path)
            if not split.path.startswith("/"):
                self._json(400, {"error": "Adresse invalide."})
                return
            self.parts = [unquote(part) for part in split.path.split("/")[1:]]
            if not self._host_is_ours():
                # Another name for this address (a rebinding DNS name among
                # them) never reaches the backend's pages or API.
                self.close_connection = True
                self._json(421, {"error": "Hôte inconnu."})
                return
            self.query = dict(parse_qsl(split.query, keep_blank_values=True))
            self.body_text = ""
            body = self._read_body()
            if body is not None:
                self.body_text = body.decode("utf-8", "replace")
            self._log(split.path)
            if body is None:
                self._json(*self._body_error)
                return
            self._route()
        except ClientGone:
            self.close_connection = True
        except Exception:  # the answer must not take the server down
            traceback.print_exc(file=sys.stderr)
            self.close_connection = True
            try:
                self._json(500, {"error": "Erreur interne."})
            except (OSError, ClientGone):
                pass

    def _read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            return self._read_chunked()
        length = self.headers.get("Content-Length")
        if length is None:
            return b""
        if not _INTEGER.fullmatch(length.strip()) or int(length) > MAX_BODY:
            self.close_connection = True
            self._body_error = (413, {"error": "Corps de requête trop grand."})
            return None
        return self.rfile.read(int(length))

    def _read_chunked(self):
        data = bytearray()
        while True:
            line = self.rfile.readline(100).strip().split(b";")[0]
            try:
                size = int(line, 16)
            except ValueError:
                size = -1
            if size < 0 or len(data) + size > MAX_BODY:
                self.close_connection = True
                self._body_error = (400, {"error": "Corps de requête illisible."})
                return None
            if size == 0:
                while self.rfile.readline(1000).strip():
                    pass
                return bytes(data)
            data += self.rfile.read(size)
            self.rfile.readline(10)

    def _log(self, path):
        if (self.command, path) == _UNLOGGED:
            return
        entry = {"time": time.time(), "method": self.command, "path": self.path, "query": self.query,
                 "headers": masked_headers(self.headers.items()), "body": self.body_text}
        note = self._note()
        if note:
            entry["note"] = note
        self.server.state.log.append(entry)

    def _note(self):
        """Facts that tests of the app check, computed as the request arrives."""
        parts = self.parts
        if parts == ["api", "progress"] and self.command == "POST":
            return {"tokenMatches": self.headers.get("X-App-Token") == self.server.state.token,
                    "originMatches": self.headers.get("Origin") == self.server.origin}
        if len(parts) == 3 and parts[:2] == ["api", "live-source"]:
            return {"alternate": self.query.get("alternate"), "session": self.query.get("session")}
        return None

    def _host_is_ours(self):
        hosts = self.headers.get_all("Host") or []
        return len(hosts) == 1 and hosts[0].strip() in self.server.hosts

    def _progress_allowed(self):
        """A report needs this run's token; a page of another origin may not send one."""
        origin = self.headers.get("Origin")
        return (self.headers.get("X-App-Token") == self.server.state.token
                and (origin is None or origin == self.server.origin))

    # Routing -------------------------------------------------------------
    def _route(self):
        parts, method = self.parts, self.command
        if parts[:2] == ["api", "test"] and not self.server.test_switches:
            self._json(404, {"error": "Introuvable."})
            return
        reading = method in ("GET", "HEAD")
        if parts == ["api", "progress"]:
            if method == "POST":
                self._post_progress()
            elif reading:
                self._get_progress()
            else:
                self._not_allowed()
            return
        if method == "POST":
            posts = {("api", "test", "progress-delay"): self._post_progress_delay,
                     ("api", "test", "live-status"): self._post_live_status,
                     ("api", "test", "replay-seekable"): self._post_replay_seekable,
                     ("api", "test", "playback-status"): self._post_playback_status,
                     ("api", "test", "live-source"): self._post_live_source,
                     ("api", "test", "live-zapping"): self._post_live_zapping,
                     ("api", "test", "source-break"): self._post_source_break}
            action = posts.get(tuple(parts))
            if action:
                action()
            else:
                self._json(404, {"error": "Introuvable."})
            return
        if not reading:
            self._not_allowed()
            return
        if tuple(parts) in (("",), ("api", "library")):
            self.server.prepare_media()
        fixed = {("",): lambda: self._page("index.html"),
                 ("test", "frames"): lambda: self._page("frames.html"),
                 ("test", "frame-inner"): lambda: self._page("frame-inner.html"),
                 ("test", "attachment"): self._attachment,
                 ("test", "cinema"): lambda: self._page("cinema.html"),
                 ("privacy.html",): lambda: self._page("privacy.html"),
                 ("terms.html",): lambda: self._page("terms.html"),
                 ("api", "status"): self._status,
                 ("api", "library"): self._library,
                 ("api", "live-zapping"): self._live_zapping,
                 ("api", "test", "requests"): self._requests}
        action = fixed.get(tuple(parts))
        if action:
            action()
            return
        if len(parts) == 2 and parts[0] == "static":
            self._page(parts[1])
        elif len(parts) == 2 and parts[0] == "artwork":
            self._artwork(parts[1])
        elif len(parts) in (3, 4) and parts[:2] == ["api", "source"]:
            self._source(parts[2], parts[3] if len(parts) == 4 else None)
        elif len(parts) == 3 and parts[:2] == ["api", "stream"]:
            self._compatible_stream(parts[2])
        elif len(parts) in (3, 4) and parts[:2] == ["api", "live-source"]:
            self._live_source(parts[2], parts[3] if len(parts) == 4 else None)
        elif len(parts) == 3 and parts[:2] == ["api", "playback-status"]:
            self._playback_status(parts[2])
        else:
            self._json(404, {"error": "Introuvable."})

    # Small answers -------------------------------------------------------
    def _send(self, status, content_type, data, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self._write(data)

    def _json(self, status, value):
        data = json.dumps(value, ensure_ascii=False).encode("utf-8")
        self._send(status, "application/json; charset=utf-8", data)

    def _not_allowed(self):
        self._json(405, {"error": "Méthode non prise en charge."})

    def _write(self, data):
        try:
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError, TimeoutError, OSError) as error:
            raise ClientGone() from error

    def _page(self, name):
        page = self.server.pages.get(name)
        if page is None:
            self._json(404, {"error": "Introuvable."})
            return
        path, content_type = page
        self._send(200, content_type, path.read_bytes())

    def _attachment(self):
        """A small text the browser would save rather than show."""
        self._send(200, "text/plain; charset=utf-8", "Aurelune – pièce jointe de test\n".encode("utf-8"),
                   [("Content-Disposition", 'attachment; filename="aurelune-piece-jointe.txt"')])

    def _artwork(self, name):
        match = _ARTWORK.fullmatch(name)
        data = artwork.png(match.group(1)) if match else None
        if data is None:
            self._json(404, {"error": "Introuvable."})
        else:
            self._send(200, "image/png", data)

    def _status(self):
        self._json(200, {"profiles": [catalogue.PROFILE], "counts": catalogue.counts()})

    def _library(self):
        self._json(200, {**catalogue.library(self.server.state.token),
                         "debugPanels": self.server.debug_panels})

    def _requests(self):
        self._json(200, self.server.state.log.entries())

    def _scripted(self, reply, default_body):
        """Answers as a test scripted it: a status, a JSON body or a raw text."""
        status = reply.get("status", 200)
        if status in (204, 304):
            self.send_response(status)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif "raw" in reply:
            self._send(status, "text/plain; charset=utf-8", reply["raw"].encode("utf-8"))
        else:
            self._json(status, reply.get("body", default_body))

    def _live_zapping(self):
        listed = {"channels": catalogue.zapping_channels(self.query)}
        self._scripted(self.server.state.zapping() or {}, listed)

    def _playback_status(self, key):
        if catalogue.live_channel(key) is None:
            self._json(404, {"error": "Chaîne inconnue."})
            return
        reply = self.server.state.take_live_status(key)
        delay = reply.get("delaySeconds", 0)
        if delay > 0 and self.server.stopping.wait(delay):
            return
        self._scripted(reply, {})

    # Progress ------------------------------------------------------------
    def _post_progress(self):
        state = self.server.state
        if not self._progress_allowed():
            self._json(403, {"error": "Accès refusé."})
            return
        try:
            body = json.loads(self.body_text) if self.body_text else None
        except ValueError:
            body = None
        record, error = parse_progress(body)
        delay = state.take_progress_delay()
        if delay > 0 and self.server.stopping.wait(delay):
            return
        if record is None:
            self._json(400, {"error": error})
            return
        state.store_progress(record)
        self.send_response(204)
        self.end_headers()

    def _get_progress(self):
        profile = self.query.get("profile")
        self._json(200, {"items": self.server.state.progress(profile)})

    def _post_progress_delay(self):
        try:
            body = json.loads(self.body_text)
        except ValueError:
            body = None
        seconds = body.get("seconds") if isinstance(body, dict) else None
        count = body.get("count", 1) if isinstance(body, dict) else None
        if (not isinstance(seconds, (int, float)) or isinstance(seconds, bool) or not 0 <= seconds <= 120
                or not isinstance(count, int) or isinstance(count, bool) or not 0 <= count <= 10000):
            self._json(400, {"error": "Attendu : {\"seconds\": 0…120, \"count\": 0…10000}."})
            return
        self.server.state.hold_progress(float(seconds), count)
        self._json(200, {"seconds": seconds, "count": count})

    def _post_live_status(self):
        try:
            body = json.loads(self.body_text)
        except ValueError:
            body = None
        key = body.get("key") if isinstance(body, dict) else None
        status = body.get("status") if isinstance(body, dict) else None
        if catalogue.live_channel(key) is None or not (status is None or isinstance(status, dict)):
            self._json(400, {"error": "Attendu : {\"key\": \"live:N\", \"status\": {…} ou null}."})
            return
        self.server.state.set_live_status(key, status)
        self._json(200, {"key": key, "status": status})

    def _post_replay_seekable(self):
        try:
            body = json.loads(self.body_text)
        except ValueError:
            body = None
        seekable = body.get("seekable") if isinstance(body, dict) else None
        if not isinstance(seekable, bool):
            self._json(400, {"error": "Attendu : {\"seekable\": true ou false}."})
            return
        self.server.state.replay_seekable = seekable
        self._json(200, {"seekable": seekable})

    def _test_body(self):
        try:
            return json.loads(self.body_text)
        except ValueError:
            return None

    def _post_playback_status(self):
        body = self._test_body()
        key = body.get("key") if isinstance(body, dict) else None
        replies = body.get("replies") if isinstance(body, dict) else None
        if (catalogue.live_channel(key) is None or not (replies is None or isinstance(replies, list))
                or not all(_scripted_reply(reply) for reply in replies or [])):
            self._json(400, {"error": "Attendu : {\"key\": \"live:N\", \"replies\": [{\"status\", \"body\" ou "
                                      "\"raw\", \"delaySeconds\"}, …] ou null}."})
            return
        self.server.state.script_live_status(key, replies)
        self._json(200, {"key": key, "replies": replies})

    def _post_live_source(self):
        body = self._test_body()
        get = body.get if isinstance(body, dict) else (lambda _key, _default=None: None)
        key, form, alternate = get("key"), get("format"), get("alternate")
        mode, seconds = get("mode"), get("seconds", 0)
        if (catalogue.live_channel(key) is None or form not in ("ts", "m3u8") or not _is_count(alternate)
                or mode not in ("normal", "403", "404", "freeze", "end")
                or isinstance(seconds, bool) or not isinstance(seconds, (int, float)) or not 0 <= seconds <= 3600):
            self._json(400, {"error": "Attendu : {\"key\", \"format\": ts|m3u8, \"alternate\": N, "
                                      "\"mode\": normal|403|404|freeze|end, \"seconds\": 0…3600}."})
            return
        self.server.state.set_live_source(key, form, str(alternate), mode, float(seconds))
        self._json(200, {"key": key, "format": form, "alternate": alternate, "mode": mode, "seconds": seconds})

    def _post_live_zapping(self):
        body = self._test_body() if self.body_text.strip() else None
        if not (body is None and self.body_text.strip() in ("", "null")) and not _scripted_reply(body):
            self._json(400, {"error": "Attendu : {\"status\", \"body\" ou \"raw\"} ou null."})
            return
        self.server.state.set_zapping(body)
        self._json(200, {"zapping": body})

    def _post_source_break(self):
        body = self._test_body()
        get = body.get if isinstance(body, dict) else (lambda _key, _default=None: None)
        key, after, seconds, count = get("key"), get("bytes"), get("seconds", 5), get("count", 1)
        item = catalogue.file_item(key) if isinstance(key, str) else None
        if (item is None or catalogue.is_replay(item) or not _is_byte_count(after) or not _is_count(count)
                or isinstance(seconds, bool) or not isinstance(seconds, (int, float))
                or not 0 <= seconds <= 600):
            self._json(400, {"error": "Attendu : {\"key\": un film, un épisode ou un téléchargement, "
                                      "\"bytes\": N, \"seconds\": 0…600, \"count\": N}."})
            return
        self.server.state.set_source_break(key, int(after), float(seconds), int(count))
        self._json(200, {"key": key, "bytes": after, "seconds": seconds, "count": count})

    # Media ---------------------------------------------------------------
    def _media(self, name):
        try:
            return self.server.media_path(name)
        except media.MediaError as error:
            print(error, file=sys.stderr)
            self._json(503, {"error": "Média indisponible."})
            return None

    def _start_seconds(self):
        """The "start" query item as whole seconds, 0 when absent, None when invalid."""
        text = self.query.get("start", "0")
        return int(text) if _INTEGER.fullmatch(text) else None

    def _source(self, key, segment):
        item = catalogue.file_item(key)
        if item is None:
            self._json(404, {"error": "Titre inconnu."})
            return
        if catalogue.is_replay(item):
            self._replay(item, segment)
            return
        if segment is not None:
            self._json(404, {"error": "Introuvable."})
            return
        mode, cut = self.server.state.source_break(key)
        if mode == "refuse":
            self._json(503, {"error": "Média indisponible."})
            return
        path = self._media(item["media"])
        if path:
            self._ranged(streams.Body.of_file(path), catalogue.content_type(item["media"]),
                         cut_after=cut, broke=lambda: self.server.state.source_broke(key))

    def _replay(self, item, segment):
        path = self._media(item["media"])
        if path is None:
            return
        index = tsindex.index_of(path)
        segment_path = lambda first: f"/api/source/{item['key']}/{first}.ts"  # noqa: E731
        if segment is not None:
            match = _SEGMENT.fullmatch(segment)
            body = streams.replay_segment(index, int(match.group(1))) if match else None
            if body is None:
                self._json(404, {"error": "Segment inconnu."})
            else:
                self._ranged(body, streams.TS_TYPE)
            return
        start = self._start_seconds()
        form = self.query.get("format", "ts")
        if start is None or form not in ("ts", "m3u8"):
            self._json(400, {"error": "Attendu : start en secondes entières, format ts ou m3u8."})
            return
        # The player asks for whole seconds and skips the rest of the minute
        # itself, as the real backend starts replays at a step boundary.
        step = self.server.replay_step
        aligned = start - start % step
        if aligned >= index.duration:
            self._json(404, {"error": "Position hors du replay."})
        elif form == "ts" and not self.server.state.replay_seekable:
            self._unranged(streams.replay_ts(index, aligned), streams.TS_TYPE)
        elif form == "ts":
            self._ranged(streams.replay_ts(index, aligned), streams.TS_TYPE)
        else:
            self._send(200, streams.HLS_TYPE, streams.replay_playlist(index, aligned, segment_path))

    def _ranged(self, body, content_type, cut_after=None, broke=None):
        wanted = streams.parse_range(self.headers.get("Range"), body.size)
        if wanted == "invalid":
            self.send_response(416)
            self.send_header("Content-Range", f"bytes */{body.size}")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        start, end = wanted if wanted else (0, body.size - 1)
        self.send_response(206 if wanted else 200)
        self.send_header("Content-Type", content_type)
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(max(0, end - start + 1)))
        if wanted:
            self.send_header("Content-Range", f"bytes {start}-{end}/{body.size}")
        self.end_headers()
        if self.command == "HEAD" or body.size == 0:
            return
        # A broken source ends its body at that offset of the file, closing
        # the connection; answers that begin past it are whole.
        at = start
        for chunk in body.chunks(start, end):
            if cut_after is not None and start < cut_after <= at + len(chunk):
                self._write(chunk[:cut_after - at])
                self.close_connection = True
                broke()
                return
            self._write(chunk)
            at += len(chunk)

    def _unranged(self, body, content_type):
        """The whole body without a length or ranges, as a stream that cannot seek."""
        self._open_stream(content_type)
        if self.command == "HEAD":
            return
        for chunk in body.chunks(0, body.size - 1):
            self._write(chunk)

    def _open_stream(self, content_type):
        """Headers of an unbounded, non-seekable answer: ended by closing the connection."""
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Accept-Ranges", "none")
        self.send_header("Cache-Control", "no-store")
        self.send_header("Connection", "close")
        self.end_headers()

    def _compatible_stream(self, key):
        item = catalogue.file_item(key)
        if item is None:
            self._json(404, {"error": "Titre inconnu."})
            return
        start = self._start_seconds()
        if start is None:
            self._json(400, {"error": "Attendu : start en secondes entières."})
            return
        if start >= item["duration"]:
            self._json(404, {"error": "Position hors du titre."})
            return
        path = self._media(item["media"])
        if path is None:
            return
        self._open_stream(streams.TS_TYPE)
        if self.command == "HEAD":
            return
        remuxers = self.server.remuxers
        process = remuxers.start(path, start)
        try:
            while True:
                block = process.stdout.read1(streams.CHUNK)
                if not block:
                    break
                self._write(block)
        finally:
            remuxers.finish(process)

    def _live_source(self, key, segment):
        channel = catalogue.live_channel(key)
        if channel is None:
            self._json(404, {"error": "Chaîne inconnue."})
            return
        path = self._media(channel["media"])
        if path is None:
            return
        clock = self.server.live_clock(path)
        session = self.query.get("session", "")
        if segment is not None:
            match = _SEGMENT.fullmatch(segment)
            body = clock.segment(int(match.group(1))) if match else None
            if body is None:
                self._json(404, {"error": "Segment hors du direct."})
            else:
                self._ranged(body, streams.TS_TYPE)
            return
        form = self.query.get("format", "ts")
        if form not in ("ts", "m3u8"):
            self._json(400, {"error": "Attendu : format ts ou m3u8."})
            return
        mode, until = self.server.state.live_source(key, form, self.query.get("alternate", "0"), session)
        if mode in ("403", "404"):
            self._json(int(mode), {"error": "Source refusée." if mode == "403" else "Source introuvable."})
            return
        if form == "m3u8":
            suffix = f"?session={_query_safe(session)}" if session else ""
            now = time.time()
            # A frozen or ended channel's playlist stops growing.
            stopped = mode in ("freeze", "end") and now >= until
            playlist = clock.playlist(lambda number: f"/api/live-source/{key}/{number}.ts{suffix}",
                                      until if stopped else now)
            if stopped and mode == "end":
                playlist += b"#EXT-X-ENDLIST\n"
            self._send(200, streams.HLS_TYPE, playlist)
            return
        self._open_stream(streams.TS_TYPE)
        if self.command == "HEAD":
            return
        for batch in streams.live_packets(clock.index, self.server.stopping):
            if mode in ("freeze", "end") and time.time() >= until:
                break
            self._write(batch)
        if mode == "freeze":
            # The connection stays open without a byte, as a stalled relay.
            self.server.stopping.wait(600)


def _is_byte_count(value):
    return isinstance(value, int) and not isinstance(value, bool) and 0 <= value <= 1 << 40


def _is_count(value):
    return isinstance(value, int) and not isinstance(value, bool) and 0 <= value <= 99


def _scripted_reply(reply):
    """A test's reply: {"status": 100…599, "body": any JSON or "raw": text, "delaySeconds": 0…120}."""
    if not isinstance(reply, dict) or not set(reply) <= {"status", "body", "raw", "delaySeconds"}:
        return False
    status, delay = reply.get("status", 200), reply.get("delaySeconds", 0)
    return (isinstance(status, int) and not isinstance(status, bool) and 100 <= status <= 599
            and isinstance(delay, (int, float)) and not isinstance(delay, bool) and 0 <= delay <= 120
            and isinstance(reply.get("raw", ""), str) and not ("raw" in reply and "body" in reply))


def _query_safe(text):
    """The session token as it may appear in a playlist line (UUID characters only)."""
    return "".join(ch for ch in text if ch.isascii() and (ch.isalnum() or ch == "-"))[:64]
