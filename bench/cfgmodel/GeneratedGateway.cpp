// The generated 8.x gateway of the conversion benchmark (bench_cfgmodel_conversion), shared with
// the other benchmarks that need a whole large configuration.
#include "bench/cfgmodel/GeneratedGateway.h"

#include <cctype>
#include <cstring>

namespace {

// Builds the text of a synthetic gateway configuration whose size follows one number, `lines`, and
// a variant of it with dots in many names. GeneratedGatewayText appends section after section to a
// single string, through Row or directly, and hands that string to the helpers for services,
// tunnels and rule tables. Nothing is random and no record of written rows is kept: a row refers
// to another by computing its index, so the row-kind cycles, the section sizes and the REM pattern
// depend on one another across sections. DottedGatewayText runs afterwards on the finished text,
// renaming word by word and then adding VLAN rows.
std::string Address(size_t i, int first = 10)
{
    return std::to_string(first) + "." + std::to_string((i >> 16) & 255) + "." + std::to_string((i >> 8) & 255) +
           "." + std::to_string(i & 255);
}

// Two fixed bytes followed by the low 32 bits of `i` as four hex bytes: Mac(300, 1) gives
// 00-11-00-00-01-2c. `first` keeps the MACs of different sections apart; 10 + first is printed in
// decimal and has to stay at two digits to form one byte.
std::string Mac(size_t i, int first = 0)
{
    static const char digits[] = "0123456789abcdef";
    std::string mac = "00-" + std::to_string(10 + first);
    for (int shift = 24; shift >= 0; shift -= 8) {
        mac += '-';
        mac += digits[(i >> (shift + 4)) & 15];
        mac += digits[(i >> shift) & 15];
    }
    return mac;
}

// Every fiftieth row of a section is disabled with REM.
bool Remmed(size_t i) { return i % 50 == 49; }

// One row of a section: a comment line before every third row; disabled rows start with REM.
// A row that names a disabled row of another section is disabled with it, so that the
// converted configuration validates without a report.
void Row(std::string& text, size_t i, const std::string& row, bool disabled)
{
    if (i % 3 == 0)
        text += "  # block " + std::to_string(i) + "\r\n";
    text += disabled ? "REM " : "  ";
    text += row;
    text += "\r\n";
}

void Row(std::string& text, size_t i, const std::string& row) { Row(text, i, row, Remmed(i)); }

// Services of every kind (a group of earlier services on every tenth row), schedules and pipes
// for a gateway of `lines` lines: 1/10, 1/250 and 1/250 of them.
size_t ServiceCount(size_t lines) { return lines / 10; }

void AppendServicesSchedulesPipes(std::string& text, size_t lines)
{
    text += "SERVICES\r\n";
    for (size_t i = 0; i < ServiceCount(lines); ++i) {
        const std::string n = std::to_string(i);
        // The modulo and the + 1 keep the port within 1 to 65535 however many services there are,
        // so port 0 is never written.
        const std::string port = std::to_string(i % 65535 + 1);
        std::string row = "svc" + n;
        switch (i % 10) {
        case 0: row += " TCP DEST " + port; break;
        case 1: row += " TCPUDP SRC 53,1024-65535 DEST 53," + port; break;
        case 2: row += " UDP DEST " + port + " SYNRELAY {}"; break;
        case 3: row += " TIMEOUT { INITIAL 30 ESTABLISH 3600 } TCP DEST " + port + " ICMPRET {}"; break;
        case 4: row += " ICMP TYPECODE dest_unreach 0-3 TYPE echo"; break;
        case 5: row += " ICMP"; break;
        case 6: row += " IPPROTO PROTO " + std::to_string(i % 250); break;
        case 7: row += " ALL"; break;
        case 8: row += " TCP SRC 1024-65535 DEST " + port + "," + std::to_string((i + 7) % 65535 + 1); break;
        // The members are the rows of cases 0, 5 and 8 of the same ten: svc19 groups svc10, svc15
        // and svc18. Disabled indexes end in 9, so only group rows are ever disabled here and no
        // group can name a disabled service.
        default: row += " GROUP SERVICES { svc" + std::to_string(i - 9) + " svc" + std::to_string(i - 4) + " svc" +
                        std::to_string(i - 1) + " }"; break;
        }
        Row(text, i, row);
    }
    text += "END\r\nSCHEDULES\r\n";
    for (size_t i = 0; i < lines / 250; ++i)
        Row(text, i, "sch" + std::to_string(i) +
                         (i % 2 ? " TIMESPEC { MON 08-17 TUE 08-17 FRI 08:30-12, 13-16:45 }"
                                : " TIMESPEC { SAT 00-24 SUN 00-24 START 2004-06-01 STOP 2004-08-31T23:59:59 }"));
    text += "END\r\nPIPES\r\n";
    for (size_t i = 0; i < lines / 250; ++i) {
        // Runs from 64 to 6400 in steps of 64 and then starts again, so pipe4 gets 320.
        const std::string kbps = std::to_string(64 * (i % 100 + 1));
        switch (i % 3) {
        case 0:
            Row(text, i, "NAME pipe" + std::to_string(i) + " LIMITS { total kbps " + kbps +
                             " pps 500 } LIMITS { prec 3 kbps 200 pps 50 } PREC { min 1 def 3 max 5 }");
            break;
        case 1:
            Row(text, i, "NAME pipe" + std::to_string(i) + " USERLIMITS { total kbps " + kbps +
                             " } GROUPING { per srcip } DYNAMIC {}");
            break;
        default:
            Row(text, i, "NAME pipe" + std::to_string(i) + " USERLIMITS { total kbps " + kbps +
                             " } GROUPING { per destnet netsize 24 }");
            break;
        }
    }
    text += "END\r\n";
}

std::string TunnelName(size_t t) { return "tun" + std::to_string(t); }
std::string TunnelNet(size_t t) { return Address(t * 256, 33) + "/24"; }

// The first tunnel from `t` on that is not disabled.
size_t LiveTunnel(size_t t, size_t tunnels)
{
    // The index after a disabled one is a multiple of 50 or wraps to 0, and both are live, so the
    // loop takes at most one step: 49 becomes 50, or 0 when there are exactly 50 tunnels. `t` must
    // already be below `tunnels`.
    while (Remmed(t))
        t = (t + 1) % tunnels;
    return t;
}

// The IPSEC section: algorithms, lifetimes, proposals, one IKE and one IPsec proposal list per
// ten tunnels, and per tunnel its pre-shared key and the tunnel itself (local network a network
// object, remote network and gateway literals) in the forms of a large VPN hub: keepalives,
// aggressive mode, dead peer detection, PFS and NAT traversal. A disabled key disables its tunnel.
void AppendTunnels(std::string& text, size_t tunnels)
{
    text += "IPSEC\r\n"
            "  ALGORITHM aes CIPHER TYPE \"aes-cbc\" MIN_KEY_SIZE 128 MAX_KEY_SIZE 256 DEFAULT_KEY_SIZE 128\r\n"
            "  ALGORITHM tdes CIPHER TYPE \"3des-cbc\"\r\n"
            "  ALGORITHM sha HASH TYPE \"sha1\"\r\n"
            "  ALGORITHM md5 HASH TYPE \"md5\"\r\n"
            "  ALGORITHM hsha HMAC TYPE \"hmac-sha1-96\"\r\n"
            "  LIFE ike-life HARD 28800 0\r\n"
            "  LIFE esp-life SOFT 3000 0 HARD 3600 50000\r\n"
            "  PROPOSAL ike-aes IKE CIPHER aes HASH sha LIFE ike-life\r\n"
            "  PROPOSAL ike-3des IKE CIPHER tdes HASH md5 LIFE ike-life\r\n"
            "  PROPOSAL esp-a ESP CIPHER aes HMAC hsha LIFE esp-life TUNNEL\r\n"
            "  PROPOSAL esp-t ESP CIPHER tdes HMAC hsha LIFE esp-life TUNNEL\r\n";
    // The + 1 gives at least one list even below ten tunnels, so `t % lists` further down never
    // divides by zero.
    const size_t lists = tunnels / 10 + 1;
    for (size_t l = 0; l < lists; ++l) {
        const std::string n = std::to_string(l);
        // Odd lists turn the order of the two proposals around, so neighbouring tunnels propose
        // them in different orders.
        text += "  PROPOSALLIST ike" + n + (l % 2 ? " ike-3des ike-aes" : " ike-aes ike-3des") + "\r\n";
        text += "  PROPOSALLIST esp" + n + (l % 2 ? " esp-t" : " esp-a esp-t") + "\r\n";
    }
    // Key and tunnel share the index `t`, and both rows take their REM from it, which is what
    // disables the two together.
    for (size_t t = 0; t < tunnels; ++t)
        Row(text, t, "AUTH key" + std::to_string(t) + " PSK { ASCII \"site-key " + std::to_string(t) + "\" }");
    for (size_t t = 0; t < tunnels; ++t) {
        const std::string list = std::to_string(t % lists);
        std::string row = "CONN " + TunnelName(t) + " LOCAL_NET obj" + std::to_string(t * 10 + 3) + " REMOTE_NET " +
                          TunnelNet(t) + " REMOTE_GW " + Address(t, 26) + " IKEPROPLIST ike" + list +
                          " IPSECPROPLIST esp" + list + " AUTH key" + std::to_string(t);
        switch (t % 4) {
        case 0: row += " KEEPALIVE PFS PFSGROUP 5 IKEGROUP 5 NATT { FORCE }"; break;
        case 1: row += " AGGRESSIVE_MODE DEAD_PEER_DETECTION"; break;
        case 2:
            // From the local network (object case 3 above) to the remote one.
            row += " KEEPALIVE { 172.16." + std::to_string((t * 10 + 3) % 250) + ".1 " + Address(t * 256 + 1, 33) +
                   " } MTU 1400";
            break;
        default: row += " NATT { DISABLE } SA_PER_HOST"; break;
        }
        Row(text, t, row);
    }
    text += "END\r\n";
}

}  // namespace

