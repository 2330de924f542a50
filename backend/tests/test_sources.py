"""Media addresses the player opens: files with byte ranges, replays, the
compatible stream, and refusal of anything that is not a catalogue key."""

import http.client
import json
import os
import subprocess
import tempfile
import unittest

import catalogue
import tsindex
from tests import support

FILM = catalogue.FILM["key"]
EPISODE = catalogue.SERIES["episodes"][1]["key"]
DOWNLOAD = catalogue.DOWNLOAD["key"]
REPLAY = catalogue.REPLAY["key"]


def setUpModule():
    support.ensure_library_media()


def _children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat", encoding="utf-8") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if fields[1] == str(pid) and fields[0] != "Z":
                found.append(int(entry))
    return found


class FileSourceTest(support.SharedBackendTestCase):
    def test_catalogue_files_are_served_whole_with_their_type(self):
        cases = {FILM: ("film.mp4", "video/mp4"), EPISODE: ("episode2.mp4", "video/mp4"),
                 DOWNLOAD: ("download.mkv", "video/x-matroska")}
        for key, (name, kind) in cases.items():
            with self.subTest(key):
                expected = (support.media_cache() / name).read_bytes()
                status, headers, body = self.backend.request("GET", f"/api/source/{key}")
                self.assertEqual(status, 200)
                self.assertEqual(headers["content-type"], kind)
                self.assertEqual(headers["accept-ranges"], "bytes")
                self.assertEqual(int(headers["content-length"]), len(expected))
                self.assertEqual(body, expected)

    def test_byte_ranges(self):
        whole = (support.media_cache() / "film.mp4").read_bytes()
        size = len(whole)
        cases = {
            "start and end": ("bytes=100-199", 100, 199),
            "open end": (f"bytes={size - 10}-", size - 10, size - 1),
            "suffix": ("bytes=-500", size - 500, size - 1),
            "end past the file": (f"bytes={size - 4}-{size + 1000}", size - 4, size - 1),
        }
        for name, (header, first, last) in cases.items():
            with self.subTest(name):
                status, headers, body = self.backend.request("GET", f"/api/source/{FILM}", {"Range": header})
                self.assertEqual(status, 206)
                self.assertEqual(headers["content-range"], f"bytes {first}-{last}/{size}")
                self.assertEqual(body, whole[first:last + 1])

    def test_unsatisfiable_ranges_answer_416(self):
        size = (support.media_cache() / "film.mp4").stat().st_size
        for header in (f"bytes={size}-", "bytes=200-100", "bytes=-0", "bytes=0-10,20-30", "items=0-10", "bytes=-"):
            with self.subTest(header):
                status, headers, body = self.backend.request("GET", f"/api/source/{FILM}", {"Range": header})
                self.assertEqual(status, 416)
                self.assertEqual(headers["content-range"], f"bytes */{size}")
                self.assertEqual(body, b"")

    def test_head_gives_the_headers_without_the_body(self):
        size = (support.media_cache() / "film.mp4").stat().st_size
        status, headers, body = self.backend.request("HEAD", f"/api/source/{FILM}")
        self.assertEqual((status, int(headers["content-length"]), body), (200, size, b""))
        status, headers, body = self.backend.request("HEAD", f"/api/source/{FILM}", {"Range": "bytes=0-9"})
        self.assertEqual((status, headers["content-length"], body), (206, "10", b""))

    def test_keys_outside_the_catalogue_or_the_key_rule_are_refused(self):
        paths = [
            "/api/source/film:999", "/api/source/FILM:101", "/api/source/film:101%20",
            "/api/source/film:101%0A", "/api/source/download:" + "A" * 32, "/api/source/download:" + "0" * 32,
            "/api/source/live:1", "/api/source/serie:7", "/api/source/", "/api/source/film:101/extra",
            "/api/source/..%2F..%2Fserver.py", "/api/source/film:101/../../server.py",
            "/api/source/%2Fetc%2Fpasswd", "/api/stream/film:999?start=0", "/api/stream/..%2Fserver.py",
            "/api/live-source/live:9?format=ts", "/api/live-source/film:101?format=ts",
            "/api/live-source/..%2Fmedia.py", "/api/playback-status/live:9",
            "/static/..%2Fserver.py", "/static/../server.py", "/static/server.py", "/artwork/..%2Fx.png",
            "/api/source/replay:" + "a" * 181 + "?start=0&format=ts",
        ]
        for path in paths:
            with self.subTest(path):
                status, _, body = self.backend.request("GET", path)
                self.assertEqual(status, 404)
                self.assertNotIn(b"import", body)

    def test_keys_may_arrive_percent_encoded(self):
        status, _, _ = self.backend.request("HEAD", "/api/source/film%3A101")
        self.assertEqual(status, 200)


