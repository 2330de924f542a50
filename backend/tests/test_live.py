"""Live channels: the endless TS stream, the sliding HLS playlist, the
zapping list and the playback status."""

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
        self.assertEqual([c["key"] for c in everything["channels"]], ["live:1", "live:2"])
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
