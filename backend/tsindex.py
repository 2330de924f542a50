"""MPEG-TS reading and rewriting, enough to cut a TS file at keyframes and to
loop it with continuous timestamps.

A file is read once into a `TsIndex`: where its video keyframes are, where each
packet carries a clock value (PCR, PTS, DTS), and the program tables to put in
front of a piece cut out of the middle. `shifted_packets` then yields packets
of a range with every clock value moved by a number of 90 kHz ticks and the
continuity counters moved by whole loops, so that loop k of a file follows
loop k-1 without a gap that a demuxer would notice.
"""

import threading
from pathlib import Path

PACKET_SIZE = 188
CLOCK = 90000
_WRAP = 1 << 33
_VIDEO_STREAM_TYPES = {0x01, 0x02, 0x1B, 0x24}


class TsError(Exception):
    pass


def _read_timestamp(data, at):
    return (((data[at] >> 1) & 0x07) << 30) | (data[at + 1] << 22) | ((data[at + 2] >> 1) << 15) \
        | (data[at + 3] << 7) | (data[at + 4] >> 1)


def _write_timestamp(data, at, value):
    value %= _WRAP
    data[at] = (data[at] & 0xF0) | ((value >> 29) & 0x0E) | 0x01
    data[at + 1] = (value >> 22) & 0xFF
    data[at + 2] = ((value >> 14) & 0xFE) | 0x01
    data[at + 3] = (value >> 7) & 0xFF
    data[at + 4] = ((value << 1) & 0xFE) | 0x01


def _read_pcr(data, at):
    return (data[at] << 25) | (data[at + 1] << 17) | (data[at + 2] << 9) | (data[at + 3] << 1) | (data[at + 4] >> 7)


def _write_pcr(data, at, value):
    value %= _WRAP
    data[at] = (value >> 25) & 0xFF
    data[at + 1] = (value >> 17) & 0xFF
    data[at + 2] = (value >> 9) & 0xFF
    data[at + 3] = (value >> 1) & 0xFF
    data[at + 4] = ((value & 0x01) << 7) | (data[at + 4] & 0x7F)


class Packet:
    """Where one packet keeps the values that a shift rewrites."""

    __slots__ = ("pid", "counted", "pcr_at", "pcr", "pts_at", "pts", "dts_at")

    def __init__(self, pid):
        self.pid = pid
        self.counted = False  # carries a payload, so its continuity counter counts
        self.pcr_at = -1
        self.pcr = -1
        self.pts_at = -1
        self.pts = -1
        self.dts_at = -1


