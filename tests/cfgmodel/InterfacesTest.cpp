// Interfaces: IFACES (Ethernet interfaces and the built-ins), VLANs and interface groups;
// loading from the parser's records, the 8.x lines, validation and the 9.x elements.
#include <gtest/gtest.h>

#include "IfaceFixture.h"

namespace {

using namespace ifacetest;

// The fixture adds name lookups for the three lists. Each lookup goes through dynamic_cast, so a
// name that is missing or belongs to another class gives null; a test that depends on the type
// should assert the result before using it.
class Interfaces : public SectionsFixture {
protected:
    // Hides the base Write so that a test passes only its flags. The call has to be qualified: an
    // unqualified Write would find this one-argument version and not compile.
    std::string Write(int flags) { return SectionsFixture::Write(flags, {"IFACES", "VLAN", "IFACEGROUPS"}); }

    CFWCfgEthernet* Eth(const char* name) { return dynamic_cast<CFWCfgEthernet*>(m_ifaces->FindItem(name)); }
    CFWCfgVLAN* VlanNamed(const char* name) { return dynamic_cast<CFWCfgVLAN*>(m_vlans->FindItem(name)); }
    CFWCfgIfaceGroup* GroupNamed(const char* name)
    {
        return dynamic_cast<CFWCfgIfaceGroup*>(m_groups->FindItem(name));
    }
};

// ---- loading ----

TEST_F(Interfaces, TheInterfaceListIsSharedOutByKind)
{
    Make();
    // This record and the built-in interface must end up as one item. The list below holds a
    // single lower-case "core", marked as auto-created.
    CfgIfaceRec core = Iface("core", "null", "127.0.0.1", "127.0.0.255");
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 0}, core});
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 2}, Iface("lan", "e1000", "10.0.0.1", "10.0.0.255")});
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 3}, Iface("gtp1", "gtp", "10.5.0.1", "10.5.0.255")});
    // Tunnel and server kinds do not belong in this list, and the mixed case checks that the
    // driver name is compared without regard to case. The gtp record above is the exception that
    // stays.
    for (const char* kind : {"pppoe", "GRE", "pptp", "l2tp", "pptpserver", "L2TPSERVER"})
        cfgfake::Next().ifaces.push_back({CfgOrigin{0, 4}, Iface(kind, kind, "10.6.0.1", "10.6.0.255")});
    CfgIfaceRec loop = Iface("lo1", "loopback", "10.7.0.1", "10.7.0.255");
    loop.kind.type = 2;
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 5}, loop});
    // Same name as the built-in apart from case, but with its own address and MTU and a line of
    // its own, so it has to survive as a separate, disabled item.
    CfgIfaceRec ownCore = Iface("CORE", "null", "10.8.0.1", "10.8.0.255");
    ownCore.mtu = 1500;
    cfgfake::Next().ifaces.push_back({CfgOrigin{1, 6}, ownCore});
    ASSERT_TRUE(Load("IFACES\r\n  lan\r\n  gtp1\r\n  x\r\n  lo1\r\nREM CORE\r\nEND\r\n"));

    // Eleven records go in and five items come out: "any" without a record, the one "core", then
    // lan, gtp1 and CORE in record order. The six tunnel kinds and lo1 are absent. The assert
    // guards the indexing that follows.
    ASSERT_EQ(5, m_ifaces->GetItemCount());
    const char* names[] = {"any", "core", "lan", "gtp1", "CORE"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(names[i], m_ifaces->GetItem(i)->GetName()) << i;
    EXPECT_TRUE(m_ifaces->GetItem(1)->IsAutoCreated());
    // With "core" and "CORE" both present, the lookup must give the built-in one.
    EXPECT_EQ(m_ifaces->GetItem(1), m_doc->FindEthernetIface("core"));
    EXPECT_EQ("gtp", Eth("gtp1")->GetCard().driver.Str());
    EXPECT_EQ(kDefaultIfaceMTU, Eth("lan")->GetMTU());
    // Taken by index, because a lookup by name cannot tell this item from the built-in "core"
    // reliably when case is ignored.
    auto* own = static_cast<CFWCfgEthernet*>(m_ifaces->GetItem(4));
    EXPECT_TRUE(own->IsDisabled());
    EXPECT_EQ(1500u, own->GetMTU());
    EXPECT_EQ("Any interface", m_ifaces->GetItem(0)->GetDescription(0).Str());
    EXPECT_EQ("Local", m_ifaces->GetItem(1)->GetDescription(0).Str());
    EXPECT_EQ("10.0.0.1", Eth("lan")->GetDescription(0).Str());
    // A second "core" does not clash with the built-in one.
    EXPECT_TRUE(own->Validate()) << own->GetErrorText().Str();

    // Descriptions are switched off because their text could contain the very names searched for
    // below.
    std::string text = Write(CFGWRITE_NO_DESCRIPTIONS);
    EXPECT_EQ(std::string::npos, text.find("any")) << text;
    EXPECT_EQ(std::string::npos, text.find("core")) << text;
    // Neither is a line of its own name "core".
    EXPECT_EQ(std::string::npos, text.find("CORE")) << text;
    EXPECT_NE(std::string::npos, text.find("gtp1   BUILTIN {DRIVER \"gtp\" TYPE \"PCI\" SLOT 0 BUS 0  PORT 0 }")) << text;
}

