#!/usr/bin/env python3
"""Reads a packed engine resource container and checks it against the packer's inputs.

  resunpack.py CONTAINER MANIFEST

Written apart from the packer: it parses the container with struct and the manifest and the
"key=text" files on its own, then compares the entries (order, names, lengths, bytes). Prints
"ok <count> entries" and exits 0, or prints each difference and exits 1.
"""
import os
import struct
import sys


def unpack(data):
    if len(data) < 9 or data[:7] != b'RESFILE' or data[7:9] != b'\x01\x00':
        raise ValueError('bad header')
    entries = []
    pos = 9
    while pos < len(data):
        end = data.index(b'\x00', pos)
        name = data[pos:end]
        (length,) = struct.unpack('>I', data[end + 1:end + 5])
        start = end + 5
        if start + length > len(data):
            raise ValueError('entry %r runs past the end' % name)
        entries.append((name, data[start:start + length]))
        pos = start + length
    return entries


def expected(manifest):
    folder = os.path.dirname(manifest)
    entries = []
    with open(manifest, 'rb') as f:
        lines = f.read().splitlines()
    for line in lines:
        if not line or line.startswith(b'#'):
            continue
        words = line.split()
        if words[0] == b'file':
            with open(os.path.join(folder, words[2].decode()), 'rb') as f:
                entries.append((words[1], f.read()))
        elif words[0] == b'strings':
            with open(os.path.join(folder, words[1].decode()), 'rb') as f:
                for text in f.read().splitlines():
                    if text and not text.startswith(b'#'):
                        key, _, value = text.partition(b'=')
                        entries.append((key, value))
        else:
            raise ValueError('unknown manifest line %r' % line)
    return entries


def main():
    with open(sys.argv[1], 'rb') as f:
        got = unpack(f.read())
    want = expected(sys.argv[2])
    problems = []
    if len(got) != len(want):
        problems.append('%d entries, expected %d' % (len(got), len(want)))
    for i, ((gname, gdata), (wname, wdata)) in enumerate(zip(got, want)):
        if gname != wname:
            problems.append('entry %d is named %r, expected %r' % (i, gname, wname))
        elif len(gdata) != len(wdata):
            problems.append('%r holds %d bytes, expected %d' % (gname, len(gdata), len(wdata)))
        elif gdata != wdata:
            problems.append('%r differs from its source' % gname)
    folded = [name.lower() for name, _ in got]
    if len(set(folded)) != len(folded):
        problems.append('names differing only in case')
    for p in problems:
        print(p)
    if problems:
        return 1
    print('ok %d entries' % len(got))
    return 0


if __name__ == '__main__':
    sys.exit(main())
