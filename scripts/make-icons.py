#!/usr/bin/env python3
"""Draws the project's own placeholder pictures for every name in
res/icons/desktop_icons.txt, once per theme folder. Each picture is a ring
with a bar pattern derived from its name, light on dark for the dark theme and
dark on light for the light theme. Existing files are left alone."""
import hashlib
import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZE = 96


def png(width, height, rgba_rows):
    raw = b"".join(b"\x00" + row for row in rgba_rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def draw(name, ink):
    seed = hashlib.sha256(name.encode()).digest()
    rows = []
    c = SIZE / 2
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            d = ((x - c + 0.5) ** 2 + (y - c + 0.5) ** 2) ** 0.5
            on = 38 <= d <= 44
            if d < 30:
                band = (y * 8) // SIZE
                on = on or (seed[band] & (1 << ((x * 8) // SIZE))) != 0
            row += bytes(ink + (255,)) if on else b"\x00\x00\x00\x00"
        rows.append(bytes(row))
    return png(SIZE, SIZE, rows)


def main():
    with open(os.path.join(ROOT, "res", "icons", "desktop_icons.txt")) as f:
        names = [l.strip() for l in f if l.strip() and not l.startswith("#")]
    for folder, ink in (("res/icons", (0xDC, 0xDC, 0xDC)), ("res/+theme_light/icons", (0x30, 0x30, 0x30))):
        for name in names:
            # A name may step out of icons/ into a sibling folder of the theme.
            path = os.path.normpath(os.path.join(ROOT, folder, name))
            if not os.path.exists(path):
                with open(path, "wb") as out:
                    out.write(draw(name, ink))
    return 0


if __name__ == "__main__":
    sys.exit(main())