TEST_F(Interfaces, MtuDefaults)
{
    Make();
    CFWCfgEthernet* e = NewEth("lan", "10.0.0.1", "10.0.0.255");
    // Zero, all bits set and 65500 itself are all stored as 65500, and that value gives no MTU
    // text. Any other value in the table is kept and written, so 9000 becomes "MTU 9000".
    struct Case {
        uint32_t set;
        uint32_t stored;
        const char* text;
    } cases[] = {{1500, 1500, "MTU 1500"}, {0, 65500, ""}, {0xFFFFFFFFu, 65500, ""}, {65500, 65500, ""}, {9000, 9000, "MTU 9000"}};
    for (const Case& c : cases) {
        e->SetMTU(c.set);
        EXPECT_EQ(c.stored, e->GetMTU()) << c.set;
        EXPECT_EQ(c.text, e->GetMTUText().Str()) << c.set;
    }
    // A group is an interface without address or routing table.
    auto* group = static_cast<CFWCfgIfaceGroup*>(m_groups->CreateItem());
    // The setter is accepted but has no effect on a group: the name reads back empty.
    group->SetRoutingTable("isp");
    EXPECT_EQ("", group->GetRoutingTable().Str());
}

TEST_F(Interfaces, DhcpClientLoadsItsNamesAndFilters)
{
    Make();
    // One record serves for both objects: it is copied into the queue, so only the name has to
    // change between the two pushes.
    CfgNetObjectRec parserMade{};
    Put(parserMade.name, "lan_ip");
    parserMade.address = cfgfake::Text("");
    parserMade.userAuth = cfgfake::Text("");
    cfgfake::Next().netObjects.push_back({CfgOrigin{0, 0}, parserMade});
    Put(parserMade.name, "lan_net");
    cfgfake::Next().netObjects.push_back({CfgOrigin{0, 0}, parserMade});
    CfgIfaceRec lan = Iface("lan", "e1000", "0.0.0.0", "0.0.0.0");
    // With autoNames off, the client uses the two names given below. The gateway name is automatic
    // and never filled in, which is the case the written line is checked for further down.
    lan.dhcpClient.enabled = 1;
    lan.dhcpClient.autoNames = 0;
    lan.dhcpClient.autoGwName = 1;
    Put(lan.dhcpClient.ipName, "lan_ip");
    Put(lan.dhcpClient.netName, "lan_net");
    lan.dhcpClient.prefLeaseTime = 90;
    lan.dhcpClient.refuseIpConflicts = 1;
    lan.dhcpClient.leaseFilter = cfgfake::Text("10.0.0.0/8");
    // The lease filter is a plain network and converts; this one has a wildcard and must not. The
    // pair shows that one filter failing leaves the other in place.
    lan.dhcpClient.serverFilter = cfgfake::Text("10.0.0.*");
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 3}, lan});
    ASSERT_TRUE(Load("NETOBJECTS\r\nEND\r\nIFACES\r\n  lan\r\nEND\r\n"));

    CFWCfgEthernet* e = Eth("lan");
    ASSERT_TRUE(e);
    EXPECT_EQ(1u, e->GetDhcpClient().enabled);
    EXPECT_EQ(90u, e->GetDhcpClient().prefLeaseTime);
    EXPECT_EQ(0u, e->GetDhcpClient().disallowNetConflicts);
    auto* ip = dynamic_cast<CFWCfgNetObject*>(m_doc->FindNetObjectByName("lan_ip", true));
    auto* net = dynamic_cast<CFWCfgNetObject*>(m_doc->FindNetObjectByName("lan_net", true));
    EXPECT_EQ("0.0.0.0", ip->GetRangeText().Str());
    EXPECT_EQ("0.0.0.0/0", net->GetRangeText().Str());
    EXPECT_EQ("Autocreated when DHCP was enabled on the interface 'lan'", ip->GetOwnComment().Str());
    ASSERT_TRUE(e->GetLeaseFilter());
    EXPECT_EQ("10.0.0.0/8", e->GetLeaseFilter()->GetDisplayText(false).Str());
    EXPECT_FALSE(e->GetServerFilter());  // a wildcard does not convert
    EXPECT_EQ(std::vector<uint32_t>{3}, m_doc->GetErrorLines());
    // A name the client lacks is left out of its line: a bare keyword would take the next
    // keyword as its name on the next load.
    EXPECT_NE(std::string::npos,
              std::string(e->GetCfgText().Str()).find("DHCPCLIENT { ENABLED YES IPNAME lan_ip NETNAME lan_net AUTOGWNAME TRUE "))
        << e->GetCfgText();
    // The parser's objects write no 8.x line, and so no comment line that would move to the
    // next row on the next load.
    CString cfg;
    CFWCfgDocList documents;
    m_netObjects->Write(cfg, documents, CFGWRITE_NO_DESCRIPTIONS);
    EXPECT_EQ("\r\nNETOBJECTS\r\nEND\r\n\r\n", cfg.Str());
    // Loaded values compare whole: storing the same client again changes nothing.
    e->SetModified(0);
    // The modified flag is cleared first, since loading or earlier calls may have set it and the
    // check would then prove nothing.
    e->SetDhcpClient(e->GetDhcpClient());
    EXPECT_FALSE(e->IsModified());
}

// ---- the 8.x lines ----

