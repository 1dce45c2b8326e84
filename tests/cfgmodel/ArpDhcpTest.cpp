// The converter's value tables, ARP entries and DHCP relay rules: loading from the parser's
// records, validation, the 8.x lines and the 9.x elements.
#include <gtest/gtest.h>

#include "IfaceFixture.h"
#include "cfgmodel/helpers/CfgValueTables.h"
#include "cfgmodel/logs/CfgLogSeverity.h"
#include "cfgmodel/vpn/CFWCfgIPsecAlg.h"

#include <random>
#include <sstream>

namespace {

using namespace ifacetest;

// ---- value tables ----

TEST(ValueTables, AlgorithmsSeveritiesAndIcmpCodes)
{
    // The text "bf" turns up in none of the expected names, so every one of them has to follow
    // from the id 2. The full name doubles as the key, the short name as the 9.x name, and the
    // firmware type as the 8.x name.
    CFWCfgCipherAlg blowfish(2, "bf");
    EXPECT_EQ("C_Blowfish_128_128_448", blowfish.GetName().Str());
    EXPECT_EQ(blowfish.GetName().Str(), blowfish.GetKey().Str());
    EXPECT_EQ("Blowfish", blowfish.GetShortName().Str());
    EXPECT_EQ(blowfish.GetShortName().Str(), blowfish.GetXmlName().Str());
    EXPECT_EQ("blowfish-cbc", blowfish.GetFirmwareType().Str());
    EXPECT_EQ(blowfish.GetFirmwareType().Str(), blowfish.GetCfgName().Str());
    EXPECT_EQ(2, blowfish.GetId());
    // Code that holds a cipher by its base type must still get the cipher's own name, not the
    // empty text that a plain base object answers below.
    const CFWCfgIPsecAlg& base = blowfish;
    EXPECT_EQ("C_Blowfish_128_128_448", base.GetName().Str());
    // A plain base object has no algorithm behind it: its texts are empty and its id is 0,
    // whatever was passed to the constructor.
    CFWCfgIPsecAlg bare("x", 4);
    EXPECT_EQ("", bare.GetName().Str());
    EXPECT_EQ("", bare.GetShortName().Str());
    EXPECT_EQ("", bare.GetFirmwareType().Str());
    EXPECT_EQ(0, bare.GetId());

    // An id means something only together with its table: 2 is Blowfish among the ciphers above,
    // but xcbcmac-aes-96 among the hashes here. Ids outside the table, such as -1 and 7 for
    // ciphers, give empty texts in both formats.
    struct Alg {
        int32_t id;
        CfgAlgTable table;
        const char* xml;
        const char* cfg;
    } algs[] = {
        {5, CfgAlgTable::Ciphers, "aes", "rijndael-cbc"}, {7, CfgAlgTable::Ciphers, "", ""},
        {-1, CfgAlgTable::Ciphers, "", ""},             {2, CfgAlgTable::Hashes, "xcbcmac-aes-96", "xcbc-aes"},
        {1, CfgAlgTable::Hmacs, "sha1-96", "hmac-sha1-96"},
    };
    for (const Alg& a : algs) {
        EXPECT_EQ(a.xml, GetAlgXmlName(a.id, a.table).Str()) << a.id;
        EXPECT_EQ(a.cfg, GetAlgCfgName(a.id, a.table).Str()) << a.id;
    }
    // Ciphers 0 and 1 have one fixed size, so default, minimum and maximum agree. Cipher 4 takes
    // 128 to 256 and defaults to the low end. Ids 6 and 9 answer 0 for all three, so a caller has
    // to be ready for a zero size.
    struct Sizes {
        int32_t id;
        uint32_t def, min, max;
    } sizes[] = {{0, 64, 64, 64}, {1, 192, 192, 192}, {4, 128, 128, 256}, {6, 0, 0, 0}, {9, 0, 0, 0}};
    for (const Sizes& s : sizes) {
        EXPECT_EQ(s.def, GetCipherDefaultKeySize(s.id)) << s.id;
        EXPECT_EQ(s.min, GetCipherMinKeySize(s.id)) << s.id;
        EXPECT_EQ(s.max, GetCipherMaxKeySize(s.id)) << s.id;
    }
    EXPECT_EQ("Default", GetLogSeverityName(100).Str());
    EXPECT_EQ("Debug", GetLogSeverityName(7).Str());
    EXPECT_EQ("???", GetLogSeverityName(8).Str());
    EXPECT_EQ("???", GetLogSeverityName(-1).Str());
    EXPECT_EQ("Protect", GetIdsActionName(2).Str());
    EXPECT_EQ("", GetIdsActionName(3).Str());

    CFWCfgIcmpType a;
    a.m_type = 3;
    // A type without any code range is a valid state of its own, which callers can ask for before
    // they print or compare codes.
    EXPECT_EQ(1, a.HasNoCodes());
    a.AddCodeRange(3, 3);
    a.AddCodeRange(5, 9);
    // The range 0 to 255 covers every code and adds nothing to the list: the text afterwards still
    // shows just the two ranges added before. A range whose ends are equal prints as one number,
    // so 3 to 3 reads "3".
    a.AddCodeRange(0, 255);
    EXPECT_EQ("3,5-9", a.GetCodesText().Str());
    // Adding a range that is already held leaves the list at two entries, so loading the same
    // codes twice does not repeat them in the output.
    a.AddCodeRange(5, 9);
    EXPECT_EQ(2u, a.GetCodes().size());
    EXPECT_EQ("DestUnreach", a.GetTypeName().Str());
    CFWCfgIcmpType b;
    b.m_type = 3;
    // The same ranges go in the other way round, because equality must not depend on the order of
    // adding.
    b.AddCodeRange(5, 9);
    b.AddCodeRange(3, 3);
    EXPECT_EQ(1, a.IsEqual(b));
    b.AddCodeRange(10, 10);
    // Here b holds everything a holds and one range more. Comparing both ways shows that neither
    // side may pass merely because its ranges are found in the other.
    EXPECT_EQ(0, a.IsEqual(b));
    EXPECT_EQ(0, b.IsEqual(a));
    // A type number with no name in the table is shown as the number itself, so it is not lost in
    // the output.
    b.m_type = 42;
    EXPECT_EQ("42", b.GetTypeName().Str());
}

// ---- ARP ----

CfgArpRec Arp(const char* mode, const char* iface, const char* address, const char* mac)
{
    // The braces give a defined start value to the fields this helper does not set, so a test row
    // never carries leftover memory.
    CfgArpRec r{};
    Put(r.type, mode);
    Put(r.iface, iface);
    Put(r.address, address);
    Put(r.mac, mac);
    return r;
}

// The fixture's interfaces must be made after Make() and before Load(), since the rows refer to
// them by name.
class ArpDhcp : public SectionsFixture {
protected:
    void Interfaces()
    {
        NewEth("lan", "10.0.0.1", "10.0.0.255");
        NewEth("dmz", "10.2.0.1", "10.2.0.255");
        auto* group = static_cast<CFWCfgIfaceGroup*>(m_groups->CreateItem());
        group->SetName("inside");
        // The spelling and order of this list matter to the cases below: a row naming "lan, dmz"
        // is matched to this group and written as "inside", while "dmz, lan" is not.
        group->SetMembers("lan,dmz");
    }
};

TEST_F(ArpDhcp, ArpEntriesLoadValidateAndWrite)
{
    Make();
    Interfaces();
    // Each case is one parser row with its expected outcome. A null line or xml leaves that check
    // out, and an empty error means that Validate() must succeed. Some cases expect a written line
    // although validation fails, because the writers do not depend on a passed validation.
    struct Case {
        // The mode as the parser gives it, seven characters wide: "STATIC " carries a blank that
        // must not hinder the match. XPUBLSH is spelled XPublsh in the 8.x line but XPublish in
        // the 9.x element, and UNKNOWN leaves the mode empty.
        const char* mode;
        const char* iface;
        const char* address;
        // An empty MAC is no error; both writers put out six zero bytes for it.
        const char* mac;
        const char* line;
        const char* xml;
        const char* error;
    } cases[] = {
        {"STATIC ", "lan", "10.0.0.5", "00-11-22-33-44-55", "Static  lan  10.0.0.5  00-11-22-33-44-55\r\n",
         "<ARP Mode=\"Static\" Interface=\"lan\" IP=\"10.0.0.5\" MACAddress=\"00-11-22-33-44-55\" />\r\n", ""},
        {"PUBLISH", "inside", "10.0.0.6", "", "Publish  inside  10.0.0.6  00-00-00-00-00-00\r\n",
         "<ARP Mode=\"Publish\" Interface=\"inside\" IP=\"10.0.0.6\" MACAddress=\"00-00-00-00-00-00\" />\r\n", ""},
        {"XPUBLSH", "any", "10.0.0.7", "00-11-22-33-44-57", "XPublsh  any  10.0.0.7  00-11-22-33-44-57\r\n",
         "<ARP Mode=\"XPublish\" Interface=\"any\" IP=\"10.0.0.7\" MACAddress=\"00-11-22-33-44-57\" />\r\n", ""},
        {"STATIC ", "inside", "10.0.0.8", "", "Static  inside  10.0.0.8  00-00-00-00-00-00\r\n", nullptr,
         "Groups (including 'any') are only allowed when using mode Publish or XPublish"},
        {"STATIC ", "ANY", "10.0.0.8", "", nullptr, nullptr,
         "Groups (including 'any') are only allowed when using mode Publish or XPublish"},
        {"STATIC ", "lan", "10.0.0.0/24", "", "Static  lan    00-00-00-00-00-00\r\n", nullptr,
         "No valid IP Address is specified for this ARP entry."},
        {"STATIC ", "nowhere", "10.0.0.9", "", nullptr, nullptr, "No valid interface is specified for this ARP item."},
        {"Dynamic", "lan", "10.0.0.10", "00-11-22-33-44-5a", "Dynamic  lan  10.0.0.10  00-11-22-33-44-5a\r\n",
         "<ARP Interface=\"lan\" IP=\"10.0.0.10\" MACAddress=\"00-11-22-33-44-5a\" />\r\n", ""},
        {"UNKNOWN", "lan", "10.0.0.11", "", "  lan  10.0.0.11  00-00-00-00-00-00\r\n", nullptr, ""},
        {"PUBLISH", "lan, dmz", "10.0.0.12", "", "Publish  inside  10.0.0.12  00-00-00-00-00-00\r\n", nullptr, ""},
        // A list that is no group is held by an entry made for the text (a group of its own in
        // the XML pass); outside the pass it answers with the text.
        {"PUBLISH", "dmz, lan", "10.0.0.13", "", "Publish  dmz, lan  10.0.0.13  00-00-00-00-00-00\r\n",
         "<ARP Mode=\"Publish\" Interface=\"dmz, lan\" IP=\"10.0.0.13\" MACAddress=\"00-00-00-00-00-00\" />\r\n",
         ""},
        {"PUBLISH", "-inside", "10.0.0.14", "", "Publish  -inside  10.0.0.14  00-00-00-00-00-00\r\n",
         "<ARP Mode=\"Publish\" Interface=\"-inside\" IP=\"10.0.0.14\" MACAddress=\"00-00-00-00-00-00\" />\r\n",
         "No valid interface is specified for this ARP item."},
    };
    int32_t line = 2;
    for (const Case& c : cases)
        cfgfake::Next().arps.push_back({CfgOrigin{0, line++}, Arp(c.mode, c.iface, c.address, c.mac)});
    // The section in the text is empty, and the rows come from the queued records. These must be
    // in the queue before Load() is called.
    ASSERT_TRUE(Load("ARP\r\nEND\r\n"));
    // The loop below uses one index for cases and entries, so a dropped row has to stop the test
    // here rather than compare every later pair wrongly.
    ASSERT_EQ(static_cast<int>(std::size(cases)), m_arps->GetItemCount());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        auto* entry = static_cast<CFWCfgARPEntry*>(m_arps->GetItem(static_cast<int>(i)));
        // The case holds no separate flag for validity: an empty error text is what makes true the
        // expected answer.
        EXPECT_EQ(c.error[0] == '\0', entry->Validate()) << i;
        EXPECT_EQ(c.error, entry->GetErrorText().Str()) << i;
        if (c.line) {
            EXPECT_EQ(c.line, entry->GetCfgText().Str()) << i;
        }
        if (c.xml) {
            FlushCfgMessages();
            EXPECT_EQ(c.xml, GetCfgItemXml(entry, CFGWRITE_XML).Str()) << i;
        }
    }
    // The interface sets nothing answers are kept and their lines marked.
    EXPECT_EQ((std::vector<uint32_t>{8, 13}), m_doc->GetErrorLines());
    // Index 7 is the Dynamic case in the table above, so a case added before it moves this index
    // as well.
    auto* dynamic = static_cast<CFWCfgARPEntry*>(m_arps->GetItem(7));
    // The loop has already written this entry once. Without emptying the messages first, the count
    // below would not be that of this one write.
    FlushCfgMessages();
    GetCfgItemXml(dynamic, CFGWRITE_XML);
    ASSERT_EQ(1, GetCfgMessages(CFGMSG_ERROR).GetSize());
    // Named as a nameless ARP entry is, by interface and address (not by its place in the list).
    EXPECT_STREQ("ARP entry lan 10.0.0.10: Dynamic ARP entries have no 9.x mode; written without Mode.",
                 GetCfgMessages(CFGMSG_ERROR)[0]);
    // Two rows for one literal hold two objects, written alike.
    cfgfake::Next().arps.push_back({CfgOrigin{0, 2}, Arp("STATIC ", "lan", "10.0.0.5", "")});
    // These records are queued before Make() and have to survive it. The rows of the earlier load
    // must be gone by now, or the entries at 0 and 1 would not be these two.
    cfgfake::Next().arps.push_back({CfgOrigin{0, 3}, Arp("STATIC ", "lan", "10.0.0.5", "")});
    Make();
    Interfaces();
    ASSERT_TRUE(Load("ARP\r\nEND\r\n"));
    auto* first = static_cast<CFWCfgARPEntry*>(m_arps->GetItem(0));
    auto* second = static_cast<CFWCfgARPEntry*>(m_arps->GetItem(1));
    EXPECT_NE(first->GetAddress(), second->GetAddress());
    EXPECT_EQ(first->GetCfgText().Str(), second->GetCfgText().Str());
}

