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
