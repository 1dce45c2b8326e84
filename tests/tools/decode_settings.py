#!/usr/bin/env python3
"""Decodes the packed settings lists that `cfgdump --raw` prints and checks them against
cfgdump's JSON view of the same entries. Reads cfgdump's output on stdin; prints
"checked <entries> entries in <groups> groups" or the first disagreement (exit 1)."""
import json
import struct
import sys

HEADER = struct.Struct('<IIQQHHI')   # isSet, dynamic, name, description, type, spare, size
KEYWORD = struct.Struct('<QiQ')      # keyword, number, description


def cstring(data, at):
    end = data.index(b'\0', at)
    return data[at:end].decode('utf-8')


def decode(raw):
    data = bytes.fromhex(raw['bytes'])
    texts = {int(k): v for k, v in raw['texts'].items()}
    entries, at = [], 0
    for _ in range(raw['count']):
        is_set, dynamic, name, desc, kind, spare, size = HEADER.unpack_from(data, at)
        assert spare == 0, 'spare word %d' % spare
        p = at + HEADER.size
        e = {'name': texts[name], 'description': texts[desc], 'type': kind, 'isSet': is_set,
             'dynamic': dynamic, 'size': size}
        if kind == 1:
            e['min'], e['max'], e['value'] = struct.unpack_from('<iii', data, p)
            fixed = 12
        elif kind == 2:
            (e['value'],) = struct.unpack_from('<i', data, p)
            fixed = 4
        elif kind == 3:
            e['min'], e['max'], e['value'] = struct.unpack_from('<HHH', data, p)
            fixed = 6
        elif kind == 4:
            value_off, default_off, e['maxLength'] = struct.unpack_from('<IIi', data, p)
            assert value_off == 12, 'valueOffset %d' % value_off
            e['text'] = cstring(data, p + value_off)
            e['default'] = cstring(data, p + default_off) if default_off else None
            fixed = 12 + len(e['text'].encode()) + 1
            if default_off:
                assert default_off == fixed, 'defaultOffset %d' % default_off
                fixed += len(e['default'].encode()) + 1
        elif kind == 5:
            e['defaultValue'], e['value'], count = struct.unpack_from('<iiI', data, p)
            e['keywords'] = []
            for k in range(count):
                kw, number, kdesc = KEYWORD.unpack_from(data, p + 12 + k * KEYWORD.size)
                e['keywords'].append([texts[kw], number, texts[kdesc]])
            fixed = 12 + count * KEYWORD.size
        else:
            raise AssertionError('type %d' % kind)
        assert size == HEADER.size + fixed, '%s: size %d, decoded %d' % (
            e['name'], size, HEADER.size + fixed)
        entries.append(e)
        at += size
    assert at == len(data), 'bytes after the last entry'
    return entries


def main():
    views, raws = {}, []
    for line in sys.stdin:
        record = json.loads(line)
        if record['kind'] == 'setting':
            view = dict(record)
            del view['kind'], view['group']
            views.setdefault(record['group'], []).append(view)
        elif record['kind'] == 'raw':
            raws.append(record)
        elif record['kind'] == 'parse' and record['result'] != 1:
            print('parse failed: %r' % record['capture'])
            return 1
    checked = 0
    for raw in raws:
        decoded = decode(raw)
        expected = views.get(raw['group'], [])
        if decoded != expected:
            for d, v in zip(decoded, expected):
                if d != v:
                    print('%s: decoded %r, cfgdump says %r' % (raw['group'], d, v))
                    return 1
            print('%s: %d entries decoded, %d listed' % (raw['group'], len(decoded), len(expected)))
            return 1
        checked += len(decoded)
    print('checked %d entries in %d groups' % (checked, len(raws)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
