// IP pools and NAT pools: loading (with the link pass for names of later sections),
// validation, the 8.x lines and the 9.x elements.
#include <gtest/gtest.h>

#include "IfaceFixture.h"

namespace {

using namespace ifacetest;

// Feeds hand-built pool records to a fake parser, loads them into the configuration model, and
// checks what comes out as 8.x text, 9.x XML and validation errors. The tests build the model with
// Make, queue interfaces and pool records on cfgfake::Next(), and then call Load, so the queue has
// to be filled before loading. The record helpers start from zeroed structs, and a test then
// overrides just the fields it cares about. Here an empty interface name leaves hasIface at 0; the
// pointer itself must not be null.
CfgIpPoolRec IpPool(const char* name, const char* iface)
{
    CfgIpPoolRec r{};
    Put(r.name, name);
    r.hasIface = *iface ? 1 : 0;
    Put(r.iface, iface);
    return r;
}

// A null range leaves addressRange null, as the pools fed from an IP pool need. The cases below
// pair flag 0x08 with stateful, 0x04 with stateless, 0x02 with fixed and 0x80 with an IP pool
// source. Expiry and state limit are filled in for each type, so a stateless or fixed pool also
// shows that the writers leave them out.
CfgNatPoolRec NatPool(const char* name, const char* range, uint16_t flags)
{
    CfgNatPoolRec r{};
    Put(r.name, name);
    r.addressRange = range ? cfgfake::Text(range) : nullptr;
    r.flags = static_cast<uint16_t>(flags | 0x40);
    r.expire = 180;
    r.maxStates = 16368;
    return r;
}

class Pools : public SectionsFixture {
protected:
    // Hides the base Write, so the call must be qualified: an unqualified one would find this
    // one-argument overload and not compile.
    std::string Write(int flags) { return SectionsFixture::Write(flags, {"IPPOOL", "NATPOOL"}); }
    // Gives null when the item is not of the expected class, as well as when nothing is found.
    CFWCfgIPPool* Ip(const char* name) { return dynamic_cast<CFWCfgIPPool*>(m_ipPools->FindItem(name)); }
    CFWCfgNATPool* Nat(const char* name) { return dynamic_cast<CFWCfgNATPool*>(m_natPools->FindItem(name)); }