class TsIndex:
    """The parsed layout of one TS file (kept whole in memory: fixtures are small)."""

    def __init__(self, data):
        if len(data) < PACKET_SIZE or data[0] != 0x47:
            raise TsError("not an MPEG-TS file")
        self.data = bytes(data[: len(data) - len(data) % PACKET_SIZE])
        self.packets = []
        self.pmt_pid = -1
        self.video_pid = -1
        self.psi = b""
        self.keyframes = []  # (packet index, PTS)
        self.per_pid = {}  # payload packets per PID in the whole file
        self._parse()
        if not self.keyframes:
            raise TsError("no video keyframe")
        self.first_pts = self.keyframes[0][1]
        # A loop lasts from the first picture to the end of the last one. The
        # sound of a looped file must end no later (the live fixture's does),
        # otherwise it would overlap the next loop.
        stamps = sorted({p.pts for p in self.packets if p.pid == self.video_pid and p.pts >= 0})
        steps = [b - a for a, b in zip(stamps, stamps[1:]) if b > a]
        self.loop_ticks = stamps[-1] - stamps[0] + (min(steps) if steps else CLOCK // 25)
        pcrs = [p.pcr for p in self.packets if p.pcr >= 0]
        self.first_pcr = pcrs[0] if pcrs else self.first_pts

    @classmethod
    def load(cls, path):
        return cls(Path(path).read_bytes())

    @property
    def duration(self):
        return self.loop_ticks / CLOCK

    def _parse(self):
        data = self.data
        pat = pmt = None
        for index in range(len(data) // PACKET_SIZE):
            base = index * PACKET_SIZE
            if data[base] != 0x47:
                raise TsError(f"lost sync at packet {index}")
            pid = ((data[base + 1] & 0x1F) << 8) | data[base + 2]
            start = bool(data[base + 1] & 0x40)
            control = (data[base + 3] >> 4) & 0x03
            packet = Packet(pid)
            payload = base + 4
            random_access = False
            if control & 0x02:
                length = data[base + 4]
                payload = base + 5 + length
                if length > 0:
                    flags = data[base + 5]
                    random_access = bool(flags & 0x40)
                    if flags & 0x10 and length >= 7:
                        packet.pcr_at = 6
                        packet.pcr = _read_pcr(data, base + 6)
            if control & 0x01:
                packet.counted = True
            end = base + PACKET_SIZE
            if control & 0x01 and start and payload + 14 <= end:
                if pid == 0 and pat is None:
                    pat = data[base:end]
                    self.pmt_pid = self._pmt_pid_from_pat(data, payload)
                elif pid == self.pmt_pid and pmt is None:
                    pmt = data[base:end]
                    self.video_pid = self._video_pid_from_pmt(data, payload)
                elif data[payload:payload + 3] == b"\x00\x00\x01":
                    flags = data[payload + 7] >> 6
                    if flags & 0x02:
                        packet.pts_at = payload + 9 - base
                        packet.pts = _read_timestamp(data, payload + 9)
                    if flags == 0x03:
                        packet.dts_at = payload + 14 - base
                    if pid == self.video_pid and random_access and packet.pts >= 0:
                        self.keyframes.append((index, packet.pts))
            if packet.counted:
                self.per_pid[pid] = self.per_pid.get(pid, 0) + 1
            self.packets.append(packet)
        self.psi = (pat or b"") + (pmt or b"")

    @staticmethod
    def _pmt_pid_from_pat(data, payload):
        section = payload + 1 + data[payload]
        # First program entry after the 8-byte section header.
        entry = section + 8
        return ((data[entry + 2] & 0x1F) << 8) | data[entry + 3]

    @staticmethod
    def _video_pid_from_pmt(data, payload):
        section = payload + 1 + data[payload]
        length = ((data[section + 1] & 0x0F) << 8) | data[section + 2]
        info = ((data[section + 10] & 0x0F) << 8) | data[section + 11]
        at = section + 12 + info
        end = min(section + 3 + length - 4, len(data))
        while at + 5 <= end:
            stream_type = data[at]
            pid = ((data[at + 1] & 0x1F) << 8) | data[at + 2]
            if stream_type in _VIDEO_STREAM_TYPES:
                return pid
            at += 5 + (((data[at + 3] & 0x0F) << 8) | data[at + 4])
        return -1

    def seconds_of(self, pts):
        return ((pts - self.first_pts) % _WRAP) / CLOCK

    def keyframe_at_or_before(self, seconds):
        """Index into `keyframes` of the last keyframe at or before `seconds` from the start."""
        chosen = 0
        for number, (_, pts) in enumerate(self.keyframes):
            if self.seconds_of(pts) <= seconds + 1e-6:
                chosen = number
            else:
                break
        return chosen

    def packet_range(self, first_keyframe, end_keyframe):
        """Packet indexes from keyframe `first_keyframe` up to (not including) keyframe `end_keyframe`."""
        start = self.keyframes[first_keyframe][0] if first_keyframe > 0 else 0
        if end_keyframe >= len(self.keyframes):
            return start, len(self.packets)
        return start, self.keyframes[end_keyframe][0]

    def segments(self, keyframes_per_segment):
        """Segments as (first keyframe, end keyframe, seconds), covering the whole file."""
        result = []
        count = len(self.keyframes)
        for first in range(0, count, keyframes_per_segment):
            end = min(first + keyframes_per_segment, count)
            begin_pts = self.keyframes[first][1] if first > 0 else self.first_pts
            end_seconds = self.seconds_of(self.keyframes[end][1]) if end < count else self.duration
            result.append((first, end, end_seconds - self.seconds_of(begin_pts)))
        return result

    def slice_bytes(self, start, end):
        return self.data[start * PACKET_SIZE:end * PACKET_SIZE]

    def shifted_packets(self, start, end, loop):
        """Yields (packet bytes, clock) for packets start..end of loop number `loop`.

        clock is the packet's PCR in seconds since the first PCR of loop 0
        (None for a packet without PCR): the time at which it is due when the
        file is played as an endless stream."""
        ticks = loop * self.loop_ticks
        data = self.data
        for index in range(start, end):
            packet = self.packets[index]
            raw = data[index * PACKET_SIZE:(index + 1) * PACKET_SIZE]
            clock = None
            if packet.pcr >= 0:
                clock = (ticks + (packet.pcr - self.first_pcr) % _WRAP) / CLOCK
            if loop == 0:
                yield raw, clock
                continue
            buffer = bytearray(raw)
            if packet.counted:
                shift = loop * self.per_pid.get(packet.pid, 0)
                buffer[3] = (buffer[3] & 0xF0) | ((buffer[3] + shift) & 0x0F)
            if packet.pcr_at >= 0:
                _write_pcr(buffer, packet.pcr_at, packet.pcr + ticks)
            if packet.pts_at >= 0:
                _write_timestamp(buffer, packet.pts_at, _read_timestamp(buffer, packet.pts_at) + ticks)
            if packet.dts_at >= 0:
                _write_timestamp(buffer, packet.dts_at, _read_timestamp(buffer, packet.dts_at) + ticks)
            yield bytes(buffer), clock

    def lead_in(self, start, end, loop):
        """Program tables to put before a piece that does not begin the file.

        Their continuity counters are set one below the next table of the same
        PID inside the piece, so the piece reads as continuous."""
        if start == 0 or not self.psi:
            return b""
        heads = []
        for table in (self.psi[:PACKET_SIZE], self.psi[PACKET_SIZE:]):
            if len(table) != PACKET_SIZE:
                continue
            buffer = bytearray(table)
            pid = ((buffer[1] & 0x1F) << 8) | buffer[2]
            for index in range(start, end):
                if self.packets[index].pid == pid:
                    following = self.data[index * PACKET_SIZE + 3] + loop * self.per_pid.get(pid, 0)
                    buffer[3] = (buffer[3] & 0xF0) | ((following - 1) & 0x0F)
                    break
            heads.append(bytes(buffer))
        return b"".join(heads)


_cache = {}
_cache_guard = threading.Lock()


def index_of(path):
    """The index of a TS file, parsed once per file version."""
    path = Path(path)
    stat = path.stat()
    key = (str(path), stat.st_mtime_ns, stat.st_size)
    with _cache_guard:
        found = _cache.get(key)
    if found is None:
        found = TsIndex.load(path)
        with _cache_guard:
            _cache[key] = found
    return found
