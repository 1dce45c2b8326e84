#!/usr/bin/env python3
"""Scans the outputs of a conversion for planted secrets.

planted_secrets.py SECRETS MANIFEST ROOT

SECRETS: fixture<TAB>secret<TAB>places a line ("#" lines are notes); places are comma-separated:
"cfg" for the model's 8.x text, an XML attribute name for the 9.x text, "-" for none; the fixture
"*" plants the secret in every fixture; "file:<path>" (under ROOT) plants a file, whose base64 may
stand in the places and whose own lines stand nowhere.
MANIFEST: fixture<TAB>kind<TAB>path<TAB>label a line; kind "report" (may hold no secret),
"config" (8.x text: a secret only where its places allow it, never on a comment line) or "xml"
(only in the attributes named for it, never in a comment or a text).
Every secret must reach each of its places once in the outputs of its fixture, for the kinds the
manifest holds for that fixture. Prints one line per fault, nothing when all is well.
"""
import base64, re, sys, xml.etree.ElementTree as ET
secrets_path, manifest_path, root = sys.argv[1], sys.argv[2], sys.argv[3]
planted = {}  # fixture -> [(label, form, places)]
for line in open(secrets_path, encoding='utf-8'):
    line = line.rstrip('\n')
    if not line or line.startswith('#'):
        continue
    fixture, secret, places = line.split('\t')
    places = set() if places == '-' else set(places.split(','))
    rows = planted.setdefault(fixture, [])
    if secret.startswith('file:'):
        data = open(root + '/' + secret[5:], 'rb').read()
        rows.append((secret, base64.b64encode(data).decode(), places))
        for body in data.decode('ascii').splitlines():
            if len(body) >= 16 and not body.startswith('-----'):
                rows.append((secret, body, set()))
    else:
        rows.append((secret, secret, places))
def escaped(text):
    text = text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;').replace('"', '&quot;')
    return text.replace("'", '&apos;').replace('#', '&num;')
found = set()
problems = []
for line in open(manifest_path, encoding='utf-8'):
    fixture, kind, path, label = line.rstrip('\n').split('\t')
    rows = planted.get(fixture, []) + planted.get('*', [])
    raw = open(path, 'rb').read().decode('utf-8', 'replace')
    if kind == 'report':
        for name, form, places in rows:
            if form in raw or escaped(form) in raw:
                problems.append('%s: %r in a report' % (label, name))
        continue
    if kind == 'config':
        for name, form, places in rows:
            for number, text in enumerate(raw.split('\n'), 1):
                if form not in text:
                    continue
                if 'cfg' not in places:
                    problems.append('%s: %r in the 8.x text, line %d' % (label, name, number))
                elif text.lstrip().startswith('#'):
                    problems.append('%s: %r in a comment of the 8.x text, line %d' % (label, name, number))
                else:
                    found.add((fixture, name, 'cfg'))
        continue
    comments = ''.join(re.findall(r'<!--.*?-->', raw, re.S))
    for name, form, places in rows:
        if form in comments or escaped(form) in comments:
            problems.append('%s: %r in an XML comment' % (label, name))
    document = re.sub(r'^(<\?xml[^>]*\?>)', lambda m: m.group(1) + '\n<!DOCTYPE d [ <!ENTITY num "#"> ]>', raw, count=1)
    try:
        elements = ET.fromstring(document.encode('utf-8')).iter()
    except ET.ParseError as e:
        problems.append('%s: not readable: %s' % (label, e))
        continue
    for element in elements:
        for name, form, places in rows:
            for attribute, value in element.attrib.items():
                if form not in value:
                    continue
                if attribute in places:
                    found.add((fixture, name, attribute))
                else:
                    problems.append('%s: %r in %s of %s' % (label, name, attribute, element.tag))
            for where, text in (('text', element.text), ('tail', element.tail)):
                if text and form in text:
                    problems.append('%s: %r in the %s of %s' % (label, name, where, element.tag))
kinds = {}
for line in open(manifest_path, encoding='utf-8'):
    cells = line.split('\t')
    kinds.setdefault(cells[0], set()).add(cells[1])
for fixture in sorted(kinds):
    for name, form, places in planted.get(fixture, []) + planted.get('*', []):
        for place in sorted(places):
            if ('config' if place == 'cfg' else 'xml') not in kinds[fixture]:
                continue
            if (fixture, name, place) not in found:
                problems.append('%s: %r never reached its place %s' % (fixture, name, place))
print('\n'.join(sorted(set(problems))))