    // lan and dmz, a VLAN on lan and a group of both; the parser reports the table isp.
    void Interfaces()
    {
        // The second origin number is the source line. Values from 102 up keep these records clear
        // of the pool lines, so an error line points at one record.
        cfgfake::Next().ifaces.push_back({CfgOrigin{0, 102}, Iface("lan", "e1000", "10.0.0.1", "10.0.0.255")});
        cfgfake::Next().ifaces.push_back({CfgOrigin{0, 103}, Iface("dmz", "e1000", "10.2.0.1", "10.2.0.255")});
        cfgfake::Next().vlans.push_back({CfgOrigin{0, 105}, Vlan("v10", "lan", 10, "10.10.0.1", "10.10.0.255")});
        cfgfake::Next().ifaceGroups.push_back({CfgOrigin{0, 107}, Group("both", "lan,dmz")});
        AddRouteTables({"isp"});
    }
};

TEST_F(Pools, IpPools)
{
    Make();
    Interfaces();
    CfgIpPoolRec linked = IpPool("linked", "v10");
    Put(linked.recvIface, "both");
    linked.routingTable = cfgfake::Text("isp");
    // The low address is above the high one: the third-from-left digits 10 exceed 0f, although the
    // last byte 05 is below ff. Comparing only the tail would let it pass.
    Put(linked.macLow, "00-10-00-00-00-05");
    Put(linked.macHigh, "00-0f-ff-ff-ff-ff");
    cfgfake::Next().ipPools.push_back({CfgOrigin{0, 10}, linked});
    CfgIpPoolRec server = IpPool("server", "");
    server.server = cfgfake::Text("192.168.1.1");
    Put(server.senderIp, "10.0.0.1");
    // Equal ends are a valid range of one address. The 8.x line then prints it once, while the 9.x
    // element still carries both start and end.
    Put(server.macLow, "00-10-00-00-00-05");
    Put(server.macHigh, "00-10-00-00-00-05");
    // Fits uint32_t but exceeds 2147483647, the largest signed 32-bit value, so the two formats
    // must differ.
    server.maxFree = 3000000000u;
    cfgfake::Next().ipPools.push_back({CfgOrigin{0, 11}, server});
    // Has hasIface set but a name that links to nothing, whereas the next pool names no interface
    // at all. Validation must tell the two apart.
    CfgIpPoolRec lost = IpPool("lost", "nowhere");
    cfgfake::Next().ipPools.push_back({CfgOrigin{0, 12}, lost});
    CfgIpPoolRec bare = IpPool("bare", "");
    cfgfake::Next().ipPools.push_back({CfgOrigin{0, 13}, bare});
    // The section text is empty of entries; the pools come from the queued records.
    ASSERT_TRUE(Load("IPPOOL\r\nEND\r\n"));
    ASSERT_EQ(4, m_ipPools->GetItemCount());

    EXPECT_EQ("v10", Ip("linked")->GetIface()->GetName().Str());
    EXPECT_EQ("both", Ip("linked")->GetRecvIface()->GetName().Str());
    ASSERT_TRUE(Ip("linked")->GetRoutingTable());
    EXPECT_EQ(std::vector<uint32_t>{12}, m_doc->GetErrorLines());
    struct Case {
        const char* name;
        const char* error;
    } cases[] = {
        {"linked", "MAC Address Range: end address exceeds start address"},
        {"server", ""},
        {"lost", "No valid interface is specified for this IP Pool."},
        {"bare", "No valid IP Address is specified for this IP Pool."},
    };
    for (const Case& c : cases) {
        // Validate runs first because the error text checked next is its result; an empty expected
        // text means it must succeed.
        EXPECT_EQ(c.error[0] == '\0', Ip(c.name)->Validate()) << c.name;
        EXPECT_EQ(c.error, Ip(c.name)->GetErrorText().Str()) << c.name;
    }
    EXPECT_EQ("NAME linked DHCP { IFACE v10 PBRTABLE isp RECVIF both MACRANGE 00-10-00-00-00-05-00-0f-ff-ff-ff-ff  } \r\n",
              Ip("linked")->GetCfgText().Str());
    EXPECT_EQ("NAME server DHCP { SERVERIP 192.168.1.1 SENDERIP 10.0.0.1 MACRANGE 00-10-00-00-00-05 MAXFREE 3000000000  } \r\n",
              Ip("server")->GetCfgText().Str());
    // Restarts the numbering of generated objects, so the server address becomes AutoNetobject_0
    // whatever was exported before.
    ResetAutoObjectNumber();
    EXPECT_EQ("<IPPool Name=\"server\" DHCPServerType=\"ServerIP\" ServerIP=\"AutoNetobject_0\" PrefetchLeases=\"0\" "
              "MaxFree=\"2147483647\" MaxClients=\"0\" MacRangeStart=\"00-10-00-00-00-05\" MacRangeEnd=\"00-10-00-00-00-05\" "
              "SenderIP=\"10.0.0.1\" />\r\n",
              GetCfgItemXml(Ip("server"), CFGWRITE_XML).Str());
    // MAXFREE above what a 9.x integer holds is its maximum, with a word; never wrapped.
    ASSERT_EQ(1, GetCfgMessages(CFGMSG_WARNING).GetSize());
    EXPECT_STREQ("server: MaxFree 3000000000 is above the 9.x maximum; written as 2147483647.",
                 GetCfgMessages(CFGMSG_WARNING)[0]);
    FlushCfgMessages();
}

TEST_F(Pools, NatPools)
{
    Make();
    Interfaces();
    cfgfake::Next().ipPools.push_back({CfgOrigin{0, 10}, IpPool("dhcp", "lan")});
    CfgNatPoolRec all = NatPool("all", "192.0.2.10-192.0.2.20", 0x08);
    // Leading spaces and the word any must still come out as all interfaces.
    all.proxyArp = cfgfake::Text("  any");
    cfgfake::Next().natPools.push_back({CfgOrigin{0, 20}, all});
    CfgNatPoolRec listed = NatPool("listed", "192.0.2.30", 0x04);
    // Spaces and the repeated lan are dropped, giving lan,dmz in both formats.
    listed.proxyArp = cfgfake::Text("lan, dmz, lan");
    cfgfake::Next().natPools.push_back({CfgOrigin{0, 21}, listed});
    CfgNatPoolRec untyped = NatPool("untyped", "192.0.2.40", 0);
    // With no state limit the 8.x line has neither EXPIRE nor MAXSTATES, while the 9.x element
    // keeps StateKeepAlive and drops only MaxStates.
    untyped.maxStates = 0;
    cfgfake::Next().natPools.push_back({CfgOrigin{0, 22}, untyped});
    CfgNatPoolRec leased = NatPool("leased", nullptr, 0x80 | 0x02);
    // Differs in case from the queued pool dhcp; the link must still be found, and the output uses
    // the pool's own spelling. The count stays 0, which is the error expected here.
    Put(leased.ipPoolName, "DHCP");
    cfgfake::Next().natPools.push_back({CfgOrigin{0, 23}, leased});
    CfgNatPoolRec orphan = NatPool("orphan", nullptr, 0x80 | 0x08);
    Put(orphan.ipPoolName, "nowhere");
    // A nonzero count leaves the unresolved pool name as the error to report.
    orphan.count = 2;
    cfgfake::Next().natPools.push_back({CfgOrigin{0, 24}, orphan});
    ASSERT_TRUE(Load("NATPOOL\r\nEND\r\n"));
    ASSERT_EQ(5, m_natPools->GetItemCount());
    struct Case {
        const char* name;
        const char* line;
        const char* xml;
        const char* error;
    } cases[] = {
        {"all", "NAME all IPRANGE 192.0.2.10 - 192.0.2.20 TYPE STATEFUL PROXYARP ALL EXPIRE 180 MAXSTATES 16368 \r\n",
         "<NATPool Name=\"all\" IPSource=\"IPRange\" IPRange=\"192.0.2.10-192.0.2.20\" Type=\"stateful\" "
         "StateKeepAlive=\"180\" MaxStates=\"16368\" ProxyARPAllInterfaces=\"True\" />\r\n",
         "The name \"all\" is a reserved word."},
        {"listed", "NAME listed IPRANGE 192.0.2.30 TYPE STATELESS PROXYARP lan,dmz \r\n",
         "<NATPool Name=\"listed\" IPSource=\"IPRange\" IPRange=\"192.0.2.30\" Type=\"stateless\" "
         "ProxyARPAllInterfaces=\"False\" ProxyARPInterfaces=\"lan,dmz\" />\r\n",
         ""},
        {"untyped", "NAME untyped IPRANGE 192.0.2.40 TYPE STATEFUL \r\n",
         "<NATPool Name=\"untyped\" IPSource=\"IPRange\" IPRange=\"192.0.2.40\" Type=\"stateful\" StateKeepAlive=\"180\" />\r\n",
         ""},
        {"leased", "NAME leased IPPOOL { NAME dhcp  } TYPE FIXED \r\n",
         "<NATPool Name=\"leased\" IPSource=\"IPPool\" IPPool=\"dhcp\" Type=\"fixed\" />\r\n",
         "The number of IP Addresses to retrieve from IPPool must be specified"},
        {"orphan", "NAME orphan IPRANGE TYPE STATEFUL EXPIRE 180 MAXSTATES 16368 \r\n",
         "<NATPool Name=\"orphan\" IPSource=\"IPPool\" Type=\"stateful\" StateKeepAlive=\"180\" MaxStates=\"16368\" />\r\n",
         "Please specify a valid IP Pool"},
    };
    for (const Case& c : cases) {
        CFWCfgNATPool* pool = Nat(c.name);
        // Stops before the dereferences below if the pool did not load.
        ASSERT_TRUE(pool) << c.name;
        EXPECT_EQ(c.line, pool->GetCfgText().Str()) << c.name;
        EXPECT_EQ(c.xml, GetCfgItemXml(pool, CFGWRITE_XML).Str()) << c.name;
        EXPECT_EQ(c.error[0] == '\0', pool->Validate()) << c.name;
        EXPECT_EQ(c.error, pool->GetErrorText().Str()) << c.name;
    }
}

TEST_F(Pools, SectionGoldens)
{
    // The cast gives both list elements type int, since a braced list in a range-for needs a
    // single element type.
    for (int flags : {int(CFGWRITE_NO_DESCRIPTIONS), CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS}) {
        // Both passes queue the same records, so the fake is cleared before the second one.
        cfgfake::Reset();
        Make();
        Interfaces();
        CfgIpPoolRec dhcp = IpPool("dhcp", "both");
        dhcp.prefetch = 4;
        dhcp.maxClients = 100;
        dhcp.ipFilter = cfgfake::Text("10.3.0.0/16");
        dhcp.serverFilter = cfgfake::Text("10.0.0.0/8");
        cfgfake::Next().ipPools.push_back({CfgOrigin{0, 3}, dhcp});
        CfgIpPoolRec direct = IpPool("direct", "");
        direct.server = cfgfake::Text("192.168.1.1");
        direct.routingTable = cfgfake::Text("isp");
        cfgfake::Next().ipPools.push_back({CfgOrigin{1, 4}, direct});
        CfgNatPoolRec range = NatPool("range", "192.0.2.10-192.0.2.20", 0x08);
        range.proxyArp = cfgfake::Text("lan,v10");
        cfgfake::Next().natPools.push_back({CfgOrigin{0, 7}, range});
        CfgNatPoolRec leased = NatPool("leased", nullptr, 0x80 | 0x04);
        Put(leased.ipPoolName, "dhcp");
        leased.count = 8;
        cfgfake::Next().natPools.push_back({CfgOrigin{0, 8}, leased});
        ASSERT_TRUE(Load("IPPOOL\r\n  # leases\r\n  dhcp\r\nREM direct\r\nEND\r\nNATPOOL\r\n  range\r\n  leased\r\nEND\r\n"));
        std::string out = Write(flags);
        const char* golden = (flags & CFGWRITE_XML) ? "pools.xml" : "pools.cfg";
        EXPECT_TRUE(fltest::Golden(std::string("tests/cfgmodel/golden/") + golden, out));
        // The tool is asked for only in the XML pass, and a golden mismatch does not skip this
        // check.
        if ((flags & CFGWRITE_XML) && fltest::RequirePeerTool("xmllint")) {
            EXPECT_EQ("", fltest::XmlProblems(out));
        }
    }
}

}  // namespace
