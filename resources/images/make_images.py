#!/usr/bin/env python3
"""Draws the wizard's pictures: the first page's picture (bitmap 151), the header strip of
every other page (bitmap 153), the icons of the upgrade (160) and restore (159) choices, the
gateway status images (bitmap 137), the task rows' images (bitmap 148), the firmware page's
package icon (140) and the gateway page's missing-package warning (145).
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


MASK = (0, 128, 128)   # the strips' transparent colour
RED = (200, 30, 30)
GREEN = (40, 150, 60)
YELLOW = (240, 200, 40)
BLUE = (40, 90, 170)
GREY = (128, 128, 128)
BLACK = (0, 0, 0)


def box(x, y, left, top, width, height, body, light):
    """A gateway: a flat box with a dark outline and a row of lights, or None outside."""
    if not (left <= x < left + width and top <= y < top + height):
        return None
    if x in (left, left + width - 1) or y in (top, top + height - 1):
        return (40, 40, 40)
    if y == top + height - 3 and (x - left) % 2 == 0 and x < left + width - 2:
        return light
    return body


def gateway_image(count, white, marker=None):
    body = (250, 250, 250) if white else (150, 170, 190)
    light = GREY if white else GREEN

    def pixels(x, y):
        if marker is not None and x >= 11 and y <= 4:
            # A small flag over the top-right corner: master amber, slave blue.
            if x == 11 or (y <= 2 and x <= 14):
                return marker
        if count == 2:
            front = box(x, y, 1, 8, 12, 6, body, light)
            if front:
                return front
            back = box(x, y, 4, 4, 11, 5, body, light)
            return back or MASK
        return box(x, y, 1, 6, 14, 7, body, light) or MASK
    return pixels


def group_image(x, y):
    # A folder holding gateways.
    if 1 <= x <= 6 and 2 <= y <= 3:
        return (200, 160, 60)
    if 1 <= x <= 14 and 3 <= y <= 13:
        if x in (1, 14) or y in (3, 13):
            return (120, 90, 20)
        return (235, 200, 100)
    return MASK


def error_mark(x, y):
    # A red disc with a white cross in the lower-left corner, drawn over another image.
    cx, cy, r = 4.5, 11.5, 4.2
    d = math.hypot(x - cx, y - cy)
    if d > r:
        return MASK
    if abs((x - cx) - (y - cy)) < 1.0 or abs((x - cx) + (y - cy)) < 1.0:
        return WHITE if d < r - 1.2 else RED
    return RED


def strip(images):
    """Puts 16 x 16 images side by side."""
    def pixels(x, y):
        return images[x // 16](x % 16, y)
    return pixels


def status_images():
    empty = lambda x, y: MASK
    return [group_image,
            gateway_image(1, False), gateway_image(1, True),
            gateway_image(2, False), gateway_image(2, True),
            gateway_image(1, False, ACCENT), gateway_image(1, True, ACCENT),
            gateway_image(1, False, BLUE), gateway_image(1, True, BLUE),
            empty, error_mark]


def disc(colour, inner):
    def pixels(x, y):
        d = math.hypot(x - 7.5, y - 7.5)
        if d > 7.2:
            return MASK
        return inner(x, y) or colour
    return pixels


def warning(x, y):
    # A yellow triangle with a black exclamation mark.
    if y < 1 or y > 14 or abs(x - 7.5) > (y - 0.5) * 0.55:
        return MASK
    if 7 <= x <= 8 and (3 <= y <= 9 or 11 <= y <= 12):
        return BLACK
    return YELLOW if abs(x - 7.5) < (y - 0.5) * 0.55 - 1 and y < 14 else (150, 110, 0)


def information(x, y):
    return disc(BLUE, lambda x, y: WHITE if 7 <= x <= 8 and (y in (3, 4) or 6 <= y <= 12) else None)(x, y)


def error(x, y):
    def cross(x, y):
        if 3 <= x <= 12 and 3 <= y <= 12 and (abs(x - y) < 1 or abs(x + y - 15) < 1):
            return WHITE
        return None
    return disc(RED, cross)(x, y)


def waiting(x, y):
    # An hourglass.
    if y in (1, 14) and 3 <= x <= 12:
        return (90, 60, 30)
    if 2 <= y <= 13 and abs(x - 7.5) <= abs(y - 7.5) * 0.8 + 0.6:
        sand = (y > 9 and abs(x - 7.5) < abs(y - 7.5) * 0.8 - 0.4) or (y < 6 and abs(x - 7.5) < 1.5)
        return (220, 180, 90) if sand else (200, 220, 235)
    return MASK


def working(x, y):
    # A green arrow pointing right.
    if 6 <= y <= 9 and 1 <= x <= 8:
        return GREEN
    if 8 <= x <= 14 and abs(y - 7.5) <= (14 - x) * 0.9 + 0.3:
        return GREEN
    return MASK


def done(x, y):
    # A green tick.
    def on_line(ax, ay, bx, by):
        t = max(0.0, min(1.0, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
        return math.hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay))) <= 1.3
    return GREEN if on_line(2, 8, 6, 12) or on_line(6, 12, 14, 3) else MASK


def task_images():
    return [warning, information, error, waiting, working, done]


def package_icon(x, y):
    """A closed parcel with a green arrow on it: the upgrade package (icon 140)."""
    # The box, seen slightly from above: a lid band and a front.
    if 6 <= x <= 25 and 8 <= y <= 12:
        return (200, 160, 90, 255) if x in (6, 25) or y in (8, 12) else (225, 190, 120, 255)
    if 7 <= x <= 24 and 12 < y <= 27:
        if x in (7, 24) or y == 27:
            return (150, 110, 50, 255)
        colour = (210, 170, 100, 255)
        if 15 <= x <= 16:
            colour = (170, 130, 70, 255)   # the tape
        # An upward arrow on the front.
        v = y - 14
        if 0 <= v < 6 and abs(x - 15.5) <= v * 0.9 + 0.5:
            return (40, 150, 60, 255)
        if 6 <= v <= 11 and abs(x - 15.5) <= 2.0:
            return (40, 150, 60, 255)
        return colour
    return (0, 0, 0, 0)


def warning_icon(x, y):
    """A yellow triangle with a black exclamation mark: a missing backup package (icon 145)."""
    cx, top, bottom = 15.5, 3, 28
    half = (y - top) * 0.55
    if top <= y <= bottom and abs(x - cx) <= half + 0.5:
        if abs(x - cx) > half - 1.0 or y >= bottom - 1:
            return (120, 90, 0, 255)   # the rim
        if abs(x - cx) <= 1.5 and (10 <= y <= 20 or 23 <= y <= 25):
            return (0, 0, 0, 255)
        return (250, 210, 40, 255)
    return (0, 0, 0, 0)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    png(os.path.join(out, '151-first-page.png'), 510, 360, first_page)
    png(os.path.join(out, '153-header.png'), 510, 54, header)
    png(os.path.join(out, '160-upgrade.png'), 32, 32, arrow_icon((40, 150, 60), True), alpha=True)
    png(os.path.join(out, '159-restore.png'), 32, 32, arrow_icon((40, 90, 170), False), alpha=True)
    png(os.path.join(out, '140-package.png'), 32, 32, package_icon, alpha=True)
    png(os.path.join(out, '145-warning.png'), 32, 32, warning_icon, alpha=True)
    png(os.path.join(out, '137-status.png'), 176, 16, strip(status_images()))
    png(os.path.join(out, '148-tasks.png'), 96, 16, strip(task_images()))


if __name__ == '__main__':
    main()
