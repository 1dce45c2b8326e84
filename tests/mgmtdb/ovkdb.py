"""An independent reader (and small writer) of the management database's files.

Entry files are key/value lines; revision files are such a header, a line that starts
with CONFIGURATION, and the configuration body. Used by the tests as a peer of the C++
layer: every file the layer writes is read back here, and fixtures written here are read
by the layer.

Command line: ovkdb.py entry FILE | revision FILE | counter FILE | write-entry FILE
Output: one "key<TAB>value" line per entry line; for a revision the header lines, then
"--body--" and the body bytes as hex; for the counter its number.
"""
import sys

BLANKS = bytes(range(1, 33))


def lines_of(data):
    for raw in data.replace(b"\r\n", b"\n").split(b"\n"):
        line = raw.rstrip(BLANKS)
        if line.strip(BLANKS):
            yield line


def key_values(data):
    data = data.split(b"\0", 1)[0]
    pairs = []
    for line in lines_of(data):
        stripped = line.lstrip(BLANKS)
        end = 0
        while end < len(stripped) and stripped[end] not in BLANKS:
            end += 1
        pairs.append((stripped[:end], stripped[end:].lstrip(BLANKS)))
    return pairs


def configuration_line(data):
    """Offset of CONFIGURATION at the start of a line, or -1."""
    allowed = set(range(1, 10)) | {13, 32} | set(range(0x80, 0x100))
    start = 0
    while start <= len(data):
        p = start
        while p < len(data) and data[p] in allowed:
            p += 1
        if data[p:p + 13].upper() == b"CONFIGURATION":
            return p
        nl = data.find(b"\n", p)
        if nl < 0:
            return -1
        start = nl + 1
    return -1


def split_revision(data):
    word = configuration_line(data)
    if word < 0:
        return b"", data.lstrip(BLANKS)
    body = word + 13
    while body < len(data) and data[body] in b"\r\n":
        body += 1
    return data[:word], data[body:]


def write_entry(path, pairs):
    with open(path, "wb") as f:
        for key, value in pairs:
            f.write(key + b" " + value + b"\r\n")


def main():
    command, path = sys.argv[1], sys.argv[2]
    out = sys.stdout.buffer
    if command == "write-entry":
        pairs = [tuple(l.split(b"\t", 1)) for l in sys.stdin.buffer.read().split(b"\n") if l]
        write_entry(path, pairs)
        return
    data = open(path, "rb").read()
    if command == "entry":
        for key, value in key_values(data):
            out.write(key + b"\t" + value + b"\n")
    elif command == "revision":
        header, body = split_revision(data)
        for key, value in key_values(header):
            out.write(key + b"\t" + value + b"\n")
        out.write(b"--body--\n" + body.hex().encode() + b"\n")
    elif command == "counter":
        text = data.lstrip(BLANKS)
        digits = b""
        for c in text:
            if not 48 <= c <= 57:
                break
            digits += bytes([c])
        if data != digits:
            sys.exit("counter file holds more than its number: %r" % data)
        out.write(digits + b"\n")


if __name__ == "__main__":
    main()
