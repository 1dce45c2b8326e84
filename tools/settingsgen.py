#!/usr/bin/env python3
"""Generates the 8.x parser's data tables from their checked-in text files.

  settingsgen.py settings DEFS.txt OUT_INDEX.h OUT.cpp
      the SETTINGS definitions (format at the head of cfgparser/settings/CfgSettingDefs.txt)
  settingsgen.py descriptions BLOCKS.txt OUT.cpp
      the section description blocks: each block starts with a line of nineteen '#', a blank,
      the section name, " - " and a title, and ends with the line "#"; lines are written out
      with CR LF

Any inconsistency (an unknown list or group, a default outside its range, a duplicate name
or S-number) fails the build with the line it was found on.
"""
import re
import sys

KINDS = {'N': 1, 'B': 2, 'S': 3, 'T': 4, 'K': 5}
KIND_NAMES = {1: 'CfgSettingType_Number', 2: 'CfgSettingType_Bool', 3: 'CfgSettingType_Short',
              4: 'CfgSettingType_Text', 5: 'CfgSettingType_Enum'}
MAX_RANGES = 2
MAX_MODULES = 2
INT32_MIN, INT32_MAX = -2**31, 2**31 - 1
HEADER_LINE = re.compile(r'^#{19} (\S+) - ')


class InputError(Exception):
    pass


def c_string(text):
    """A C++ string literal of the UTF-8 bytes of the text."""
    out = []
    hex_before = False
    for b in text.encode('utf-8'):
        c = chr(b)
        if c in '"\\':
            out.append('\\' + c)
        elif c == '\r':
            out.append('\\r')
        elif c == '\n':
            out.append('\\n')
        elif 32 <= b < 127 and not (hex_before and c in '0123456789abcdefABCDEF'):
            out.append(c)
        else:
            out.append('\\x%02x' % b)
            hex_before = True
            continue
        hex_before = False
    return '"' + ''.join(out) + '"'


def identifier(name):
    if not re.fullmatch(r'[A-Za-z_][A-Za-z0-9_]*', name):
        raise InputError('%r is not a setting name' % name)
    return name


def parse_condition(text):
    """'-' or blank-separated terms; returns (ranges, modules, unknown)."""
    if text == '-':
        return [], [], False
    ranges, modules, unknown = [], [], False
    for term in text.split(' '):
        if term == '!unknown':
            unknown = True
        elif term.startswith('+'):
            if not re.fullmatch(r'\+[A-Z0-9_]+', term):
                raise InputError('bad module %r' % term)
            modules.append(term[1:])
        else:
            for alt in term.split(','):
                m = re.fullmatch(r'(\d*)\.\.(\d*)', alt)
                if not m:
                    raise InputError('bad version range %r' % alt)
                low = int(m.group(1)) if m.group(1) else 0
                high = int(m.group(2)) if m.group(2) else 0xFFFFFFFF
                if low > high:
                    raise InputError('empty version range %r' % alt)
                ranges.append((low, high))
    if len(ranges) > MAX_RANGES or len(modules) > MAX_MODULES:
        raise InputError('condition %r has too many terms' % text)
    return ranges, modules, unknown


def condition_init(cond):
    ranges, modules, unknown = cond
    r = ', '.join('{%uu, %uu}' % lh for lh in ranges) or '{0, 0}'
    m = ', '.join(c_string(x) for x in modules) or 'nullptr'
    return '{%d, {%s}, {%s}, %d}' % (len(ranges), r, m, 1 if unknown else 0)


def read_records(path):
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            yield number, line.split('\t')


