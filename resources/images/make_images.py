#!/usr/bin/env python3
"""Draws the wizard's pictures: the first page's picture (bitmap 151), the header strip of
every other page (bitmap 153) and the icons of the upgrade (160) and restore (159) choices.
Plain python (zlib), so the PNG files here can be made again anywhere:

    python3 make_images.py <output folder>
"""
import math
import os
import struct
import sys
import zlib


def png(path, width, height, pixels, alpha=False):
    """pixels: function (x, y) -> (r, g, b) or (r, g, b, a)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            p = pixels(x, y)
            rows += bytes(p[:4] if alpha else p[:3])

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    header = struct.pack('>IIBBBBB', width, height, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(bytes(rows), 9))
                + chunk(b'IEND', b''))


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


NAVY = (16, 52, 96)
SEA = (34, 110, 170)
SKY = (196, 222, 242)
WHITE = (255, 255, 255)
HULL = (240, 244, 248)
ACCENT = (230, 120, 40)


def wave(x, base, amplitude, length, phase):
    return base + amplitude * math.sin(2 * math.pi * x / length + phase)


def ferry(x, y, left, waterline, scale):
    """True inside a small ferry: hull, deck house and funnel."""
    u = (x - left) / scale
    v = (waterline - y) / scale
    if 0 <= v <= 6 and 2 + (6 - v) * 0.35 <= u <= 58 - (6 - v) * 0.6:
        return 'hull'
    if 6 < v <= 13 and 10 <= u <= 44:
        return 'house'
    if 13 < v <= 20 and 30 <= u <= 36:
        return 'funnel'
    return None


def first_page(x, y):
    # A sea picture on the left, where no text stands; the page colour on the right.
    panel = 214
    if x >= panel:
        return WHITE
    if y < 200:
        colour = mix(NAVY, SKY, y / 200.0)
    else:
        colour = mix(SEA, NAVY, (y - 200) / 160.0)
    part = ferry(x, y, 46, 206, 2.0)
    if part == 'hull':
        colour = HULL
    elif part == 'house':
        colour = (220, 228, 236) if (x // 8) % 2 else (120, 150, 180)
    elif part == 'funnel':
        colour = ACCENT
    for i, base in enumerate((214, 236, 262, 292)):
        if abs(y - wave(x, base, 3 + i, 60 + 14 * i, i * 1.3)) < 1.6:
            colour = mix(colour, WHITE, 0.55)
    if x >= panel - 3:
        colour = mix(colour, WHITE, (x - (panel - 3)) / 3.0)
    return colour


def header(x, y):
    # White where the title and subtitle stand, a band of sea on the right, a rule below.
    if y == 53:
        return (160, 160, 160)
    colour = WHITE
    start = 380
    if x >= start:
        t = (x - start) / (510 - start)
        colour = mix(WHITE, SKY, t)
        if y > wave(x, 34, 3, 44, 0.4):
            colour = mix(colour, SEA, 0.35 + 0.5 * t)
        part = ferry(x, y, 430, 36, 1.0)
        if part == 'hull':
            colour = NAVY
        elif part in ('house', 'funnel'):
            colour = ACCENT if part == 'funnel' else SEA
    return colour


def arrow_icon(colour, upwards):
    def pixels(x, y):
        cx = 15.5
        v = y if upwards else 31 - y
        inside = (v >= 3 and v < 16 and abs(x - cx) <= (v - 3) * 1.0 + 0.5) or (16 <= v <= 28 and abs(x - cx) <= 5.5)
        if not inside:
            return (0, 0, 0, 0)
        shade = mix(colour, WHITE, 0.35) if x < cx else colour
        return shade + (255,)
    return pixels


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    png(os.path.join(out, '151-first-page.png'), 510, 360, first_page)
    png(os.path.join(out, '153-header.png'), 510, 54, header)
    png(os.path.join(out, '160-upgrade.png'), 32, 32, arrow_icon((40, 150, 60), True), alpha=True)
    png(os.path.join(out, '159-restore.png'), 32, 32, arrow_icon((40, 90, 170), False), alpha=True)


if __name__ == '__main__':
    main()