TEST_F(Interfaces, EthernetLines)
{
    // Points the rows pin down: a null driver gives just "Null" in any case, without slot or
    // media; e100 has no PORT while e1000 does; half duplex is written for the own card, but full
    // duplex only for the slave card. The SLAVE block needs both the cluster capability and a real
    // driver, so the last row has none.
    struct Case {
        uint32_t capabilities;
        const char* driver;
        const char* media;
        const char* duplex;
        bool dhcp;
        const char* line;
    } cases[] = {
        {0, "null", "", "", false, "lan   Null  10.0.0.1      10.0.0.255  \r\n"},
        {0, "e100", "100baseTx", "half", false,
         "lan   BUILTIN {DRIVER \"e100\" TYPE \"PCI\" SLOT 1 BUS 2  MEDIA \"100baseTx\"  HALF_DUPLEX }  10.0.0.1      "
         "10.0.0.255  \r\n"},
        {0, "e1000", "1000baseTx", "full", false,
         "lan   BUILTIN {DRIVER \"e1000\" TYPE \"PCI\" SLOT 1 BUS 2  PORT 0  MEDIA \"1000baseTx\" }  10.0.0.1      "
         "10.0.0.255  \r\n"},
        {0, "NULL", "", "", true,
         "lan   DHCPCLIENT { ENABLED YES AUTONAMES TRUE AUTOGWNAME TRUE ALLOW_STAT_ROUTES NO DISALLOW_IP_CONFLICTS YES "
         "DISALLOW_NET_CONFLICTS YES  }   Null  10.0.0.1  10.0.0.255  \r\n"},
        {kHA, "e1000", "1000baseTx", "full", false,
         "lan   BUILTIN {DRIVER \"e1000\" TYPE \"PCI\" SLOT 1 BUS 2  PORT 0  MEDIA \"1000baseTx\" }  10.0.0.1  SLAVE { "
         "BUILTIN {DRIVER \"e1000\" TYPE \"PCI\" SLOT 3 BUS 4  PORT 1  MEDIA \"1000baseTx\"  FULL_DUPLEX } "
         "127.0.0.1}    10.0.0.255  \r\n"},
        {kHA, "null", "", "", true,
         "lan   DHCPCLIENT { ENABLED YES AUTONAMES TRUE AUTOGWNAME TRUE ALLOW_STAT_ROUTES NO DISALLOW_IP_CONFLICTS YES "
         "DISALLOW_NET_CONFLICTS YES  }   Null  10.0.0.1  10.0.0.255  \r\n"},
    };
    for (const Case& c : cases) {
        // A new document for each row, because the capabilities are given when it is made.
        Make(c.capabilities);
        CFWCfgEthernet* e = NewEth("lan", "10.0.0.1", "10.0.0.255");
        // Mind the argument order: duplex comes before media, the reverse of the table's columns,
        // and both are strings, so a swap compiles. The numbers are slot, bus and port, as the
        // expected SLOT 1 BUS 2 PORT 0 shows.
        e->SetCard(c.driver, c.duplex, c.media, 1, 2, 0);
        e->SetSlaveCard(c.driver, c.duplex, c.media, 3, 4, 1);
        // A default-constructed client is already enabled with automatic names, as the expected
        // DHCPCLIENT block shows.
        if (c.dhcp)
            e->SetDhcpClient(CFWCfgDhcpClient());
        EXPECT_EQ(c.line, e->GetCfgText().Str()) << c.driver << " " << c.capabilities;
    }
}

TEST_F(Interfaces, VlanAndGroupLines)
{
    Make(kHA);
    NewEth("lan", "10.0.0.1", "10.0.0.255");
    auto* v = static_cast<CFWCfgVLAN*>(m_vlans->CreateItem());
    v->SetName("v10");
    v->SetParentIface(m_doc->FindEthernetIface("lan"));
    v->SetVlanId(10);
    EXPECT_EQ("v10  lan  10  0.0.0.0  0.0.0.0       \r\n", v->GetCfgText().Str());
    v->SetAddress(m_doc->ResolveAddress("10.1.0.1"));
    v->SetSlaveAddress(m_doc->ResolveAddress("10.1.0.2"));
    v->SetMTU(1400);
    // The blanks around the name are trimmed: the line reads "PBR isp".
    v->SetRoutingTable(" isp ");
    EXPECT_EQ("v10  lan  10  10.1.0.1  0.0.0.0  Slave_IP 10.1.0.2    MTU 1400 PBR isp \r\n", v->GetCfgText().Str());
    EXPECT_EQ("lan ID: 10", v->GetDescription(0).Str());

    auto* g = static_cast<CFWCfgIfaceGroup*>(m_groups->CreateItem());
    g->SetName("lan_dmz");
    // The interface has to exist before SetMembers, which refuses a list with an unknown name.
    NewEth("dmz", "10.2.0.1", "10.2.0.255");
    // A return of 1 means the list was taken. The blank after the comma is dropped when the
    // members are written.
    ASSERT_EQ(1, g->SetMembers("lan, dmz"));
    g->SetEquivalent(1);
    EXPECT_EQ("lan_dmz  lan,dmz  EQUIVALENT yes\r\n", g->GetCfgText().Str());
}

// ---- validation ----