class SourceBreakTest(support.SharedBackendTestCase):
    def _switch(self, body):
        return self.backend.request("POST", "/api/test/source-break",
                                    {"Content-Type": "application/json"}, body)[0]

    def _read(self, path, headers=None):
        """(status, declared length, the bytes that came before the connection ended)."""
        connection = http.client.HTTPConnection("127.0.0.1", self.backend.port, timeout=10)
        try:
            connection.request("GET", path, headers=headers or {})
            response = connection.getresponse()
            try:
                received = response.read()
            except http.client.IncompleteRead as short:
                received = short.partial
            return response.status, int(response.getheader("Content-Length", "0")), received
        finally:
            connection.close()

    def test_a_break_ends_the_body_early_then_refuses_the_item_for_a_while(self):
        path = f"/api/source/{DOWNLOAD}"
        _, _, whole = self.backend.request("GET", path)
        self.assertEqual(self._switch({"key": DOWNLOAD, "bytes": 71000, "seconds": 1.5}), 200)
        try:
            status, _, _ = self._read(path, {"Range": "bytes=80000-90000"})
            self.assertEqual(status, 206, "an answer past the break point is whole")
            status, length, received = self._read(path, {"Range": "bytes=1000-"})
            self.assertEqual(status, 206)
            self.assertEqual(length, len(whole) - 1000, "the answer promised the rest")
            self.assertEqual(received, whole[1000:71000])
            self.assertEqual(self.backend.request("GET", path, {"Range": "bytes=71000-"})[0], 503)
            self.assertEqual(self.backend.request("GET", f"/api/source/{FILM}")[0], 200,
                             "other items are not touched")
            self.assertTrue(support.wait_until(lambda: self.backend.request("HEAD", path)[0] == 200, 5))
            status, _, received = self._read(path)
            self.assertEqual((status, received), (200, whole), "one break only")
        finally:
            self._switch({"key": DOWNLOAD, "bytes": 0, "count": 0})

    def test_bad_asks_are_refused(self):
        rows = {
            "a live channel": {"key": "live:1", "bytes": 10},
            "a replay": {"key": REPLAY, "bytes": 10},
            "an unknown key": {"key": "film:999999", "bytes": 10},
            "no byte count": {"key": FILM},
            "negative bytes": {"key": FILM, "bytes": -1},
            "too long": {"key": FILM, "bytes": 10, "seconds": 601},
            "not an object": [FILM],
        }
        for name, body in rows.items():
            with self.subTest(name):
                self.assertEqual(self._switch(body), 400)