TEST_F(ArpDhcp, ArpModesAndMacs)
{
    Make();
    auto* entry = static_cast<CFWCfgARPEntry*>(m_arps->CreateItem());
    // A new entry starts out as Static, the same mode that an empty or null name selects below.
    EXPECT_EQ(CFGARP_STATIC, entry->GetMode());
    // Case and outer blanks do not count, as " publish " shows. Of the two spellings, just the 8.x
    // one, XPublsh, is known here; the 9.x word XPublish ends at 0, the same as UNKNOWN.
    struct Mode {
        const char* name;
        int32_t mode;
    } modes[] = {{"", 3}, {nullptr, 3}, {" publish ", 4}, {"XPublsh", 5}, {"XPublish", 0}, {"dynamic", 2}, {"UNKNOWN", 0}};
    for (const Mode& m : modes) {
        entry->SetModeByName(m.name);
        EXPECT_EQ(m.mode, entry->GetMode()) << (m.name ? m.name : "null");
    }
    // The mode is held in a byte: a number of no mode is refused, not cut to another mode
    // (259 would read as Static).
    entry->SetMode(CFGARP_PUBLISH);
    for (int32_t refused : {-1, 6, 259})
        entry->SetMode(refused);
    EXPECT_EQ(CFGARP_PUBLISH, entry->GetMode());
    // Groups of two or four digits are both read and always shown as six pairs with dashes. The
    // real zero address and the unreadable "zz-11" show the same text, so a caller can tell them
    // apart by the return value alone.
    struct Mac {
        const char* text;
        int ok;
        const char* shown;
    } macs[] = {{"0011:2233:4455", 1, "00-11-22-33-44-55"}, {"00:11:22:33:44:55", 1, "00-11-22-33-44-55"},
                {"0000:0000:0000", 1, "00-00-00-00-00-00"}, {"zz-11", 0, "00-00-00-00-00-00"},
                {"", 0, "00-00-00-00-00-00"}};
    for (const Mac& m : macs) {
        EXPECT_EQ(m.ok, entry->SetMAC(m.text)) << m.text;
        EXPECT_EQ(m.shown, entry->GetMACText().Str()) << m.text;
    }
}

