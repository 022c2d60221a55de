#!/usr/bin/env python3
"""Helpers for make-splash.sh.

  splash_bmp.py band WIDTH TOP BOTTOM AMPLITUDE WAVES PHASE
      prints the "x,y" points of a polygon for "draw polygon": a band across the picture
      whose upper and lower edges are the same sine wave, centred on TOP and BOTTOM.
  splash_bmp.py write WIDTH HEIGHT OUT.bmp < raw-rgb
      writes a 4-bit uncompressed BMP with the 16 standard VGA colours in their fixed order.
      Every input pixel must already be one of those colours.
"""
import math
import struct
import sys

# The standard 16-colour VGA palette, in the order the bitmap stores it.
PALETTE = [
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
]


def band(width, top, bottom, amplitude, waves, phase):
    def edge(y, xs):
        return [f"{x},{y + amplitude * math.sin(2 * math.pi * waves * x / width + phase):.2f}"
                for x in xs]
    xs = range(0, width + 1)
    print(" ".join(edge(top, xs) + edge(bottom, reversed(xs))))


def write(width, height, out):
    raw = sys.stdin.buffer.read()
    if len(raw) != width * height * 3:
        sys.exit(f"splash_bmp.py: expected {width * height * 3} bytes of RGB, got {len(raw)}")
    index = {((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF): i for i, c in enumerate(PALETTE)}
    stride = ((width * 4 + 31) // 32) * 4
    rows = []
    for y in range(height - 1, -1, -1):  # BMP rows run bottom-up
        row = bytearray(stride)
        for x in range(width):
            o = (y * width + x) * 3
            rgb = (raw[o], raw[o + 1], raw[o + 2])
            if rgb not in index:
                sys.exit(f"splash_bmp.py: pixel ({x},{y}) colour {rgb} is not in the palette")
            i = index[rgb]
            row[x // 2] |= i << 4 if x % 2 == 0 else i  # left pixel in the high nibble
        rows.append(bytes(row))
    palette = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 0)
                       for c in PALETTE)
    offset = 14 + 40 + len(palette)
    image_size = stride * height
    file_header = struct.pack("<2sIHHI", b"BM", offset + image_size, 0, 0, offset)
    # 2835 pixels per metre is 72 dpi.
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, image_size,
                              2835, 2835, 16, 16)
    with open(out, "wb") as f:
        f.write(file_header + info_header + palette + b"".join(rows))


def main(argv):
    if len(argv) == 7 and argv[0] == "band":
        band(int(argv[1]), *(float(a) for a in argv[2:]))
    elif len(argv) == 4 and argv[0] == "write":
        write(int(argv[1]), int(argv[2]), argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
