"""The generated fixtures: what they hold, and that making them is safe when
several programs ask at once."""

import json
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import media
import tsindex
from tests import support


def _probe(path):
    done = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                           "stream=codec_type,codec_name,width,height,r_frame_rate:stream_tags=title,language"
                           ":format=duration", "-of", "json", str(path)], capture_output=True, check=True)
    return json.loads(done.stdout)


class FixtureContentTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cache = support.media_cache()
        media.ensure_all(media.FIXTURES, cls.cache, parallel=4)

    def test_download_has_two_audio_tracks_of_the_same_name_and_a_subtitle_track(self):
        streams = _probe(self.cache / "download.mkv")["streams"]
        self.assertEqual([s["codec_type"] for s in streams], ["video", "audio", "audio", "subtitle"])
        audio = [s for s in streams if s["codec_type"] == "audio"]
        self.assertEqual([s["tags"]["title"] for s in audio], ["Français", "Français"])
        self.assertEqual(streams[3]["tags"]["title"], "Français")
        self.assertEqual(streams[3]["codec_name"], "subrip")

    def test_durations_and_sizes(self):
        cases = {"film.mp4": (60, 640, 360), "episode1.mp4": (20, 320, 180), "episode3.mp4": (20, 320, 180),
                 "replay.ts": (120, 320, 180), "live.ts": (10, 320, 180), "download.mkv": (30, 320, 180),
                 "bands-16x9.mp4": (10, 640, 360), "film-1080p.mp4": (20, 1920, 1080)}
        for name, (seconds, width, height) in cases.items():
            with self.subTest(name):
                probe = _probe(self.cache / name)
                video = next(s for s in probe["streams"] if s["codec_type"] == "video")
                self.assertEqual((video["width"], video["height"]), (width, height))
                self.assertEqual(video["r_frame_rate"], "25/1")
                self.assertAlmostEqual(float(probe["format"]["duration"]), seconds, delta=0.6)

    def test_bands_are_pure_red_green_and_blue_thirds(self):
        frame = subprocess.run(["ffmpeg", "-v", "error", "-i", str(self.cache / "bands-16x9.mp4"), "-frames:v", "1",
                                "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
        self.assertEqual(len(frame), 640 * 360 * 3)
        for x, expected in ((100, (255, 0, 0)), (320, (0, 255, 0)), (540, (0, 0, 255))):
            at = (180 * 640 + x) * 3
            for got, want in zip(frame[at:at + 3], expected):
                self.assertLessEqual(abs(got - want), 8, (x, tuple(frame[at:at + 3])))

    def test_live_loop_sound_ends_before_the_picture(self):
        index = tsindex.index_of(self.cache / "live.ts")
        audio_end = max(p.pts for p in index.packets if p.pts >= 0 and p.pid != index.video_pid)
        self.assertLess(audio_end, index.first_pts + index.loop_ticks)
        self.assertEqual(len(index.keyframes), 5)  # one segment every 2 s


class GenerationTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="aurelune-media-test-"))
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.folder)])

    def test_concurrent_requests_make_the_file_once(self):
        command = [sys.executable, str(support.BACKEND / "media.py"), "--out", str(self.folder), "episode2.mp4"]
        runs = [subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE) for _ in range(3)]
        outputs = [run.communicate(timeout=60) for run in runs]
        self.assertEqual([run.returncode for run in runs], [0, 0, 0], outputs)
        target = self.folder / "episode2.mp4"
        self.assertEqual([out.decode().strip() for out, _ in outputs], [str(target)] * 3)
        made = target.stat()
        again = subprocess.run(command, capture_output=True, check=True)
        self.assertEqual(again.stdout.decode().strip(), str(target))
        self.assertEqual(target.stat().st_mtime_ns, made.st_mtime_ns, "an existing fixture is not remade")
        self.assertEqual(sorted(p.name for p in self.folder.iterdir() if not p.name.startswith(".")),
                         ["episode2.mp4"])
        self.assertEqual([p.name for p in self.folder.iterdir() if ".tmp" in p.name or p.is_dir()], [])

    def test_a_fixture_from_another_recipe_is_remade(self):
        target = media.ensure("episode1.mp4", self.folder)
        (self.folder / ".episode1.mp4.recipe").write_text("older recipe", encoding="utf-8")
        target.write_bytes(b"stale")
        media.ensure("episode1.mp4", self.folder)
        self.assertGreater(target.stat().st_size, 1000)

    def test_unknown_names_are_refused(self):
        done = subprocess.run([sys.executable, str(support.BACKEND / "media.py"), "--out", str(self.folder),
                               "../evil.mp4"], capture_output=True)
        self.assertEqual(done.returncode, 2)
        self.assertEqual(list(self.folder.iterdir()), [])
        with self.assertRaises(media.MediaError):
            media.ensure("absent.mp4", self.folder)


class LoopTest(unittest.TestCase):
    """Loop k of a TS file follows loop k-1 without a break in clocks or counters."""

    def test_two_loops_are_continuous(self):
        index = tsindex.index_of(support.ensure_library_media() / "live.ts")
        data = b"".join(raw for loop in (0, 1) for raw, _ in index.shifted_packets(0, len(index.packets), loop))
        joined = tsindex.TsIndex(data)
        stamps = [p.pts for p in joined.packets if p.pid == index.video_pid and p.pts >= 0]
        self.assertEqual(stamps, sorted(stamps))
        gaps = {b - a for a, b in zip(stamps, stamps[1:])}
        self.assertEqual(gaps, {tsindex.CLOCK // 25}, "one frame between pictures, also across the loop")
        clocks = [p.pcr for p in joined.packets if p.pcr >= 0]
        self.assertEqual(clocks, sorted(clocks))
        counters = {}
        for number, packet in enumerate(joined.packets):
            if packet.counted:
                counter = data[number * tsindex.PACKET_SIZE + 3] & 0x0F
                if packet.pid in counters:
                    self.assertEqual(counter, (counters[packet.pid] + 1) & 0x0F, (number, packet.pid))
                counters[packet.pid] = counter


if __name__ == "__main__":
    unittest.main()