// ---- DHCP relay ----

CfgDhcpRelayRec Relay(const char* name, int32_t action, const char* iface)
{
    // The action numbers are 0 for ignore, 1 for relay and 2 for BOOTP forwarding, as the written
    // rows below show.
    CfgDhcpRelayRec r{};
    Put(r.name, name);
    r.action = action;
    r.srcIface = cfgfake::Text(iface);
    Put(r.logOptions.severity, "default");
    return r;
}

TEST_F(ArpDhcp, RelayRules)
{
    // Both firmware versions run through the same expectations: neither the 8.x rows nor the 9.x
    // elements of these rules may differ between them.
    for (uint32_t firmware : {8600000u, 8700000u}) {
        Make(0, firmware);
        Interfaces();
        // The table has to exist before Load(), where the relay's table name "isp" is resolved.
        AddRouteTables({"isp"});
        CfgDhcpRelayRec ignore = Relay("quiet", 0, "dmz");
        // Servers and a limit are set on a rule that ignores requests. Neither may appear in what
        // is written for it, since they mean nothing for that action.
        ignore.servers = cfgfake::Text("10.9.0.1");
        ignore.maxPerIface = 4;
        cfgfake::Next().dhcpRelays.push_back({CfgOrigin{0, 2}, ignore});
        // The empty name is intended: it leads to the made-up 9.x name checked further down.
        CfgDhcpRelayRec relay = Relay("", 1, "lan");
        relay.servers = cfgfake::Text("10.9.0.1, 10.9.0.2");
        relay.offerFilter = cfgfake::Text("10.0.0.0/24");
        relay.addRoute = 1;
        Put(relay.localIp, "10.0.0.1");
        Put(relay.gateway, "10.0.0.254");
        // The list mixes stray blanks, a repeated interface and a name that does not exist. One
        // unknown name is enough to keep the whole list from being taken as interfaces.
        relay.proxyArp = cfgfake::Text(" dmz , lan,dmz, nowhere");
        relay.routingTable = cfgfake::Text("isp");
        cfgfake::Next().dhcpRelays.push_back({CfgOrigin{1, 3}, relay});
        CfgDhcpRelayRec boot = Relay("boot", 2, "inside");
        boot.servers = cfgfake::Text("10.9.0.3");
        boot.offerFilter = cfgfake::Text("10.0.0.*");
        boot.agentIp = 1;
        boot.allowNullOffers = 1;
        boot.addRoute = 1;
        boot.routingTable = cfgfake::Text("main");
        // The star selects all interfaces, so it becomes a flag and not a list: PROXYARP ALL in
        // the 8.x row and ProxyARPAllInterfaces in the 9.x element.
        boot.proxyArp = cfgfake::Text("*");
        cfgfake::Next().dhcpRelays.push_back({CfgOrigin{0, 4}, boot});
        ASSERT_TRUE(Load("DHCPRELAY\r\nEND\r\n"));
        ASSERT_EQ(3, m_relays->GetItemCount());
        auto* q = static_cast<CFWCfgDHCPRelay*>(m_relays->GetItem(0));
        auto* r = static_cast<CFWCfgDHCPRelay*>(m_relays->GetItem(1));
        auto* b = static_cast<CFWCfgDHCPRelay*>(m_relays->GetItem(2));
        EXPECT_EQ(SeverityWithoutReceiver(m_doc.get()), q->GetLogSeverity()) << firmware;
        EXPECT_EQ("NAME quiet IGNORE  dmz *    \r\n", q->GetCfgText().Str());
        EXPECT_EQ("<DHCPRelay Name=\"quiet\" LogEnabled=\"False\" SourceInterface=\"dmz\" Action=\"Ignore\" />\r\n",
                  GetCfgItemXml(q, CFGWRITE_XML).Str());
        EXPECT_TRUE(q->Validate()) << q->GetErrorText().Str();
        // A ProxyARP name that finds nothing is not dropped (before, "nowhere" went without a
        // word): the row keeps its text, its line is marked and the relay is written disabled.
        EXPECT_EQ(0, r->GetProxyARPIfaceCount());
        // The server list is built again from its objects, which removes the blank after the
        // comma. The ProxyARP list was not resolved, so it returns as the text that came in,
        // without its leading blank. The row starts with a blank because there is no NAME part.
        EXPECT_EQ(" RELAY  lan * 10.9.0.1,10.9.0.2 10.0.0.0/24 ADDROUTE { LOCALIP 10.0.0.1 GW 10.0.0.254 PBRTABLE isp "
                  "PROXYARP dmz , lan,dmz, nowhere } \r\n",
                  r->GetCfgText().Str());
        EXPECT_NE(-1, GetCfgItemXml(r, CFGWRITE_XML).Find(" disabled=\"1\" ")) << GetCfgItemXml(r, CFGWRITE_XML).Str();
        // 9.x names every relay: the unnamed one is named after its position, away from the
        // names the section holds; the model and the 8.x row keep it unnamed.
        EXPECT_EQ(0, GetCfgItemXml(r, CFGWRITE_XML).Find("<DHCPRelay Name=\"DHCPRelay_2\" ")) << GetCfgItemXml(r, CFGWRITE_XML).Str();
        // The relay is second in the list, hence DHCPRelay_2. Giving another rule that name in
        // lower case shows that the search for a free name ignores case: the relay moves on to
        // DHCPRelay_2_0.
        q->SetName("dhcprelay_2");
        EXPECT_EQ(0, GetCfgItemXml(r, CFGWRITE_XML).Find("<DHCPRelay Name=\"DHCPRelay_2_0\" ")) << GetCfgItemXml(r, CFGWRITE_XML).Str();
        EXPECT_TRUE(r->GetName().IsEmpty());
        // The rule gets its own name back, so that the steps that follow do not run with a name
        // borrowed for the check.
        q->SetName("quiet");
        FlushCfgMessages();
        // The offer filter 10.0.0.* does not convert; the main table is not named.
        EXPECT_EQ("NAME boot BOOTPFWD  inside * 10.9.0.3  ADDROUTE { PROXYARP ALL  }  OPTIONS { AGENTIP SEND "
                  "ALLOWNULLOFFERS YES  }\r\n",
                  b->GetCfgText().Str());
        EXPECT_EQ((std::vector<uint32_t>{3, 4}), m_doc->GetErrorLines());
        EXPECT_FALSE(b->Validate());
        // An offer filter that did not convert makes the rule invalid, yet the rule can still be
        // written; the filter is simply missing from both outputs.
        EXPECT_EQ("No valid IP range is specified for this dhcprelay rule.", b->GetErrorText().Str());
        FlushCfgMessages();
        EXPECT_EQ("<DHCPRelay Name=\"boot\" LogEnabled=\"False\" SourceInterface=\"inside\" Action=\"bootpforward\" "
                  "TargetDHCPServer=\"10.9.0.3\" AddRoute=\"True\" RoutingTable=\"main\" AllowNULLOffers=\"True\" "
                  "AgentIP=\"Send\" ProxyARPAllInterfaces=\"True\" />\r\n",
                  GetCfgItemXml(b, CFGWRITE_XML).Str());
        // The gateway and the table stand in a part made on first set: a gateway that goes is
        // let go of there, and a relay that goes unregisters from its table.
        CFWCfgSect* isp = r->GetRoutingTable();
        ASSERT_NE(nullptr, isp);
        // The count is taken before the relay goes, and the check is one less than that. Thus it
        // does not matter how many others refer to the table.
        const int tableReferrers = isp->GetReferrerCount();
        ASSERT_NE(nullptr, r->GetGatewayIP());
        // Deleting the gateway object must reach the relay that points at it. Otherwise the relay
        // would keep a dangling pointer, and the next writing of the row would read through it.
        EXPECT_EQ(1, r->GetGatewayIP()->DoDelete());
        EXPECT_EQ(nullptr, r->GetGatewayIP());
        EXPECT_EQ(-1, r->GetCfgText().Find(" GW "));
        EXPECT_EQ(1, r->DoDelete());
        EXPECT_EQ(tableReferrers - 1, isp->GetReferrerCount());
    }
    Make();
    Interfaces();
    auto* rule = static_cast<CFWCfgDHCPRelay*>(m_relays->CreateItem());
    for (const char* all : {"*", "ANY", "all"}) {
        // The flag is cleared on each round, so every word has to set it by itself; otherwise the
        // star would leave it on for ANY and all.
        rule->SetProxyARPAll(0);
        ASSERT_EQ(1, rule->SetProxyARPIfaces(all));
        EXPECT_TRUE(rule->IsProxyARPAll()) << all;
    }
    // A blank list is a valid way to say "no interfaces" and returns 1, while a null pointer is
    // refused with 0.
    EXPECT_EQ(1, rule->SetProxyARPIfaces("  "));
    EXPECT_EQ(0, rule->GetProxyARPIfaceCount());
    EXPECT_EQ(0, rule->SetProxyARPIfaces(nullptr));
    struct Severity {
        const char* name;
        int32_t value;
        const char* text;
        const char* xml;
    } severities[] = {{"", 100, "default", "Default"},   {"PANIC", 0, "emerg", "Emergency"},
                      {"warn", 4, "warning", "Warning"}, {"loud", -1, "", "???"}};
    for (const Severity& s : severities) {
        rule->SetLogSeverityName(s.name);
        EXPECT_EQ(s.value, rule->GetLogSeverity()) << s.name;
        EXPECT_EQ(s.text, rule->GetLogSeverityText().Str()) << s.name;
        EXPECT_EQ(s.xml, GetLogSeverityName(rule->GetLogSeverity()).Str()) << s.name;
    }
    // An action number outside the known ones leaves the rule answering Ignore, so it never relays
    // by accident.
    rule->SetAction(7);
    EXPECT_EQ(CFGRELAY_IGNORE, rule->GetAction());
}

}  // namespace

