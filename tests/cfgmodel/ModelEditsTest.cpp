// Edits through the model's API, then the document's own 8.x text: it loads again (the parser
// takes it) and converts to the XML the edited document converts to, which the validation host
// reports on as on the untouched document's. An edit whose text the parser would refuse is
// refused with an error naming the limit or what depends on the entry, and leaves the document
// as it was.
#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgException.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/routing/CFWCfgOSPF.h"
#include "cfgmodel/vpn/CFWCfgPropLists.h"
#include "tests/support/TestDocument.h"
#include "validation/NodeEngineHost.h"

namespace {

constexpr const char* kDate = "2024-05-06 07:08";

// A tunnel with its proposal lists and key, and a rule that names a service.
constexpr const char* kVpnText =
    "NETOBJECTS\r\n"
    "  lannet  10.0.0.0/24\r\n"
    "  branchnet  10.1.0.0/24\r\n"
    "  branch-gw  203.0.113.9\r\n"
    "END\r\n"
    "IFACES\r\n"
    "  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.0.0.1 10.0.0.255\r\n"
    "  wan BUILTIN { DRIVER \"e1000\" SLOT 4 } 198.51.100.2 198.51.100.255\r\n"
    "END\r\n"
    "SERVICES\r\n"
    "  http    TCP DEST 80\r\n"
    "END\r\n"
    "RULES\r\n"
    "  NAME web ALLOW lan lannet wan 0.0.0.0/0 http\r\n"
    "END\r\n"
    "IPSEC\r\n"
    "  ALGORITHM aes CIPHER TYPE \"aes-cbc\" MIN_KEY_SIZE 128 MAX_KEY_SIZE 256 DEFAULT_KEY_SIZE 128\r\n"
    "  ALGORITHM sha HASH TYPE \"sha1\"\r\n"
    "  ALGORITHM hsha HMAC TYPE \"hmac-sha1-96\"\r\n"
    "  LIFE ike-life HARD 28800 0\r\n"
    "  LIFE esp-life SOFT 3000 0 HARD 3600 50000\r\n"
    "  PROPOSAL ike-aes IKE CIPHER aes HASH sha LIFE ike-life\r\n"
    "  PROPOSALLIST ike-list ike-aes\r\n"
    "  PROPOSAL esp-a ESP CIPHER aes HMAC hsha LIFE esp-life TUNNEL\r\n"
    "  PROPOSALLIST esp-list esp-a\r\n"
    "  AUTH site PSK { ASCII \"edit-test-key\" }\r\n"
    "  CONN branch LOCAL_NET lannet REMOTE_NET branchnet REMOTE_GW branch-gw IKEPROPLIST ike-list "
    "IPSECPROPLIST esp-list AUTH site\r\n"
    "END\r\n";

// A set held by a pattern of tunnel names, and rules on it and on the pattern itself.
constexpr const char* kPatternText =
    "IFACES\r\n"
    "  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.0.0.1 10.0.0.255\r\n"
    "  wan BUILTIN { DRIVER \"e1000\" SLOT 4 } 198.51.100.2 198.51.100.255\r\n"
    "END\r\n"
    "IPSEC\r\n"
    "  ALGORITHM aes CIPHER TYPE \"aes-cbc\"\r\n"
    "  ALGORITHM sha HASH TYPE \"sha1\"\r\n"
    "  ALGORITHM hsha HMAC TYPE \"hmac-sha1-96\"\r\n"
    "  LIFE ike-life HARD 28800 0\r\n"
    "  LIFE esp-life HARD 3600 50000\r\n"
    "  PROPOSAL ike-aes IKE CIPHER aes HASH sha LIFE ike-life\r\n"
    "  PROPOSALLIST ike-list ike-aes\r\n"
    "  PROPOSAL esp-aes ESP CIPHER aes HMAC hsha LIFE esp-life TUNNEL\r\n"
    "  PROPOSALLIST esp-list esp-aes\r\n"
    "  AUTH br-psk PSK { ASCII \"edit-test-key\" }\r\n"
    "  CONN br-east LOCAL_NET 10.0.0.0/24 REMOTE_NET 172.16.1.0/24 REMOTE_GW 203.0.113.21 IKEPROPLIST ike-list "
    "IPSECPROPLIST esp-list AUTH br-psk\r\n"
    "  CONN br-west LOCAL_NET 10.0.0.0/24 REMOTE_NET 172.16.2.0/24 REMOTE_GW 203.0.113.22 IKEPROPLIST ike-list "
    "IPSECPROPLIST esp-list AUTH br-psk\r\n"
    "END\r\n"
    "IFACEGROUPS\r\n"
    "  branches  vpn:br-*\r\n"
    "END\r\n"
    "RULES\r\n"
    "  NAME from-set ALLOW branches 172.16.0.0/12 lan 10.0.0.0/24 ALL\r\n"
    "  NAME from-pattern ALLOW vpn:br-* 172.16.0.0/12 lan 10.0.0.0/24 ALL\r\n"
    "END\r\n";

// An interface named by its DHCP client's addresses, and rules that name them.
constexpr const char* kDhcpText =
    "IFACES\r\n"
    "  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.0.0.1 10.0.0.255\r\n"
    "  wan DHCPCLIENT { ENABLED YES AUTONAMES TRUE AUTOGWNAME TRUE DNSNAME1 wan_dns } BUILTIN { DRIVER \"e1000\" SLOT 4 } 0.0.0.0 0.0.0.0\r\n"
    "END\r\n"
    "RULES\r\n"
    "  NAME out NAT lan 10.0.0.0/24 wan 0.0.0.0/0 ALL\r\n"
    "  NAME in ALLOW wan 0.0.0.0/0 core ip_wan ALL\r\n"
    "  NAME peers ALLOW wan wannet lan 10.0.0.0/24 ALL\r\n"
    "END\r\n";

// A PPPoE tunnel whose address the parser names after it.
constexpr const char* kPppoeText =
    "IFACES\r\n"
    "  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.0.0.1 10.0.0.255\r\n"
    "  wan BUILTIN { DRIVER \"e1000\" SLOT 4 } 198.51.100.2 198.51.100.255\r\n"
    "  dsl PPPOE { PHYSIFACE wan AUTHTYPE NOAUTH AUTONAMES yes } 0.0.0.0 0.0.0.0\r\n"
    "END\r\n"
    "RULES\r\n"
    "  NAME in ALLOW dsl 0.0.0.0/0 core ip_dsl ALL\r\n"
    "END\r\n";

// Interface lines that name the objects they fill: a DHCP client's every name, PPPoE and PPTP
// DNS names, PPTP NBNS names. The parser makes the objects the lines name (0.0.0.0), but for
// the DHCP client's gateway, a network object of its own.
constexpr const char* kFilledNamesText =
    "NETOBJECTS\r\n"
    "  office_net 10.0.0.0/24\r\n"
    "  gw_wan 192.0.2.254\r\n"
    "END\r\n"
    "IFACES\r\n"
    "  inside BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.10.0.1 10.10.255.255\r\n"
    "  outside BUILTIN { DRIVER \"e1000\" SLOT 4 } 203.0.113.2 203.0.113.255\r\n"
    "  wan DHCPCLIENT { ENABLED yes IPNAME ip_w BRNAME br_w NETNAME net_w GWNAME gw_wan DNSNAME1 dns1_wan "
    "DNSNAME2 dns2_wan } BUILTIN { DRIVER \"e1000\" SLOT 5 } 0.0.0.0 0.0.0.0\r\n"
    "  dsl PPPOE { PHYSIFACE outside USERNAME \"u\" PASSWORD \"p\" AUTHTYPE PAP IPNAME ip_dsl DNSNAME1 dns1_dsl "
    "DNSNAME2 dns2_dsl } ip_dsl 0.0.0.0\r\n"
    "  vpn PPTP { REMOTEGW 198.51.100.7 USERNAME \"u\" PASSWORD \"p\" AUTHTYPE MSCHAPV2 IPNAME ip_vpn DNSNAME1 "
    "dns1_vpn DNSNAME2 dns2_vpn NBNSNAME1 nb1_vpn NBNSNAME2 nb2_vpn } 0.0.0.0 0.0.0.0\r\n"
    "END\r\n"
    "SERVICES\r\n"
    "  web TCP DEST 443\r\n"
    "END\r\n"
    "RULES\r\n"
    "  NAME r1 ALLOW inside office_net outside 0.0.0.0/0 web\r\n"
    "END\r\n";

// Lines that name an object wan's AUTONAMES make (ip_wan) in other letters.
constexpr const char* kSpelledAutoNameText =
    "NETOBJECTS\r\n"
    "  office_net 10.0.0.0/24\r\n"
    "END\r\n"
    "IFACES\r\n"
    "  inside BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.10.0.1 10.10.255.255\r\n"
    "  wan DHCPCLIENT { ENABLED yes AUTONAMES yes } BUILTIN { DRIVER \"e1000\" SLOT 5 } 0.0.0.0 0.0.0.0\r\n"
    "  wan2 DHCPCLIENT { ENABLED yes DNSNAME1 IP_WAN } BUILTIN { DRIVER \"e1000\" SLOT 6 } 0.0.0.0 0.0.0.0\r\n"
    "  dsl PPPOE { PHYSIFACE inside USERNAME \"u\" PASSWORD \"p\" AUTHTYPE PAP IPNAME ip_dsl DNSNAME1 IP_WAN } ip_dsl "
    "0.0.0.0\r\n"
    "END\r\n"
    "SERVICES\r\n"
    "  web TCP DEST 443\r\n"
    "END\r\n"
    "RULES\r\n"
    "  NAME r1 ALLOW inside office_net wan 0.0.0.0/0 web\r\n"
    "END\r\n";

// Two interfaces whose AUTONAMES make one name: ip_lannet (lannet's address, ip_lan's network).
constexpr const char* kSharedAutoNameText =
    "IFACES\r\n"
    "  inside BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.10.0.1 10.10.255.255\r\n"
    "  lannet DHCPCLIENT { ENABLED yes AUTONAMES yes } BUILTIN { DRIVER \"e1000\" SLOT 5 } 0.0.0.0 0.0.0.0\r\n"
    "  ip_lan DHCPCLIENT { ENABLED yes AUTONAMES yes } BUILTIN { DRIVER \"e1000\" SLOT 6 } 0.0.0.0 0.0.0.0\r\n"
    "END\r\n"
    "RULES\r\n"
    "  NAME r1 ALLOW inside 10.10.0.0/16 lannet 0.0.0.0/0 ALL\r\n"
    "END\r\n";

// Names a renamed interface may meet: interfaces, a group, a network object and a service;
// wan's DHCP client names its addresses after it, and a rule names one of them.
constexpr const char* kNamesText =
    "NETOBJECTS\r\n"
    "  hosts  10.0.0.0/24\r\n"
    "  ip_uplink  192.0.2.10\r\n"
    "END\r\n"
    "IFACES\r\n"
    "  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.0.0.1 10.0.0.255\r\n"
    "  dmz BUILTIN { DRIVER \"e1000\" SLOT 5 } 10.3.0.1 10.3.0.255\r\n"
    "  wan DHCPCLIENT { ENABLED YES AUTONAMES TRUE AUTOGWNAME TRUE } BUILTIN { DRIVER \"e1000\" SLOT 4 } 0.0.0.0 0.0.0.0\r\n"
    "END\r\n"
    "IFACEGROUPS\r\n"
    "  inside  lan, dmz\r\n"
    "END\r\n"
    "SERVICES\r\n"
    "  http    TCP DEST 80\r\n"
    "END\r\n"
    "RULES\r\n"
    "  NAME out NAT inside hosts wan 0.0.0.0/0 ALL\r\n"
    "  NAME in ALLOW wan 0.0.0.0/0 core ip_wan http\r\n"
    "  NAME web ALLOW wan 0.0.0.0/0 dmz ip_uplink http\r\n"
    "END\r\n";

// One entry of each kind the parser keeps under one set of names (an interface, a group, network
// objects, services, log receivers), and a rule that names an object and a service.
constexpr const char* kSharedNamesText =
    "NETOBJECTS\r\n"
    "  lan_net 10.0.0.0/24\r\n"
    "  old 10.9.9.9\r\n"
    "END\r\n"
    "IFACES\r\n"
    "  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.0.0.1 10.0.0.255\r\n"
    "  wan BUILTIN { DRIVER \"e1000\" SLOT 4 } 198.51.100.2 198.51.100.255\r\n"
    "END\r\n"
    "IFACEGROUPS\r\n"
    "  inside  lan\r\n"
    "END\r\n"
    "SERVICES\r\n"
    "  https TCP DEST 443\r\n"
    "  ssh TCP DEST 22\r\n"
    "END\r\n"
    "LOGHOSTS\r\n"
    "  NAME fwlog1 SYSLOG 10.0.0.9 { FACILITY local3 PORT 514 }\r\n"
    "  NAME alarm1 SYSLOG 10.0.0.10 { FACILITY local3 PORT 514 }\r\n"
    "END\r\n"
    "RULES\r\n"
    "  NAME admin ALLOW lan lan_net wan old ssh\r\n"
    "END\r\n";

// Two processes: "hq" with a virtual link through its area "far", "branch" with one interface.
constexpr const char* kOspfText =
    "IFACES\r\n"
    "  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.0.0.1 10.0.0.255\r\n"
    "  wan BUILTIN { DRIVER \"e1000\" SLOT 4 } 10.2.0.1 10.2.0.255\r\n"
    "  dmz BUILTIN { DRIVER \"e1000\" SLOT 5 } 10.3.0.1 10.3.0.255\r\n"
    "  ext BUILTIN { DRIVER \"e1000\" SLOT 6 } 10.4.0.1 10.4.0.255\r\n"
    "END\r\n"
    "OSPFROUTER\r\n"
    "  NAME hq\r\n"
    "  ROUTERID 10.1.1.1\r\n"
    "  AREA backbone ID 0.0.0.0\r\n"
    "  AREA far ID 0.0.0.4\r\n"
    "  IFACE lan AREA backbone\r\n"
    "  IFACE wan AREA backbone\r\n"
    "  IFACE dmz AREA far\r\n"
    "  VLINK v1 TRANSITAREA far NEIGHBORID 10.1.1.9\r\n"
    "END\r\n"
    "OSPFROUTER\r\n"
    "  NAME branch\r\n"
    "  ROUTERID 10.5.0.1\r\n"
    "  AREA edge ID 0.0.0.8\r\n"
    "  IFACE ext AREA edge\r\n"
    "END\r\n";

// A PPPoE tunnel over a VLAN, which 9.x cannot hold: its PHYSIFACE is kept as written.
constexpr const char* kPppoeOverVlanText =
    "IFACES\r\n"
    "  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.0.0.1 10.0.0.255\r\n"
    "  wan BUILTIN { DRIVER \"e1000\" SLOT 4 } 198.51.100.2 198.51.100.255\r\n"
    "END\r\n"
    "VLAN\r\n"
    "  v7 wan 7 10.57.0.1 10.57.0.255\r\n"
    "END\r\n"
    "IFACES\r\n"
    "  dsl PPPOE { PHYSIFACE v7 AUTHTYPE NOAUTH IPNAME ip_dsl } ip_dsl 0.0.0.0\r\n"
    "END\r\n"
    "RULES\r\n"
    "  NAME out NAT lan 10.0.0.0/24 dsl 0.0.0.0/0 ALL\r\n"
    "END\r\n";

// Two interfaces a pattern "w*, -lan" matches, an OSPF process, and the block given: a holder
// of a proxy-ARP list written as that pattern.
std::string ProxyArpText(const char* holder)
{
    return std::string("NETOBJECTS\r\n"
                       "  srv 10.0.0.5\r\n"
                       "  offer 10.0.0.0/24\r\n"
                       "  dcnet 10.60.0.0/16\r\n"
                       "END\r\n"
                       "IFACES\r\n"
                       "  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.0.0.1 10.0.0.255\r\n"
                       "  wan BUILTIN { DRIVER \"e1000\" SLOT 4 } 198.51.100.2 198.51.100.255\r\n"
                       "  wan2 BUILTIN { DRIVER \"e1000\" SLOT 5 } 203.0.113.2 203.0.113.255\r\n"
                       "END\r\n"
                       "OSPFROUTER\r\n"
                       "  NAME o1\r\n"
                       "  ROUTERID 10.0.0.1\r\n"
                       "  AREA backbone ID 0.0.0.0\r\n"
                       "  IFACE lan AREA backbone NETWORK 10.0.0.0/24\r\n"
                       "END\r\n") +
           holder;
}

CFWCfgItem* EntryIn(CFWCfg& doc, const char* section, const char* entry)
{
    CFWCfgSect* found = doc.FindSection(section);
    if (!found) {
        for (int i = 0; !found && i < doc.GetSectionCount(); ++i)
            found = doc.GetSection(i)->FindSubSect(section);
    }
    for (int i = 0; found && i < found->GetSubSectCount() && !found->FindItem(entry); ++i) {
        if (CFWCfgItem* inside = found->GetSubSect(i)->FindItem(entry))
            return inside;
    }
    return found ? found->FindItem(entry) : nullptr;
}

// The OSPF interface of that name in that process and area.
CFWCfgItem* OspfIface(CFWCfg& doc, const char* process, const char* area, const char* name)
{
    auto* ospf = dynamic_cast<CFWCfgOSPFSect*>(doc.FindSection("OSPF"));
    CFWCfgOSPFASSect* found = ospf ? ospf->FindProcess(process) : nullptr;
    CFWCfgOSPFAreaSect* inArea = found ? found->FindArea(area) : nullptr;
    CFWCfgItem* entry = inArea ? inArea->FindInterface(name) : nullptr;
    EXPECT_NE(nullptr, entry) << process << " " << area << " " << name;
    return entry;
}

// The number of the first line where the texts differ, or 0: the texts hold a key, so neither
// is printed.
size_t FirstDifferingLine(const std::string& a, const std::string& b)
{
    std::istringstream left(a), right(b);
    std::string l, r;
    for (size_t line = 1;; ++line) {
        const bool more = static_cast<bool>(std::getline(left, l));
        const bool moreRight = static_cast<bool>(std::getline(right, r));
        if (!more && !moreRight)
            return 0;
        if (more != moreRight || l != r)
            return line;
    }
}

// Messages name a route by the line it was read from, which differs in the text written back.
std::string WithoutLineNumbers(const std::string& xml)
{
    static const std::regex line(R"(\(line [0-9]+\))");
    return std::regex_replace(xml, line, "(line)");
}

std::string InCapitals(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Rename(CFWCfgItem* entry, const char* name)
{
    entry->SetName(name);
    return entry->GetName().Str();
}

struct Edit {
    const char* what;
    const char* text;
    // The edit on the loaded document; it may throw the model's refusal.
    std::function<void(CFWCfg&)> edit;
    const char* refusal;  // the refusal's text; empty when the edit is made
    const char* warnings = "";  // the WARNING texts the edit files, one a line
};

TEST(ModelEdits, EveryEditLeavesATextThatLoadsAndConvertsAlike)
{
    const std::string name32(32, 'k');
    const std::string name31 = "s" + std::string(30, 'v');
    const std::string name33(33, 's');
    // Names an interface's auto names ("ip_<name>") or a key's numbered AUTH name ("<name>_0")
    // fit or not.
    const std::string name28 = "u" + std::string(27, 'p');
    const std::string name29 = "u" + std::string(28, 'p');
    const std::string name30 = "k" + std::string(29, 'e');
    // A tunnel's own local ID is named "loc_id_<name>".
    const std::string name24 = "t" + std::string(23, 'n');
    const std::string name25 = "t" + std::string(24, 'n');
    // The key names the tunnel's own local ID: the tunnel writes an AUTH line of its own for it.
    std::string localIdText = kVpnText;
    const std::string plainAuth = "  AUTH site PSK { ASCII \"edit-test-key\" }";
    localIdText.replace(localIdText.find(plainAuth), plainAuth.size(),
                        "  ID hq-id IP \"192.0.2.1\"\r\n  AUTH site PSK { ASCII \"edit-test-key\" LOCAL_ID hq-id }");
    auto autoNameTooLong = [&](const char* iface) {
        return std::string("Interface ") + iface + " renamed " + name29 + " would name an address object ip_" + name29 +
               ", longer than the 31 characters of a name.";
    };
    const std::string wanTooLong = autoNameTooLong("wan");
    const std::string dslTooLong = autoNameTooLong("dsl");
    const std::string localIdTooLong = "Interface branch renamed " + name25 + " would name its local ID loc_id_" +
                                       name25 + ", longer than the 31 characters of a name.";
    const std::string keyTooLong = "The name of a Pre-Shared Key can not exceed 29 characters in length while tunnel "
                                   "branch names it with a local ID or an ID list (its AUTH line names the key " +
                                   name30 + "_0).";
    const std::string relayText =
        ProxyArpText("DHCPRELAY\r\n  NAME r1 RELAY lan * srv offer ADDROUTE { PROXYARP w*, -lan }\r\nEND\r\n");
    const std::string routeText = ProxyArpText("ROUTES\r\n  lan 10.99.0.0/16 10.0.0.254 PROXYARP w*, -lan\r\nEND\r\n");
    const std::string poolText = ProxyArpText(
        "NATPOOL\r\n  NAME p1 IPRANGE 198.51.100.24-198.51.100.31 TYPE STATEFUL PROXYARP w*, -lan\r\nEND\r\n");
    const std::string addRouteText = ProxyArpText("DYNROUTINGPOLICY\r\n"
                                                  "  FILTER FROMSYS o1 NAME f1 DESTNET dcnet\r\n"
                                                  "  ACTION ADDROUTE main PROXYARP w*, -lan\r\n"
                                                  "END\r\n");
    const auto renameWan = [](CFWCfg& doc) { EXPECT_EQ("uplink", Rename(doc.FindInterface("wan"), "uplink")); };
    std::vector<Edit> edits = {
        {"a key renamed past what a tunnel's AUTH can name", kVpnText,
         [&](CFWCfg& doc) { Rename(EntryIn(doc, "PSK", "site"), name32.c_str()); },
         "The name of a Pre-Shared Key can not exceed 31 characters in length."},
        {"a key renamed to the longest name AUTH takes", kVpnText,
         [&](CFWCfg& doc) { EXPECT_EQ(name31, Rename(EntryIn(doc, "PSK", "site"), name31.c_str())); }, ""},
        {"a proposal list renamed past what a tunnel can name", kVpnText,
         [&](CFWCfg& doc) {
             static_cast<CFWCfgPropListBase*>(EntryIn(doc, "IPSEC_PROPLISTS", "esp-list"))->RenameList(name32.c_str());
         },
         "The name of a Proposal List can not exceed 31 characters in length."},
        {"a service renamed past what a rule can name", kVpnText,
         [&](CFWCfg& doc) { Rename(EntryIn(doc, "SERVICES", "http"), name33.c_str()); },
         "The name of a service can not exceed 31 characters in length."},
        {"a service renamed to the longest name a rule takes", kVpnText,
         [&](CFWCfg& doc) { EXPECT_EQ(name31, Rename(EntryIn(doc, "SERVICES", "http"), name31.c_str())); }, ""},
        {"an interface whose DHCP client names its addresses renamed", kDhcpText,
         [](CFWCfg& doc) { EXPECT_EQ("outside", Rename(EntryIn(doc, "IFACES", "wan"), "outside")); }, ""},
        {"a PPPoE tunnel that names its address renamed", kPppoeText,
         [](CFWCfg& doc) { EXPECT_EQ("isp", Rename(EntryIn(doc, "PPPOEIFACES", "dsl"), "isp")); }, ""},
        // Renamed, a line refreshes the comments of the objects it names, and renames none: the
        // object keeps the letters AUTONAMES gave it.
        {"an interface whose DHCP line names another line's AUTONAMES object in other letters renamed",
         kSpelledAutoNameText,
         [](CFWCfg& doc) { EXPECT_EQ("wanz", Rename(EntryIn(doc, "IFACES", "wan2"), "wanz")); }, ""},
        {"a PPPoE tunnel whose line names another line's AUTONAMES object in other letters renamed",
         kSpelledAutoNameText,
         [](CFWCfg& doc) { EXPECT_EQ("isp", Rename(EntryIn(doc, "PPPOEIFACES", "dsl"), "isp")); }, ""},
        // Refused before anything changes, though the refusal is the object's rename.
        {"an interface whose AUTONAMES object another interface's AUTONAMES make too renamed", kSharedAutoNameText,
         [](CFWCfg& doc) { Rename(EntryIn(doc, "IFACES", "lannet"), "lan2"); },
         "Interface ip_lan names ip_lannet by AUTONAMES: its 8.x text cannot name it ip_lan2."},
        {"a tunnel a set's pattern holds renamed out of it", kPatternText,
         [](CFWCfg& doc) { EXPECT_EQ("hq-east", Rename(EntryIn(doc, "VPNIFACES", "br-east"), "hq-east")); }, "",
         "branches: hq-east, renamed, no longer matches the pattern vpn:br-* and leaves the set\n"
         "vpn:br-*: hq-east, renamed, no longer matches the pattern vpn:br-* and leaves the set\n"},
        {"the last interface of a process deleted", kOspfText,
         [](CFWCfg& doc) { OspfIface(doc, "branch", "edge", "ext")->Delete(); },
         "OSPF interface ext is the last interface of OSPF process \"branch\", which needs one; it is not deleted."},
        {"the last interface of an area a virtual link transits deleted", kOspfText,
         [](CFWCfg& doc) { OspfIface(doc, "hq", "far", "dmz")->Delete(); },
         "OSPF interface dmz is the last interface of area \"far\", which virtual link v1 transits; it is not "
         "deleted."},
        {"an interface of an area that keeps another deleted", kOspfText,
         [](CFWCfg& doc) { OspfIface(doc, "hq", "backbone", "wan")->Delete(); }, ""},

        // Proxy-ARP lists read from a pattern: after a rename the list holds what the pattern
        // matches, as the 8.x text read again does.
        {"a DHCP relay's proxy-ARP pattern with an interface renamed out of it",
         relayText.c_str(), renameWan, "",
         "r1: uplink, renamed, no longer matches the pattern w*, -lan and leaves the ProxyARP list\n"},
        {"a route's proxy-ARP pattern with an interface renamed out of it", routeText.c_str(), renameWan, "",
         "route lan 10.99.0.0/16 (line 18): uplink, renamed, no longer matches the pattern w*, -lan and leaves the "
         "ProxyARP list\n"},
        {"a NAT pool's proxy-ARP pattern with an interface renamed out of it", poolText.c_str(), renameWan, "",
         "p1: uplink, renamed, no longer matches the pattern w*, -lan and leaves the ProxyARP list\n"},
        {"a dynamic routing action's proxy-ARP pattern with an interface renamed out of it", addRouteText.c_str(),
         renameWan, "",
         "DYNROUTINGPOLICY FILTER f1 ADDROUTE: uplink, renamed, no longer matches the pattern w*, -lan and leaves "
         "the ProxyARP list\n"},
        // A PPPoE tunnel's PHYSIFACE kept as written follows the interface it names.
        {"the VLAN a PPPoE tunnel's kept PHYSIFACE names renamed", kPppoeOverVlanText,
         [](CFWCfg& doc) { EXPECT_EQ("dsl-vlan", Rename(doc.FindInterface("v7"), "dsl-vlan")); }, ""},

        // Renames the 8.x text cannot hold: the parser keeps interfaces, groups, network objects
        // and services under one set of names of 31 characters, reads a name up to a blank, and
        // makes auto names and numbered AUTH names after the entry's name.
        {"an interface renamed to another interface's name", kNamesText,
         [](CFWCfg& doc) { Rename(EntryIn(doc, "IFACES", "lan"), "DMZ"); },
         "The name \"DMZ\" is already in use by another item."},
        {"an interface renamed to a group's name", kNamesText,
         [](CFWCfg& doc) { Rename(EntryIn(doc, "IFACES", "lan"), "inside"); },
         "The name \"inside\" is already in use by another item."},
        {"an interface renamed to a network object's name", kNamesText,
         [](CFWCfg& doc) { Rename(EntryIn(doc, "IFACES", "lan"), "hosts"); },
         "The name \"hosts\" is already in use by another item."},
        {"an interface renamed to a service's name", kNamesText,
         [](CFWCfg& doc) { Rename(EntryIn(doc, "IFACES", "dmz"), "http"); },
         "The name \"http\" is already in use by another item."},
        {"a group renamed to an interface's name", kNamesText,
         [](CFWCfg& doc) { Rename(EntryIn(doc, "IFACEGROUPS", "inside"), "wan"); },
         "The name \"wan\" is already in use by another item."},
        {"an interface renamed past what a rule can name", kNamesText,
         [&](CFWCfg& doc) { Rename(EntryIn(doc, "IFACES", "lan"), name32.c_str()); },
         "The name of a interface can not exceed 31 characters in length."},
        {"an interface renamed to a name with a blank", kNamesText,
         [](CFWCfg& doc) { Rename(EntryIn(doc, "IFACES", "lan"), "la n"); },
         "The name \"la n\" contains invalid characters."},
        {"an interface renamed to a name that begins with a digit", kNamesText,
         [](CFWCfg& doc) { Rename(EntryIn(doc, "IFACES", "lan"), "2lan"); },
         "The name \"2lan\" has to begin with a letter."},
        {"an interface whose DHCP client names its addresses renamed onto an object's name", kNamesText,
         [](CFWCfg& doc) { Rename(EntryIn(doc, "IFACES", "wan"), "uplink"); },
         "Interface wan renamed uplink would name an address object ip_uplink, a name already in use by another "
         "item."},
        {"an interface whose DHCP client names its addresses renamed past what they can hold", kNamesText,
         [&](CFWCfg& doc) { Rename(EntryIn(doc, "IFACES", "wan"), name29.c_str()); },
         wanTooLong.c_str()},
        {"an interface whose DHCP client names its addresses renamed to the longest name they hold", kNamesText,
         [&](CFWCfg& doc) { EXPECT_EQ(name28, Rename(EntryIn(doc, "IFACES", "wan"), name28.c_str())); }, ""},
        {"an interface whose DHCP client names its addresses renamed in another letter case", kNamesText,
         [](CFWCfg& doc) { EXPECT_EQ("WAN", Rename(EntryIn(doc, "IFACES", "wan"), "WAN")); }, ""},
        {"a PPPoE tunnel that names its address renamed past what the address can hold", kPppoeText,
         [&](CFWCfg& doc) { Rename(EntryIn(doc, "PPPOEIFACES", "dsl"), name29.c_str()); },
         dslTooLong.c_str()},
        {"a key a tunnel names with a local ID renamed past what its AUTH line can name", localIdText.c_str(),
         [&](CFWCfg& doc) { Rename(EntryIn(doc, "PSK", "site"), name30.c_str()); },
         keyTooLong.c_str()},
        {"a key a tunnel names with a local ID renamed to the longest name its AUTH line takes", localIdText.c_str(),
         [&](CFWCfg& doc) { EXPECT_EQ(name29, Rename(EntryIn(doc, "PSK", "site"), name29.c_str())); }, ""},
        {"a tunnel with a local ID renamed past what its ID line can name", localIdText.c_str(),
         [&](CFWCfg& doc) { Rename(EntryIn(doc, "VPNIFACES", "branch"), name25.c_str()); }, localIdTooLong.c_str()},
        {"a tunnel with a local ID renamed to the longest name its ID line takes", localIdText.c_str(),
         [&](CFWCfg& doc) { EXPECT_EQ(name24, Rename(EntryIn(doc, "VPNIFACES", "branch"), name24.c_str())); }, ""},
        // A line that begins with END ends the section; an interface reference reads no dot.
        {"an interface renamed to END", kNamesText, [](CFWCfg& doc) { Rename(EntryIn(doc, "IFACES", "lan"), "END"); },
         "The name \"END\" is a reserved word."},
        {"a group renamed to END", kNamesText,
         [](CFWCfg& doc) { Rename(EntryIn(doc, "IFACEGROUPS", "inside"), "end"); },
         "The name \"end\" is a reserved word."},
        {"an interface a rule names renamed to a dotted name", kNamesText,
         [](CFWCfg& doc) { Rename(EntryIn(doc, "IFACES", "dmz"), "my.wan"); },
         "The name \"my.wan\" contains invalid characters."},
        // The parser keeps IKE and IPsec lists under one set of names, and writes their
        // proposals under names made after them.
        {"an IPsec proposal list renamed to the IKE list's name", kVpnText,
         [](CFWCfg& doc) {
             static_cast<CFWCfgPropListBase*>(EntryIn(doc, "IPSEC_PROPLISTS", "esp-list"))->RenameList("IKE-LIST");
         },
         "The name \"IKE-LIST\" is already in use by another item."},
    };
    // The objects an interface line names and fills (the parser makes them for the line): a
    // rename reaches the line in both outputs, or the line names an object that is gone. An
    // object the line names only by a name it makes (AUTONAMES, AUTOGWNAME) keeps its name.
    struct FilledObject {
        const char* object;
        const char* field;
        const char* text;
    };
    const FilledObject filled[] = {
        {"ip_w", "a DHCP client's IPNAME", kFilledNamesText},
        {"br_w", "a DHCP client's BRNAME", kFilledNamesText},
        {"net_w", "a DHCP client's NETNAME", kFilledNamesText},
        {"gw_wan", "a DHCP client's GWNAME (a network object of the text)", kFilledNamesText},
        {"dns1_wan", "a DHCP client's DNSNAME1", kFilledNamesText},
        {"dns2_wan", "a DHCP client's DNSNAME2", kFilledNamesText},
        {"dns1_dsl", "a PPPoE tunnel's DNSNAME1", kFilledNamesText},
        {"dns2_dsl", "a PPPoE tunnel's DNSNAME2", kFilledNamesText},
        {"dns1_vpn", "a PPTP client's DNSNAME1", kFilledNamesText},
        {"dns2_vpn", "a PPTP client's DNSNAME2", kFilledNamesText},
        {"nb1_vpn", "a PPTP client's NBNSNAME1", kFilledNamesText},
        {"nb2_vpn", "a PPTP client's NBNSNAME2", kFilledNamesText},
        {"wan_dns", "a DHCP client's DNSNAME1 beside AUTONAMES", kDhcpText},
    };
    std::deque<std::string> rowTexts;  // what the generated rows point to
    auto keep = [&](std::string text) { return rowTexts.emplace_back(std::move(text)).c_str(); };
    for (const FilledObject& row : filled) {
        // Another name, and the same name in other letters: the parser names the object it
        // makes as the line writes it.
        for (const std::string& name : {std::string("renamed_") + row.object, InCapitals(row.object)}) {
            const char* object = row.object;
            edits.push_back({keep(std::string("the object ") + row.field + " names renamed to " + name), row.text,
                             [object, name](CFWCfg& doc) {
                                 EXPECT_EQ(name, Rename(EntryIn(doc, "NETOBJECTS", object), name.c_str()));
                             },
                             ""});
        }
    }
    // An interface's rename renames the objects its AUTONAMES make, and a name of the line that
    // names one of them follows.
    std::string autoNamedDnsText = kDhcpText;
    autoNamedDnsText.replace(autoNamedDnsText.find("DNSNAME1 wan_dns"), 16, "DNSNAME1 wan_dns DNSNAME2 br_wan");
    edits.push_back({"an interface whose DHCP client's DNSNAME2 names an object its AUTONAMES make renamed",
                     keep(autoNamedDnsText),
                     [](CFWCfg& doc) { EXPECT_EQ("outside", Rename(EntryIn(doc, "IFACES", "wan"), "outside")); }, ""});
    struct DerivedObject {
        const char* object;
        const char* text;
        const char* iface;
        const char* keyword;
    };
    const DerivedObject derived[] = {
        {"ip_wan", kDhcpText, "wan", "AUTONAMES"},   {"br_wan", kDhcpText, "wan", "AUTONAMES"},
        {"wannet", kDhcpText, "wan", "AUTONAMES"},   {"gw-world", kDhcpText, "wan", "AUTOGWNAME"},
        {"ip_dsl", kPppoeText, "dsl", "AUTONAMES"},
    };
    for (const DerivedObject& row : derived) {
        // Its own name in other letters is not the name the line makes either.
        for (const std::string& name : {std::string("other_name"), InCapitals(row.object)}) {
            const std::string object = row.object;
            edits.push_back({keep("the object " + object + " that " + row.keyword + " names renamed to " + name),
                             row.text,
                             [object, name](CFWCfg& doc) { Rename(EntryIn(doc, "NETOBJECTS", object.c_str()), name.c_str()); },
                             keep(std::string("Interface ") + row.iface + " names " + object + " by " + row.keyword +
                                  ": its 8.x text cannot name it " + name + ".")});
        }
    }
    // Network objects, services and log receivers take the names the parser reads for them:
    // each shape the 8.x text cannot hold is refused, with the interfaces' texts.
    struct SharedKind {
        const char* section;
        const char* entry;
        const char* label;
        const char* takenName;  // another entry's name, in another case
        bool firstOnLine;       // its line begins with its name: END and REM end or disable it
        const char* warnedWord; // a reserved word the parser only warns about where the name stands
    };
    const SharedKind kinds[] = {
        // "any" is a name here, though the document has an interface of that name.
        {"NETOBJECTS", "old", "networkobject", "LAN_NET", true, "any"},
        {"SERVICES", "ssh", "service", "HTTPS", true, "proto"},
        // NAME comes first on the line.
        {"LOGHOSTS", "alarm1", "receiver", "FWLOG1", false, "end"},
    };
    const std::string name4000 = "n" + std::string(3999, 'm');
    for (const SharedKind& kind : kinds) {
        const std::string badChars = " contains invalid characters.";
        const std::string used = " is already in use by another item.";
        const std::string tooLong = std::string("The name of a ") + kind.label + " can not exceed 31 characters in length.";
        std::vector<std::pair<std::string, std::string>> refused = {
            {name4000, tooLong},
            {name32, tooLong},
            {"al arm", "The name \"al arm\"" + badChars},
            {"al\tarm", "The name \"al\tarm\"" + badChars},
            {"al\rarm", "The name \"al\rarm\"" + badChars},
            {"al\narm", "The name \"al\narm\"" + badChars},
            {"al\"arm", "The name \"al\"arm\"" + badChars},
            {"al#arm", "The name \"al#arm\"" + badChars},
            {"al{arm", "The name \"al{arm\"" + badChars},
            {"al,arm", "The name \"al,arm\"" + badChars},
            {"", std::string("The name of this ") + kind.label + " has to be specified."},
            {"9arm", "The name \"9arm\" has to begin with a letter."},
            {"_arm", "The name \"_arm\" has to begin with a letter."},
            {kind.takenName, "The name \"" + std::string(kind.takenName) + "\"" + used},
            {"Lan", "The name \"Lan\"" + used},
            {"INSIDE", "The name \"INSIDE\"" + used},
            // The parser's own log receivers and interface.
            {"ALL", std::string(kind.section) == "SERVICES" ? "The name \"ALL\" is a reserved word."
                                                            : "The name \"ALL\"" + used},
            {"None", "The name \"None\"" + used},
            {"CORE", "The name \"CORE\"" + used},
        };
        if (std::string(kind.section) != "NETOBJECTS")
            refused.push_back({"OLD", "The name \"OLD\"" + used});
        if (std::string(kind.section) != "SERVICES")
            refused.push_back({"Https", "The name \"Https\"" + used});
        if (std::string(kind.section) != "LOGHOSTS")
            refused.push_back({"fwLog1", "The name \"fwLog1\"" + used});
        if (kind.firstOnLine) {
            refused.push_back({"END", "The name \"END\" is a reserved word."});
            refused.push_back({"rem", "The name \"rem\" is a reserved word."});
        }
        if (std::string(kind.section) == "SERVICES") {
            // Words a rule reads as a protocol or group in the service's place.
            refused.push_back({"tcp", "The name \"tcp\" is a reserved word."});
            refused.push_back({"TcpUdp", "The name \"TcpUdp\" is a reserved word."});
            refused.push_back({"OSPF", "The name \"OSPF\" is a reserved word."});
            refused.push_back({"ipproto", "The name \"ipproto\" is a reserved word."});
        }
        for (const auto& [name, text] : refused) {
            const char* section = kind.section;
            const char* entry = kind.entry;
            const std::string newName = name;
            edits.push_back({keep(std::string(kind.label) + " " + entry + " renamed to \"" + name.substr(0, 40) + "\""),
                             kSharedNamesText,
                             [section, entry, newName](CFWCfg& doc) { Rename(EntryIn(doc, section, entry), newName.c_str()); },
                             keep(text)});
        }
        // Accepted: the longest name, its own name in another case, a dotted name, and a
        // reserved word the parser reads as a name where the text writes it (with a warning).
        const std::string accepted[] = {name31, InCapitals(kind.entry), "my.name", kind.warnedWord};
        for (const std::string& name : accepted) {
            const char* section = kind.section;
            const char* entry = kind.entry;
            edits.push_back({keep(std::string(kind.label) + " " + entry + " renamed to \"" + name + "\""), kSharedNamesText,
                             [section, entry, name](CFWCfg& doc) {
                                 EXPECT_EQ(name, Rename(EntryIn(doc, section, entry), name.c_str()));
                             },
                             ""});
        }
    }
    // A row that fails ends its own check only.
    auto check = [](const Edit& row) {
        auto doc = fltest::LoadDocument(row.text, {.capabilities = 0x11});
        CString before;
        ASSERT_EQ(1, doc->Write(before, 0, 4, kDate, nullptr));
        std::string refusal;
        try {
            row.edit(*doc);
        } catch (CFWCfgItemException* e) {
            refusal = e->m_text.Str();
            delete e;
        }
        EXPECT_EQ(row.refusal, refusal);
        // Read and dropped, so the XML below holds only what a document read again files.
        std::string warnings;
        const CStringArray& filed = GetCfgMessages(CFGMSG_WARNING);
        for (INT_PTR i = 0; i < filed.GetSize(); ++i)
            warnings += filed[i].Str() + "\n";
        DropCfgMessages();
        EXPECT_EQ(row.warnings, warnings);
        CString written;
        int recheck = -1;
        ASSERT_EQ(1, doc->Write(written, 0, 4, kDate, &recheck));
        EXPECT_EQ(1, recheck) << doc->GetParserOutput().Str();
        if (*row.refusal) {
            EXPECT_EQ(0u, FirstDifferingLine(before.Str(), written.Str())) << "a refused edit changed the text";
        }
        auto again = fltest::NewDocument({.capabilities = 0x11});
        ASSERT_EQ(1, again->Load(written)) << again->GetParserOutput().Str();
        CString xml, xmlAgain;
        ASSERT_EQ(1, doc->Write(xml, 0x102, 4, kDate, nullptr));
        ASSERT_EQ(1, again->Write(xmlAgain, 0x102, 4, kDate, nullptr));
        EXPECT_EQ(0u, FirstDifferingLine(WithoutLineNumbers(xml.Str()), WithoutLineNumbers(xmlAgain.Str())))
            << "the XML differs";
        // The document as it was before the edit, written with the messages as empty.
        DropCfgMessages();
        auto untouched = fltest::LoadDocument(row.text, {.capabilities = 0x11});
        DropCfgMessages();
        CString xmlBefore;
        ASSERT_EQ(1, untouched->Write(xmlBefore, 0x102, 4, kDate, nullptr));
        if (*row.refusal) {
            EXPECT_EQ(0u, FirstDifferingLine(xmlBefore.Str(), xml.Str())) << "a refused edit changed the XML";
        }
        // An edit disables nothing in 9.x: a reference the edit left behind would.
        ASSERT_TRUE(ValidateConvertedConfig(xmlBefore.Str().c_str(), false, false));
        const std::string reportBefore = GetValidationLog();
        ASSERT_TRUE(ValidateConvertedConfig(xml.Str().c_str(), false, false));
        EXPECT_EQ(reportBefore, GetValidationLog());
    };
    ASSERT_TRUE(InitNodeEngine());
    for (const Edit& row : edits) {
        SCOPED_TRACE(row.what);
        check(row);
    }
    EXPECT_EQ(0, ExitNodeEngine());
}

// The XML pass writes a dotted tunnel name dot-free and gives it back: a pattern's set keeps
// what the pattern matches, though the dot-free name would match it too.
TEST(ModelEdits, TheXmlPassesDotFreeNamesLeaveAPatternsSetAsItIs)
{
    std::string text = kPatternText;
    text.replace(text.find("CONN br-east"), 12, "CONN b.r-east");
    auto doc = fltest::LoadDocument(text, {.capabilities = 0x11});
    CString xml;
    ASSERT_EQ(1, doc->Write(xml, 0x102, 4, kDate, nullptr));
    const std::string written = xml.Str();
    const size_t set = written.find("Name=\"branches\"");
    ASSERT_NE(std::string::npos, set);
    const std::string element = written.substr(set, written.find('>', set) - set);
    EXPECT_NE(std::string::npos, element.find("br-west")) << element;
    EXPECT_EQ(std::string::npos, element.find("br-east")) << element;
}

}  // namespace
