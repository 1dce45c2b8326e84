// Small whole 8.x configurations whose interfaces run on a switched-off carrier, name
// switched-off interfaces or patterns in proxy-ARP lists and multiplex targets, or bind to
// texts that matched nothing in 8.x: what the XML must hold (and must not) for each. The
// model's tests check the pieces and messages, the acceptance test that the validation then
// disables nothing.
#pragma once

namespace fltest {

struct SwitchedOffCase {
    const char* label;
    const char* text;
    const char* const* present;  // pieces the XML holds, ended by null
    const char* const* absent;   // pieces it does not hold, ended by null
    // What the validation still disables (the interface on the switched-off carrier, which
    // carried nothing in 8.x either: 9.x disables it over its carrier); null for nothing.
    const char* validationDisables = nullptr;
};

namespace switched_off {

// The interface lines the texts share, as the texts write them.
#define FL_LAN "  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.10.0.1 10.10.255.255\r\n"
#define FL_DMZ "  dmz BUILTIN { DRIVER \"e1000\" SLOT 4 } 10.20.0.1 10.20.0.255\r\n"
#define FL_WAN4 "  wan BUILTIN { DRIVER \"e1000\" SLOT 4 } 198.51.100.2 198.51.100.255\r\n"
#define FL_WAN6 "  wan BUILTIN { DRIVER \"e1000\" SLOT 6 } 198.51.100.2 198.51.100.255\r\n"
#define FL_REM_LAB "REM lab BUILTIN { DRIVER \"e1000\" SLOT 5 } 10.50.0.1 10.50.0.255\r\n"
#define FL_L2                                                                                     \
    "  l2 L2TPSERVER { LOCALIP 198.51.100.2 SRCIF -wan PPP { IPPOOL { POOL 10.1.251.10-10.1.251.200 } } } " \
    "10.1.251.1 255.255.255.255\r\n"
#define FL_OFF_8X " The interfaces switched off in 8.x carry no traffic and are left out: "

// Before the mend the PPPoE tunnel on the switched-off Ethernet stood in the rule's set, and
// the validation disabled the tunnel, the set and the rule.
inline const char kPppoeText[] =
    "IFACES\r\n"
    FL_LAN
    FL_WAN4
    "REM wan2 BUILTIN { DRIVER \"e1000\" SLOT 5 } 0.0.0.0 0.0.0.0\r\n"
    "END\r\n"
    "IFACES\r\n"
    "  dsl PPPOE { PHYSIFACE wan2 USERNAME \"u\" PASSWORD \"p\" AUTHTYPE PAP IPNAME ip_dsl } ip_dsl 0.0.0.0\r\n"
    "END\r\n"
    "RULES\r\n"
    "  NAME t-up NAT lan 10.10.0.0/16 wan, dsl 0.0.0.0/0 ALL\r\n"
    "END\r\n";
inline const char* const kPppoePresent[] = {
    "DestinationInterface=\"wan\"",
    "WARNING: t-up: destination interface \"wan, dsl\" is written as \"wan\"." FL_OFF_8X "\"dsl\". -->",
    nullptr};
inline const char* const kPppoeAbsent[] = {"Members=\"wan,dsl\"", nullptr};

// Before: v5 (on the switched-off lab) stood in the VLAN pattern's set, and the list of lan
// and dmz was written as the switched-off group oldgrp.
inline const char kVlanText[] =
    "IFACES\r\n"
    FL_LAN
    FL_DMZ
    FL_REM_LAB
    "END\r\n"
    "VLAN\r\n"
    "  v5 lab 5 10.55.0.1 10.55.0.255\r\n"
    "  v6 dmz 6 10.56.0.1 10.56.0.255\r\n"
    "END\r\n"
    "IFACEGROUPS\r\n"
    "REM oldgrp lan, dmz\r\n"
    "END\r\n"
    "RULES\r\n"
    "  NAME t-vlan ALLOW vlan:* 0.0.0.0/0 lan 10.10.0.0/16 ALL\r\n"
    "  NAME t-list ALLOW lan, dmz 0.0.0.0/0 lan 10.10.0.0/16 ALL\r\n"
    "END\r\n";
inline const char* const kVlanPresent[] = {
    "<IPRule Name=\"t-vlan\" Action=\"Allow\" LogEnabled=\"False\" SourceInterface=\"v6\"",
    "WARNING: t-vlan: source interface \"vlan:*\" is written as the interfaces it matches now, \"v6\"; the 9.x set "
    "is fixed: tunnels and interfaces added later will not join it." FL_OFF_8X "\"v5\". -->",
    "<InterfaceGroup Name=\"AutoInterfaceGroup_0\" Members=\"lan,dmz\"",
    "<IPRule Name=\"t-list\" Action=\"Allow\" LogEnabled=\"False\" SourceInterface=\"AutoInterfaceGroup_0\"",
    nullptr};
inline const char* const kVlanAbsent[] = {"SourceInterface=\"oldgrp\"", "\"v5,v6\"", nullptr};

// Before: l2, which this conversion writes disabled, was said to be switched off in 8.x.
inline const char kDialInText[] =
    "IFACES\r\n"
    FL_LAN
    FL_WAN4
    FL_L2
    "  l3 L2TPSERVER { LOCALIP 198.51.100.3 SRCIF wan PPP { IPPOOL { POOL 10.1.252.10-10.1.252.200 } } } "
    "10.1.252.1 255.255.255.255\r\n"
    "END\r\n"
    "RULES\r\n"
    "  NAME dial-in ALLOW l2, l3 10.1.0.0/16 lan 10.10.0.0/16 ALL\r\n"
    "END\r\n";
inline const char* const kDialInPresent[] = {
    "ERROR: l2: interface \"-wan\" names no interface or interface group that 9.x can hold; the entry is written "
    "disabled. -->",
    "WARNING: dial-in: source interface \"l2, l3\" is written as \"l3\". The interfaces this conversion writes "
    "disabled (see their ERRORs) are left out: \"l2\". -->",
    "<IPRule Name=\"dial-in\" Action=\"Allow\" LogEnabled=\"False\" SourceInterface=\"l3\"",
    nullptr};
inline const char* const kDialInAbsent[] = {"switched off in 8.x", "<InterfaceGroup ", nullptr};

// Before: a group of that server alone was said to have its members switched off in 8.x.
inline const char kDialInGroupText[] =
    "IFACES\r\n"
    FL_LAN
    FL_WAN4
    FL_L2
    "END\r\n"
    "IFACEGROUPS\r\n"
    "  dialers l2\r\n"
    "END\r\n";
inline const char* const kDialInGroupPresent[] = {
    "<InterfaceGroup Name=\"dialers\" Members=\"l2\" Equivalent=\"False\"  disabled=\"1\"",
    "WARNING: dialers: members \"l2\" all carry no traffic; the group is written disabled. The interfaces this "
    "conversion writes disabled (see their ERRORs) are left out: \"l2\". -->",
    nullptr};
inline const char* const kDialInGroupAbsent[] = {"switched off in 8.x", nullptr};

// Before: the Drop rule on a wildcard that matched nothing was said to let through now what it
// dropped.
inline const char kDropText[] =
    "IFACES\r\n"
    FL_LAN
    FL_DMZ
    "END\r\n"
    "RULES\r\n"
    "  NAME d1 DROP zz* 0.0.0.0/0 dmz 10.20.0.0/24 ALL\r\n"
    "END\r\n";
inline const char* const kDropPresent[] = {
    "ERROR: d1: source interface \"zz*\" names no interface or interface group that 9.x can hold; the entry is "
    "written disabled. -->",
    nullptr};
inline const char* const kDropAbsent[] = {"lets through", nullptr};

// Before: r3, the route to 10.99.0.0/16 and p3 named the switched-off lab (the validation
// disabled each); r4, p2 and the route to 10.98.0.0/16 lost their lists, r4 and p2 without a word.
inline const char kProxyArpText[] =
    "NETOBJECTS\r\n"
    "  srv 10.20.0.5\r\n"
    "  offer 10.10.0.0/16\r\n"
    "END\r\n"
    "IFACES\r\n"
    FL_LAN
    FL_DMZ
    FL_WAN6
    FL_REM_LAB
    "END\r\n"
    "DHCPRELAY\r\n"
    "  NAME r3 RELAY lan * srv offer ADDROUTE { PROXYARP lan, lab }\r\n"
    "  NAME r4 RELAY lan * srv offer ADDROUTE { PROXYARP *, -dmz }\r\n"
    "END\r\n"
    "ROUTES\r\n"
    "  dmz 10.99.0.0/16 10.20.0.254 PROXYARP lan, lab\r\n"
    "  dmz 10.98.0.0/16 10.20.0.254 PROXYARP *, -dmz\r\n"
    "END\r\n"
    "NATPOOL\r\n"
    "  NAME p2 IPRANGE 198.51.100.24-198.51.100.31 TYPE STATEFUL PROXYARP w*, -lan\r\n"
    "  NAME p3 IPRANGE 198.51.100.40-198.51.100.47 TYPE STATEFUL PROXYARP wan, lab\r\n"
    "END\r\n";
#define FL_FIXED_SET "; the 9.x set is fixed: tunnels and interfaces added later will not join it."
inline const char* const kProxyArpPresent[] = {
    "<DHCPRelay Name=\"r3\"",
    "ProxyARPInterfaces=\"lan\"",
    "WARNING: r3: ProxyARP list \"lan, lab\" is written as \"lan\"." FL_OFF_8X "\"lab\". -->",
    "WARNING: r4: ProxyARP list \"*, -dmz\" is written as the interfaces it matches now, \"lan, wan\"" FL_FIXED_SET
        FL_OFF_8X "\"lab\". -->",
    "ProxyARPInterfaces=\"lan,wan\"",
    "ProxyARPInterfaces=\"lan\" Interface=\"dmz\"",
    "ProxyARPInterfaces=\"lan,wan\" Interface=\"dmz\"",
    "ProxyARPInterfaces=\"wan\"",
    "WARNING: p2: ProxyARP list \"w*, -lan\" is written as the interfaces it matches now, \"wan\"" FL_FIXED_SET
        " -->",
    "WARNING: p3: ProxyARP list \"wan, lab\" is written as \"wan\"." FL_OFF_8X "\"lab\". -->",
    nullptr};
inline const char* const kProxyArpAbsent[] = {"unknown interface", "\"lan,lab\"", "\"wan,lab\"", nullptr};

// Before: f1 named the switched-off lab (the validation disabled it, and the OSPF routes to dcnet
// were no longer added to main); f2 lost its whole list.
inline const char kDynRoutingProxyArpText[] =
    "IFACES\r\n"
    FL_LAN
    FL_WAN4
    "  dmz BUILTIN { DRIVER \"e1000\" SLOT 6 } 10.20.0.1 10.20.0.255\r\n"
    FL_REM_LAB
    "END\r\n"
    "NETOBJECTS\r\n"
    "  dcnet 10.60.0.0/16\r\n"
    "END\r\n"
    "OSPFROUTER\r\n"
    "  NAME o1\r\n"
    "  ROUTERID 10.10.0.1\r\n"
    "  AREA backbone ID 0.0.0.0\r\n"
    "  IFACE lan AREA backbone NETWORK 10.10.0.0/16\r\n"
    "END\r\n"
    "DYNROUTINGPOLICY\r\n"
    "  FILTER FROMSYS o1 NAME f1 DESTNET dcnet\r\n"
    "  ACTION ADDROUTE main PROXYARP lan, lab\r\n"
    "  FILTER FROMSYS o1 NAME f2 DESTNET dcnet\r\n"
    "  ACTION ADDROUTE main PROXYARP *, -dmz\r\n"
    "END\r\n";
inline const char* const kDynRoutingProxyArpPresent[] = {
    "<DynamicRoutingRuleAddRoute Destination=\"main\" ProxyARPInterfaces=\"lan\" />",
    "WARNING: DYNROUTINGPOLICY FILTER f1 ADDROUTE: ProxyARP list \"lan, lab\" is written as \"lan\"." FL_OFF_8X
    "\"lab\". -->",
    "<DynamicRoutingRuleAddRoute Destination=\"main\" ProxyARPInterfaces=\"lan, wan\" />",
    "WARNING: DYNROUTINGPOLICY FILTER f2 ADDROUTE: ProxyARP list \"*, -dmz\" is written as the interfaces it matches "
    "now, \"lan, wan\"" FL_FIXED_SET FL_OFF_8X "\"lab\". -->",
    nullptr};
inline const char* const kDynRoutingProxyArpAbsent[] = {"cannot hold", "\"lan, lab\" />", nullptr};

#undef FL_FIXED_SET

// Before: the server's list named the switched-off lab, and the validation disabled the server.
inline const char kServerProxyArpText[] =
    "IFACES\r\n"
    FL_LAN
    FL_WAN6
    FL_REM_LAB
    "  ps PPTPSERVER { LOCALIP 198.51.100.2 SRCIF wan PROXYARP lan, lab PPP { IPPOOL { POOL 10.8.0.10-10.8.0.50 } } } "
    "10.8.0.1 10.8.0.255\r\n"
    "END\r\n";
inline const char* const kServerProxyArpPresent[] = {
    "ProxyARPInterfaces=\"lan\"",
    "WARNING: ps: ProxyARP list \"lan, lab\" is written as \"lan\"." FL_OFF_8X "\"lab\". -->", nullptr};
inline const char* const kServerProxyArpAbsent[] = {"\"lan,lab\"", nullptr};

// Before: the copy to the switched-off lab was written, and the validation disabled the rule
// with the copy to dmz.
inline const char kMultiplexText[] =
    "IFACES\r\n"
    FL_LAN
    FL_DMZ
    FL_REM_LAB
    "END\r\n"
    "RULES\r\n"
    "  NAME mux2 SAT lan 10.10.0.0/16 any 239.1.1.2 ALL MULTIPLEX { IFACE lab }, { IFACE dmz }\r\n"
    "  NAME mux3 SAT lan 10.10.0.0/16 any 239.1.1.3 ALL MULTIPLEX { IFACE lab }\r\n"
    "END\r\n";
inline const char* const kMultiplexPresent[] = {
    "MultiplexArgument=\"{dmz;}\"",
    "WARNING: mux2: multiplex targets \"{ IFACE lab }, { IFACE dmz }\" are written as \"{dmz;}\"." FL_OFF_8X
    "\"lab\". -->",
    "MultiplexArgument=\"{lab;}\"  disabled=\"1\"",
    "ERROR: mux3: multiplex targets \"{ IFACE lab }\" all go to interfaces that carry no traffic; the entry is "
    "written disabled." FL_OFF_8X "\"lab\". -->",
    nullptr};
inline const char* const kMultiplexAbsent[] = {"{lab;},{dmz;}", nullptr};

#undef FL_OFF_8X
#undef FL_LAN
#undef FL_DMZ
#undef FL_WAN4
#undef FL_WAN6
#undef FL_REM_LAB
#undef FL_L2

}  // namespace switched_off

inline const SwitchedOffCase kSwitchedOffCases[] = {
    {"PPPoE tunnel on a switched-off Ethernet", switched_off::kPppoeText, switched_off::kPppoePresent,
     switched_off::kPppoeAbsent,
     "INFO: PPPoETunnel dsl was disabled because it contains errors: In property EthernetInterface: Ethernet wan2 is "
     "disabled."},
    {"VLAN on a switched-off Ethernet, switched-off group", switched_off::kVlanText, switched_off::kVlanPresent,
     switched_off::kVlanAbsent,
     "INFO: VLAN v5 was disabled because it contains errors: In property Ethernet: Ethernet lab is disabled."},
    {"server the conversion disables", switched_off::kDialInText, switched_off::kDialInPresent,
     switched_off::kDialInAbsent},
    {"group of a server the conversion disables", switched_off::kDialInGroupText, switched_off::kDialInGroupPresent,
     switched_off::kDialInGroupAbsent},
    {"Drop on a wildcard that matched nothing", switched_off::kDropText, switched_off::kDropPresent,
     switched_off::kDropAbsent},
    {"proxy-ARP lists", switched_off::kProxyArpText, switched_off::kProxyArpPresent, switched_off::kProxyArpAbsent},
    {"a PPTP server's proxy-ARP list", switched_off::kServerProxyArpText, switched_off::kServerProxyArpPresent,
     switched_off::kServerProxyArpAbsent},
    {"dynamic routing actions' proxy-ARP lists", switched_off::kDynRoutingProxyArpText,
     switched_off::kDynRoutingProxyArpPresent, switched_off::kDynRoutingProxyArpAbsent},
    {"multiplex targets", switched_off::kMultiplexText, switched_off::kMultiplexPresent,
     switched_off::kMultiplexAbsent},
};

}  // namespace fltest