namespace {

// ARP entries and relay rules as the parser hands them out, with comments.
void AddSectionRecords()
{
    auto& next = cfgfake::Next();
    next.arps.push_back({CfgOrigin{0, 3}, Arp("STATIC ", "lan", "10.0.0.5", "00-11-22-33-44-55")});
    next.arps.push_back({CfgOrigin{1, 4}, Arp("XPUBLSH", "inside", "srv", "")});
    next.arps.push_back({CfgOrigin{0, 5}, Arp("Dynamic", "dmz", "10.2.0.9", "00-11-22-33-44-66")});
    CfgDhcpRelayRec ignore = Relay("quiet", 0, "dmz");
    cfgfake::Next().dhcpRelays.push_back({CfgOrigin{0, 9}, ignore});
    CfgDhcpRelayRec relay = Relay("fwd1", 1, "lan");
    relay.servers = cfgfake::Text("srv");
    relay.offerFilter = cfgfake::Text("10.0.0.0/24");
    relay.addRoute = 1;
    Put(relay.localIp, "10.0.0.1");
    relay.proxyArp = cfgfake::Text("lan,dmz");
    relay.routingTable = cfgfake::Text("isp");
    relay.maxPerIface = 10;
    next.dhcpRelays.push_back({CfgOrigin{0, 10}, relay});
}

// The rows are bare names, because their contents come from the queued records; what counts here
// is the position of the rows and comments. Adding or removing a line means changing the origins
// in AddSectionRecords() too.
const char kSectionText[] =
    "ARP\r\n  # gateway\r\n  lan\r\nREM inside\r\n  dmz\r\nEND\r\n"
    "DHCPRELAY\r\n  # relays\r\n  quiet\r\n  fwd1\r\nEND\r\n";

TEST_F(ArpDhcp, SectionGoldens)
{
    // The cast gives both list elements the type int, which the range-for needs to deduce the
    // list. The same records go through the 8.x pass first and then the 9.x pass.
    for (int flags : {int(CFGWRITE_NO_DESCRIPTIONS), CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS}) {
        // Each pass starts from an empty queue and a new document, so nothing the 8.x writer did
        // can show up in the XML.
        cfgfake::Reset();
        Make();
        Interfaces();
        // This object must exist under its name before loading: an ARP row uses "srv" as its
        // address and a relay rule uses it as its server.
        auto* srv = static_cast<CFWCfgNetObject*>(m_netObjects->CreateItem());
        srv->SetName("srv");
        srv->SetAddress("10.0.0.20");
        AddRouteTables({"isp"});
        AddSectionRecords();
        ASSERT_TRUE(Load(kSectionText));
        std::string out = Write(flags, {"ARP", "DHCPRELAY"});
        const char* golden = (flags & CFGWRITE_XML) ? "arp-dhcp.xml" : "arp-dhcp.cfg";
        EXPECT_TRUE(fltest::Golden(std::string("tests/cfgmodel/golden/") + golden, out));
        // Matching the golden file does not prove that the XML is well formed, so a separate tool
        // reads it as well. An empty text means that it found no problem.
        if ((flags & CFGWRITE_XML) && fltest::RequirePeerTool("xmllint")) {
            EXPECT_EQ("", fltest::XmlProblems(out));
        }
    }
}

}  // namespace

