#!/usr/bin/env python3
"""An independent reader and writer of backup and upgrade packages, for tests.

  fpkg.py read PACKAGE        prints the header, records and entries, and
                              whether each checksum entry holds the right value
  fpkg.py build SPEC OUTPUT   writes a package from a line-based spec (below)
                              and prints the SHA-1 digest the signature entry
                              must sign and the offset of the signature bytes

Spec lines (names may be written hex:414243 to hold any byte):
  magic TEXT | version N | headerlen N     (default: FPKG, 1, computed)
  record TYPE HEX
  entry TYPE NAME HEX [headlen=N] [datalen=N]
  checksum [bad]                           a checksum entry over what precedes it
  signature NAME LEN                       a signature entry of LEN zero bytes
  tail HEX                                 bytes after the last entry
"""
import hashlib
import struct
import sys


def table():
    t = []
    for i in range(256):
        v = i << 24
        for _ in range(8):
            v = ((v << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if v & 0x80000000 else (v << 1) & 0xFFFFFFFF
        t.append(v & 0xFF)
    return t


TABLE = table()


def crc_update(crc, data):
    for b in data:
        crc = ((crc << 8) & 0xFFFFFFFF) ^ TABLE[(crc >> 24) ^ b]
    return crc


def name_bytes(tok):
    if tok.startswith('hex:'):
        return bytes.fromhex(tok[4:])
    return tok.encode()


def head(type_, length, name, head_len=28):
    return struct.pack('>IBBHI16s', head_len, 1, type_, 0, length, name[:15].ljust(16, b'\0'))


def build(spec_path, out_path):
    magic, version, header_len = b'FPKG', 1, None
    records, items, tail = [], [], b''
    for line in open(spec_path):
        f = line.split()
        if not f:
            continue
        if f[0] == 'magic':
            magic = f[1].encode()
        elif f[0] == 'version':
            version = int(f[1])
        elif f[0] == 'headerlen':
            header_len = int(f[1])
        elif f[0] == 'record':
            records.append((int(f[1]), bytes.fromhex(f[2]) if len(f) > 2 else b''))
        elif f[0] == 'entry':
            opts = dict(o.split('=') for o in f[4:])
            items.append(('entry', int(f[1]), name_bytes(f[2]), bytes.fromhex(f[3] if f[3] != '-' else ''), opts))
        elif f[0] == 'checksum':
            items.append(('checksum', len(f) > 1 and f[1] == 'bad'))
        elif f[0] == 'signature':
            items.append(('signature', name_bytes(f[1]), int(f[2])))
        elif f[0] == 'tail':
            tail = bytes.fromhex(f[1])
    body = b''.join(struct.pack('>II', t, len(v)) + v for t, v in records)
    if header_len is None:
        header_len = 12 + len(body)
    out = bytearray(magic[:4] + bytes([version, 0, 0, 0]) + struct.pack('>I', header_len) + body)
    crc = crc_update(0, out)
    sha = hashlib.sha1(out)
    digest, sig_offset = None, None
    for it in items:
        if it[0] == 'entry':
            _, t, name, data, opts = it
            hl = int(opts.get('headlen', 28))
            h = head(t, int(opts.get('datalen', len(data))), name, hl) + b'\0' * max(0, hl - 28)
            piece = h + data
            out += piece
            crc = crc_update(crc, piece)
            sha.update(piece)
        elif it[0] == 'checksum':
            h = head(2, 4, b'checksum')
            out += h
            crc = crc_update(crc, h)
            sha.update(h)
            value = struct.pack('>I', crc ^ (1 if it[1] else 0))
            out += value
            sha.update(value)
        else:
            _, name, length = it
            if digest is None:
                digest = sha.copy().digest()
                sig_offset = len(out) + 28
            out += head(3, length, name) + b'\0' * length
    out += tail
    open(out_path, 'wb').write(out)
    print('digest', (digest or b'').hex())
    print('sigoffset', sig_offset if sig_offset is not None else -1)


def read(path):
    data = open(path, 'rb').read()
    magic, version, header_len = data[:4], data[4], struct.unpack('>I', data[8:12])[0]
    print('magic', magic.decode('latin-1'), 'version', version, 'headerlen', header_len)
    pos = 12
    while pos < header_len:
        t, n = struct.unpack('>II', data[pos:pos + 8])
        print('record', t, data[pos + 8:pos + 8 + n].hex())
        pos += 8 + n
    crc = crc_update(0, data[:pos])
    while pos + 28 <= len(data):
        hl, hv, t, _, n, name = struct.unpack('>IBBHI16s', data[pos:pos + 28])
        hl = max(hl, 28)
        name = name.split(b'\0')[0].decode('latin-1')
        entry = data[pos:pos + hl]
        body = data[pos + hl:pos + hl + n]
        if t == 2:
            crc = crc_update(crc, entry)
            print('checksum', 'ok' if struct.unpack('>I', body)[0] == crc else 'bad')
        else:
            if t != 3:
                crc = crc_update(crc, entry + body)
            else:
                crc = crc_update(crc, entry[28:])
            print('entry', t, name, n, hashlib.sha1(body).hexdigest())
        pos += hl + n
    print('end', len(data) - pos)


if __name__ == '__main__':
    if sys.argv[1] == 'build':
        build(sys.argv[2], sys.argv[3])
    else:
        read(sys.argv[2])