TEST_F(Interfaces, EthernetValidation)
{
    // Queues a minimum lease of 3600 seconds, either as a set value or as a dynamic one. The group
    // must be pushed first, because the builder fills the last entry of the list.
    auto settingsGroup = [](cfgfake::NextParse& next, uint32_t isSet, uint32_t dynamic) {
        next.settings.push_back({"DHCPClient", "DHCP client", {}, 0});
        cfgfake::SettingsBuilder(next.settings.back())
            .Number("DHCP_MinimumLeaseTime", "", 0, 86400, 3600, isSet, dynamic);
    };
    // An empty error means the interface must be valid. Equal address and broadcast are refused
    // except when both are 0.0.0.0. MAIN is accepted although only isp is added. The minimum of
    // 3600 seconds is 60 minutes, so a lease of 1 fails and 60 passes; with a dynamic or absent
    // setting there is no minimum to fail.
    struct Case {
        const char* ip;
        const char* broadcast;
        const char* table;
        uint32_t lease;
        int settings;  // 0 none, 1 set, 2 dynamic
        const char* error;
    } cases[] = {
        {"10.0.0.1", "10.0.0.255", "", 0, 0, ""},
        {"10.0.0.1", "10.0.0.1", "", 0, 0, "Broadcast IP cannot be equal to the interface IP."},
        {"0.0.0.0", "0.0.0.0", "", 0, 0, ""},
        {"10.0.0.1", "", "", 0, 0, "No valid broadcast address is specified for this interface."},
        {"10.0.0.1", "10.0.0.255", "MAIN", 0, 0, ""},
        {"10.0.0.1", "10.0.0.255", "isp", 0, 0, ""},
        {"10.0.0.1", "10.0.0.255", "nowhere", 0, 0, "No valid routing table is specified"},
        {"10.0.0.1", "10.0.0.255", "", 1, 1, "Minimum allowed lease time is 60(minutes)."},
        {"10.0.0.1", "10.0.0.255", "", 60, 1, ""},
        {"10.0.0.1", "10.0.0.255", "", 1, 2, ""},
        {"10.0.0.1", "10.0.0.255", "", 1, 0, ""},
    };
    for (const Case& c : cases) {
        Make();
        AddRouteTables({"isp"});
        // The setting and the routing table must be queued before Load, which is what brings them
        // into the document.
        if (c.settings)
            settingsGroup(cfgfake::Next(), c.settings == 1, c.settings == 2);
        ASSERT_TRUE(Load("SETTINGS\r\nEND\r\n"));
        CFWCfgEthernet* e = NewEth("lan", c.ip, c.broadcast);
        e->SetRoutingTable(c.table);
        // Rows with lease 0 leave the interface without a client, so they test only addresses and
        // routing table.
        if (c.lease) {
            CFWCfgDhcpClient client;
            client.prefLeaseTime = c.lease;
            e->SetDhcpClient(client);
        }
        // Validate runs before the error text is read, since it is what fills that text in.
        bool valid = e->Validate();
        EXPECT_EQ(c.error[0] == '\0', valid) << c.ip << " " << c.broadcast << " " << c.table << " " << c.lease;
        EXPECT_EQ(c.error, e->GetErrorText().Str());
    }
}

TEST_F(Interfaces, VlanValidationAndDuplicates)
{
    Make();
    // The parents must be in the document before the VLAN records are loaded, as the records refer
    // to them by name.
    NewEth("lan", "10.0.0.1", "10.0.0.255");
    NewEth("dmz", "10.2.0.1", "10.2.0.255");
    // The item index used below is the order of these pushes. ID 10 is used on lan and on dmz,
    // which is allowed; only the sixth record repeats it on the same interface. 4095 and 4096 sit
    // on either side of the highest ID.
    cfgfake::Next().vlans.push_back({CfgOrigin{0, 2}, Vlan("lan10", "lan", 10, "10.1.0.1", "10.1.0.255")});
    cfgfake::Next().vlans.push_back({CfgOrigin{0, 3}, Vlan("dmz10", "dmz", 10, "", "")});
    cfgfake::Next().vlans.push_back({CfgOrigin{0, 4}, Vlan("LAN10", "lan", 11, "", "")});
    cfgfake::Next().vlans.push_back({CfgOrigin{0, 5}, Vlan("big", "lan", 4096, "", "")});
    cfgfake::Next().vlans.push_back({CfgOrigin{0, 6}, Vlan("max", "dmz", 4095, "", "")});
    cfgfake::Next().vlans.push_back({CfgOrigin{0, 7}, Vlan("again", "lan", 10, "", "")});
    ASSERT_TRUE(Load("VLAN\r\nEND\r\n"));
    // Records that break a rule are still loaded and keep their place, so the user can correct
    // them; the load does not fail for them.
    ASSERT_EQ(6, m_vlans->GetItemCount());
    EXPECT_FALSE(m_vlans->GetItem(0)->HasPendingError());
    // Of two equal names the later one carries the error, and the first stays clean.
    EXPECT_TRUE(m_vlans->GetItem(2)->HasPendingError());
    // The lookup trims blanks, ignores case and gives the first match, so item 2, spelled exactly
    // LAN10, is not the one found.
    EXPECT_EQ(m_vlans->GetItem(0), m_vlans->FindItem("  LAN10 "));
    struct Case {
        int index;
        const char* error;
    } cases[] = {
        {1, ""},
        {2, "The name specified is already in use by another Virtual LAN."},
        {3, "The VLAN identifier can not exceed 4095."},
        {4, ""},
        {5, "The ID specified is already in use by another virtual LAN."},
    };
    for (const Case& c : cases) {
        CFWCfgItem* v = m_vlans->GetItem(c.index);
        EXPECT_EQ(c.error[0] == '\0', v->Validate()) << c.index;
        EXPECT_EQ(c.error, v->GetErrorText().Str()) << c.index;
    }
    auto* orphan = static_cast<CFWCfgVLAN*>(m_vlans->CreateItem());
    orphan->SetName("orphan");
    EXPECT_FALSE(orphan->Validate());
    EXPECT_EQ("No valid interface is specified for this Virtual LAN.", orphan->GetErrorText().Str());
}

