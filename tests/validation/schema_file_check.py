#!/usr/bin/env python3
"""Checks an embedded configuration schema against the authoring rules our engine and the
validation rely on, and prints how many property elements of each type it declares.

Usage: schema_file_check.py SCHEMA.xml [INVENTORY.tsv]
Exit status 0 when every rule holds; each broken rule is printed as one "problem:" line."""
import collections
import os
import re
import sys
import xml.etree.ElementTree as ET

TYPES = ("string", "integer", "integerRange", "boolean", "float", "dateTime", "ip4", "ethernet",
         "base64binary", "reference", "property")
NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_:.]*$")


def true(value):
    return value is not None and value.strip().lower() in ("1", "true", "yes", "y", "on")


def main():
    path = sys.argv[1]
    raw = open(path, "rb").read().decode("utf-8")
    problems = []
    if "<!--" in raw:
        problems.append("the file carries comments")
    root = ET.fromstring(raw)
    named = {}
    # Named types of the schema and of the schemas it includes (found as NAME.xml beside it).
    for schema in [root] + [ET.parse(os.path.join(os.path.dirname(path), inc.get("schema") + ".xml")).getroot()
                            for inc in root.findall("include")
                            if os.path.exists(os.path.join(os.path.dirname(path), inc.get("schema") + ".xml"))]:
        for section in schema:
            if section.tag == "definitions":
                for d in section:
                    named.setdefault(d.get("name"), d)
    counts = collections.Counter()
    for cls in root.iter("class"):
        cname = cls.get("name")
        if not NAME.match(cname or "") or "-" in cname:
            problems.append("class name %r" % cname)
        for p in cls:
            if p.tag not in TYPES:
                continue
            counts[p.tag] += 1
            pname = p.get("name", "")
            where = "%s.%s" % (cname, pname)
            if "-" in pname or not NAME.match(pname):
                problems.append("%s: property name" % where)
            if true(p.get("allowNull")) and p.get("default") is not None:
                problems.append("%s: allowNull together with a default" % where)
            base = named.get(p.get("type")) if p.tag == "property" else None
            password = true(p.get("password")) or (base is not None and true(base.get("password")))
            if password and p.get("default") is not None:
                problems.append("%s: a password with a default" % where)
            if cls.get("dnProperty") == pname and p.tag in ("string", "property"):
                length = p.get("maxLength") or (base.get("maxLength") if base is not None else None)
                if length is None or int(length) > 256:
                    problems.append("%s: DN string without maxLength of at most 256" % where)
    for key, cond in ((e, e.get(a)) for e in root.iter() for a in ("includeIf", "enabledIf", "condition")):
        if cond is not None and "&&" in cond and "&amp;&amp;" not in raw:
            problems.append("a condition with a raw &&")
    if len(sys.argv) > 2:
        secret_rows = [l.split("\t") for l in open(sys.argv[2], encoding="utf-8").read().splitlines()
                       if l and not l.startswith("#")]
        props = {}
        for cls in root.iter("class"):
            for p in cls:
                if p.tag in TYPES:
                    props[(cls.get("name").lower(), p.get("name"))] = p
        for row in secret_rows:
            if row[3] != "yes":
                continue
            p = props.get((row[0].lower(), row[1]))
            if p is None:
                continue  # the engine-side coverage test names rows whose property is elsewhere
            base = named.get(p.get("type")) if p.tag == "property" else None
            ok = p.tag == "base64binary" or true(p.get("password")) or \
                (base is not None and true(base.get("password")))
            if not ok:
                problems.append("%s.%s holds a secret but is not password-marked" % (row[0], row[1]))
    for problem in problems:
        print("problem: " + problem)
    total = sum(counts.values())
    print("property elements: %d (%s)" % (total, ", ".join("%d %s" % (counts[t], t) for t in TYPES if counts[t])))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
