"""Live channels: the endless TS stream, the sliding HLS playlist, the
zapping list and the playback status."""

import json
import subprocess
import time
import unittest

import streams
import tsindex
from tests import support

LIVE = "/api/live-source/live:1"


def setUpModule():
    support.ensure_library_media()


def _pcr_span(data):
    cut = tsindex.TsIndex(data[: len(data) - len(data) % tsindex.PACKET_SIZE])
    clocks = [p.pcr for p in cut.packets if p.pcr >= 0]
    return (clocks[-1] - clocks[0]) / tsindex.CLOCK


class LiveStreamTest(support.SharedBackendTestCase):
    def test_ts_streams_at_about_real_time_and_does_not_end(self):
        response = self.backend.open_stream(f"{LIVE}?format=ts&alternate=1&session=abc-1")
        self.addCleanup(response.close)
        self.assertEqual(response.status, 200)
        self.assertEqual(response.getheader("Content-Type"), "video/mp2t")
        self.assertIsNone(response.getheader("Content-Length"))
        began = time.monotonic()
        data = b""
        while time.monotonic() - began < 3.0:
            block = response.read1(65536)
            self.assertTrue(block, "the live stream ended")
            data += block
        elapsed = time.monotonic() - began
        span = _pcr_span(data)
        # Real time plus the head start that fills the player's buffer.
        self.assertGreater(span, elapsed + streams.LIVE_LEAD_SECONDS - 0.8)
        self.assertLess(span, elapsed + streams.LIVE_LEAD_SECONDS + 0.5)

    def test_live_query_items_are_logged(self):
        response = self.backend.open_stream(f"{LIVE}?format=ts&alternate=2&session=zz-9")
        response.read(188)
        response.close()
        entry = self.backend.logged("/api/live-source/live:1?format=ts&alternate=2")[-1]
        self.assertEqual(entry["note"], {"alternate": "2", "session": "zz-9"})
        self.assertEqual(entry["query"]["format"], "ts")

    def test_m3u8_is_a_live_playlist_of_fetchable_segments(self):
        status, headers, body = self.backend.request("GET", f"{LIVE}?format=m3u8&alternate=0&session=s-1")
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-type"], "application/vnd.apple.mpegurl")
        lines = body.decode("utf-8").splitlines()
        self.assertEqual(lines[0], "#EXTM3U")
        self.assertNotIn("#EXT-X-ENDLIST", lines)
        self.assertTrue(any(line.startswith("#EXT-X-MEDIA-SEQUENCE:") for line in lines))
        segments = [line for line in lines if line and not line.startswith("#")]
        self.assertEqual(len(segments), streams.LIVE_WINDOW)
        for segment in segments:
            self.assertTrue(segment.startswith(f"{LIVE}/") and segment.endswith(".ts?session=s-1"), segment)
            status, headers, data = self.backend.request("GET", segment)
            self.assertEqual(status, 200)
            self.assertEqual(headers["content-type"], "video/mp2t")
            self.assertTrue(tsindex.TsIndex(data).keyframes, "a segment starts with a picture")

    def test_segments_not_on_air_are_refused(self):
        for segment in ("99999.ts", "x.ts", "-1.ts"):
            with self.subTest(segment):
                self.assertEqual(self.backend.request("GET", f"{LIVE}/{segment}")[0], 404)
        self.assertEqual(self.backend.request("GET", f"{LIVE}?format=flv")[0], 400)

    def test_zapping_lists_the_channels_for_the_filters(self):
        everything = self.backend.get_json("/api/live-zapping?profile=p1")
        self.assertEqual([c["key"] for c in everything["channels"]], ["live:1", "live:2", "live:3"])
        self.assertTrue(all(c["title"] for c in everything["channels"]))
        culture = self.backend.get_json("/api/live-zapping?q=&category=culture&sort=nom&favorites=0&profile=p1")
        self.assertEqual([c["key"] for c in culture["channels"]], ["live:2"])
        searched = self.backend.get_json("/api/live-zapping?q=info&profile=p1")
        self.assertEqual([c["key"] for c in searched["channels"]], ["live:1"])

    def test_playback_status_is_empty_until_a_test_sets_a_failure(self):
        path = "/api/playback-status/live:2?session=s-2"
        self.assertEqual(self.backend.get_json(path), {})
        failure = {"message": "La chaîne est indisponible.", "exhausted": False, "http": 502, "policy": False}
        status, _, _ = self.backend.request("POST", "/api/test/live-status",
                                            {"Content-Type": "application/json"},
                                            {"key": "live:2", "status": failure})
        self.assertEqual(status, 200)
        self.assertEqual(self.backend.get_json(path), failure)
        self.backend.request("POST", "/api/test/live-status", {}, {"key": "live:2", "status": None})
        self.assertEqual(self.backend.get_json(path), {})
        for bad in ({"key": "live:9", "status": {}}, {"key": "live:2", "status": "x"}, [1]):
            with self.subTest(bad=bad):
                self.assertEqual(self.backend.request("POST", "/api/test/live-status", {}, bad)[0], 400)