TEST_F(Interfaces, AVlanOnAnythingButAnEthernetInterfaceFailsTheLoad)
{
    Make();
    NewEth("lan", "10.0.0.1", "10.0.0.255");
    cfgfake::Next().vlans.push_back({CfgOrigin{0, 2}, Vlan("v1", "lan", 1, "", "")});
    // The parent v1 exists but is itself a VLAN, which is what makes the load fail, in contrast to
    // the errors in the test above.
    cfgfake::Next().vlans.push_back({CfgOrigin{0, 3}, Vlan("v2", "v1", 2, "", "")});
    EXPECT_FALSE(Load("VLAN\r\nEND\r\n"));
    // A failed load does not undo the list: v2 is kept next to v1.
    EXPECT_EQ(2, m_vlans->GetItemCount());
}

// ---- the 9.x elements ----

TEST_F(Interfaces, EthernetDeviceElements)
{
    // NULL and a blank driver give the null driver without Media or Duplex, even when these are
    // set. An unknown driver falls back to the null driver but keeps both attributes. Unsupported
    // media or duplex becomes Auto and the other value is kept: "1000baseT" with half gives Auto
    // and Half.
    struct Case {
        const char* driver;
        const char* media;
        const char* duplex;
        const char* device;
        const char* error;
    } cases[] = {
        {"E1000", "", "", "EthernetDriver=\"E1000EthernetPCIDriver\" PCIBus=\"2\" PCISlot=\"1\" PCIPort=\"0\" Media=\"Auto\" Duplex=\"Auto\" ", ""},
        {"NULL", "100baseTx", "full", "EthernetDriver=\"NullEthernetDriver\" PCIBus=\"2\" PCISlot=\"1\" PCIPort=\"0\" ", ""},
        {" ", "", "", "EthernetDriver=\"NullEthernetDriver\" PCIBus=\"2\" PCISlot=\"1\" PCIPort=\"0\" ", ""},
        {"rtl9", "", "", "EthernetDriver=\"NullEthernetDriver\" PCIBus=\"2\" PCISlot=\"1\" PCIPort=\"0\" Media=\"Auto\" Duplex=\"Auto\" ",
         "lan: Unsupported Ethernet Driver, defaulting to NullEthernetDriver"},
        {"tulip", "1000baseTX", "FULL", "EthernetDriver=\"TulipEthernetPCIDriver\" PCIBus=\"2\" PCISlot=\"1\" PCIPort=\"0\" Media=\"1000\" Duplex=\"Full\" ", ""},
        {"b5700", "1000baseT", "half", "EthernetDriver=\"BroadcomEthernetPCIDriver\" PCIBus=\"2\" PCISlot=\"1\" PCIPort=\"0\" Media=\"Auto\" Duplex=\"Half\" ",
         "lan: Unsupported Media, defaulting to auto"},
        {"SwitchDLL", "10baseT", "both", "EthernetDriver=\"SwitchEthernetDriver\" PCIBus=\"2\" PCISlot=\"1\" PCIPort=\"0\" Media=\"10\" Duplex=\"Auto\" ",
         "lan: Unsupported Duplex, defaulting to auto"},
    };
    for (const Case& c : cases) {
        Make();
        CFWCfgEthernet* e = NewEth("lan", "10.0.0.1", "10.0.0.255");
        e->SetCard(c.driver, c.duplex, c.media, 1, 2, 0);
        // Messages collect in a store outside the item, so it is emptied first; otherwise the
        // count below would include those of earlier rows.
        FlushCfgMessages();
        std::string xml = GetCfgItemXml(e, CFGWRITE_XML).Str();
        // When an error was reported, the output has an additional empty line between the device
        // element and the Ethernet element.
        std::string expected = std::string("<EthernetDevice Name=\"lan\" ") + c.device + "/>\r\n" + (c.error[0] ? "\r\n" : "");
        EXPECT_EQ(expected, xml.substr(0, xml.find("  <Ethernet "))) << c.driver;
        const CStringArray& errors = GetCfgMessages(CFGMSG_ERROR);
        EXPECT_EQ(c.error[0] ? 1 : 0, errors.GetSize()) << c.driver;
        // The count above is only an EXPECT and does not stop the test, so the index is guarded
        // here.
        if (errors.GetSize() == 1) {
            EXPECT_STREQ(c.error, errors[0]);
        }
    }
    Make();
    CFWCfgEthernet* e = NewEth("lan", "10.0.0.1", "10.0.0.255");
    // Value 2 is written as On and 1 as Off.
    e->SetRecvMcast(2);
    EXPECT_NE(std::string::npos, GetCfgItemXml(e, CFGWRITE_XML).Str().find("ReceiveMulticastTraffic=\"On\" "));
    e->SetRecvMcast(1);
    EXPECT_NE(std::string::npos, GetCfgItemXml(e, CFGWRITE_XML).Str().find("ReceiveMulticastTraffic=\"Off\" "));
}

