#!/usr/bin/env python3
"""Writes the executables' icon from its pixel description.

    tools/make_icon.py tools/icon.txt cmake/tessivar.ico
    tools/make_icon.py tools/icon.txt tessivar.png     (256 pixels, for Linux)

Each line of the description is a row of 16 pixels, one letter each (see
its comments); the icon holds it at 16, 32, 48 and 256 pixels, in 32-bit
colour, the largest as a PNG image, as Windows keeps it.
"""
import struct
import sys
import zlib

COLOURS = {  # letter: (blue, green, red, alpha)
    ".": (0, 0, 0, 0),
    "k": (0x2b, 0x22, 0x1c, 0xff),
    "g": (0xb8, 0xb3, 0xad, 0xff),
    "b": (0xa6, 0x5b, 0x1f, 0xff),
    "l": (0xf0, 0xd6, 0xb8, 0xff),
    "w": (0xff, 0xff, 0xff, 0xff),
}


def image(rows, scale):
    size = len(rows) * scale
    pixels = b""
    for y in reversed(range(size)):  # bottom-up, as bitmaps are stored
        for x in range(size):
            pixels += bytes(COLOURS[rows[y // scale][x // scale]])
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)  # the alpha channel decides; the mask is empty
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return size, header + pixels + mask


def png(rows, scale):
    size = len(rows) * scale
    raw = b""
    for y in range(size):  # top-down, each row after its filter byte (none)
        raw += b"\0"
        for x in range(size):
            b, g, r, a = COLOURS[rows[y // scale][x // scale]]
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    return size, data


def main():
    rows = [line.rstrip("\n") for line in open(sys.argv[1]) if not line.startswith("#")]
    rows = [r for r in rows if r]
    assert len(rows) == 16 and all(len(r) == 16 for r in rows), "16 rows of 16 pixels"
    if sys.argv[2].endswith(".png"):
        with open(sys.argv[2], "wb") as f:
            f.write(png(rows, 16)[1])
        return
    images = [image(rows, 1), image(rows, 2), image(rows, 3), png(rows, 16)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        side = size % 256  # 256 is written as 0
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(sys.argv[2], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
