#!/usr/bin/env python3
"""Draws the project's own picture of the pictured battery board for the BMS
page's temperature tab: a 3766 x 2011 board outline with a box at each of the
nine places where the page writes a temperature or the humidity."""
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
W, H = 3766, 2011
POINTS = [(2985, 1840), (2985, 1467), (30, 890), (2985, 260), (2985, 600),
          (2985, 945), (2985, 1050), (30, 1506), (30, 1794)]
BOARD = bytes((0x1e, 0x4d, 0x2b, 0xff))
EDGE = bytes((0xc8, 0xc8, 0xc8, 0xff))
BOX = bytes((0x10, 0x10, 0x10, 0xff))


def main():
    rows = []
    for y in range(H):
        row = bytearray(BOARD * W)
        if y < 12 or y >= H - 12:
            row = bytearray(EDGE * W)
        else:
            row[0:12 * 4] = EDGE * 12
            row[(W - 12) * 4:] = EDGE * 12
        for (px, py) in POINTS:
            top, bottom = py - 80, py + 20
            if top <= y < bottom:
                x0, x1 = max(px - 10, 0), min(px + 740, W)
                fill = EDGE if y in (top, top + 1, bottom - 2, bottom - 1) else BOX
                row[x0 * 4:x1 * 4] = fill * (x1 - x0)
                row[x0 * 4:(x0 + 3) * 4] = EDGE * 3
                row[(x1 - 3) * 4:x1 * 4] = EDGE * 3
        rows.append(b"\x00" + bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
    out = os.path.join(ROOT, "res", "images", "bms_board.png")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