class LiveTestSwitchesTest(support.SharedBackendTestCase):
    """What tests of the player's recovery and zapping script."""

    def post(self, path, body):
        status, _, payload = self.backend.request("POST", path, {"Content-Type": "application/json"}, body)
        return status, payload

    def script_status(self, key, replies):
        self.assertEqual(self.post("/api/test/playback-status", {"key": key, "replies": replies})[0], 200)
        self.addCleanup(self.post, "/api/test/playback-status", {"key": key, "replies": None})

    def set_source(self, form, alternate, mode, seconds=0, key="live:1"):
        body = {"key": key, "format": form, "alternate": alternate, "mode": mode, "seconds": seconds}
        self.assertEqual(self.post("/api/test/live-source", body)[0], 200)
        self.addCleanup(self.post, "/api/test/live-source", {**body, "mode": "normal"})

    def test_status_replies_come_in_turn_and_the_last_repeats(self):
        self.script_status("live:1", [{"body": {"message": ""}}, {"status": 503, "raw": "pas du JSON"},
                                      {"status": 500, "body": {"http": 404, "message": "Introuvable"}}])
        path = "/api/playback-status/live:1?session=s"
        answers = [self.backend.request("GET", path) for _ in range(4)]
        self.assertEqual((answers[0][0], json.loads(answers[0][2])), (200, {"message": ""}))
        self.assertEqual((answers[1][0], answers[1][2]), (503, b"pas du JSON"))
        for status, _, body in answers[2:]:
            self.assertEqual((status, json.loads(body)), (500, {"http": 404, "message": "Introuvable"}))
        self.assertEqual(self.backend.get_json("/api/playback-status/live:2?session=s"), {})

    def test_a_held_status_reply_outlasts_the_client(self):
        self.script_status("live:2", [{"body": {"message": "tard"}, "delaySeconds": 2}])
        began = time.monotonic()
        with self.assertRaises(OSError):
            self.backend.request("GET", "/api/playback-status/live:2?session=h", timeout=0.5)
        self.assertLess(time.monotonic() - began, 1.5)
        self.assertEqual(self.backend.request("GET", "/api/playback-status/live:2?session=h")[0], 200)

    def test_bad_scripts_are_refused(self):
        for bad in ({"key": "live:9", "replies": []}, {"key": "live:1", "replies": [{"status": 99}]},
                    {"key": "live:1", "replies": [{"raw": 3}]}, {"key": "live:1", "replies": [{"other": 1}]},
                    {"key": "live:1", "replies": [{"raw": "x", "body": {}}]}, {"key": "live:1", "replies": {}}):
            with self.subTest(bad=bad):
                self.assertEqual(self.post("/api/test/playback-status", bad)[0], 400)
        for bad in ({"key": "live:1", "format": "flv", "alternate": 0, "mode": "404"},
                    {"key": "live:1", "format": "ts", "alternate": True, "mode": "404"},
                    {"key": "live:1", "format": "ts", "alternate": 0, "mode": "500"},
                    {"key": "live:1", "format": "ts", "alternate": 0, "mode": "end", "seconds": -1}):
            with self.subTest(bad=bad):
                self.assertEqual(self.post("/api/test/live-source", bad)[0], 400)

    def test_a_refused_source_answers_only_its_format_and_alternate(self):
        self.set_source("ts", 0, "404")
        self.set_source("m3u8", 1, "403")
        self.assertEqual(self.backend.request("GET", f"{LIVE}?format=ts&alternate=0&session=a")[0], 404)
        self.assertEqual(self.backend.request("GET", f"{LIVE}?format=m3u8&alternate=1&session=a")[0], 403)
        self.assertEqual(self.backend.request("GET", f"{LIVE}?format=m3u8&alternate=0&session=a")[0], 200)
        self.assertEqual(self.backend.request("GET", "/api/live-source/live:2?format=m3u8&alternate=1")[0], 200)
        response = self.backend.open_stream(f"{LIVE}?format=ts&alternate=1&session=a")
        self.addCleanup(response.close)
        self.assertEqual(response.status, 200)

    def test_a_ts_source_that_ends_closes_its_stream(self):
        self.set_source("ts", 0, "end", 1.5)
        response = self.backend.open_stream(f"{LIVE}?format=ts&alternate=0&session=e")
        self.addCleanup(response.close)
        began = time.monotonic()
        data = response.read()  # to the end of the stream
        self.assertGreater(len(data), 0)
        self.assertLess(time.monotonic() - began, 5)

    def test_a_ts_source_that_freezes_keeps_its_connection_without_bytes(self):
        self.set_source("ts", 0, "freeze", 1.0)
        response = self.backend.open_stream(f"{LIVE}?format=ts&alternate=0&session=f", timeout=1.5)
        self.addCleanup(response.close)
        began = time.monotonic()
        data = b""
        with self.assertRaises(TimeoutError):
            while time.monotonic() - began < 6:
                block = response.read1(65536)
                self.assertTrue(block, "the stream ended instead of freezing")
                data += block
        self.assertGreater(_pcr_span(data), 0.5)

    def test_an_hls_source_that_freezes_or_ends_stops_growing(self):
        for mode in ("freeze", "end"):
            with self.subTest(mode):
                self.set_source("m3u8", 2, mode, 0)
                path = f"{LIVE}?format=m3u8&alternate=2&session=h-{mode}"
                first = self.backend.request("GET", path)[2]
                time.sleep(streams.LiveClock(tsindex.index_of(support.media_cache() / "live.ts"), 0)
                           .segment_seconds + 0.2)
                again = self.backend.request("GET", path)[2]
                if mode == "freeze":
                    self.assertEqual(first, again)
                    self.assertNotIn(b"#EXT-X-ENDLIST", again)
                else:
                    self.assertTrue(again.endswith(b"#EXT-X-ENDLIST\n"))

    def test_the_zapping_list_can_be_scripted(self):
        def scripted(body):
            self.assertEqual(self.post("/api/test/live-zapping", body)[0], 200)
            return self.backend.request("GET", "/api/live-zapping?profile=p1")

        self.addCleanup(self.post, "/api/test/live-zapping", None)
        listed = {"channels": [{"key": "live:9", "title": "Neuf"}, {"key": 3}]}
        status, _, body = scripted({"body": listed})
        self.assertEqual((status, json.loads(body)), (200, listed))
        status, _, body = scripted({"status": 500})
        self.assertEqual(status, 500)
        self.assertEqual(len(json.loads(body)["channels"]), 3)  # the real list, wrong status
        status, _, body = scripted({"status": 204})
        self.assertEqual((status, body), (204, b""))
        status, _, body = scripted({"raw": "{\"channels\": ["})
        self.assertEqual((status, body), (200, b"{\"channels\": ["))
        status, _, body = scripted(None)
        self.assertEqual([c["key"] for c in json.loads(body)["channels"]], ["live:1", "live:2", "live:3"])
        self.assertEqual(self.post("/api/test/live-zapping", [1])[0], 400)

    def test_the_radio_channel_is_a_still_picture_at_ten_frames_per_second(self):
        response = self.backend.open_stream("/api/live-source/live:3?format=ts&alternate=0&session=r")
        self.addCleanup(response.close)
        data = b""
        while len(data) < 200_000:
            block = response.read1(65536)
            self.assertTrue(block)
            data += block
        self.assertTrue(tsindex.TsIndex(data[: len(data) - len(data) % tsindex.PACKET_SIZE]).keyframes)
        probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                "stream=r_frame_rate,width,height", "-of", "json",
                                str(support.media_cache() / "still.ts")], capture_output=True, check=True)
        stream = json.loads(probe.stdout)["streams"][0]
        self.assertEqual((stream["r_frame_rate"], stream["width"], stream["height"]), ("10/1", 320, 180))
        sums = subprocess.run(["ffmpeg", "-v", "error", "-i", str(support.media_cache() / "still.ts"), "-map", "0:v",
                               "-f", "framemd5", "-"], capture_output=True, check=True, text=True).stdout
        pictures = [line.split(",")[-1].strip() for line in sums.splitlines() if line and not line.startswith("#")]
        self.assertEqual(len(pictures), 100)
        self.assertEqual(len(set(pictures)), 1, "every picture is the same")