def settings(defs_path, index_path, cpp_path):
    groups, group_rows = [], {}
    lists = {}
    rows, older, dynamic = [], [], set()
    for number, f in read_records(defs_path):
        try:
            kind = f[0]
            if kind == 'G':
                if len(f) != 4:
                    raise InputError('a group has 4 fields')
                if f[1] in group_rows:
                    raise InputError('group %s twice' % f[1])
                group_rows[f[1]] = len(groups)
                groups.append({'short': f[1], 'long': f[2], 'cond': parse_condition(f[3]),
                               'rows': []})
            elif kind == 'L':
                if len(f) != 5:
                    raise InputError('a keyword has 5 fields')
                kws = lists.setdefault(f[1], [])
                if any(k[0].lower() == f[2].lower() for k in kws):
                    raise InputError('keyword %s twice in list %s' % (f[2], f[1]))
                kws.append((f[2], int(f[3]), f[4]))
            elif kind == 'S':
                if len(f) != 10:
                    raise InputError('a setting has 10 fields')
                rows.append(setting_row(f, group_rows, groups, lists))
            elif kind == 'O':
                if len(f) != 5:
                    raise InputError('an older name has 5 fields')
                older.append({'name': identifier(f[1]), 'target': f[2],
                              'cond': parse_condition(f[3]), 'site': int(f[4])})
            elif kind == 'D':
                dynamic.add(f[1])
            else:
                raise InputError('unknown record %r' % kind)
        except (InputError, ValueError, KeyError, IndexError) as e:
            raise InputError('%s:%d: %s' % (defs_path, number, e))

    # Slots follow the group table, each group's rows in the order the file gives them.
    slots = [r for g in groups for r in g['rows']]
    slot_of = {r['name']: i for i, r in enumerate(slots)}
    for name in dynamic:
        if name not in slot_of:
            raise InputError('dynamic setting %s is not defined' % name)
    names = {}
    for i, r in enumerate(slots):
        names.setdefault(r['name'].lower(), []).append(r['name'])
    for o in older:
        if o['target'] not in slot_of:
            raise InputError('older name %s writes an unknown setting' % o['name'])
        if slots[slot_of[o['target']]]['type'] not in (1, 2):
            raise InputError('older name %s: only numbers and booleans are read' % o['name'])
        names.setdefault(o['name'].lower(), []).append(o['name'])
    twice = [v for v in names.values() if len(v) > 1]
    if twice:
        raise InputError('names defined twice: %s' % twice)
    sites = [r['site'] for r in slots] + [r['keywordSite'] for r in slots if r['type'] == 5] + \
        [o['site'] for o in older]
    if len(sites) != len(set(sites)):
        raise InputError('an S-number is used twice')

    text_offset = 0
    for r in slots:
        if r['type'] == 4:
            r['textOffset'] = text_offset
            text_offset += r['capacity']

    with open(index_path, 'w', encoding='utf-8') as out:
        out.write('// Generated by tools/settingsgen.py from CfgSettingDefs.txt; do not edit.\n')
        out.write('#pragma once\n\n#include <cstdint>\n\n')
        out.write('// Slot index of every setting.\nenum CfgSettingIndex : uint32_t {\n')
        for i, r in enumerate(slots):
            out.write('    CfgSetting_%s = %d,\n' % (r['name'], i))
        out.write('};\n\nenum : uint32_t {\n')
        out.write('    kCfgSettingCount = %d,\n' % len(slots))
        out.write('    kCfgOlderNameCount = %d,\n' % len(older))
        out.write('    kCfgSettingsGroupCount = %d,\n' % len(groups))
        out.write('    kCfgSettingNameCount = %d,\n' % (len(slots) + len(older)))
        out.write('    kCfgSettingsTextSize = %d,  // bytes of every text slot together\n' %
                  text_offset)
        out.write('};\n')

    with open(cpp_path, 'w', encoding='utf-8') as out:
        out.write('// Generated by tools/settingsgen.py from CfgSettingDefs.txt; do not edit.\n')
        out.write('#include "cfgparser/CfgAccessors.h"\n')
        out.write('#include "cfgparser/settings/CfgSettingDefs.h"\n\nnamespace {\n\n')
        for key, kws in lists.items():
            out.write('const CfgKeywordDef %s[] = {\n' % list_symbol(key))
            for k, n, d in kws:
                out.write('    {%s, %d, %s},\n' % (c_string(k), n, c_string(d)))
            out.write('};\n')
        out.write('\n}  // namespace\n\n')
        out.write('const CfgSettingDef kCfgSettingDefs[kCfgSettingCount] = {\n')
        for r in slots:
            kws = 'nullptr, 0'
            if r['type'] == 5:
                kws = '%s, %d' % (list_symbol(r['list']), len(lists[r['list']]))
            out.write('    {%s, %s, %s, %d, %d, %d, %d, %s, %d, %d, %d, %d, %s, %s, %d, %d, %d},\n' % (
                c_string(r['name']), c_string(r['description']), KIND_NAMES[r['type']],
                group_rows[r['group']], r['min'], r['max'], r['default'],
                c_string(r['defaultText']) if r['type'] == 4 else 'nullptr',
                r['capacity'], r['longest'], r['maxLength'], r.get('textOffset', 0), kws,
                condition_init(r['cond']), r['site'], r['keywordSite'],
                1 if r['name'] in dynamic else 0))
        out.write('};\n\n')
        out.write('const CfgOlderNameDef kCfgOlderNames[kCfgOlderNameCount] = {\n')
        for o in older:
            out.write('    {%s, CfgSetting_%s, %s, %d},\n' % (
                c_string(o['name']), o['target'], condition_init(o['cond']), o['site']))
        out.write('};\n\n')
        out.write('const CfgSettingsGroupDef kCfgSettingsGroups[kCfgSettingsGroupCount] = {\n')
        first = 0
        for g in groups:
            out.write('    {%s, %s, %s, %d, %d},\n' % (
                c_string(g['short']), c_string(g['long']), condition_init(g['cond']), first,
                len(g['rows'])))
            first += len(g['rows'])
        out.write('};\n\n')
        entries = [(r['name'], 0, i) for i, r in enumerate(slots)] + \
            [(o['name'], 1, i) for i, o in enumerate(older)]
        entries.sort(key=lambda e: e[0].lower().encode('ascii'))
        out.write('const CfgSettingName kCfgSettingNames[kCfgSettingNameCount] = {\n')
        for name, is_older, row in entries:
            out.write('    {%s, %d, %d},\n' % (c_string(name), is_older, row))
        out.write('};\n')


def list_symbol(key):
    return 'kList_' + re.sub(r'[^A-Za-z0-9]', '_', key)


