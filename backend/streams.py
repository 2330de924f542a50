"""Media answers: byte ranges of a file or of a composed body, replay cuts and
playlists, the endless live stream, the sliding live playlist and the
compatible stream (ffmpeg remuxing from a start position)."""

import math
import re
import subprocess
import threading
import time

import tsindex

CHUNK = 64 * 1024
# The endless live stream runs this far ahead of real time, so that a player
# fills its start-up buffer without waiting for the whole reserve in real time.
LIVE_LEAD_SECONDS = 1.0
LIVE_WINDOW = 4  # segments listed in the sliding live playlist
REPLAY_KEYFRAMES_PER_SEGMENT = 2
HLS_TYPE = "application/vnd.apple.mpegurl"
TS_TYPE = "video/mp2t"

_RANGE = re.compile(r"bytes=([0-9]*)-([0-9]*)")


class Body:
    """A response body made of parts (bytes, or (path, offset, length) of a file)."""

    def __init__(self, parts):
        self.parts = [part for part in parts if self._length(part) > 0]
        self.size = sum(self._length(part) for part in self.parts)

    @staticmethod
    def _length(part):
        return len(part) if isinstance(part, (bytes, memoryview)) else part[2]

    @classmethod
    def of_file(cls, path):
        return cls([(path, 0, path.stat().st_size)])

    def chunks(self, start, end):
        """Yields the bytes start..end (inclusive)."""
        position = 0
        for part in self.parts:
            length = self._length(part)
            first, last = max(start, position), min(end, position + length - 1)
            if first <= last:
                if isinstance(part, (bytes, memoryview)):
                    view = memoryview(part)
                    for at in range(first - position, last - position + 1, CHUNK):
                        yield view[at:min(at + CHUNK, last - position + 1)]
                else:
                    path, offset, _ = part
                    with open(path, "rb") as source:
                        source.seek(offset + first - position)
                        remaining = last - first + 1
                        while remaining > 0:
                            block = source.read(min(CHUNK, remaining))
                            if not block:
                                return
                            remaining -= len(block)
                            yield block
            position += length
            if position > end:
                return


def parse_range(header, size):
    """(start, end) of a single byte range, None when there is no Range header,
    or "invalid" when it cannot be served."""
    if header is None:
        return None
    match = _RANGE.fullmatch(header.strip())
    if not match or size <= 0:
        return "invalid"
    first, last = match.groups()
    if not first and not last:
        return "invalid"
    if not first:
        length = int(last)
        if length == 0:
            return "invalid"
        return max(0, size - length), size - 1
    start = int(first)
    end = size - 1 if not last else min(int(last), size - 1)
    if start >= size or start > end:
        return "invalid"
    return start, end


# Replays ---------------------------------------------------------------------

def replay_ts(index, start_seconds):
    """The replay from the keyframe at or before `start_seconds`, as one TS body."""
    keyframe = index.keyframe_at_or_before(start_seconds)
    first, _ = index.packet_range(keyframe, keyframe + 1)
    end = len(index.packets)
    return Body([index.lead_in(first, end, 0), memoryview(index.data)[first * tsindex.PACKET_SIZE:]])


def replay_playlist(index, start_seconds, segment_path):
    """A VOD playlist from `start_seconds`; `segment_path(n)` names segment n."""
    keyframe = index.keyframe_at_or_before(start_seconds)
    entries = []
    for first in range(keyframe, len(index.keyframes), REPLAY_KEYFRAMES_PER_SEGMENT):
        entries.append((first, replay_segment_seconds(index, first)))
    target = max(1, math.ceil(max(seconds for _, seconds in entries)))
    lines = ["#EXTM3U", "#EXT-X-VERSION:3", f"#EXT-X-TARGETDURATION:{target}",
             "#EXT-X-MEDIA-SEQUENCE:0", "#EXT-X-PLAYLIST-TYPE:VOD"]
    for first, seconds in entries:
        lines += [f"#EXTINF:{seconds:.3f},", segment_path(first)]
    lines.append("#EXT-X-ENDLIST")
    return ("\n".join(lines) + "\n").encode("utf-8")