class LiveClockTest(unittest.TestCase):
    """The sliding playlist against a given wall time."""

    def setUp(self):
        self.index = tsindex.index_of(support.media_cache() / "live.ts")
        self.clock = streams.LiveClock(self.index, started=1000.0)

    def _sequence(self, now):
        lines = self.clock.playlist(lambda n: f"/s/{n}.ts", now).decode("utf-8").splitlines()
        first = next(int(line.split(":")[1]) for line in lines if line.startswith("#EXT-X-MEDIA-SEQUENCE:"))
        return first, [line for line in lines if line.startswith("/s/")]

    def test_media_sequence_advances_with_wall_time(self):
        step = self.clock.segment_seconds
        first, segments = self._sequence(1000.0)
        self.assertEqual(first, 0)
        self.assertEqual(segments, [f"/s/{n}.ts" for n in range(streams.LIVE_WINDOW)])
        self.assertEqual(self._sequence(1000.0 + step - 0.01)[0], 0)
        self.assertEqual(self._sequence(1000.0 + step)[0], 1)
        later, segments = self._sequence(1000.0 + 7 * step + 0.5)
        self.assertEqual(later, 7)
        self.assertEqual(segments[-1], f"/s/{7 + streams.LIVE_WINDOW - 1}.ts")

    def test_segments_continue_their_timestamps_across_loops(self):
        pieces = self.clock.pieces
        now = 1000.0 + 3 * pieces * self.clock.segment_seconds
        last_of_loop = tsindex.TsIndex(bytes(b"".join(self.clock.segment(pieces - 1, now).chunks(0, 10**9))))
        first_of_next = tsindex.TsIndex(bytes(b"".join(self.clock.segment(pieces, now).chunks(0, 10**9))))
        step = first_of_next.keyframes[0][1] - last_of_loop.keyframes[0][1]
        self.assertAlmostEqual(step / tsindex.CLOCK, self.clock.segment_seconds, delta=0.05)
        self.assertIsNone(self.clock.segment(self.clock.newest(now) + 2, now))


if __name__ == "__main__":
    unittest.main()
