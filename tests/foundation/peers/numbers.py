# Expected results of the number parsers, from python's own int(text, base).
# Input lines: "<base>\t<signed 0|1>\t<text>"; output lines: "<digits> <value> <end offset>".
import sys

DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz"


def parse_unsigned(text, i, base):
    while i < len(text) and text[i] in " \t":
        i += 1
    if base == 0:
        c0, c1 = text[i:i + 1], text[i + 1:i + 2].lower()
        if c0 in ("$", "x", "X"):
            base, i = 16, i + 1
        elif c0 in ("b", "B"):
            base, i = 2, i + 1
        elif c0 == "0" and c1 == "x":
            base, i = 16, i + 2
        elif c0 == "0" and c1 == "b":
            base, i = 2, i + 2
        elif c0 == "0" and c1 != "" and c1 in "01234567":
            base, i = 8, i + 1
        else:
            base = 10
    j = i
    while j < len(text) and text[j].lower() in DIGITS[:base]:
        j += 1
    run = text[i:j]
    if not run:
        return 0, 0, j
    if int(run, base) <= 0xFFFFFFFF:
        return len(run), int(run, base), j
    # Overflow: the value before the first digit that does not fit, the end at that digit.
    k = 1
    while int(run[:k], base) <= 0xFFFFFFFF:
        k += 1
    return 0, int(run[:k - 1], base) if k > 1 else 0, i + k - 1


for line in sys.stdin.read().splitlines():
    base, signed, text = line.split("\t", 2)
    base = int(base)
    if base != 0 and not 2 <= base <= 36:
        print(0, 0, 0)
        continue
    i, negative = 0, False
    if signed == "1":
        while i < len(text) and text[i] in " \t":
            i += 1
        if text[i:i + 1] in ("-", "+"):
            negative = text[i] == "-"
            i += 1
    digits, value, end = parse_unsigned(text, i, base)
    if signed == "1":
        value = (-value if negative else value) & 0xFFFFFFFF
        if value >= 0x80000000:
            value -= 0x100000000
    print(digits, value, end)