class ReplayTest(support.SharedBackendTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.index = tsindex.index_of(support.media_cache() / "replay.ts")

    def _first_picture_seconds(self, data):
        cut = tsindex.TsIndex(data)
        return self.index.seconds_of(cut.keyframes[0][1])

    def test_ts_begins_at_the_minute_of_the_start(self):
        for start, expected in ((0, 0.0), (59, 0.0), (65, 60.0), (119, 60.0)):
            with self.subTest(start=start):
                status, headers, body = self.backend.request(
                    "GET", f"/api/source/{REPLAY}?start={start}&format=ts")
                self.assertEqual(status, 200)
                self.assertEqual(headers["content-type"], "video/mp2t")
                self.assertEqual(int(headers["content-length"]), len(body))
                self.assertAlmostEqual(self._first_picture_seconds(body), expected, delta=0.05)
                cut = tsindex.TsIndex(body)
                self.assertEqual(cut.video_pid, self.index.video_pid)  # program tables come first

    def test_ts_serves_ranges(self):
        path = f"/api/source/{REPLAY}?start=65&format=ts"
        _, _, whole = self.backend.request("GET", path)
        status, headers, body = self.backend.request("GET", path, {"Range": "bytes=376-1000"})
        self.assertEqual(status, 206)
        self.assertEqual(body, whole[376:1001])
        self.assertEqual(headers["content-range"], f"bytes 376-1000/{len(whole)}")

    def test_ts_can_be_served_as_a_stream_that_cannot_seek(self):
        path = f"/api/source/{REPLAY}?start=65&format=ts"
        _, _, whole = self.backend.request("GET", path)
        switch = lambda seekable: self.backend.request(  # noqa: E731
            "POST", "/api/test/replay-seekable", {"Content-Type": "application/json"},
            json.dumps({"seekable": seekable}).encode())
        self.assertEqual(switch(False)[0], 200)
        try:
            status, headers, body = self.backend.request("GET", path, {"Range": "bytes=376-1000"})
            self.assertEqual(status, 200)
            self.assertEqual(headers["accept-ranges"], "none")
            self.assertNotIn("content-length", headers)
            self.assertEqual(body, whole)
        finally:
            self.assertEqual(switch(True)[0], 200)
        self.assertEqual(self.backend.request("GET", path, {"Range": "bytes=376-1000"})[0], 206)
        for bad in ("yes", None, 1):
            with self.subTest(bad=bad):
                self.assertEqual(switch(bad)[0], 400)

    def test_m3u8_is_a_complete_playlist_from_the_start(self):
        status, headers, body = self.backend.request("GET", f"/api/source/{REPLAY}?start=65&format=m3u8")
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-type"], "application/vnd.apple.mpegurl")
        lines = body.decode("utf-8").splitlines()
        self.assertEqual(lines[0], "#EXTM3U")
        self.assertIn("#EXT-X-ENDLIST", lines)
        self.assertIn("#EXT-X-PLAYLIST-TYPE:VOD", lines)
        total = sum(float(line[8:].rstrip(",")) for line in lines if line.startswith("#EXTINF:"))
        self.assertAlmostEqual(total, 60.0, delta=0.1)
        segments = [line for line in lines if line and not line.startswith("#")]
        self.assertTrue(all(line.startswith(f"/api/source/{REPLAY}/") for line in segments))
        status, _, first = self.backend.request("GET", segments[0])
        self.assertEqual(status, 200)
        self.assertAlmostEqual(self._first_picture_seconds(first), 60.0, delta=0.05)
        status, _, last = self.backend.request("GET", segments[-1])
        self.assertEqual(status, 200)
        self.assertEqual(last[0], 0x47)

    def test_bad_replay_queries(self):
        cases = {"start=abc&format=ts": 400, "start=-5&format=ts": 400, "start=0&format=mp4": 400,
                 "start=600&format=ts": 404, "start=120&format=m3u8": 404}
        for query, expected in cases.items():
            with self.subTest(query):
                self.assertEqual(self.backend.request("GET", f"/api/source/{REPLAY}?{query}")[0], expected)
        for segment in ("999.ts", "x.ts", "-1.ts", "1.mp4"):
            with self.subTest(segment):
                self.assertEqual(self.backend.request("GET", f"/api/source/{REPLAY}/{segment}")[0], 404)

    def test_start_step_can_be_one_second(self):
        config = dict(support.media_config(), replayStartStepSeconds=1)
        backend = support.start_backend(self, config=config)
        _, _, body = backend.request("GET", f"/api/source/{REPLAY}?start=65&format=ts")
        self.assertAlmostEqual(self._first_picture_seconds(body), 64.0, delta=0.05)


class CompatibleStreamTest(unittest.TestCase):
    def test_stream_starts_near_the_position_and_cannot_be_seeked(self):
        backend = support.start_backend(self, config=support.media_config())
        # Loopback buffers could hold the rest of a remux from the middle of the
        # film, letting ffmpeg finish before the test looks for it: start early
        # and read through a small window.
        response = backend.open_stream(f"/api/stream/{FILM}?start=10", {"Range": "bytes=5000-"},
                                       receive_buffer=64 * 1024)
        self.addCleanup(response.close)
        self.assertEqual(response.status, 200)  # the range is not honoured
        self.assertIsNone(response.getheader("Content-Length"))
        self.assertEqual(response.getheader("Accept-Ranges"), "none")
        self.assertEqual(response.getheader("Content-Type"), "video/mp2t")
        data = b""
        while len(data) < 200 * 1024:
            block = response.read1(65536)
            if not block:
                break
            data += block
        self.assertEqual(data[0], 0x47)
        with tempfile.NamedTemporaryFile(suffix=".ts") as sample:
            sample.write(data[: len(data) - len(data) % 188])
            sample.flush()
            probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type",
                                    "-of", "json", sample.name], capture_output=True, check=True)
        kinds = sorted(s["codec_type"] for s in json.loads(probe.stdout)["streams"])
        self.assertEqual(kinds, ["audio", "video"])
        self.assertTrue(_children(backend.process.pid), "a remuxer should be running")
        response.close()
        self.assertTrue(support.wait_until(lambda: not _children(backend.process.pid), 5),
                        "closing the stream must end its remuxer")

    def test_stream_of_the_two_track_download_keeps_both_tracks(self):
        backend = support.start_backend(self, config=support.media_config())
        status, headers, body = backend.request("GET", f"/api/stream/{DOWNLOAD}?start=20")
        self.assertEqual(status, 200)
        with tempfile.NamedTemporaryFile(suffix=".ts") as sample:
            sample.write(body)
            sample.flush()
            probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,duration",
                                    "-of", "json", sample.name], capture_output=True, check=True)
        streams = json.loads(probe.stdout)["streams"]
        self.assertEqual(sorted(s["codec_type"] for s in streams), ["audio", "audio", "video"])

    def test_bad_stream_queries(self):
        backend = support.start_backend(self, config=support.media_config())
        for query, expected in {"start=x": 400, "start=3.5": 400, "start=60": 404, "start=9999": 404}.items():
            with self.subTest(query):
                self.assertEqual(backend.request("GET", f"/api/stream/{FILM}?{query}")[0], expected)


if __name__ == "__main__":
    unittest.main()
