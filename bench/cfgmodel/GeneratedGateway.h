// A generated 8.x gateway configuration in the proportions of a large gateway (library
// fl_bench_gateway): settings; 2/5 of `lines` network objects of every form; interfaces of every
// kind, VLANs and groups; ARP entries; 1/25 routes in the main and policy-based tables; DHCP
// relays, servers and server pools; IP and NAT pools; 1/10 services, schedules and pipes; 1/100
// IPsec tunnels with their keys and proposal lists; 1/50 log receivers; 2/5 IP rules of every
// action; comments, REM rows and a plain-text block. The text has about 1.8 times `lines`
// lines. For capabilities 0x11 (VPN, user authentication) and firmware 8.70 it parses and
// loads without a message, and its 9.x XML validates with an empty report.
#pragma once

#include <cstddef>
#include <string>

std::string GeneratedGatewayText(size_t lines);

// The same gateway with a dot in every numbered name the 8.x text takes dotted ("obj12" written
// "obj.12"): network objects, services, schedules, pipes, keys, proposal lists, log receivers,
// rules and rule sets, pools, DHCP relays, servers and server pools, policy-based tables,
// interface groups, the address names of the PPP lines, and the interfaces no rule or interface
// list names (every kind but the Ethernet cards: 8.x reads a dot in a rule's or a list's
// interface as an operator, so VLANs and tunnels keep their names). Beside each dotted interface
// a plain VLAN holds its dot-free name, so that the XML pass numbers those.
std::string DottedGatewayText(size_t lines);