TEST_F(Interfaces, EthernetInterfaceElements)
{
    Make();
    // The empty broadcast is deliberate: without it no network can be computed, which leads to the
    // second warning and to "all-nets".
    CFWCfgEthernet* e = NewEth("lan", "10.0.0.1", "");
    e->SetMTU(1500);
    CFWCfgDhcpClient client;
    client.prefLeaseTime = 5000;
    // A gateway name is written as DefaultGateway when automatic naming is off, so both fields are
    // set together.
    client.autoGwName = 0;
    client.gwName = "lan_gw";
    client.dnsName1 = "dns1";
    e->SetDhcpClient(client);
    // The table is not added to the document in this test; the writer puts out the name as it is
    // stored, and its presence turns MemberOfRoutingTable to "Specific".
    e->SetRoutingTable("isp");
    FlushCfgMessages();
    std::string xml = GetCfgItemXml(e, CFGWRITE_XML).Str();
    EXPECT_EQ("  <Ethernet Name=\"lan\" MemberOfRoutingTable=\"Specific\" RoutingTable=\"isp\" MTU=\"1500\" "
              "DHCPEnabled=\"True\" DHCPPreferedLeaseTime=\"1440\" DHCPAllowStaticRoutes=\"False\" "
              "DHCPDisallowIPConflicts=\"True\" DHCPDisallowNetConflicts=\"True\" DefaultGateway=\"lan_gw\" "
              "DHCPDNS1=\"dns1\" EthernetDevice=\"lan\" IP=\"10.0.0.1\" Network=\"all-nets\" AutoSwitchRoute=\"False\" "
              "AutoInterfaceNetworkRoute=\"False\" AutoDefaultGatewayRoute=\"False\" />\r\n",
              xml.substr(xml.find("  <Ethernet ")));
    // The order of the warnings is fixed too: the lease comes before the network. The assert
    // protects the two index accesses.
    ASSERT_EQ(2, GetCfgMessages(CFGMSG_WARNING).GetSize());
    // The preferred lease of 5000 minutes is above what 9.x takes: written as its maximum.
    EXPECT_STREQ("lan: DHCPPreferedLeaseTime 5000 is above the 9.x maximum; written as 1440.",
                 GetCfgMessages(CFGMSG_WARNING)[0]);
    EXPECT_STREQ("lan: Impossible to calculate the Network, since broadcast address is invalid. Network is set to "
                 "\"all-nets\" (0.0.0.0/0)",
                 GetCfgMessages(CFGMSG_WARNING)[1]);
    // 65500 is the default, and as in the 8.x line a default MTU is left out.
    e->SetMTU(65500);
    EXPECT_EQ(std::string::npos, GetCfgItemXml(e, CFGWRITE_XML).Str().find("MTU="));
    // A client without gateway and network names refers to nothing: no DefaultGateway, and the
    // network computed as for a fixed address (an empty reference disables the interface in 9.x).
    client.autoNames = 0;
    client.gwName.Empty();
    e->SetDhcpClient(client);
    xml = GetCfgItemXml(e, CFGWRITE_XML).Str();
    EXPECT_EQ(std::string::npos, xml.find("DefaultGateway=")) << xml;
    EXPECT_NE(std::string::npos, xml.find(" Network=\"all-nets\" ")) << xml;
}

TEST_F(Interfaces, VlanElementsTakeTheParentsAddresses)
{
    Make();
    CFWCfgEthernet* lan = NewEth("lan", "10.0.0.1", "");
    auto* v = static_cast<CFWCfgVLAN*>(m_vlans->CreateItem());
    v->SetName("v10");
    v->SetParentIface(lan);
    v->SetVlanId(10);
    FlushCfgMessages();
    EXPECT_EQ("<VLAN Name=\"v10\" Ethernet=\"lan\" VLANID=\"10\" IP=\"10.0.0.1\" Network=\"0.0.0.0/0\" Metric=\"100\" "
              "AutoSwitchRoute=\"False\" AutoInterfaceNetworkRoute=\"False\" AutoDefaultGatewayRoute=\"False\" />\r\n",
              GetCfgItemXml(v, CFGWRITE_XML).Str());
    ASSERT_EQ(1, GetCfgMessages(CFGMSG_INFO).GetSize());
    EXPECT_STREQ("v10: No IPAddress configured, using interface IP", GetCfgMessages(CFGMSG_INFO)[0]);
    ASSERT_EQ(1, GetCfgMessages(CFGMSG_WARNING).GetSize());
    // Now neither the VLAN nor its parent has an address. The IP attribute must be dropped, not
    // written empty, and the message rises from information to an error.
    lan->SetAddress(nullptr);
    FlushCfgMessages();
    EXPECT_EQ(std::string::npos, GetCfgItemXml(v, CFGWRITE_XML).Str().find(" IP="));
    ASSERT_EQ(1, GetCfgMessages(CFGMSG_ERROR).GetSize());
    EXPECT_STREQ("v10: No IPAddress or Interface configured", GetCfgMessages(CFGMSG_ERROR)[0]);
}

// ---- interface groups ----

