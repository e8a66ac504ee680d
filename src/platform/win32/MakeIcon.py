#!/usr/bin/env python3
"""Draws the program's icon and writes it as a Windows .ico file.

The picture: a blue tile holding a touch screen (a light panel in a dark
frame) with an orange arrow pointing down into it: firmware going into a
touch controller. Drawn at 16, 32 and 48 pixels, 32 bits per pixel with
alpha. Usage: MakeIcon.py OUTPUT.ico
"""
import struct
import sys

TILE = (0x1F, 0x5F, 0xB4)
FRAME = (0x10, 0x2A, 0x4A)
PANEL = (0xE8, 0xF1, 0xFA)
ARROW = (0xF2, 0x8C, 0x28)


def inside_rounded(x, y, size, radius):
    """Whether the pixel centre (x + 0.5, y + 0.5) lies in the rounded square."""
    cx, cy = x + 0.5, y + 0.5
    lo, hi = radius, size - radius
    dx = lo - cx if cx < lo else (cx - hi if cx > hi else 0.0)
    dy = lo - cy if cy < lo else (cy - hi if cy > hi else 0.0)
    return dx * dx + dy * dy <= radius * radius


def pixel(x, y, size):
    """RGBA of one pixel, in a picture `size` pixels wide and high."""
    if not inside_rounded(x, y, size, size * 0.18):
        return (0, 0, 0, 0)
    u, v = (x + 0.5) / size, (y + 0.5) / size
    # The arrow: a shaft and a head, centred, over the top of the screen.
    if 0.44 <= u <= 0.56 and 0.10 <= v <= 0.42:
        return ARROW + (255,)
    if 0.42 <= v <= 0.60 and abs(u - 0.5) <= (0.60 - v) * 1.1:
        return ARROW + (255,)
    # The screen: a frame and its panel in the lower part of the tile.
    if 0.18 <= u <= 0.82 and 0.46 <= v <= 0.86:
        border = max(1.0 / size, 0.05)
        if 0.18 + border <= u <= 0.82 - border and 0.46 + border <= v <= 0.86 - border:
            return PANEL + (255,)
        return FRAME + (255,)
    return TILE + (255,)


def image(size):
    """BITMAPINFOHEADER, bottom-up BGRA rows and an empty AND mask."""
    rows = []
    for y in reversed(range(size)):
        row = bytearray()
        for x in range(size):
            r, g, b, a = pixel(x, y, size)
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, size * size * 4 + len(mask), 0, 0, 0, 0)
    return header + b"".join(rows) + mask


def icon(sizes):
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: MakeIcon.py OUTPUT.ico")
    with open(sys.argv[1], "wb") as f:
        f.write(icon([16, 32, 48]))


if __name__ == "__main__":
    main()