// ---- DHCP servers ----

namespace {

// Records of the parser's stores that the server rows point into; they live as long as the
// test's parse.
struct ServerStore {
    // Records point at each other by raw pointers. Each is allocated by itself, so a vector that
    // grows moves the owners and not the records, and the links stay valid.
    std::vector<std::unique_ptr<CfgDhcpCustomOption>> options;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> values;
    std::vector<std::unique_ptr<CfgDhcpStaticHost>> hosts;
    std::vector<std::unique_ptr<CfgDhcpServerPool>> pools;

    // Prepends, as the parser does: the list runs newest first.
    const CfgDhcpCustomOption* Option(const CfgDhcpCustomOption* next, int32_t code, int32_t type,
                                      std::vector<uint8_t> bytes)
    {
        // The bytes move to their final place before size and address are taken from them. A
        // pointer into the parameter would dangle once the call returns.
        values.push_back(std::make_unique<std::vector<uint8_t>>(std::move(bytes)));
        auto option = std::make_unique<CfgDhcpCustomOption>();
        option->code = code;
        option->type = type;
        option->length = static_cast<uint32_t>(values.back()->size());
        option->value = values.back()->data();
        option->next = next;
        options.push_back(std::move(option));
        return options.back().get();
    }
    const CfgDhcpStaticHost* Host(const CfgDhcpStaticHost* next, const char* address, uint8_t lastMacByte)
    {
        auto host = std::make_unique<CfgDhcpStaticHost>();
        *host = CfgDhcpStaticHost{};
        Put(host->addressText, address);
        // The addresses differ in their last byte alone, 00-0a-00-00-00-01 and so on, which lets a
        // test recognise a host by byte 5 even when two hosts share an IP address.
        host->mac[0] = 0x00;
        host->mac[1] = 0x0a;
        host->mac[5] = lastMacByte;
        host->next = next;
        hosts.push_back(std::move(host));
        return hosts.back().get();
    }
    const CfgDhcpServerPool* Pool(const char* range, const char* netmask, const CfgDhcpStaticHost* first)
    {
        auto pool = std::make_unique<CfgDhcpServerPool>();
        *pool = CfgDhcpServerPool{};
        Put(pool->name, "pool8x");
        // This pointer is stored and the text is not copied, so the caller must pass a text that
        // outlives the pool; the tests take it from cfgfake::Text.
        pool->rangeName = range;
        Put(pool->netmaskText, netmask);
        pool->hosts = first;
        pools.push_back(std::move(pool));
        return pools.back().get();
    }
};

CfgDhcpServerRec Server(const char* name, const char* iface, const char* network, const char* netmask)
{
    CfgDhcpServerRec r{};
    Put(r.name, name);
    r.iface = cfgfake::Text(iface);
    // A null network stays null, so a row without a network can be told from one with an empty
    // text.
    r.network = network ? cfgfake::Text(network) : nullptr;
    Put(r.netmask, netmask);
    r.leaseTime = 3600;
    Put(r.logOptions.severity, "default");
    return r;
}

}  // namespace

