"""Checks the wizard's screenshots: check-screenshots.py FOLDER NAME...

Each NAME must be a PNG file in FOLDER (8-bit RGB or RGBA, as the window layer writes them)
of a plausible window size, and not blank: more than a few colours. Prints one line per file
(name, width x height, colours); exits 1 naming what is wrong.
"""
import struct
import sys
import zlib

MIN_COLOURS = 16


def pixels(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("not 8-bit RGB or RGBA without interlacing")
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    previous = bytearray(stride)
    rows = []
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(step, stride):
                line[i] = (line[i] + line[i - step]) & 255
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + previous[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = line[i - step] if i >= step else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - step] if i >= step else 0
                b = previous[i]
                c = previous[i - step] if i >= step else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, step, rows


def main():
    folder, names = sys.argv[1], sys.argv[2:]
    bad = []
    for name in names:
        try:
            width, height, step, rows = pixels(folder + "/" + name)
        except (OSError, ValueError, TypeError, zlib.error, struct.error) as e:
            bad.append("%s: %s" % (name, e))
            continue
        colours = set()
        for row in rows:
            colours.update(row[i:i + 3] for i in range(0, len(row), step))
            if len(colours) > 4096:
                break
        print("%s %dx%d %s colours" % (name, width, height, len(colours) if len(colours) <= 4096 else "4096+"))
        if not (200 <= width <= 4000 and 150 <= height <= 3000):
            bad.append("%s: %dx%d is no window's size" % (name, width, height))
        if len(colours) < MIN_COLOURS:
            bad.append("%s: only %d colours, the page is blank" % (name, len(colours)))
    for line in bad:
        print("FAIL " + line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