// The sections in the order a gateway's text has them; a row that names another names one that
// exists and is not disabled, unless it is disabled with it.
// The end of the main rule set and the rule sets beside it (1/100 each): a Goto from the main
// set into every rule table, each table going on to the next; access rules, pipe rules on two
// pipes that are never disabled, and IGMP rules. Half the rows are unnamed, so the generated
// names go through the sections' name indexes. Closes the RULES section it is handed.
template <class Card>
void AppendRuleTablesAccessPipeIgmp(std::string& text, size_t lines, Card card)
{
    const size_t rows = lines / 100;
    const size_t tables = lines / 5000 + 1;
    // The division drops the remainder: 10000 lines give 100 rows and 3 tables of 33 rules, tr0 to
    // tr98. The rule index runs on from table to table, so the names stay unique across them.
    const size_t tableRules = rows / tables;
    auto net = [](size_t i) { return Address(i * 256, 34) + "/24"; };
    // Returns an empty prefix for odd indexes. Disabled rows have odd indexes, so in the sections
    // that use this the disabled rows are always unnamed ones.
    auto name = [](const char* prefix, size_t i) { return i % 2 ? std::string() : "NAME " + (prefix + std::to_string(i)) + " "; };
    // These rows belong to the main rule set and so come before the first RULESET line. They pass
    // `false` for disabled, as the fiftieth would otherwise be dropped and its table lose its
    // entry from the main set.
    for (size_t t = 0; t < tables; ++t)
        Row(text, t, "NAME to" + std::to_string(t) + " GOTO { TABLE set" + std::to_string(t) + " } " + card(t) + " " +
                         net(t) + " any 0.0.0.0/0 ALL", false);
    for (size_t t = 0; t < tables; ++t) {
        text += "  RULESET set" + std::to_string(t) + "\r\n";
        for (size_t i = t * tableRules; i < (t + 1) * tableRules; ++i)
            Row(text, i, "NAME tr" + std::to_string(i) + " ALLOW " + card(i) + " " + net(i) + " any 0.0.0.0/0 ALL");
        // The last table gets no Goto, as there is no next set to name; that also keeps the chain
        // from looping. As above, the row is never disabled, so the chain has no gaps.
        if (t + 1 < tables)
            Row(text, t, "GOTO { TABLE set" + std::to_string(t + 1) + " } any 0.0.0.0/0 any 0.0.0.0/0 ALL", false);
    }
    text += "END\r\nACCESS\r\n";
    for (size_t i = 0; i < rows; ++i)
        Row(text, i, name("acc", i) + (i % 3 ? "ACCEPT " : "EXPECT ") + card(i) + " " + net(i));
    text += "END\r\nPIPERULES\r\n";
    // pipe0 and pipe1 exist only when the PIPES section has two rows or more, which takes at least
    // 500 lines.
    for (size_t i = 0; i < rows; ++i)
        Row(text, i, name("pr", i) + "PIPE { fwdchain { pipe0 pipe1 } retchain { pipe1 } } " + card(i) + " " + net(i) +
                         " any 0.0.0.0/0 TCP 80 80");
    text += "END\r\nIGMPRULES\r\n";
    for (size_t i = 0; i < rows; ++i)
        Row(text, i, name("ig", i) + "REPORT SNOOP " + card(i) + " " + net(i) + " core 0.0.0.0/0 239.0.0.0/8 0.0.0.0/0");
    text += "END\r\n";
}