TEST_F(ArpDhcp, ServerRowsPoolsAndOptions)
{
    Make();
    Interfaces();
    // The loaded rows point into this store, so it has to live until Load() has returned.
    ServerStore store;
    CfgDhcpServerRec plain = Server("plain", "lan", "10.0.0.100 - 10.0.0.199", "255.255.255.0");
    Put(plain.gateway, "10.0.0.1");
    Put(plain.domain, "example.org");
    Put(plain.tftpServer, "boot\\srv");
    // Three bytes under a single-value type turn into the list type with "1, 2, 3". Each call
    // takes the previous head as its next, so code 15 ends up at the head and the loader has to
    // turn the order round to give 10 to 15.
    const CfgDhcpCustomOption* options = store.Option(nullptr, 10, CFGDHCPOPT_UINT8, {1, 2, 3});
    // The bytes are big-endian and unsigned: 0xEE6B2800 is 4000000000, a value that would come out
    // negative if read as a signed 32-bit number.
    options = store.Option(options, 11, CFGDHCPOPT_UINT32, {0xEE, 0x6B, 0x28, 0x00});
    options = store.Option(options, 12, CFGDHCPOPT_BINARY, {10, 255});
    options = store.Option(options, 13, CFGDHCPOPT_STRING, {'a', '"', 'b'});
    options = store.Option(options, 14, CFGDHCPOPT_IP4, {10, 0, 0, 1, 10, 0, 0, 2});
    options = store.Option(options, 15, CFGDHCPOPT_UINT16LIST, {0, 1, 0x12});  // partial unit dropped
    plain.customOptions = options;
    cfgfake::Next().dhcpServers.push_back({CfgOrigin{0, 2}, plain});
    // The parser lists the pool's hosts from the last STATIC line to the first.
    const CfgDhcpStaticHost* hosts = store.Host(nullptr, "10.1.0.10", 1);
    hosts = store.Host(hosts, "10.1.0.11", 2);
    hosts = store.Host(hosts, "10.1.0.10", 3);  // one address for two hosts keeps both pairs
    CfgDhcpServerRec pooled = Server("", "dmz", "pool_range", "255.255.0.0");
    pooled.pool = store.Pool(cfgfake::Text("pool_range"), "255.255.0.0", hosts);
    cfgfake::Next().dhcpServers.push_back({CfgOrigin{0, 3}, pooled});
    // A pool without hosts still has to supply the server's address range, and the missing host
    // list must not be followed.
    CfgDhcpServerRec hostless = Server("hostless", "dmz", "10.3.0.0/24", "255.255.255.0");
    hostless.pool = store.Pool(cfgfake::Text("10.3.0.0/24"), "255.255.255.0", nullptr);
    cfgfake::Next().dhcpServers.push_back({CfgOrigin{0, 4}, hostless});
    // The object is made after the records but before Load(), and that is soon enough, since the
    // name is looked up during loading.
    auto* range = static_cast<CFWCfgNetObject*>(m_netObjects->CreateItem());
    range->SetName("pool_range");
    range->SetAddress("10.1.0.0/16");
    ASSERT_TRUE(Load("DHCPSERVER\r\nEND\r\n"));
    ASSERT_EQ(3, m_servers->GetItemCount());
    auto* p = static_cast<CFWCfgDHCPServer*>(m_servers->GetItem(0));
    auto* q = static_cast<CFWCfgDHCPServer*>(m_servers->GetItem(1));
    auto* h = static_cast<CFWCfgDHCPServer*>(m_servers->GetItem(2));

    // The type expected can differ from the one stored: codes 10 and 14 become lists because they
    // hold more than one value. Code 15 was a list from the start and stays one, although just one
    // whole unit, 0x0001, is left.
    struct Option {
        int32_t code;
        int32_t type;
        const char* param;
    } expected[] = {{10, CFGDHCPOPT_UINT8LIST, "1, 2, 3"}, {11, CFGDHCPOPT_UINT32, "4000000000"},
                    {12, CFGDHCPOPT_BINARY, "0AFF"},      {13, CFGDHCPOPT_STRING, "a\"b"},
                    {14, CFGDHCPOPT_IP4LIST, "10.0.0.1, 10.0.0.2"}, {15, CFGDHCPOPT_UINT16LIST, "1"}};
    ASSERT_EQ(static_cast<int>(std::size(expected)), p->GetCustomOptionCount());
    for (int i = 0; i < p->GetCustomOptionCount(); ++i) {
        EXPECT_EQ(expected[i].code, p->GetCustomOption(i)->m_code) << i;
        EXPECT_EQ(expected[i].type, p->GetCustomOption(i)->m_type) << i;
        EXPECT_EQ(expected[i].param, p->GetCustomOption(i)->m_param.Str()) << i;
    }
    // Code 10 is already taken, so a second option with it is refused even though its type is
    // another one.
    EXPECT_EQ(0, p->AddCustomOption(10, CFGDHCPOPT_UINT16, "1"));
    EXPECT_EQ(0, p->GetStaticHostCount());
    ASSERT_TRUE(h->GetAddressPool());
    EXPECT_EQ("10.3.0.0/24", h->GetAddressPool()->GetDisplayText(false).Str());
    ASSERT_EQ(3, q->GetStaticHostCount());
    EXPECT_EQ("10.1.0.10", q->GetStaticHostAddress(0)->GetDisplayText(true).Str());
    EXPECT_EQ(1, q->GetStaticHostMac(0)[5]);
    EXPECT_EQ("10.1.0.11", q->GetStaticHostAddress(1)->GetDisplayText(true).Str());
    EXPECT_EQ(3, q->GetStaticHostMac(2)[5]);

    std::string text = Write(CFGWRITE_NO_DESCRIPTIONS, {"DHCPSERVER"});
    EXPECT_TRUE(fltest::Golden("tests/cfgmodel/golden/dhcpserver.cfg", text));
    std::string xml = Write(CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS, {"DHCPSERVER"});
    EXPECT_TRUE(fltest::Golden("tests/cfgmodel/golden/dhcpserver.xml", xml));
    if (fltest::RequirePeerTool("xmllint")) {
        EXPECT_EQ("", fltest::XmlProblems(xml));
    }
}