def replay_segment_seconds(index, first):
    end = min(first + REPLAY_KEYFRAMES_PER_SEGMENT, len(index.keyframes))
    begin = index.seconds_of(index.keyframes[first][1]) if first > 0 else 0.0
    finish = index.seconds_of(index.keyframes[end][1]) if end < len(index.keyframes) else index.duration
    return finish - begin


def replay_segment(index, first):
    """Segment starting at keyframe `first`, or None when there is none."""
    if not 0 <= first < len(index.keyframes):
        return None
    start, end = index.packet_range(first, first + REPLAY_KEYFRAMES_PER_SEGMENT)
    return Body([index.lead_in(start, end, 0), index.slice_bytes(start, end)])


# Live ------------------------------------------------------------------------

class LiveClock:
    """Maps wall time onto the segments of a looping live file. The channel
    reads as if it had been on air for a full playlist window at start-up."""

    def __init__(self, index, started):
        self.index = index
        self.pieces = len(index.keyframes)
        self.segment_seconds = index.duration / self.pieces
        self.base = started - LIVE_WINDOW * self.segment_seconds

    def newest(self, now=None):
        now = time.time() if now is None else now
        return int((now - self.base) // self.segment_seconds) - 1

    def playlist(self, segment_path, now=None):
        newest = self.newest(now)
        first = max(0, newest - LIVE_WINDOW + 1)
        target = max(1, math.ceil(max(s for _, _, s in self.index.segments(1))))
        lines = ["#EXTM3U", "#EXT-X-VERSION:3", f"#EXT-X-TARGETDURATION:{target}",
                 f"#EXT-X-MEDIA-SEQUENCE:{first}"]
        durations = self.index.segments(1)
        for number in range(first, newest + 1):
            lines += [f"#EXTINF:{durations[number % self.pieces][2]:.3f},", segment_path(number)]
        return ("\n".join(lines) + "\n").encode("utf-8")

    def segment(self, number, now=None):
        """Segment `number` with timestamps continued across loops, or None
        when it is not on air (yet)."""
        if number < 0 or number > self.newest(now) + 1:
            return None
        loop, piece = divmod(number, self.pieces)
        start, end = self.index.packet_range(piece, piece + 1)
        packets = b"".join(raw for raw, _ in self.index.shifted_packets(start, end, loop))
        return Body([self.index.lead_in(start, end, loop), packets])


def live_packets(index, stopping):
    """Endless live stream: yields batches of packets when they are due in real
    time, looping the file with continuous timestamps, until `stopping` is set."""
    began = time.monotonic() - LIVE_LEAD_SECONDS
    loop = 0
    batch = bytearray()
    count = len(index.packets)
    while not stopping.is_set():
        for raw, clock in index.shifted_packets(0, count, loop):
            if clock is not None and batch:
                yield bytes(batch)
                batch.clear()
                wait = began + clock - time.monotonic()
                if wait > 0 and stopping.wait(wait):
                    return
            batch += raw
        loop += 1


# Compatible stream -----------------------------------------------------------

class Remuxers:
    """ffmpeg processes that remux a file into a TS stream; all of them are
    killed when the backend stops."""

    def __init__(self, ffmpeg):
        self._ffmpeg = ffmpeg
        self._lock = threading.Lock()
        self._running = set()

    def start(self, path, start_seconds):
        command = [self._ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error",
                   "-ss", str(int(start_seconds)), "-i", str(path),
                   "-map", "0:v:0", "-map", "0:a?", "-c", "copy", "-f", "mpegts", "pipe:1"]
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        with self._lock:
            self._running.add(process)
        return process

    def finish(self, process):
        if process.poll() is None:
            process.kill()
        process.wait()
        if process.stdout:
            process.stdout.close()
        with self._lock:
            self._running.discard(process)

    def stop_all(self):
        with self._lock:
            running = list(self._running)
        for process in running:
            if process.poll() is None:
                process.kill()