def parse_int(text):
    v = int(text)
    if not INT32_MIN <= v <= INT32_MAX:
        raise InputError('%s does not fit 32 bits' % text)
    return v


def setting_row(f, group_rows, groups, lists):
    _, group, name, kind, default, rng, lst, cond, sites, description = f
    if group not in group_rows:
        raise InputError('unknown group %s' % group)
    if kind not in KINDS:
        raise InputError('unknown kind %s' % kind)
    r = {'group': group, 'name': identifier(name), 'type': KINDS[kind], 'description': description,
         'min': 0, 'max': 0, 'default': 0, 'defaultText': '', 'capacity': 0, 'longest': 0,
         'maxLength': 0, 'cond': parse_condition(cond), 'list': None, 'keywordSite': 0}
    site = sites.split('/')
    if len(site) != (2 if kind == 'K' else 1):
        raise InputError('%s needs %d S-numbers' % (name, 2 if kind == 'K' else 1))
    r['site'] = int(site[0])
    if kind == 'K':
        r['keywordSite'] = int(site[1])
    if (lst != '-') != (kind == 'K') or (rng != '-') != (kind in 'NST'):
        raise InputError('%s: range and list do not fit its kind' % name)
    if kind in 'NS':
        m = re.fullmatch(r'(-?\d+)\.\.(-?\d+)', rng)
        if not m:
            raise InputError('bad range %r' % rng)
        r['min'], r['max'] = parse_int(m.group(1)), parse_int(m.group(2))
        r['default'] = parse_int(default)
        if kind == 'S' and not 0 <= r['min'] <= r['max'] <= 65535:
            raise InputError('%s: a short number lies in 0..65535' % name)
        if not r['min'] <= r['default'] <= r['max']:
            raise InputError('%s: default outside its range' % name)
    elif kind == 'B':
        if default not in ('0', '1'):
            raise InputError('%s: a yes/no default is 0 or 1' % name)
        r['default'] = int(default)
    elif kind == 'T':
        parts = [int(x) for x in rng.split('/')]
        if len(parts) == 1:
            parts = [parts[0], parts[0], parts[0] - 1]
        if len(parts) != 3 or not 0 < parts[2] < parts[0]:
            raise InputError('bad text capacity %r' % rng)
        r['capacity'], r['maxLength'], r['longest'] = parts
        if not (default.startswith('"') and default.endswith('"') and len(default) >= 2):
            raise InputError('%s: a text default is quoted' % name)
        r['defaultText'] = default[1:-1]
        if len(r['defaultText'].encode('utf-8')) > r['longest']:
            raise InputError('%s: default too long' % name)
    else:
        if lst not in lists:
            raise InputError('unknown keyword list %s' % lst)
        r['list'] = lst
        numbers = {k.lower(): n for k, n, _ in lists[lst]}
        if default.lower() not in numbers:
            raise InputError('%s: default %s is not in list %s' % (name, default, lst))
        r['default'] = numbers[default.lower()]
    groups[group_rows[group]]['rows'].append(r)
    return r


def descriptions(blocks_path, cpp_path):
    blocks = []
    with open(blocks_path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\n')
            m = HEADER_LINE.match(line)
            if m:
                if blocks and blocks[-1]['lines'][-1] != '#':
                    raise InputError('%s:%d: the block before does not end with "#"' %
                                     (blocks_path, number))
                if any(b['name'].lower() == m.group(1).lower() for b in blocks):
                    raise InputError('%s:%d: %s twice' % (blocks_path, number, m.group(1)))
                blocks.append({'name': m.group(1), 'lines': [line]})
            elif blocks:
                if not line.startswith('#'):
                    raise InputError('%s:%d: every line of a block starts with "#"' %
                                     (blocks_path, number))
                blocks[-1]['lines'].append(line)
            elif line and not line.startswith('//'):
                raise InputError('%s:%d: text before the first block' % (blocks_path, number))
    if not blocks or blocks[-1]['lines'][-1] != '#':
        raise InputError('%s: the last block does not end with "#"' % blocks_path)
    with open(cpp_path, 'w', encoding='utf-8') as out:
        out.write('// Generated by tools/settingsgen.py from CfgSectionDescriptions.txt; '
                  'do not edit.\n')
        out.write('#include "cfgparser/tokenizer/CfgSectionDescriptionTable.h"\n\n')
        out.write('const CfgSectionDescription kCfgSectionDescriptions[] = {\n')
        for b in blocks:
            out.write('    {%s,\n' % c_string(b['name']))
            for line in b['lines']:
                out.write('     %s\n' % c_string(line + '\r\n'))
            out.write('    },\n')
        out.write('};\n')
        out.write('const uint32_t kCfgSectionDescriptionCount = %d;\n' % len(blocks))


def main(argv):
    try:
        if len(argv) == 5 and argv[1] == 'settings':
            settings(argv[2], argv[3], argv[4])
        elif len(argv) == 4 and argv[1] == 'descriptions':
            descriptions(argv[2], argv[3])
        else:
            sys.stderr.write(__doc__)
            return 2
    except InputError as e:
        sys.stderr.write('settingsgen: %s\n' % e)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
