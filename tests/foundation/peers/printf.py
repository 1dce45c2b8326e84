# Expected texts of the print engine where it follows C's rules, from python's %-formatting.
# Input lines: "<format>\t<int|float>\t<value>" (floats as hexadecimal); output: the text, or
# "SKIP" where the engine deliberately differs from C (ties round half away from zero, at most
# 15 significant digits, unsigned arguments, octal alternate form).
import sys
from decimal import Decimal


def significant_needed(fmt, value):
    conv = fmt[-1]
    prec = 6
    if "." in fmt:
        prec = int(fmt[fmt.index(".") + 1:-1] or 0)
    if conv in "eE":
        return prec + 1
    if conv in "gG":
        return prec or 1
    if value == 0:
        return 1
    return Decimal(abs(value)).adjusted() + 1 + prec


def is_tie(value, keep):
    if value == 0 or keep < 0:
        return False
    digits = Decimal(abs(value)).as_tuple().digits
    tail = digits[keep:]
    return len(tail) > 0 and tail[0] == 5 and not any(tail[1:])


for line in sys.stdin.read().split("\n"):
    if not line:
        continue
    fmt, kind, text = line.split("\t")
    conv = fmt[-1]
    if kind == "int":
        value = int(text)
        if conv in "uoxX":
            value &= 0xFFFFFFFF
        flags = fmt[1:len(fmt) - len(fmt[1:].lstrip("-+ #0"))]
        # python keeps the zero flag beside a precision, C drops it
        if (conv == "o" and "#" in flags or conv in "xX" and "#" in flags and value == 0
                or "0" in flags and "." in fmt):
            print("SKIP")
            continue
        print(fmt.replace("i", "d").replace("u", "d") % value)
    else:
        value = float.fromhex(text)
        keep = significant_needed(fmt, value)
        if keep > 15 or is_tie(value, keep):
            print("SKIP")
            continue
        print(fmt % value)