TEST_F(ArpDhcp, ServerValidation)
{
    // The lease cases sit on both sides of the limit, 29 and 30 seconds. The backslash in the TFTP
    // server is refused for 8500000 and accepted from 8500100 on, with all else equal; there even
    // blanks pass.
    struct Case {
        uint32_t firmware;
        uint32_t lease;
        const char* domain;
        const char* tftp;
        const char* error;
    } cases[] = {
        {8700000, 3600, "example.org", "", ""},
        {8700000, 29, "", "", "Leasetime must be at least 30 seconds."},
        {8700000, 30, "exa mple", "", "The domain contains invalid characters."},
        {8500000, 30, "", "boot\\srv", "The tftp Server contains invalid characters."},
        {8500100, 30, "", "boot\\srv", ""},
        {8500100, 30, "", "my boot server", ""},
    };
    for (const Case& c : cases) {
        Make(0, c.firmware);
        Interfaces();
        auto* server = static_cast<CFWCfgDHCPServer*>(m_servers->CreateItem());
        // Interface and address pool are valid in every case, so an error can come from nothing
        // but the lease time, domain or TFTP server under test.
        server->SetIface(m_doc->FindInterface("lan"));
        server->SetAddressPool(m_doc->FindNetObject("10.0.0.0/24", nullptr));
        server->SetLeaseTime(c.lease);
        server->SetDomain(c.domain);
        server->SetTftpServer(c.tftp);
        EXPECT_EQ(c.error[0] == '\0', server->Validate()) << c.firmware << " " << c.domain << " " << c.tftp;
        EXPECT_EQ(c.error, server->GetErrorText().Str());
    }
    Make();
    // This server lacks both interface and pool. The message expected shows that the interface is
    // checked before the pool.
    auto* orphan = static_cast<CFWCfgDHCPServer*>(m_servers->CreateItem());
    EXPECT_FALSE(orphan->Validate());
    EXPECT_EQ("No valid interface is specified for this DHCP Server pool.", orphan->GetErrorText().Str());
}

// The default gateway and DNS servers stand in the server, the NBNS and next servers in a part
// made by the first that is set: each of the six answers what was set for it alone, and a deleted
// target leaves its place empty in both writers.
TEST_F(ArpDhcp, EachOfTheSixServersKeepsItsOwnTargetUntilItGoes)
{
    // The keywords stand in the order of the Server enum, because one index is used for both. A
    // server added to the enum needs its keyword here at the same place, or the loop runs past the
    // end of the array.
    const char* const keywords[] = {"GW ", "DNS1 ", "DNS2 ", "NBNS1 ", "NBNS2 ", "NEXTSERVER "};
    for (int s = 0; s < CFWCfgDHCPServer::kServerCount; ++s) {
        SCOPED_TRACE(keywords[s]);
        Make();
        Interfaces();
        auto* host = static_cast<CFWCfgNetObject*>(m_netObjects->CreateItem());
        host->SetName("srv");
        host->SetAddress("10.0.0.7");
        auto* server = static_cast<CFWCfgDHCPServer*>(m_servers->CreateItem());
        server->SetIface(m_doc->FindInterface("lan"));
        const auto which = static_cast<CFWCfgDHCPServer::Server>(s);
        server->SetServer(which, host);
        // All the places are looked at, not just the one that was set, so two servers that share a
        // field by mistake are caught.
        for (int other = 0; other < CFWCfgDHCPServer::kServerCount; ++other)
            EXPECT_EQ(other == s ? host : nullptr, server->GetServer(static_cast<CFWCfgDHCPServer::Server>(other)));
        // With a single server set, its keyword must come directly after the opening of the
        // options.
        EXPECT_NE(-1, server->GetCfgText().Find(CString("OPTIONS { ") + keywords[s])) << server->GetCfgText().Str();
        EXPECT_EQ(1, host->DoDelete());
        EXPECT_EQ(nullptr, server->GetServer(which));
        EXPECT_EQ(-1, server->GetCfgText().Find(keywords[s]));
        // The result is not compared; the call takes the XML writer past the place that has just
        // been emptied.
        Write(CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS, {"DHCPSERVER"});
    }
}