TEST_F(Interfaces, GroupMembers)
{
    Make();
    NewEth("lan", "10.0.0.1", "10.0.0.255");
    NewEth("dmz", "10.2.0.1", "10.2.0.255");
    NewEth("wan1", "10.3.0.1", "10.3.0.255");
    NewEth("wan2", "10.4.0.1", "10.4.0.255");
    cfgfake::Next().ifaceGroups.push_back({CfgOrigin{0, 2}, Group("selfish", "lan, selfish ,dmz")});
    // grp_rev and grp_fwd hold the same two interfaces in opposite order and are both flagged
    // equivalent. This serves the order-dependent lookups and the conflict check later on.
    cfgfake::Next().ifaceGroups.push_back({CfgOrigin{0, 3}, Group("grp_rev", "dmz,lan", 1)});
    cfgfake::Next().ifaceGroups.push_back({CfgOrigin{0, 4}, Group("grp_fwd", "lan,dmz", 1)});
    cfgfake::Next().ifaceGroups.push_back({CfgOrigin{0, 5}, Group("wild", "wan*")});
    cfgfake::Next().ifaceGroups.push_back({CfgOrigin{0, 6}, Group("unknown", "lan,nowhere")});
    cfgfake::Next().ifaceGroups.push_back({CfgOrigin{0, 7}, Group("twice", "wan1,wan2,wan1")});
    cfgfake::Next().ifaceGroups.push_back({CfgOrigin{0, 8}, Group("all", "lan,dmz,wan1,wan2")});
    ASSERT_TRUE(Load("IFACEGROUPS\r\nEND\r\n"));

    EXPECT_EQ("lan,dmz", GroupNamed("selfish")->GetMemberText().Str());
    // Three groups hold lan and dmz. "lan,dmz" gives selfish, the first with that order, while
    // "dmz,lan" gives grp_rev.
    EXPECT_EQ(GroupNamed("selfish"), m_groups->FindGroup("lan,dmz"));
    // A name that finds nothing makes the list match no group (left out, the rest matched).
    EXPECT_EQ(nullptr, m_groups->FindGroup("dmz, nowhere, lan"));
    EXPECT_EQ(nullptr, m_groups->FindGroup("nowhere"));
    EXPECT_EQ(nullptr, m_groups->FindGroup(""));
    // A single interface name does not match a group that merely contains it; the whole list has
    // to agree.
    EXPECT_EQ(nullptr, m_groups->FindGroup("lan"));
    EXPECT_EQ(GroupNamed("grp_rev"), m_doc->FindInterfaceOrGroup("dmz,lan"));
    EXPECT_EQ(GroupNamed("grp_fwd"), m_doc->FindInterfaceOrGroup("grp_fwd"));
    // A wildcard is expanded to what it matches now; the 8.x line keeps it.
    EXPECT_EQ("wan1,wan2", GroupNamed("wild")->GetMemberText().Str());
    // An unknown name stays in the member text, so writing the section again does not lose it. A
    // repeated name, as in "twice", is dropped.
    EXPECT_EQ("lan,nowhere", GroupNamed("unknown")->GetMemberText().Str());
    EXPECT_EQ("wan1,wan2", GroupNamed("twice")->GetMemberText().Str());
    EXPECT_EQ((std::vector<uint32_t>{6}), m_doc->GetErrorLines());
    // Four members are already followed by dots; two are not.
    EXPECT_EQ("lan, dmz, wan1, wan2, ...", GroupNamed("all")->GetDescription(0).Str());
    EXPECT_EQ("lan, dmz", GroupNamed("grp_fwd")->GetDescription(0).Str());

    // Later callers keep the strict answers: the members stay as they were.
    CFWCfgIfaceGroup* twice = GroupNamed("twice");
    // The same input that loading tolerates is refused here with 0: a repeated name and an unknown
    // one.
    EXPECT_EQ(0, twice->SetMembers("lan,lan"));
    EXPECT_EQ(0, twice->SetMembers("lan,nowhere"));
    EXPECT_EQ("wan1,wan2", twice->GetMemberText().Str());

    // Groups holding each other: the one set later leaves the other out.
    CFWCfgIfaceGroup* all = GroupNamed("all");
    ASSERT_EQ(1, all->SetMembers("lan,twice"));
    // Leaving out "all" does not count as a failure: the call still returns 1, with wan1 as the
    // only member kept.
    ASSERT_EQ(1, twice->SetMembers("wan1,all"));
    EXPECT_EQ("wan1", twice->GetMemberText().Str());

    // The equivalent conflict is the later group's.
    EXPECT_TRUE(GroupNamed("grp_rev")->Validate());
    EXPECT_FALSE(GroupNamed("grp_fwd")->Validate());
    // Both lan and dmz conflict, but one name is reported: dmz, the first member of the earlier
    // group grp_rev, although grp_fwd itself lists lan first.
    EXPECT_EQ("Interface 'dmz' is already a member of a group flagged 'equivalent'", GroupNamed("grp_fwd")->GetErrorText().Str());

    std::string text = Write(CFGWRITE_NO_DESCRIPTIONS);
    EXPECT_NE(std::string::npos, text.find("  wild  wan*\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("  unknown  lan,nowhere\r\n")) << text;
    std::string xml = Write(CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS);
    EXPECT_NE(std::string::npos, xml.find("<InterfaceGroup Name=\"wild\" Members=\"wan1,wan2\" Equivalent=\"False\" />")) << xml;
    EXPECT_NE(std::string::npos, xml.find("WARNING: wild: members \"wan*\" are written as the interfaces they match now, "
                                          "\"wan1, wan2\"; the 9.x set is fixed")) << xml;

    // Lists find their group after edits: changed members, a removed group, a removed member.
    EXPECT_EQ(all, m_groups->FindGroup("lan, twice"));
    EXPECT_EQ(twice, m_groups->FindGroup("wan1"));
    // The old list must stop matching as soon as the members change, which the two lookups below
    // check from both sides.
    ASSERT_EQ(1, all->SetMembers("wan2,lan"));
    EXPECT_EQ(all, m_groups->FindGroup("wan2,lan"));
    EXPECT_EQ(nullptr, m_groups->FindGroup("lan,twice"));
    GroupNamed("selfish")->DoDelete();
    // With selfish gone, grp_fwd is found and not grp_rev, though the latter comes first: the
    // group with the members in the same order is preferred.
    EXPECT_EQ(GroupNamed("grp_fwd"), m_groups->FindGroup("lan,dmz"));
    // Deleting an interface also takes it out of the groups, so "all" shrinks from wan2,lan to lan
    // and is now found under that name alone.
    m_doc->FindInterface("wan2")->DoDelete();
    EXPECT_EQ(all, m_groups->FindGroup("lan"));
}

// ---- the sections whole ----

// Interfaces, VLANs and groups as the parser hands them out, with and without a cluster.
void AddFixtureRecords()
{
    auto& next = cfgfake::Next();
    // Carries a slave card, a slave address and a shared address, so that the cluster goldens have
    // data the plain ones can be compared with.
    CfgIfaceRec lan = Iface("lan", "e1000", "10.0.0.1", "10.0.0.255");
    lan.kind.slot = 3;
    lan.kind.port = 1;
    Put(lan.kind.media, "1000baseTx");
    Put(lan.kind.duplex, "full");
    Put(lan.slaveKind.kindName, "e1000");
    lan.slaveKind.slot = 4;
    Put(lan.slaveKind.media, "1000baseTx");
    Put(lan.slaveKind.duplex, "full");
    Put(lan.slaveIp, "10.0.0.2");
    Put(lan.sharedIp, "10.0.0.3");
    lan.mtu = 1500;
    next.ifaces.push_back({CfgOrigin{0, 3}, lan});
    // The counterpart to lan: no fixed address, a client with automatic names, half duplex,
    // multicast and a routing table. AddRouteTables below supplies the "isp" it names.
    CfgIfaceRec wan = Iface("wan", "Tulip", "0.0.0.0", "0.0.0.0");
    wan.kind.slot = 5;
    Put(wan.kind.duplex, "half");
    wan.kind.recvMcast = 2;
    wan.flags = 1;
    wan.dhcpClient.enabled = 1;
    wan.dhcpClient.autoNames = 1;
    wan.dhcpClient.autoGwName = 1;
    wan.dhcpClient.prefLeaseTime = 120;
    wan.routingTable = cfgfake::Text("isp");
    next.ifaces.push_back({CfgOrigin{0, 4}, wan});
    // Marked as disabled to match its REM line, yet still named as a member by the group "inside".
    next.ifaces.push_back({CfgOrigin{1, 5}, Iface("dmz", "null", "192.168.9.1", "192.168.9.255")});
    next.vlans.push_back({CfgOrigin{0, 8}, Vlan("lan10", "lan", 10, "10.10.0.1", "10.10.0.255")});
    next.vlans.push_back({CfgOrigin{0, 10}, Vlan("lan20", "lan", 20, "", "")});
    next.ifaceGroups.push_back({CfgOrigin{0, 13}, Group("inside", "lan,dmz", 1)});
    next.ifaceGroups.push_back({CfgOrigin{0, 14}, Group("outside", "wan*")});
    AddRouteTables({"isp"});
}

const char kFixtureText[] =
    "IFACES\r\n  # cards\r\n  lan\r\n  wan\r\nREM dmz\r\nEND\r\n"
    "VLAN\r\n  lan10\r\n  # no address\r\n  lan20\r\nEND\r\n"
    "IFACEGROUPS\r\n  inside\r\n  outside\r\nEND\r\n";

TEST_F(Interfaces, SectionGoldens)
{
    // The same records and text are used for all rows, so differences between the goldens come
    // from the capabilities and flags alone. Master and slave are written from one cluster
    // document and differ only in the role flag.
    struct Case {
        uint32_t capabilities;
        int flags;
        const char* golden;
    } cases[] = {
        {0, CFGWRITE_NO_DESCRIPTIONS, "interfaces.cfg"},
        {kHA, CFGWRITE_NO_DESCRIPTIONS, "interfaces-ha.cfg"},
        {0, CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS, "interfaces.xml"},
        {kHA, CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS | CFGWRITE_CLUSTER_MASTER | CFGWRITE_CLUSTER_MEMBER,
         "interfaces-master.xml"},
        {kHA, CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS | CFGWRITE_CLUSTER_SLAVE | CFGWRITE_CLUSTER_MEMBER,
         "interfaces-slave.xml"},
    };
    for (const Case& c : cases) {
        // The order matters: reset the fake parser, make the document, queue the records, then
        // load. The records live outside the fixture and have to be queued anew for each row.
        cfgfake::Reset();
        Make(c.capabilities);
        AddFixtureRecords();
        ASSERT_TRUE(Load(kFixtureText)) << c.golden;
        std::string out = Write(c.flags);
        EXPECT_TRUE(fltest::Golden(std::string("tests/cfgmodel/golden/") + c.golden, out));
        // The well-formedness check applies to XML rows only and depends on xmllint being
        // available; the golden comparison above runs either way.
        if ((c.flags & CFGWRITE_XML) && fltest::RequirePeerTool("xmllint")) {
            EXPECT_EQ("", fltest::XmlProblems(out)) << c.golden;
        }
    }
}

}  // namespace
