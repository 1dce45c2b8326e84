// The section writers' side of the hostile-names check (HostileNamesTest.cpp): each function
// loads its section from the fake parser's records, named with the shared hostile texts
// (fltest::HostileTexts) or with plain names at the same places (fltest::PlainText), the
// hostile comment lines before every row, and writes it. Each lives beside the other tests of
// its section, whose record helpers it uses.
#pragma once

#include <string>

namespace hostilesections {

// What a section wrote: its XML and, where the row checks that the comment lines come back,
// its 8.x text.
struct Written {
    std::string xml;
    std::string text;
};

Written IPRules(bool hostile);       // rule names, receivers, NAT pools, SAT targets, Goto tables
Written LogReceivers(bool hostile);  // receivers, communities, exceptions' comments, group members
Written IPsecTunnels(bool hostile);  // tunnel names, local identities, DNS gateways, XAUTH users
Written IgmpSettings(bool hostile);  // interface names no interface has
Written Monitors(bool hostile);      // routing policies, alerts, link-monitor hosts, SNMP communities
Written Ospf(bool hostile);          // process, area and virtual-link names, router IDs, area IDs
Written RuleSets(bool hostile);      // access, pipe and IGMP rules, rule tables and Goto targets
Written Services(bool hostile);      // services, a group naming them, schedules, pipes
Written UserAuth(bool hostile);      // servers, secrets, databases, users, groups, realms, rules

// The key and the XAUTH password the IPsec tunnels' row plants.
inline constexpr const char* kTunnelKey = "planted-tunnel-key";
inline constexpr const char* kTunnelXauthPassword = "planted-xauth-pw";

}  // namespace hostilesections