// Before: deleting the address of one static host left the MACs unpaired, and the server
// answered no static host at all (its pool and every host left both outputs without a word).
TEST_F(ArpDhcp, AStaticHostGoesWithItsAddressAndTheOthersStay)
{
    Make();
    Interfaces();
    CFWCfgNetObject* a = NewObject("a", "10.0.0.7");
    CFWCfgNetObject* b = NewObject("b", "10.0.0.8");
    auto* server = static_cast<CFWCfgDHCPServer*>(m_servers->CreateItem());
    server->SetIface(m_doc->FindInterface("lan"));
    server->SetAddressPool(NewObject("range", "10.0.0.0/24"));
    server->SetNetmask(NewObject("mask", "255.255.255.0"));
    const uint8_t macs[3][6] = {{0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 2}, {0, 0, 0, 0, 0, 3}};
    ASSERT_EQ(1, server->AddStaticHost(a, macs[0]));
    ASSERT_EQ(1, server->AddStaticHost(b, macs[1]));
    // Address a is used for the first and the last host, so its deletion has to remove two pairs
    // around one that stays. The MAC checked afterwards shows that b kept its own and did not
    // slide onto a neighbour's.
    ASSERT_EQ(1, server->AddStaticHost(a, macs[2]));
    ASSERT_EQ(3, server->GetStaticHostCount());

    EXPECT_EQ(1, a->DoDelete());
    ASSERT_EQ(1, server->GetStaticHostCount());
    EXPECT_EQ(b, server->GetStaticHostAddress(0));
    EXPECT_EQ(2, server->GetStaticHostMac(0)[5]);
    const std::string text = Write(CFGWRITE_NO_DESCRIPTIONS, {"DHCPSERVER"});
    // The search text runs on to END, so it also proves that no further STATIC line follows the
    // one for b, which is written by name.
    EXPECT_NE(std::string::npos, text.find("  STATIC { b MAC 00-00-00-00-00-02 }\r\n\r\nEND")) << text;

    // The server that goes leaves no registration behind on its hosts' addresses.
    EXPECT_EQ(1, b->GetReferrerCount());
    EXPECT_EQ(1, server->DoDelete());
    EXPECT_EQ(0, b->GetReferrerCount());
}

// Every option type with generated values: python3's struct (big-endian) and ipaddress read
// the same bytes and give the same parameter texts.
TEST(DhcpOptions, ValuesAgreeWithPython)
{
    // The fixed seed gives the same values on each run, and the standard defines this generator's
    // sequence, so a mismatch can be repeated.
    std::mt19937 random(45);
    std::string input;
    std::vector<std::pair<int32_t, std::string>> ours;
    for (int round = 0; round < 200; ++round) {
        int32_t type = static_cast<int32_t>(random() % 10);
        if (type == CFGDHCPOPT_STRING)
            continue;  // its text is its bytes
        // Lengths from 0 to 23 include empty values and lengths that are no multiple of the unit,
        // which leaves bytes over at the end.
        std::vector<uint8_t> bytes(random() % 24);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        // The type goes in as stored and may come back as the matching list type, so a copy is
        // passed and the original is kept for the input to Python.
        int32_t shown = type;
        CString text = DhcpOptionText(shown, bytes.data(), static_cast<uint32_t>(bytes.size()));
        ours.emplace_back(shown, text.Str());
        // Python gets the original type, so it has to decide by itself when a value becomes a
        // list, instead of repeating our answer.
        input += std::to_string(type);
        for (uint8_t b : bytes)
            input += " " + std::to_string(b);
        input += "\n";
    }
    // A list type is its single type plus one. For example, type 2 with the bytes 0 1 0 2 7 has
    // two whole units, so the script prints type 3 and "1, 2", and the last byte is dropped. The
    // type numbers are written out here and must stay in step with the CFGDHCPOPT_ values.
    const char* code = R"(
import sys, struct, ipaddress
for line in sys.stdin:
    t, *rest = [int(x) for x in line.split()]
    data = bytes(rest)
    if t == 9:
        print(t, data.hex().upper()); continue
    unit = {0: 1, 1: 1, 2: 2, 3: 2, 4: 4, 5: 4, 6: 4, 7: 4}[t]
    count = len(data) // unit
    if count > 1 and t in (0, 2, 4, 6):
        t += 1
    fmt = {1: 'B', 2: 'H', 4: 'I'}[unit]
    values = [data[i * unit:(i + 1) * unit] for i in range(count)]
    if t in (6, 7):
        parts = [str(ipaddress.IPv4Address(v)) for v in values]
    else:
        parts = [str(struct.unpack('>' + fmt, v)[0]) for v in values]
    print(t, ', '.join(parts))
)";
    fltest::CommandResult result = fltest::RunPython(code, {}, input);
    ASSERT_EQ(0, result.exitCode) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    // The script prints one line for each line it reads, so both sides are walked in step. An
    // empty value gives the type followed by one blank on both sides.
    for (const auto& [type, text] : ours) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(std::to_string(type) + " " + text, line);
    }
}
