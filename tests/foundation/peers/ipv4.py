# Expected results of the IPv4 range parser and printer, from python's ipaddress.
# Input lines: "parse\t<text>" -> "ok <first> <last>" or "fail";
#              "print\t<first>\t<last>" -> "<text>\t<prefix length or 65535>".
import ipaddress
import sys

for line in sys.stdin.read().splitlines():
    op, *args = line.split("\t")
    if op == "parse":
        text = args[0]
        try:
            if "/" in text:
                net = ipaddress.ip_network(text.replace(" ", ""), strict=True)
                print("ok", net.network_address, net.broadcast_address)
            elif "-" in text:
                a, b = (ipaddress.ip_address(t.strip()) for t in text.split("-"))
                print("ok", a, b) if a <= b else print("fail")
            else:
                a = ipaddress.ip_address(text)
                print("ok", a, a)
        except ValueError:
            print("fail")
    else:
        a, b = ipaddress.ip_address(args[0]), ipaddress.ip_address(args[1])
        nets = list(ipaddress.summarize_address_range(a, b))
        if a == b:
            print(f"{a}\t32")
        elif len(nets) == 1:
            print(f"{nets[0]}\t{nets[0].prefixlen}")
        else:
            print(f"{a} - {b}\t65535")
