#!/usr/bin/env python3
"""Writes a random configuration document of about COUNT objects to standard output, and to
standard error its own count of what it wrote: the objects the load must make, the attribute
values they must hold, and the messages the load must give (unknown elements, unknown
attributes, addresses that are not addresses).

usage: random_document.py SEED COUNT
"""
import random
import sys


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    counts = {"nodes": 0, "values": 0, "messages": 0}

    # Elements of the schema become objects and their attributes values.
    def element(name, attributes, known=True, indent="  "):
        if known:
            counts["nodes"] += 1
            counts["values"] += len(attributes)
        text = "".join(' %s="%s"' % (key, value) for key, value in attributes)
        return '%s<%s%s/>' % (indent, name, text)

    def host():
        return "10.%d.%d.%d" % (rng.randrange(256), rng.randrange(256), rng.randrange(1, 255))

    addresses = ["a%d" % i for i in range(count * 6 // 10)]
    groups = ["g%d" % i for i in range(count // 10)]
    services = ["s%d" % i for i in range(count // 20)]
    rules = count - len(addresses) - len(groups) - len(services)
    top = []
    for name in addresses:
        attributes = [("Name", name)]
        if rng.random() < 0.25:
            prefix = rng.randrange(8, 33)
            network = rng.getrandbits(32) & (0xFFFFFFFF << (32 - prefix)) & 0xFFFFFFFF
            address = ".".join(str((network >> shift) & 255) for shift in (24, 16, 8, 0))
            attributes.append(("Address", "%s/%d" % (address, prefix)))
        else:
            attributes.append(("Address", host()))
        if rng.random() < 0.5:
            attributes.append(("Comments", rng.choice(["web &amp; mail", "lab &lt;3&gt;", "office"])))
        top.append(("IP4Address", attributes))
    for name in groups:
        members = rng.sample(addresses, rng.randrange(1, 5))
        top.append(("IP4Group", [("Name", name), ("Members", ",".join(members))]))
    for name in services:
        low = rng.randrange(1, 60000)
        ports = str(low) if rng.random() < 0.5 else "%d-%d" % (low, low + rng.randrange(1, 100))
        top.append(("ServiceTCPUDP", [("Name", name), ("Type", rng.choice(["TCP", "UDP", "TCPUDP"])),
                                      ("DestinationPorts", ports)]))

    # Faults: unknown attributes on random objects (one message each), unknown elements among
    # the objects (one message each), and objects nobody references whose address is no
    # address: the value is refused as it is read (a message, no value) and the object is
    # disabled for want of it (a second message).
    for index in rng.sample(range(len(top)), rng.randrange(0, 15)):
        top[index][1].append(("Colour", "red"))
        counts["values"] -= 1
        counts["messages"] += 1
    for k in range(rng.randrange(0, 10)):
        top.append(("IP4Address", [("Name", "bad%d" % k), ("Address", "10.0.0.%d" % rng.randrange(256, 999))]))
        counts["values"] -= 1
        counts["messages"] += 2
    lines = [element(name, attributes) for name, attributes in top]
    for k in range(rng.randrange(0, 15)):
        lines.append(element("Unknown%d" % k, [("Name", "u%d" % k)], known=False))
        counts["messages"] += 1
    rng.shuffle(lines)

    referable = addresses + groups
    rule_lines = []
    for r in range(rules):
        attributes = []
        if rng.random() < 0.7:
            attributes.append(("Name", "r%d" % r))
        attributes.append(("Action", rng.choice(["Drop", "Reject", "Allow"])))
        attributes.append(("SourceNetwork", rng.choice(referable)))
        attributes.append(("DestinationNetwork", rng.choice(referable)))
        if rng.random() < 0.8:
            attributes.append(("Service", rng.choice(services)))
        rule_lines.append(element("IPRule", attributes, indent="    "))

    counts["nodes"] += 1  # the rule set and its name
    counts["values"] += 1
    out = ['<?xml version="1.0" encoding="utf-8"?>', '<configData>',
           '  <include schema="Rand" version="1"/>']
    out += lines
    out.append('  <IPRuleSet Name="main">')
    out += rule_lines
    out.append('  </IPRuleSet>')
    out.append('</configData>')
    sys.stdout.write("\n".join(out) + "\n")
    sys.stderr.write("".join("%s %d\n" % item for item in sorted(counts.items())))


if __name__ == "__main__":
    main()