namespace {

// The interface counts of a gateway of `lines` lines: every interface, and the Ethernet cards
// among them (every eighth), which the rules and lists name.
size_t IfaceCount(size_t lines) { return lines / 25 * 3 / 4 / 8 * 8; }
bool IsCard(size_t iface) { return iface % 8 == 0; }

// A character that continues a name (or a number) in the text.
bool InName(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-'; }

}  // namespace

// Needs `lines` of at least 500: from there on the main route count does not go below zero, both
// pipes that the pipe rules name exist, and the divisors of the modulos below (cards, tens of
// services, tens of NAT pools) are not zero. Sections are mostly fixed fractions of `lines`, so
// the text grows in proportion to it.
std::string GeneratedGatewayText(size_t lines)
{
    const size_t objects = lines * 2 / 5;
    const size_t ifaces = IfaceCount(lines);  // whole rounds of the eight kinds
    const size_t vlans = lines / 25 - ifaces;
    const size_t groups = lines / 50;
    const size_t arps = lines / 10;
    const size_t relays = lines / 20;
    const size_t servers = lines / 20;
    const size_t serverPools = lines / 500;
    const size_t pools = lines / 40;
    const size_t tables = lines / 5000 + 1;
    const size_t tableRoutes = 20;
    const size_t routes = lines / 25 - tables * tableRoutes;  // with the tables' routes 1/25
    const size_t receivers = lines / 50;
    const size_t rules = lines * 2 / 5;
    const size_t tunnels = lines / 100;
    // Maps any number onto a card by going round the multiples of 8. With 10000 lines there are
    // 296 interfaces and 37 cards, so card(38) is if8. Card indexes are even and disabled ones
    // odd, so a card can be named anywhere without checking for REM.
    auto card = [&](size_t k) { return "if" + std::to_string((k % (ifaces / 8)) * 8); };
    std::string text;
    text.reserve(lines * 64);
    text += "SETTINGS\r\n  MaxConnections  8192\r\n"
            "  LogChecksumErrors  NO\r\n  SomethingNew  with \"odd\" text\r\n"
            "END\r\nNETOBJECTS\r\n";
    for (size_t i = 0; i < objects; ++i) {
        const std::string n = std::to_string(i);
        std::string row = "obj" + n + "  ";
        switch (i % 10) {
        case 0: case 1: case 2: row += Address(i); break;
        case 3: row += "172.16." + std::to_string(i % 250) + ".0/24"; break;
        case 4: row += "172.17." + std::to_string(i % 250) + ".0/255.255.255.0"; break;
        case 5: row += Address(i) + " - " + Address(i + 1); break;
        // A range whose two ends are named objects of cases 0 and 2: obj16 spans obj10 to obj12.
        // Both ends must stay single addresses.
        case 6: row += "obj" + std::to_string(i - 6) + " - obj" + std::to_string(i - 4); break;
        // Two objects and an excluded literal, which is the address of the case 1 row of the same
        // ten: obj17 holds obj10 and obj13 without 10.0.0.11.
        case 7: row += "obj" + std::to_string(i - 7) + ", obj" + std::to_string(i - 4) + ", -" + Address(i - 6); break;
        case 8: row += "obj" + std::to_string(i - 8) + ", obj" + std::to_string(i - 7) + " USERAUTH { staff, admins }"; break;
        default: {
            // Names another object; not a USERAUTH one, which a 9.x group may not hold.
            const size_t named = i / 10 - 9;
            // Only rows 109 to 299 of this case name an object, so `named` lies between 1 and 20;
            // below row 90 its unsigned subtraction wraps, but the value is not used there. Row
            // 179 gives 8, a USERAUTH object, and takes obj9 instead. The rows named are all below
            // 100, so they never name a further object through this case.
            row += i >= 100 && i < 300 ? "obj" + std::to_string(named % 10 == 8 ? named + 1 : named) : Address(i);
            break;
        }
        }
        Row(text, i, row);
    }
    text += "END\r\nIFACES\r\n";
    for (size_t i = 0; i < ifaces; ++i) {
        const std::string name = "if" + std::to_string(i);
        const std::string address = Address(i * 4, 11);
        const std::string broadcast = Address(i * 4 + 3, 11);
        // The name stands both as IPNAME and as the interface's address in the PPP kinds, so the
        // two uses must match. DottedGatewayText looks for exactly this form.
        const std::string ip = "ppp" + std::to_string(i) + "_ip";
        std::string row = name;
        switch (i % 8) {
        case 0:
            row += " BUILTIN { DRIVER \"e1000\" TYPE \"PCI\" SLOT " + std::to_string(i % 32) + " BUS 1 PORT " +
                   std::to_string(i % 4) + " } " + address + " " + broadcast;
            break;
        case 1:
            row += " MTU 1400 GRE { REMOTEIP " + Address(i, 12) + " LOCALIP " + Address(i - 1, 11) + " SESSIONKEY " +
                   std::to_string(i) + " } " + address + " " + broadcast;
            break;
        // Cases 2 and 3 form a pair in which each names the other. The interface count is a
        // multiple of eight, so a pair is never cut off at the end of the section.
        case 2: row += " LOOPBACK if" + std::to_string(i + 1) + " " + address + " " + broadcast; break;
        case 3: row += " LOOPBACK if" + std::to_string(i - 1) + " " + address + " " + broadcast; break;
        case 4:
            row += " MTU 1492 PPPOE { PHYSIFACE if" + std::to_string(i - 4) + " SERVICENAME \"isp\" USERNAME \"u" +
                   std::to_string(i) + "\" PASSWORD \"p" + std::to_string(i) + "\" IPNAME " + ip +
                   " AUTHTYPE chap DEMANDDIAL { ACTIVITYSENSING both IDLETIMEOUT 300 } } " + ip + " 0.0.0.0";
            break;
        case 5:
            row += " PPTP { USERNAME \"u" + std::to_string(i) + "\" PASSWORD \"p\" IPNAME " + ip +
                   " AUTHTYPE mschapv2 MPPE { ALGORITHMS rc4-56, rc4-128 } REMOTEGW " + Address(i, 13) + " } " + ip +
                   " 0.0.0.0";
            break;
        case 6:
            row += " L2TP { IPNAME " + ip + " AUTHTYPE noauth SRCIP " + Address(i - 6, 11) + " REMOTEGW " + Address(i, 13) +
                   " } " + ip + " 0.0.0.0";
            break;
        default:
            row += " L2TPSERVER { LOCALIP " + Address(i, 14) + " SRCIF if" + std::to_string(i - 7) +
                   " PPP { USEUSERAUTH no IPPOOL { POOL " + Address(i * 256, 15) + " - " + Address(i * 256 + 99, 15) +
                   " DNS1 10.0.0.53 } } } " + Address(i, 14) + " 255.255.255.255";
            break;
        }
        // As the two loopbacks name each other, one cannot be disabled alone: if99 falls on REM,
        // and if98 is disabled with it.
        const bool loopback = i % 8 == 2 || i % 8 == 3;
        Row(text, i, row, Remmed(i) || (loopback && Remmed(i % 8 == 2 ? i + 1 : i - 1)));
    }
    text += "END\r\nVLAN\r\n";
    // Goes once round all cards with VLAN ID 1, then again with 2, so no card carries the same ID
    // twice. With 37 cards, vlan36 is ID 1 on if288 and vlan37 is ID 2 on if0.
    for (size_t i = 0; i < vlans; ++i)
        Row(text, i,
            "vlan" + std::to_string(i) + " " + card(i) + " " + std::to_string(1 + i / (ifaces / 8)) + " " +
                Address(i * 4, 16) + " " + Address(i * 4 + 3, 16));
    text += "END\r\nIFACEGROUPS\r\n";
    // The VLAN index wraps, so a group can be live by its own index and still name a disabled
    // VLAN; both are tested. EQUIVALENT is limited to the first round of cards, where each card
    // appears once, so no card lands in two such groups.
    for (size_t i = 0; i < groups; ++i)
        Row(text, i,
            "grp" + std::to_string(i) + " " + card(i) + ", vlan" + std::to_string(i % vlans) +
                (i % 2 && i < ifaces / 8 ? " EQUIVALENT yes" : ""),
            Remmed(i) || Remmed(i % vlans));
    text += "END\r\nARP\r\n";
    for (size_t i = 0; i < arps; ++i) {
        switch (i % 4) {
        case 0: Row(text, i, "STATIC " + card(i) + " " + Address(i, 17) + " " + Mac(i)); break;
        case 1: {
            // A list of interfaces is published as the group that holds exactly those members.
            size_t g = i / 4 % groups;
            // Moves on until both the group and its VLAN are live. The row then repeats that
            // group's card and VLAN, computed from `g` just as in IFACEGROUPS; a change to the
            // members there has to be made here too.
            while (Remmed(g) || Remmed(g % vlans))
                g = (g + 1) % groups;
            Row(text, i, "PUBLISH " + card(g) + ", vlan" + std::to_string(g % vlans) + " " + Address(i, 17));
            break;
        }
        // The row's own index is even and so never disabled; only the VLAN it names can bring the
        // REM. When `objects` is a multiple of ten, the object index is one as well, which picks a
        // single-address object that is not disabled.
        case 2:
            Row(text, i, "XPUBLISH vlan" + std::to_string(i % vlans) + " obj" + std::to_string(i * 10 % objects) + " " + Mac(i, 1),
                Remmed(i) || Remmed(i % vlans));
            break;
        default: Row(text, i, "Dynamic " + card(i) + " " + Address(i, 17) + " " + Mac(i, 2)); break;
        }
    }
    text += "END\r\nROUTES\r\n";
    for (size_t i = 0; i < routes; ++i) {
        std::string row = card(i) + " " + Address(i * 256, 23) + "/24 " + Address(i, 24);
        switch (i % 4) {
        case 1: row += " METRIC " + std::to_string(1 + i % 100) + " PROXYARP " + card(i + 1); break;
        case 2:
            // Monitored hosts lie in the route's network (the parser refuses others).
            row += " MONITOR { IFACE ARP GRACEPERIOD 30 HOST { IP " + Address(i * 256 + 9, 23) +
                   " PROTO ICMP } HOST { IP " + Address(i * 256 + 10, 23) + " PORT 80 PROTO TCP } }";
            break;
        case 3: row += " LOCALIP { " + Address(i, 27) + " }"; break;
        }
        Row(text, i, row);
    }
    for (size_t t = 0; t < tables; ++t) {
        // Each table is a ROUTES section of its own, so the END written first closes the section
        // before it, and the last table is closed by the DHCPRELAY heading. The row index restarts
        // at 0 and stops at 19, so no table route is disabled.
        text += "END\r\nROUTES\r\n  PBRTABLE pbr" + std::to_string(t) + (t % 2 ? " ORDERING FIRST" : " NOIFACEROUTES") + "\r\n";
        for (size_t i = 0; i < tableRoutes; ++i)
            Row(text, i, card(t + i) + " " + Address(i * 256, 28 + t % 4) + "/24 " + Address(t * tableRoutes + i, 24));
    }
    text += "END\r\nDHCPRELAY\r\n";
    for (size_t i = 0; i < relays; ++i) {
        const std::string name = "NAME relay" + std::to_string(i);
        if (i % 10 == 0)
            Row(text, i, name + " IGNORE " + card(i) + " *");
        else
            Row(text, i, name + " RELAY " + card(i) + " * " + Address(i, 18) + ", " + Address(i + 1, 18) + " " +
                             Address(i * 256, 19) + "/24 ADDROUTE { LOCALIP " + Address(i, 20) + " PROXYARP " + card(i) +
                             " } OPTIONS { MAXPERIFACE 10 AGENTIP SEND }");
    }
    text += "END\r\n";
    for (size_t p = 0; p < serverPools; ++p) {
        text += "DHCPSERVERPOOL\r\n  NAME spool" + std::to_string(p) + "\r\n  IPRANGE { " + Address(p * 256 + 10, 21) +
                "-" + Address(p * 256 + 200, 21) + " NETMASK 255.255.255.0 }\r\n";
        for (size_t h = 0; h < 10; ++h)
            text += "  STATIC { " + Address(p * 256 + 20 + h, 21) + " MAC " + Mac(p * 16 + h, 3) + " }\r\n";
        text += "END\r\n";
    }
    text += "DHCPSERVER\r\n";
    for (size_t i = 0; i < servers; ++i) {
        const std::string name = "NAME dhcp" + std::to_string(i) + " " + card(i) + " ";
        if (i % 5 == 0 && i / 5 < serverPools)
            Row(text, i, name + Address(i / 5 * 256 + 10, 21) + "-" + Address(i / 5 * 256 + 200, 21) +
                             " 255.255.255.0 POOL spool" + std::to_string(i / 5) + " OPTIONS { LEASETIME 3600 }");
        else
            Row(text, i, name + Address(i * 256 + 100, 22) + " - " + Address(i * 256 + 199, 22) +
                             " 255.255.255.0 LOG OPTIONS { GW " + Address(i * 256 + 1, 22) +
                             " LEASETIME 86400 DNS1 10.0.0.53 DOMAIN site" + std::to_string(i) +
                             ".example CUSTOM { CODE 66 TYPE STRING PARAM \"tftp\" } CUSTOM { CODE 42 TYPE IP4LIST "
                             "PARAM 10.0.1.10, 10.0.1.11 } CUSTOM { CODE 12 TYPE BINARY PARAM \"0AFF\" } }");
    }
    text += "END\r\nIPPOOL\r\n";
    for (size_t i = 0; i < pools; ++i)
        Row(text, i, "NAME pool" + std::to_string(i) + " DHCP { IFACE " + card(i) + " PREFETCH 5 MAXFREE 5 }");
    text += "END\r\nNATPOOL\r\n";
    for (size_t i = 0; i < pools; ++i)
        Row(text, i, "NAME nat" + std::to_string(i) + " IPRANGE " + Address(i * 8, 192) + "-" + Address(i * 8 + 7, 192) +
                         " TYPE STATEFUL PROXYARP " + card(i));
    text += "END\r\n";
    AppendServicesSchedulesPipes(text, lines);
    AppendTunnels(text, tunnels);
    // Log receivers (1/50) and the main rule set (2/5): the rules name cards, tunnels, host
    // objects, one-port TCP services and NAT pools of the rows above that are never disabled.
    text += "LOGHOSTS\r\n";
    for (size_t i = 0; i < receivers; ++i)
        Row(text, i, "NAME log" + std::to_string(i) +
                         (i % 2 ? " FWLOG " + Address(i, 25) + " { PORT 999 }"
                                : " SYSLOG " + Address(i, 25) + " { FACILITY local" + std::to_string(i % 8) + " PORT 514 }"));
    text += "END\r\nRULES\r\n";
    const size_t services = ServiceCount(lines);
    for (size_t i = 0; i < rules; ++i) {
        // Multiples of ten are the case 0 rows, here a single address and on the next line a
        // one-port TCP service, and never fall on REM. Dividing the count by ten first keeps the
        // index inside the section: with 4000 objects, rule 401 is back at obj10.
        const std::string object = "obj" + std::to_string(i % (objects / 10) * 10);
        const std::string service = "svc" + std::to_string(i % (services / 10) * 10);
        std::string row = "NAME rule" + std::to_string(i) + " ";
        switch (i % 6) {
        case 0: row += "ALLOW LOG " + card(i) + " " + object + " any 0.0.0.0/0 " + service; break;
        case 1: row += "NAT " + card(i) + " " + object + " any 0.0.0.0/0 ALL SETSRC NATPOOL nat" + std::to_string(i % (pools / 10) * 10); break;
        case 2: row += "SAT any 0.0.0.0/0 any " + Address(i, 198) + " TCP ALL SETDEST " + object + " 8080"; break;
        case 3: row += "FWDFAST " + card(i) + " " + object + " any 172.16.0.0/12 ICMP ALL"; break;
        case 4: {
            // Takes the name and the remote network from the same live index, so that the rule's
            // source network is the one behind its tunnel.
            const size_t t = LiveTunnel(i % tunnels, tunnels);
            row += "ALLOW LOG " + TunnelName(t) + " " + TunnelNet(t) + " " + card(i) + " " + object + " " + service;
            break;
        }
        default: row += "DROP LOG any 0.0.0.0/0 any " + Address(i, 198) + " ALL"; break;
        }
        Row(text, i, row);
    }
    AppendRuleTablesAccessPipeIgmp(text, lines, [&](size_t k) { return card(k); });
    // A section of free text placed last, with markup characters in its rows.
    text += "notes PLAINTEXT AFTER IFACES\r\n";
    for (size_t i = 0; i < lines / 100; ++i)
        text += "  kept as it stands & <untouched> " + std::to_string(i) + "\r\n";
    return text + "END\r\n";
}

// Rewrites names of a known prefix and a number with a dot between them, obj12 to obj.12, at the
// definition and at each use alike, so references still match. Cards keep their names, and so do
// names whose prefix is not in the list, such as vlan3 and tun3.
std::string DottedGatewayText(size_t lines)
{
    // Compared with all the letters of a word, so spool3 matches "spool" and not "pool". A new
    // numbered name in the generator stays without a dot until its prefix is added here.
    static const char* const kPrefixes[] = {"obj",   "svc", "sch", "pipe", "key", "log", "rule", "nat",
                                            "pool",  "relay", "dhcp", "spool", "set", "pbr", "ike", "esp",
                                            "grp",   "if",  "tr",  "acc",  "pr",  "ig",  "to"};
    const std::string text = GeneratedGatewayText(lines);
    std::string dotted;
    dotted.reserve(text.size() + text.size() / 8);
    size_t at = 0;
    while (at < text.size()) {
        // A word starts only at a letter that does not follow a name character. This copies
        // everything else one character at a time, including the inside of a hyphenated word, so
        // the "key" in "site-key" is not taken for a name.
        if (!std::isalpha(static_cast<unsigned char>(text[at])) || (at > 0 && InName(text[at - 1]))) {
            dotted += text[at++];
            continue;
        }
        size_t letters = at;
        while (letters < text.size() && std::isalpha(static_cast<unsigned char>(text[letters])))
            ++letters;
        size_t digits = letters;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
            ++digits;
        const std::string prefix = text.substr(at, letters - at);
        size_t end = digits;
        if (prefix == "ppp" && text.compare(digits, 3, "_ip") == 0)
            end += 3;  // the address name a PPP line makes: "ppp4_ip" written "pp.p4_ip"
        // The number must end the name: "obj12," qualifies, while "rc4-56" and "site5.example" go
        // on after the digits and are copied as they are.
        const bool numbered = digits > letters && (end == text.size() || !InName(text[end]));
        bool dots = numbered && prefix == "ppp" && end > digits;
        for (const char* known : kPrefixes)
            dots = dots || (numbered && prefix == known && end == digits);
        // Interface names are split by index: if8 stays as it is, if9 becomes if.9. The VLAN rows
        // added below rely on if0 keeping its name.
        if (dots && prefix == "if")
            dots = !IsCard(std::stoul(text.substr(letters, digits - letters)));
        // Copies up to `end`, which is past at least one letter, so the scan always moves forward.
        if (!dots) {
            dotted.append(text, at, end - at);
        } else if (prefix == "ppp") {
            dotted += "pp.p";
            dotted.append(text, letters, end - letters);
        } else {
            dotted += prefix + "." + text.substr(letters, digits - letters);
        }
        at = end;
    }
    // A plain VLAN of each dotted interface's dot-free name, on the first card, behind the others.
    std::string vlans;
    const size_t ifaces = IfaceCount(lines);
    for (size_t i = 0; i < ifaces; ++i) {
        if (!IsCard(i))
            vlans += "  if" + std::to_string(i) + " if0 " + std::to_string(1000 + i) + " " + Address(i * 4, 40) + " " +
                     Address(i * 4 + 3, 40) + "\r\n";
    }
    // The END before the IFACEGROUPS heading is the one that closes VLAN, so inserting in front of
    // it puts the new rows at the end of that section. The generator always writes the two lines
    // together, and renaming leaves them alone as they hold no digits; the search depends on that
    // exact text.
    const size_t vlanEnd = dotted.find("END\r\nIFACEGROUPS\r\n");
    return dotted.insert(vlanEnd, vlans);
}
