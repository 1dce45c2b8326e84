# Reference answers for the OSPF tests. "bandwidth N": lines "reference|bandwidth|answer" where
# the answer is the metric (reference // bandwidth, python integers) or the check that refuses
# the line. "aggregates N": lines "range range ...|k", k the 1-based position of the first range
# whose first or last address lies inside an earlier one (0: none), each range a CIDR block
# decided by ipaddress.
import ipaddress
import random
import sys

UNITS = {"": 1, "bps": 1, "kbps": 10**3, "mbps": 10**6, "gbps": 10**9}


def bandwidth(count):
    rng = random.Random(1242)
    for _ in range(count):
        ref_n = rng.choice([1, 10, 100, 1000, 4294967295])
        ref_u = rng.choice(list(UNITS))
        ref = ref_n * UNITS[ref_u]
        n = rng.choice([0, 1, 10, 100, 999, 1000, 65536, 4294967295, 4294967296])
        unit = rng.choice(list(UNITS) + ["Mbps", "xbps"])
        token = f"{n}{unit}"
        if unit.lower() not in UNITS:
            answer = "S1696"
        elif n > 0xFFFFFFFF:
            answer = "S1696"
        else:
            bw = n * UNITS[unit.lower()]
            if bw == 0:
                answer = "S1708"
            elif bw > ref:
                answer = "S1709"
            elif ref // bw > 65535:
                answer = "S1717"
            else:
                answer = str(ref // bw)
        print(f"{ref_n}{ref_u}|{token}|{answer}")


def aggregates(count):
    rng = random.Random(1527)
    for _ in range(count):
        nets, first_hit = [], 0
        for i in range(rng.randrange(1, 6)):
            bits = rng.randrange(8, 31)
            base = ipaddress.IPv4Address("10.0.0.0") + rng.randrange(0, 1 << 20)
            net = ipaddress.IPv4Network((base, bits), strict=False)
            if not first_hit and any(net.network_address in n or net.broadcast_address in n for n in nets):
                first_hit = i + 1
            nets.append(net)
        print(" ".join(str(n) for n in nets) + f"|{first_hit}")


if sys.argv[1] == "bandwidth":
    bandwidth(int(sys.argv[2]))
else:
    aggregates(int(sys.argv[2]))
