"""Posters of the demo library: small PNG gradients made in memory, so the
library and the player's next-episode card have real pictures to load."""

import functools
import struct
import zlib

import catalogue

WIDTH, HEIGHT = 320, 180


def _chunk(kind, payload):
    return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))


@functools.lru_cache(maxsize=None)
def png(name):
    """The PNG bytes of the poster `name`, or None for an unknown name."""
    colour = catalogue.artwork_colour(name)
    if colour is None:
        return None
    red, green, blue = colour
    rows = bytearray()
    for y in range(HEIGHT):
        rows.append(0)  # no filter
        shade = 0.55 + 0.45 * (1 - y / HEIGHT)
        for x in range(WIDTH):
            glow = 0.75 + 0.25 * (x / WIDTH)
            rows += bytes((int(red * shade * glow) + 20, int(green * shade * glow) + 20,
                           int(blue * shade * glow) + 20))
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(bytes(rows), 6))
            + _chunk(b"IEND", b""))
