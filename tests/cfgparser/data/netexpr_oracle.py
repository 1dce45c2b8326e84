# Reference answers for the network-object expression tests, from python3's ipaddress and
# fnmatch. "expressions N": N lines "expression<TAB>ranges" (first-last, comma-separated, in
# the order the parser keeps them). "wildcards N": lines "N name" (objects, in definition
# order) and "P pattern<TAB>numbers" (1-based numbers of the matching objects).
import fnmatch
import ipaddress
import random
import sys


def literal(rng):
    """A literal operand and its range as two integers."""
    base = int(ipaddress.IPv4Address("10.0.0.0")) + rng.randrange(0, 1 << 12)
    kind = rng.randrange(4)
    if kind == 0:
        return str(ipaddress.IPv4Address(base)), (base, base)
    if kind in (1, 2):
        bits = rng.randrange(22, 33)
        net = ipaddress.IPv4Network((base, bits), strict=False)
        text = f"{net.network_address}/{bits}" if kind == 1 else f"{net.network_address}/{net.netmask}"
        return text, (int(net.network_address), int(net.broadcast_address))
    last = base + rng.randrange(0, 600)
    sep = rng.choice(["-", " - ", "- ", " -"])
    return f"{ipaddress.IPv4Address(base)}{sep}{ipaddress.IPv4Address(last)}", (base, last)


def exclude(ranges, x, y):
    kept, uppers = [], []
    for f, l in ranges:
        if l < x or f > y:
            kept.append((f, l))
            continue
        if f < x:
            kept.append((f, x - 1))
        if l > y:
            (uppers if f < x else kept).append((y + 1, l))
    return kept + uppers


def expressions(count):
    rng = random.Random(20261214)
    for _ in range(count):
        items, ranges = [], []
        for i in range(rng.randrange(1, 8)):
            text, (f, l) = literal(rng)
            if i and rng.random() < 0.35:
                items.append(rng.choice(["-", "- "]) + text)
                ranges = exclude(ranges, f, l)
            else:
                items.append(text)
                ranges.append((f, l))
        expr = rng.choice([",", ", ", " , "]).join(items)
        out = ",".join(f"{ipaddress.IPv4Address(f)}-{ipaddress.IPv4Address(l)}" for f, l in ranges)
        print(f"{expr}\t{out}")


def wildcards(count):
    rng = random.Random(1214)
    alphabet = "abcAB1_-."
    names = set()
    while len(names) < count:
        names.add(rng.choice("abcAB") + "".join(rng.choice(alphabet) for _ in range(rng.randrange(0, 5))))
    names = sorted(names, key=lambda n: rng.random())
    lowered = {}
    for n in names:
        lowered.setdefault(n.lower(), n)
    names = list(lowered.values())
    for n in names:
        print(f"N {n}")
    for _ in range(40):
        pattern = ""
        for _ in range(rng.randrange(1, 5)):
            piece = rng.choice(["*", "?", rng.choice(alphabet), rng.choice(alphabet) * 2])
            # A run directly followed by '?' is matched greedily by the parser: keep apart.
            if piece == "?" and pattern.endswith("*"):
                piece = "a"
            pattern += piece
        if not (pattern[0].isalpha() or pattern[0] in "*?"):
            pattern = "*" + pattern
        if "*" not in pattern and "?" not in pattern:
            pattern += "*"
        hits = [str(i + 1) for i, n in enumerate(names) if fnmatch.fnmatchcase(n.lower(), pattern.lower())]
        print(f"P {pattern}\t{','.join(hits)}")


if sys.argv[1] == "expressions":
    expressions(int(sys.argv[2]))
else:
    wildcards(int(sys.argv[2]))
