// The tunnel-interface sections: loopback interfaces and GRE tunnels, their blocks under an
// "IFACES" header, the 8.x lines, validation and the 9.x elements.
#include <gtest/gtest.h>

#include "IfaceFixture.h"
#include "cfgmodel/core/CFWCfgException.h"
#include "cfgmodel/routing/CFWCfgRoutes.h"

namespace {

using namespace ifacetest;

// The loopback's target goes into kind.physIface, the same field in which Pppoe below stores its
// carrying interface; kind.type is what tells the two uses apart.
CfgIfaceRec Loopback(const char* name, const char* loopTo, const char* ip, const char* broadcast)
{
    CfgIfaceRec r = Iface(name, "loopback", ip, broadcast);
    r.kind.type = 2;
    Put(r.kind.physIface, loopTo);
    return r;
}

// A PPPoE record has no broadcast, so an empty text is passed. Activity sensing is preset to 3,
// which leaves no trace in the 8.x line while demandDial is unset, as the rows of PppFields
// without dial on demand show.
CfgIfaceRec Pppoe(const char* name, const char* physIface, const char* ip)
{
    CfgIfaceRec r = Iface(name, "pppoe", ip, "");
    r.kind.type = 7;
    Put(r.kind.physIface, physIface);
    r.kind.authTypes = CFGPPP_AUTH_DEFAULT;
    r.kind.activitySensing = 3;
    return r;
}

CfgIfaceRec Gre(const char* name, const char* remote, const char* ip, const char* broadcast)
{
    CfgIfaceRec r = Iface(name, "gre", ip, broadcast);
    r.kind.type = 8;
    Put(r.kind.greRemoteIp, remote);
    return r;
}

class Tunnels : public SectionsFixture {
protected:
    // Hides the fixture's Write and fixes the sections and their order, so the section goldens
    // depend on this list. Tests of other sections, such as ClientAndServerGoldens, have to call
    // SectionsFixture::Write with their own names.
    std::string Write(int flags)
    {
        return SectionsFixture::Write(flags, {"IFACES", "PPPOEIFACES", "GREIFACES", "LOOPBACKIFACES"});
    }
    // The lookup goes by the current name, so after a rename the entry must be asked for under its
    // new one: "la" below is found as "lx" once SetName has run.
    CFWCfgLoopbackIface* Loop(const char* name) { return dynamic_cast<CFWCfgLoopbackIface*>(m_loopbacks->FindItem(name)); }
    CFWCfgGRETunnel* Tunnel(const char* name) { return dynamic_cast<CFWCfgGRETunnel*>(m_gres->FindItem(name)); }
};

TEST_F(Tunnels, LoopbacksFollowRenamesAndLoopOnlyToLoopbacks)
{
    Make();
    // The second number of CfgOrigin is the entry's line in the configuration text; it is the line
    // a load problem is reported on. The first is 1 for entries standing behind REM in the fixture
    // texts further down, and 0 for the ordinary ones.
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 2}, Iface("lan", "e1000", "10.0.0.1", "10.0.0.255")});
    // "la" names "lb", which comes later in the list, and "lb" names "la" in capitals. Both must
    // bind, so a target may be a forward reference and its letter case does not count.
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 3}, Loopback("la", "lb", "192.168.5.1", "192.168.5.255")});
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 4}, Loopback("lb", "LA", "192.168.6.1", "")});
    // Two targets that must not validate: an interface looping to itself, and one looping to
    // "lan", which exists but is an Ethernet interface.
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 5}, Loopback("self", "self", "192.168.7.1", "")});
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 6}, Loopback("toeth", "lan", "192.168.8.1", "")});
    ASSERT_TRUE(Load("IFACES\r\nEND\r\n"));
    ASSERT_EQ(4, m_loopbacks->GetItemCount());
    EXPECT_EQ(3, m_ifaces->GetItemCount());  // any, core, lan
    // "lb" was read with the target "LA". After the rename it reports "lx", so the target follows
    // the interface it was bound to instead of keeping the text that was read.
    Loop("la")->SetName("lx");
    EXPECT_EQ("lx", Loop("lb")->GetLoopTo().Str());
    EXPECT_TRUE(Loop("lx")->Validate()) << Loop("lx")->GetErrorText().Str();
    EXPECT_TRUE(Loop("lb")->Validate()) << Loop("lb")->GetErrorText().Str();
    for (const char* name : {"self", "toeth"}) {
        EXPECT_FALSE(Loop(name)->Validate()) << name;
        EXPECT_EQ("No valid interface is specified for this interface.", Loop(name)->GetErrorText().Str());
    }
    // The comma expression sets the routing table before the line is built, so PBR isp is part of
    // the expected text. The empty broadcast of "lb" is written as 255.255.255.255.
    EXPECT_EQ("lb PBR isp  LOOPBACK lx  192.168.6.1  255.255.255.255 \r\n",
              (Loop("lb")->SetRoutingTable("isp"), Loop("lb")->GetCfgText()).Str());
    EXPECT_EQ("loopback: lx", Loop("lb")->GetDescription(0).Str());
    // Drops what loading and validating may have reported, so that the counts below come from the
    // two XML writes alone. They add up: 0 after "lx", then 1 after "lb".
    FlushCfgMessages();
    EXPECT_EQ("<LoopbackInterface Name=\"lx\" LoopTo=\"lb\" IP=\"192.168.5.1\" Network=\"192.168.5.0/24\" Metric=\"100\" "
              "AutoInterfaceNetworkRoute=\"False\" />\r\n",
              GetCfgItemXml(Loop("lx"), CFGWRITE_XML).Str());
    EXPECT_EQ(0, GetCfgMessages(CFGMSG_WARNING).GetSize());
    // "lb" has no broadcast to work a network from, so the element falls back to all-nets and a
    // warning naming the interface is left behind.
    EXPECT_NE(std::string::npos, GetCfgItemXml(Loop("lb"), CFGWRITE_XML).Str().find("Network=\"all-nets\" "));
    ASSERT_EQ(1, GetCfgMessages(CFGMSG_WARNING).GetSize());
    EXPECT_STREQ("lb: Impossible to calculate the Network, since broadcast address is invalid. Network is set to "
                 "\"all-nets\" (0.0.0.0/0)",
                 GetCfgMessages(CFGMSG_WARNING)[0]);
}

TEST_F(Tunnels, GreTunnels)
{
    Make();
    AddRouteTables({"isp"});
    // The object exists before Load, so the name "peer" in t2's remote endpoint has something to
    // refer to. Its 9.x element keeps the name and does not turn it into 198.51.100.7.
    auto* peer = static_cast<CFWCfgNetObject*>(m_netObjects->CreateItem());
    peer->SetName("peer");
    peer->SetAddress("198.51.100.7");
    CfgIfaceRec core = Gre("core", "198.51.100.1", "10.9.0.1", "10.9.0.255");
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 0}, core});
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 3}, core});
    CfgIfaceRec t1 = Gre("t1", "198.51.100.1", "10.9.1.1", "10.9.1.255");
    t1.kind.greKeySet = 1;
    // The key fits an unsigned 32-bit field but is greater than 2147483647, the largest signed
    // value. The 8.x line can print it in full, while the 9.x element has to do without it.
    t1.kind.greKey = 3000000000u;
    t1.kind.greChecksum = 1;
    Put(t1.kind.greOuterPbr, "isp");
    // A local address of its own makes the 9.x element say OriginatorIPType="Manual" and carry the
    // address as OriginatorIP.
    Put(t1.kind.greLocalIp, "10.0.0.1");
    t1.mtu = 1400;
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 4}, t1});
    CfgIfaceRec t2 = Gre("t2", "peer", "10.9.2.1", "10.9.2.255");
    t2.routingTable = cfgfake::Text("Main");
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 5}, t2});
    ASSERT_TRUE(Load("IFACES\r\nEND\r\n"));
    // Four records were queued, but the two for "core" leave one entry: core, t1 and t2 make 3.
    // The entry at index 0 is that built-in, and it answers "?" where the others give a
    // configuration line.
    ASSERT_EQ(3, m_gres->GetItemCount());
    EXPECT_EQ("?", m_gres->GetItem(0)->GetCfgText().Str());
    EXPECT_EQ("t1  MTU 1400 GRE { LOCALIP 10.0.0.1 REMOTEIP 198.51.100.1  CHKSUM yes  SESSIONKEY 3000000000 OUTERPBR isp  }   "
              "10.9.1.1      10.9.1.255  \r\n",
              Tunnel("t1")->GetCfgText().Str());
    EXPECT_TRUE(Tunnel("t1")->Validate()) << Tunnel("t1")->GetErrorText().Str();
    EXPECT_TRUE(Tunnel("t2")->Validate()) << Tunnel("t2")->GetErrorText().Str();
    // An unknown table name is accepted by the setter and refused by Validate. "MAIN" then passes,
    // so tables are matched without regard to case, and a later successful Validate is not held
    // back by the earlier error.
    Tunnel("t2")->SetOuterRoutingTable("nowhere");
    EXPECT_FALSE(Tunnel("t2")->Validate());
    EXPECT_EQ("'nowhere' is not a valid routing table.", Tunnel("t2")->GetErrorText().Str());
    Tunnel("t2")->SetOuterRoutingTable("MAIN");
    EXPECT_TRUE(Tunnel("t2")->Validate());

    // Both elements are written before the messages are counted, so the single error and the
    // single ignored setting asserted below are totals for t1 and t2 together.
    FlushCfgMessages();
    std::string xml1 = GetCfgItemXml(Tunnel("t1"), CFGWRITE_XML).Str();
    std::string xml2 = GetCfgItemXml(Tunnel("t2"), CFGWRITE_XML).Str();
    EXPECT_EQ("<GRETunnel Name=\"t1\" IP=\"10.9.1.1\" RemoteEndpoint=\"198.51.100.1\" EncapsulationChecksum=\"True\" "
              "OriginatorIPType=\"Manual\" OriginatorIP=\"10.0.0.1\" UseSessionKey=\"True\" "
              "OuterPBRTable=\"isp\" Metric=\"90\" AutoInterfaceNetworkRoute=\"False\" />\r\n",
              xml1);
    // A session key above 2^31 cannot be held: left out, with an error naming the tunnel.
    ASSERT_EQ(1, GetCfgMessages(CFGMSG_ERROR).GetSize());
    EXPECT_STREQ("t1: SessionKey 3000000000 cannot be held by the 9.x configuration; left out.",
                 GetCfgMessages(CFGMSG_ERROR)[0]);
    EXPECT_NE(std::string::npos, xml2.find("RemoteEndpoint=\"peer\" ")) << xml2;
    // The tables named "Main" and "MAIN" are the main table, written in its own letters.
    EXPECT_NE(std::string::npos,
              xml2.find("MemberOfRoutingTable=\"Specific\" RoutingTable=\"main\" OuterPBRTable=\"main\" "))
        << xml2;
    EXPECT_EQ(1, GetCfgMessages(CFGMSG_IGNORED).GetSize());
}

TEST_F(Tunnels, BlocksAreWrittenOnlyForSectionsWithInterfaces)
{
    Make();
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 2}, Iface("lan", "e1000", "10.0.0.1", "10.0.0.255")});
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 3}, Gre("t1", "198.51.100.1", "10.9.1.1", "10.9.1.255")});
    ASSERT_TRUE(Load("IFACES\r\nEND\r\n"));
    // The document's own writer asks each section whether it has anything to write.
    std::string text;
    // Each section writes a complete IFACES block, so an Ethernet interface and a tunnel give two
    // blocks under the same header, in the order of this list.
    for (CFWCfgSect* section : {static_cast<CFWCfgSect*>(m_ifaces), static_cast<CFWCfgSect*>(m_gres),
                                static_cast<CFWCfgSect*>(m_loopbacks)}) {
        // The caller has to ask this first. Write does not skip an empty section by itself, as the
        // direct call on the loopbacks below shows.
        if (!section->HasContent())
            continue;
        CString out;
        CFWCfgDocList documents;
        section->Write(out, documents, CFGWRITE_NO_DESCRIPTIONS);
        text += out.Str();
    }
    // The automatic entries "any" and "core" are in the Ethernet section too, yet they add no
    // line: "lan" stands alone in its block.
    EXPECT_EQ("\r\nIFACES\r\n  lan   BUILTIN {DRIVER \"e1000\" TYPE \"PCI\" SLOT 0 BUS 0  PORT 0 }  10.0.0.1      10.0.0.255  \r\n"
              "END\r\n\r\nIFACES\r\n  t1   GRE { REMOTEIP 198.51.100.1  }   10.9.1.1      10.9.1.255  \r\nEND\r\n\r\n",
              text);
    EXPECT_FALSE(m_loopbacks->HasContent());
    CString xml;
    CFWCfgDocList documents;
    // With no loopback present, a direct Write in XML still gives the pair of IFACES and END
    // comments. Leaving an empty block out is therefore a matter of HasContent and not of Write.
    m_loopbacks->Write(xml, documents, CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS);
    EXPECT_EQ("<!-- IFACES -->\r\n<!-- END -->\r\n\r\n", xml.Str());
}

// The sections share the parser's one list: each takes its own records, in list order, also
// when the kinds alternate.
TEST_F(Tunnels, EachSectionTakesItsOwnRecordsOfTheSharedList)
{
    // Joins the names in section order with a space after each one, so "lan wan " checks
    // membership and order at once. Automatic entries are passed over, or "any" and "core" would
    // head the Ethernet list.
    auto names = [](CFWCfgSect* section) {
        std::string list;
        for (int i = 0; i < section->GetItemCount(); ++i) {
            CFWCfgItem* entry = section->GetItem(i);
            if (!entry->IsAutoCreated())
                list += entry->GetName().Str() + " ";
        }
        return list;
    };
    Make();
    // The kinds alternate on purpose: Ethernet stands at positions 0 and 5, GRE at 1 and 6,
    // loopbacks at 2 and 4, PPPoE at 3. A section that took a contiguous run of the list would
    // pick up foreign records or miss its second one.
    auto& next = cfgfake::Next();
    next.ifaces.push_back({CfgOrigin{0, 2}, Iface("lan", "e1000", "10.0.0.1", "10.0.0.255")});
    next.ifaces.push_back({CfgOrigin{0, 3}, Gre("t1", "198.51.100.1", "10.9.1.1", "10.9.1.255")});
    next.ifaces.push_back({CfgOrigin{0, 4}, Loopback("la", "lb", "192.168.5.1", "")});
    next.ifaces.push_back({CfgOrigin{0, 5}, Pppoe("dsl", "lan", "10.7.0.1")});
    next.ifaces.push_back({CfgOrigin{0, 6}, Loopback("lb", "la", "192.168.6.1", "")});
    next.ifaces.push_back({CfgOrigin{0, 7}, Iface("wan", "e1000", "10.1.0.1", "10.1.0.255")});
    next.ifaces.push_back({CfgOrigin{0, 8}, Gre("t2", "198.51.100.2", "10.9.2.1", "10.9.2.255")});
    ASSERT_TRUE(Load("IFACES\r\nEND\r\n"));
    EXPECT_EQ("lan wan ", names(m_ifaces));
    EXPECT_EQ("t1 t2 ", names(m_gres));
    EXPECT_EQ("la lb ", names(m_loopbacks));
    EXPECT_EQ("dsl ", names(m_pppoes));

    // A second list read into the same document: its kinds, not the first list's.
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 2}, Gre("t3", "198.51.100.3", "10.9.3.1", "10.9.3.255")});
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 3}, Iface("dmz", "e1000", "10.2.0.1", "10.2.0.255")});
    ASSERT_TRUE(Load("IFACES\r\nEND\r\n"));
    // Loading again into the same document adds to what is there: "dmz" and "t3" follow the
    // entries of the first list, and the loopbacks stay as they were because the second list has
    // none.
    EXPECT_EQ("lan wan dmz ", names(m_ifaces));
    EXPECT_EQ("t1 t2 t3 ", names(m_gres));
    EXPECT_EQ("la lb ", names(m_loopbacks));

    // A read that stops after IFACES (no links, as when a load breaks off) leaves no kinds
    // for the next list: a section read on its own takes its records from the list it reads.
    const std::string text = "IFACES\r\nEND\r\n";
    // Here Ethernet comes first and GRE second; the next list has them the other way round. If the
    // kinds found for this list were carried over, position 0 of the next one would still count as
    // Ethernet and the GRE section would take "int" instead of "t5".
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 2}, Iface("ext", "e1000", "10.3.0.1", "10.3.0.255")});
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 3}, Gre("t4", "198.51.100.4", "10.9.4.1", "10.9.4.255")});
    ASSERT_EQ(1, Cfg_ParseBuffer(text.c_str(), text.size()));
    // One section is parsed and the rest are left alone, so "t4" is never fetched by the GRE
    // section before Cfg_Cleanup ends this read. That is why the final list goes from t3 straight
    // to t5.
    ASSERT_TRUE(m_ifaces->Parse());
    Cfg_Cleanup();
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 2}, Gre("t5", "198.51.100.5", "10.9.5.1", "10.9.5.255")});
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 3}, Iface("int", "e1000", "10.4.0.1", "10.4.0.255")});
    ASSERT_EQ(1, Cfg_ParseBuffer(text.c_str(), text.size()));
    ASSERT_TRUE(m_gres->Parse());
    Cfg_Cleanup();
    EXPECT_EQ("t1 t2 t3 t5 ", names(m_gres));
}

// Ethernet interfaces, GRE tunnels and loopbacks as the parser hands them out.
void AddFixtureRecords()
{
    auto& next = cfgfake::Next();
    // The slave and shared addresses put cluster data into the records, which SectionGoldens loads
    // both with and without kHA and writes for master and slave. The line numbers of the records
    // match the entries of kFixtureText and have to be changed together with it.
    CfgIfaceRec lan = Iface("lan", "e1000", "10.0.0.1", "10.0.0.255");
    Put(lan.slaveKind.kindName, "e1000");
    Put(lan.slaveIp, "10.0.0.2");
    Put(lan.sharedIp, "10.0.0.3");
    next.ifaces.push_back({CfgOrigin{0, 2}, lan});
    CfgIfaceRec t1 = Gre("t1", "198.51.100.1", "10.9.1.1", "10.9.1.255");
    Put(t1.kind.greLocalIp, "10.0.0.1");
    t1.kind.greKeySet = 1;
    t1.kind.greKey = 42;
    Put(t1.slaveIp, "10.9.1.2");
    Put(t1.sharedIp, "10.9.1.3");
    next.ifaces.push_back({CfgOrigin{0, 4}, t1});
    CfgIfaceRec t2 = Gre("t2", "peer", "10.9.2.1", "10.9.2.255");
    Put(t2.kind.greOuterPbr, "isp");
    t2.kind.greChecksum = 1;
    next.ifaces.push_back({CfgOrigin{1, 5}, t2});
    CfgIfaceRec l1 = Loopback("l1", "l2", "192.168.5.1", "192.168.5.255");
    l1.routingTable = cfgfake::Text("isp");
    next.ifaces.push_back({CfgOrigin{0, 6}, l1});
    next.ifaces.push_back({CfgOrigin{0, 7}, Loopback("l2", "l1", "192.168.6.1", "")});
    // The tunnel's address and its IPNAME are the same object, "dsl_ip", which has to be queued
    // through AddParserObject as well. The password holds a backslash and a quote, so both output
    // formats have to escape or carry them.
    CfgIfaceRec dsl = Pppoe("dsl", "lan", "dsl_ip");
    Put(dsl.kind.userName, "user@isp");
    Put(dsl.kind.password, "pa\\ss\"word");
    Put(dsl.kind.ipName, "dsl_ip");
    Put(dsl.kind.dnsName1, "dsl_dns1");
    Put(dsl.kind.serviceName, "any service");
    dsl.kind.demandDial = 1;
    dsl.kind.idleTimeout = 300;
    dsl.kind.autoNames = 0;
    next.ifaces.push_back({CfgOrigin{0, 8}, dsl});
    // l1 is a member of "isp" and t2 uses it as its outer table, so the table is queued here as
    // well, before the caller runs Load.
    AddRouteTables({"isp"});
}

// An object the parser defines itself for a name an interface fills (line 0).
void AddParserObject(const char* name)
{
    CfgNetObjectRec record{};
    Put(record.name, name);
    record.address = cfgfake::Text("");
    record.userAuth = cfgfake::Text("");
    cfgfake::Next().netObjects.push_back({CfgOrigin{0, 0}, record});
}

const char kFixtureText[] = "IFACES\r\n  lan\r\n  # tunnels\r\n  t1\r\nREM t2\r\n  l1\r\n  l2\r\n  dsl\r\nEND\r\n";

TEST_F(Tunnels, SectionGoldens)
{
    // The capabilities go into Make and the flags into Write, so one set of records yields five
    // files. With kHA the 9.x form is written twice, once as seen by the cluster master and once
    // by the slave.
    struct Case {
        uint32_t capabilities;
        int flags;
        const char* golden;
    } cases[] = {
        {0, CFGWRITE_NO_DESCRIPTIONS, "tunnels.cfg"},
        {kHA, CFGWRITE_NO_DESCRIPTIONS, "tunnels-ha.cfg"},
        {0, CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS, "tunnels.xml"},
        {kHA, CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS | CFGWRITE_CLUSTER_MASTER | CFGWRITE_CLUSTER_MEMBER,
         "tunnels-master.xml"},
        {kHA, CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS | CFGWRITE_CLUSTER_SLAVE | CFGWRITE_CLUSTER_MEMBER,
         "tunnels-slave.xml"},
    };
    for (const Case& c : cases) {
        // The order matters: clear the fake parser, make the document, queue the records, then
        // Load. Without the reset, whatever an earlier case left in the fake parser could reach
        // the next document.
        cfgfake::Reset();
        Make(c.capabilities);
        auto* peer = static_cast<CFWCfgNetObject*>(m_netObjects->CreateItem());
        peer->SetName("peer");
        peer->SetAddress("198.51.100.7");
        AddParserObject("dsl_ip");
        AddParserObject("dsl_dns1");
        AddFixtureRecords();
        ASSERT_TRUE(Load(kFixtureText)) << c.golden;
        for (const char* name : {"dsl_ip", "dsl_dns1"}) {
            auto* filled = dynamic_cast<CFWCfgNetObject*>(m_doc->FindNetObjectByName(name, true));
            ASSERT_TRUE(filled) << name;
            EXPECT_EQ("0.0.0.0", filled->GetRangeText().Str()) << name;
            EXPECT_EQ("Autocreated when PPPoE Tunnel 'dsl' was created.", filled->GetOwnComment().Str()) << name;
        }
        std::string out = Write(c.flags);
        EXPECT_TRUE(fltest::Golden(std::string("tests/cfgmodel/golden/") + c.golden, out));
        if ((c.flags & CFGWRITE_XML) && fltest::RequirePeerTool("xmllint")) {
            EXPECT_EQ("", fltest::XmlProblems(out)) << c.golden;
        }
    }
}

// ---- PPP interfaces ----

TEST_F(Tunnels, PppFields)
{
    // A null ppp or xml skips that check. The rows sit on the limits: 63 characters of username
    // pass and 64 fail, and a backslash in the password fails at firmware 8500099 and passes at
    // 8500100. An idle time of 60 without dial on demand is dropped from the 8.x text but still
    // written as IdleTimeout="60" in XML. Sensing 0 becomes "send" and BiDirectional, 2 becomes
    // "recv" and Inbound.
    struct Case {
        uint32_t firmware;
        uint32_t auth;
        const char* user;
        const char* password;
        int dialOnDemand;
        uint32_t sensing;
        uint32_t idle;
        const char* ppp;       // the PPP part of the 8.x line
        const char* xml;       // a piece the element holds
        const char* error;
    } cases[] = {
        {8700000, CFGPPP_AUTH_NOAUTH, "", "", 0, 3, 0, " AUTONAMES yes AUTHTYPE noauth  ", "PPPAuthNoAuth=\"True\" PPPAuthPAP=\"False\" ", ""},
        {8700000, 0, "u", "p", 0, 3, 0, " USERNAME \"u\" PASSWORD \"p\" AUTONAMES yes  ",
         "PPPAuthNoAuth=\"False\" PPPAuthPAP=\"False\" PPPAuthCHAP=\"False\" PPPAuthMSCHAP=\"False\" PPPAuthMSCHAPv2=\"False\" ", ""},
        {8700000, 0, "", "", 0, 3, 0, " AUTONAMES yes  ", "", "Username and password is required for this tunnel"},
        {8700000, CFGPPP_AUTH_PAP, "u", "p", 1, 0, 0, " USERNAME \"u\" PASSWORD \"p\" AUTONAMES yes AUTHTYPE pap  DEMANDDIAL { ACTIVITYSENSING send } ",
         "DialOnDemand=\"True\" ActivitySensing=\"BiDirectional\" ", ""},
        {8700000, CFGPPP_AUTH_PAP, "u", "p", 1, 2, 60, " USERNAME \"u\" PASSWORD \"p\" AUTONAMES yes AUTHTYPE pap  DEMANDDIAL { ACTIVITYSENSING recv IDLETIMEOUT 60 } ",
         "ActivitySensing=\"Inbound\" IdleTimeout=\"60\" ", ""},
        {8700000, CFGPPP_AUTH_PAP, "u", "p", 0, 1, 60, " USERNAME \"u\" PASSWORD \"p\" AUTONAMES yes AUTHTYPE pap  ",
         "PPPAuthMSCHAPv2=\"False\" IdleTimeout=\"60\" Metric", ""},
        {8700000, CFGPPP_AUTH_PAP, "a\"b", "p", 0, 3, 0, " USERNAME \"a\\\"b\" PASSWORD \"p\" AUTONAMES yes AUTHTYPE pap  ",
         "Username=\"a\\&quot;b\" ", ""},
        {8700000, CFGPPP_AUTH_PAP, "123456789012345678901234567890123456789012345678901234567890123", "p", 0, 3, 0, nullptr, nullptr, ""},
        {8700000, CFGPPP_AUTH_PAP, "1234567890123456789012345678901234567890123456789012345678901234", "p", 0, 3, 0, nullptr,
         nullptr, "The username can not exceed 63 characters in length."},
        {8500099, CFGPPP_AUTH_PAP, "u", "p\\q", 0, 3, 0, nullptr, nullptr, "The password contains invalid characters."},
        {8500100, CFGPPP_AUTH_PAP, "u", "p\\q", 0, 3, 0, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        Make(0, c.firmware);
        // The Ethernet interface and the address object below satisfy the checks on interface and
        // address, which PppoeTunnels shows failing without them. What is left to decide the
        // result is the PPP fields of the row.
        NewEth("lan", "10.0.0.1", "10.0.0.255");
        auto* t = static_cast<CFWCfgPPPoETunnel*>(m_pppoes->CreateItem());
        t->SetName("dsl");
        t->SetEthernet(m_doc->FindEthernetIface("lan"));
        auto* ip = static_cast<CFWCfgNetObject*>(m_netObjects->CreateItem());
        ip->SetName("dsl_ip");
        ip->SetAddress("0.0.0.0");
        t->SetAddress(ip);
        t->SetIPName(ip);
        t->SetAuthTypes(c.auth);
        t->SetUsername(c.user);
        t->SetPassword(c.password);
        t->SetDialOnDemand(c.dialOnDemand);
        t->SetActivitySensing(c.sensing);
        t->SetIdleTimeout(c.idle);
        if (c.ppp) {
            EXPECT_EQ(c.ppp, t->GetPPPText().Str()) << c.user;
        }
        // An empty piece is found in any text, so the row with xml "" tests nothing here by
        // itself. It gets this far for the check below it: without a user the element must have no
        // Username attribute.
        if (c.xml) {
            std::string xml = GetCfgItemXml(t, CFGWRITE_XML).Str();
            EXPECT_NE(std::string::npos, xml.find(c.xml)) << c.xml << "\n" << xml;
            if (!*c.user) {
                EXPECT_EQ(std::string::npos, xml.find("Username=")) << xml;
            }
        }
        // An empty expected error means that Validate must succeed, and the error text is compared
        // in both cases, so a successful run must leave it empty.
        EXPECT_EQ(c.error[0] == '\0', t->Validate()) << c.user << " " << c.firmware;
        EXPECT_EQ(c.error, t->GetErrorText().Str());
    }
}

TEST_F(Tunnels, PppoeTunnels)
{
    // The default set of authentication types changes exactly at firmware 8500000: 0x1F below it,
    // 0x1E from there on. The old default writes no AUTHTYPE at all, while 0x1E set explicitly is
    // spelled out as four types on both versions.
    for (uint32_t firmware : {8499999u, 8500000u}) {
        Make(0, firmware);
        auto* t = static_cast<CFWCfgPPPoETunnel*>(m_pppoes->CreateItem());
        t->SetName("dsl");
        EXPECT_EQ(firmware < 8500000 ? 0x1Fu : 0x1Eu, t->GetAuthTypes());
        std::string line = t->GetCfgText().Str();
        EXPECT_EQ(firmware < 8500000, line.find("AUTHTYPE") == std::string::npos) << line;
        t->SetAuthTypes(0x1E);
        EXPECT_NE(std::string::npos,
                  t->GetCfgText().Str().find("AUTHTYPE pap AUTHTYPE chap AUTHTYPE mschap AUTHTYPE mschapv2 "));
    }
    Make(0, 8500099);
    auto* t = static_cast<CFWCfgPPPoETunnel*>(m_pppoes->CreateItem());
    // With this name and no Ethernet interface the tunnel still produces a line, without a
    // PHYSIFACE part, and an element without EthernetInterface. It gets its ordinary name back
    // before validation is tested.
    t->SetName("any");
    t->SetAuthTypes(CFGPPP_AUTH_NOAUTH);
    t->SetAddress(m_doc->ResolveAddress("10.7.0.1"));
    EXPECT_EQ("any   PPPOE {  AUTONAMES yes AUTHTYPE noauth   }  10.7.0.1  0.0.0.0 \r\n", t->GetCfgText().Str());
    EXPECT_EQ(std::string::npos, GetCfgItemXml(t, CFGWRITE_XML).Str().find("EthernetInterface"));
    t->SetName("dsl");
    EXPECT_FALSE(t->Validate());
    EXPECT_EQ("No valid IP Address is specified for this interface.", t->GetErrorText().Str());
    auto* named = static_cast<CFWCfgNetObject*>(m_netObjects->CreateItem());
    named->SetName("dsl_ip");
    named->SetAddress("0.0.0.0");
    t->SetAddress(named);
    EXPECT_FALSE(t->Validate());
    EXPECT_EQ("No valid interface is specified for this PPPoE Tunnel.", t->GetErrorText().Str());
    NewEth("lan", "10.0.0.1", "10.0.0.255");
    t->SetEthernet(m_doc->FindEthernetIface("lan"));
    // A space is allowed in a service name, a backslash is not at this firmware, and 64 characters
    // are one too many.
    struct Service {
        const char* name;
        const char* error;
    } services[] = {
        {"my service", ""},
        {"back\\slash", "The servicename contains invalid characters."},
        {"1234567890123456789012345678901234567890123456789012345678901234",
         "The servicename can not exceed 63 characters in length."},
    };
    for (const Service& s : services) {
        t->SetServiceName(s.name);
        EXPECT_EQ(s.error[0] == '\0', t->Validate()) << s.name;
        EXPECT_EQ(s.error, t->GetErrorText().Str());
    }
    auto* second = static_cast<CFWCfgPPPoETunnel*>(m_pppoes->CreateItem());
    second->SetName("dsl2");
    // Both tunnels are exported after the flush, and together they must leave one ignored message,
    // not one for each tunnel.
    FlushCfgMessages();
    GetCfgItemXml(t, CFGWRITE_XML);
    GetCfgItemXml(second, CFGWRITE_XML);
    EXPECT_EQ(1, GetCfgMessages(CFGMSG_IGNORED).GetSize());
}

// The PPP account is written in clear into the configuration and nowhere else.
TEST_F(Tunnels, PppPasswordsStayOutOfMessagesAndReports)
{
    const char* secret = "S3cr3t-Planted-Pw";
    Make();
    NewEth("lan", "10.0.0.1", "10.0.0.255");
    // No object called "nowhere" is defined, so validation is expected to fail. That produces an
    // error text for this tunnel, which is one of the places the password must not reach.
    CfgIfaceRec dsl = Pppoe("dsl", "lan", "nowhere");
    Put(dsl.kind.userName, "user");
    Put(dsl.kind.password, secret);
    dsl.kind.authTypes = 0;
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 2}, dsl});
    // Parser output is one more report to search, so the fake parser is given some to return.
    cfgfake::Next().output = "Cfg Warning line 2 section 'IFACES'\r\n";
    ASSERT_TRUE(Load("IFACES\r\n  dsl\r\nEND\r\n"));
    auto* t = static_cast<CFWCfgPPPoETunnel*>(m_pppoes->GetItem(0));
    EXPECT_FALSE(t->Validate());
    std::string reports = t->GetErrorText().Str() + m_doc->GetParserOutput().Str();
    std::string xml = Write(CFGWRITE_XML);
    std::string text = Write(0);
    // The password has to be in both written forms first; otherwise the final search could succeed
    // merely because the account was lost on the way.
    EXPECT_NE(std::string::npos, xml.find(CString("Password=\"") + secret + "\""));
    EXPECT_NE(std::string::npos, text.find(CString("PASSWORD \"") + secret + "\""));
    // Every comment of the XML (the flushed conversion messages) and every report.
    for (size_t at = xml.find("<!--"); at != std::string::npos; at = xml.find("<!--", at + 4))
        reports += xml.substr(at, xml.find("-->", at) - at);
    EXPECT_EQ(std::string::npos, reports.find(secret)) << reports;
}

// ---- PPTP and L2TP clients ----

TEST_F(Tunnels, L2tpClients)
{
    Make();
    // Queued because "vpn" names this object as its IPNAME; the load is expected to fill it and
    // leave a comment in it naming the client.
    AddParserObject("vpn_ip");
    NewEth("lan", "10.0.0.1", "10.0.0.255");
    auto* named = static_cast<CFWCfgNetObject*>(m_netObjects->CreateItem());
    named->SetName("gw_addr");
    named->SetAddress("198.51.100.9");
    // Type 9 stands for PPTP and 10 for L2TP, and the Server helper below uses the same two
    // numbers. The type alone therefore does not tell a client from a server; the kind names
    // "pptp" and "pptpserver" differ.
    CfgIfaceRec vpn = Iface("vpn", "pptp", "gw_addr", "");
    vpn.kind.type = 9;
    Put(vpn.kind.userName, "u");
    Put(vpn.kind.password, "p");
    Put(vpn.kind.ipName, "vpn_ip");
    Put(vpn.kind.srcIp, "10.0.0.1");
    Put(vpn.kind.remoteGwDns, "vpn.example.org");
    // Selects the DNS name as the gateway: the 8.x line has REMOTEGW DNS { vpn.example.org } and
    // the 9.x element puts "dns:" before the name. The client "l2" leaves it unset and has its
    // plain address written.
    vpn.kind.remoteGwByName = 1;
    Put(vpn.kind.nbnsName1, "wins1");
    vpn.kind.noReconf = 1;
    vpn.kind.mppe = 0x0F;
    vpn.kind.authTypes = CFGPPP_AUTH_MSCHAPV2;
    vpn.kind.activitySensing = 3;
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 2}, vpn});
    // The kind is given in capitals here and in small letters in ClientAndServerGoldens; both
    // spellings must end up as an L2TP client in the same section.
    CfgIfaceRec l2 = Iface("l2", "L2TP", "gw_addr", "");
    l2.kind.type = 10;
    Put(l2.kind.userName, "u");
    Put(l2.kind.password, "p");
    Put(l2.kind.remoteGw, "198.51.100.1");
    l2.kind.mppe = 0x0C;
    l2.kind.authTypes = CFGPPP_AUTH_PAP | CFGPPP_AUTH_CHAP;
    l2.kind.autoNames = 1;
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 3}, l2});
    ASSERT_TRUE(Load("IFACES\r\n  vpn\r\n  l2\r\nEND\r\n"));
    auto* pptl2tp = dynamic_cast<CFWCfgPPTPL2TPIfacesSect*>(m_doc->FindSection("PPTPL2TPIFACES"));
    ASSERT_TRUE(pptl2tp);
    ASSERT_EQ(2, pptl2tp->GetItemCount());
    auto* c1 = static_cast<CFWCfgL2TPClient*>(pptl2tp->GetItem(0));
    auto* c2 = static_cast<CFWCfgL2TPClient*>(pptl2tp->GetItem(1));
    auto* ip = dynamic_cast<CFWCfgNetObject*>(m_doc->FindNetObjectByName("vpn_ip", true));
    EXPECT_EQ("Autocreated when pptp client 'vpn' was created.", ip->GetOwnComment().Str());
    EXPECT_EQ("vpn   PPTP {  USERNAME \"u\" PASSWORD \"p\" IPNAME vpn_ip AUTHTYPE mschapv2   MPPE { ALGORITHMS none, rc4-40, "
              "rc4-56, rc4-128 } SRCIP 10.0.0.1 REMOTEGW DNS { vpn.example.org } NBNSNAME1 wins1 NORECONF  }  gw_addr      0.0.0.0  \r\n",
              c1->GetCfgText().Str());
    std::string xml = GetCfgItemXml(c1, CFGWRITE_XML).Str();
    EXPECT_EQ("<L2TPClient Name=\"vpn\" TunnelProtocol=\"PPTP\" IP=\"gw_addr\" RemoteEndpoint=\"dns:vpn.example.org\" "
              "OriginatorIPType=\"Manual\" OriginatorIP=\"10.0.0.1\" Username=\"u\" Password=\"p\" PPPAuthNoAuth=\"False\" "
              "PPPAuthPAP=\"False\" PPPAuthCHAP=\"False\" PPPAuthMSCHAP=\"False\" PPPAuthMSCHAPv2=\"True\" MPPENone=\"True\" "
              "MPPERC440=\"True\" MPPERC456=\"True\" MPPERC4128=\"True\" Metric=\"90\" AutoInterfaceNetworkRoute=\"False\" />\r\n",
              xml);
    EXPECT_TRUE(c1->Validate()) << c1->GetErrorText().Str();
    EXPECT_EQ("L2TP", CString(c2->GetProtocolName()).Str());
    EXPECT_NE(std::string::npos, c2->GetCfgText().Str().find("REMOTEGW 198.51.100.1 "));
    // The client authenticates with PAP and CHAP only. 0x0C demands encryption, which needs one of
    // the MS-CHAP types, so it fails. 0x0D has the additional bit 0x01, which lifts the demand,
    // and 0 asks for no MPPE at all.
    struct Case {
        uint32_t mppe;
        const char* error;
    } cases[] = {{0x0C, "MPPE is required, but neither MS-CHAPv1 nor MS-CHAPv2 authentication is configured."},
                 {0x0D, ""},
                 {0, ""}};
    for (const Case& c : cases) {
        c2->SetMppe(c.mppe);
        EXPECT_EQ(c.error[0] == '\0', c2->Validate()) << c.mppe;
        EXPECT_EQ(c.error, c2->GetErrorText().Str());
    }
    // The last case left MPPE at 0. The 8.x line then omits the block, while the 9.x element still
    // writes the four attributes, each as False.
    EXPECT_EQ(std::string::npos, c2->GetCfgText().Str().find("MPPE"));
    EXPECT_NE(std::string::npos, GetCfgItemXml(c2, CFGWRITE_XML).Str().find("MPPENone=\"False\" MPPERC440=\"False\" "
                                                                       "MPPERC456=\"False\" MPPERC4128=\"False\" "));
    // The gateway is still given by name, but the name is empty: validation fails and the element
    // leaves RemoteEndpoint out instead of writing a bare "dns:".
    c1->SetRemoteGatewayName(1, "");
    EXPECT_FALSE(c1->Validate());
    EXPECT_EQ("The remote gateway has to be specified.", c1->GetErrorText().Str());
    EXPECT_EQ(std::string::npos, GetCfgItemXml(c1, CFGWRITE_XML).Str().find("RemoteEndpoint"));
    // The built-in's name: a rename to it is refused; an entry made under it writes no line.
    try {
        c1->SetName("core");
        ADD_FAILURE() << "a rename to the built-in's name was taken";
    } catch (CFWCfgItemException* e) {
        // The exception is thrown as a pointer, so the handler that catches it has to delete it.
        delete e;
    }
    EXPECT_EQ("vpn", c1->GetName().Str());
    // A freshly created entry may take the name that the rename above was refused. Like the
    // built-in tunnel in GreTunnels it answers "?" instead of a line.
    auto* core = static_cast<CFWCfgL2TPClient*>(pptl2tp->CreateItem());
    core->SetName("core");
    EXPECT_EQ("?", core->GetCfgText().Str());
}

// ---- PPTP and L2TP servers ----

CfgIfaceRec Server(const char* name, const char* kind, const char* localIp, const char* listen, const char* proxyArp)
{
    CfgIfaceRec r = Iface(name, kind, "10.8.0.1", "");
    // The comparison is exact and has no error case: a kind other than "pptpserver", a misspelt
    // one included, gets type 10.
    r.kind.type = std::strcmp(kind, "pptpserver") == 0 ? 9 : 10;
    Put(r.kind.serverLocalIp, localIp);
    // The fields filled through cfgfake::Text are pointers to text, not buffers like those given
    // to Put. They can therefore be null, which the server without a pool in L2tpServers makes use
    // of.
    r.kind.srcIface = cfgfake::Text(listen);
    r.kind.proxyArp = cfgfake::Text(proxyArp);
    r.kind.ipPool = cfgfake::Text("10.8.0.100 - 10.8.0.199");
    r.kind.allowedRoutes = cfgfake::Text("0.0.0.0");
    r.kind.useUserAuth = 1;
    r.kind.serverMppe = 0x0F;
    return r;
}

TEST_F(Tunnels, L2tpServers)
{
    Make();
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 2}, Iface("lan", "e1000", "10.0.0.1", "10.0.0.255")});
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 3}, Iface("dmz", "e1000", "10.2.0.1", "10.2.0.255")});
    // The server listens on "v10", a VLAN that comes from another list and has a later line
    // number. Binding it needs the VLANs to be read already, so it cannot be finished while this
    // record is being read.
    CfgIfaceRec onVlan = Server("s1", "l2tpserver", "10.0.0.1", "v10", "v10, lan");
    Put(onVlan.kind.poolDns1, "10.0.0.53");
    onVlan.kind.allowedRoutes = cfgfake::Text("0.0.0.0/0");
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 4}, onVlan});
    // "lan" is listed twice and must count once: two proxy ARP interfaces remain, written as "lan,
    // dmz". The empty listen text means that no interface is bound and no SRCIF is written.
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 5}, Server("s2", "l2tpserver", "10.0.0.1", "", "lan, dmz, lan")});
    // The blank before "any" must not matter. The word stands for all interfaces, giving ProxyARP
    // ANY in 8.x and ProxyARPAllInterfaces="True" in 9.x.
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 6}, Server("s3", "pptpserver", "10.0.0.1", "lan", " any")});
    CfgIfaceRec poolless = Server("s4", "pptpserver", "10.0.0.2", "", "");
    // A null pool is accepted by the load and reported by Validate. The empty proxy ARP text of
    // this server leaves the ProxyARP part out of its line.
    poolless.kind.ipPool = nullptr;
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 7}, poolless});
    cfgfake::Next().vlans.push_back({CfgOrigin{0, 9}, Vlan("v10", "lan", 10, "10.10.0.1", "10.10.0.255")});
    ASSERT_TRUE(Load("IFACES\r\nEND\r\n"));
    ASSERT_EQ(4, m_l2tpServers->GetItemCount());
    auto* s1 = static_cast<CFWCfgL2TPServer*>(m_l2tpServers->GetItem(0));
    auto* s2 = static_cast<CFWCfgL2TPServer*>(m_l2tpServers->GetItem(1));
    auto* s3 = static_cast<CFWCfgL2TPServer*>(m_l2tpServers->GetItem(2));
    auto* s4 = static_cast<CFWCfgL2TPServer*>(m_l2tpServers->GetItem(3));
    ASSERT_TRUE(s1->GetListenIface());
    EXPECT_EQ("v10", s1->GetListenIface()->GetName().Str());
    EXPECT_EQ(2, s1->GetProxyARPIfaceCount());
    EXPECT_EQ(nullptr, s2->GetListenIface());
    EXPECT_EQ(2, s2->GetProxyARPIfaceCount());
    EXPECT_EQ("s1    L2TPSERVER { LOCALIP 10.0.0.1 SRCIF v10 ALLOWEDROUTES 0.0.0.0/0 ProxyARP v10, lan PPP { USEUSERAUTH yes  "
              "MPPE { ALGORITHMS none, rc4-40, rc4-56, rc4-128 }  IPPOOL { POOL 10.8.0.100 - 10.8.0.199 DNS1 10.0.0.53  }  }  }   "
              "10.8.0.1      255.255.255.255  \r\n",
              s1->GetCfgText().Str());
    EXPECT_NE(std::string::npos, s2->GetCfgText().Str().find("L2TPSERVER { LOCALIP 10.0.0.1 ALLOWEDROUTES 0.0.0.0 ProxyARP lan, dmz PPP"));
    EXPECT_NE(std::string::npos, s3->GetCfgText().Str().find("SRCIF lan ALLOWEDROUTES 0.0.0.0 ProxyARP ANY PPP"));
    EXPECT_EQ(std::string::npos, s4->GetCfgText().Str().find("ProxyARP"));
    std::string xml = GetCfgItemXml(s2, CFGWRITE_XML).Str();
    EXPECT_EQ("<L2TPServer Name=\"s2\" TunnelProtocol=\"L2TP\" IP=\"10.8.0.1\" ServerIP=\"10.0.0.1\" UseUserAuth=\"True\" "
              "MPPENone=\"True\" MPPERC440=\"True\" MPPERC456=\"True\" MPPERC4128=\"True\" "
              "IPPool=\"10.8.0.100-10.8.0.199\" AllowedRoutes=\"0.0.0.0\" ProxyARPInterfaces=\"lan,dmz\" />\r\n",
              xml);
    EXPECT_NE(std::string::npos, GetCfgItemXml(s3, CFGWRITE_XML).Str().find("ProxyARPAllInterfaces=\"True\" "));
    EXPECT_TRUE(s1->Validate()) << s1->GetErrorText().Str();
    EXPECT_FALSE(s4->Validate());
    EXPECT_EQ("No valid IP Pool is specified for this interface.", s4->GetErrorText().Str());
    // This check belongs to the section, since it compares servers with each other by protocol and
    // listening address. s1 is valid on its own and clashes with s2, although one listens on v10
    // and the other names no interface. s3 has the same address but is a PPTP server.
    EXPECT_FALSE(m_l2tpServers->Validate());
    EXPECT_EQ("Two L2TP servers cannot listen on the same IP Address.\r\n  Both 's1' and 's2' listens on '10.0.0.1'",
              m_l2tpServers->GetErrorText().Str());
    // An L2TP and a PPTP server may share the address (s1 and s2 now); two PPTP servers not.
    s2->SetProtocol(0);
    EXPECT_FALSE(m_l2tpServers->Validate());
    EXPECT_EQ("Two PPTP servers cannot listen on the same IP Address.\r\n  Both 's2' and 's3' listens on '10.0.0.1'",
              m_l2tpServers->GetErrorText().Str());
    s3->SetProtocol(1);
    s1->SetProtocol(0);
    s2->SetProtocol(1);
    EXPECT_FALSE(m_l2tpServers->Validate());
}

// A listen interface still unknown at the link is held as the rules hold a text that binds to
// nothing (the server written disabled in 9.x, the text kept in 8.x, the line marked); a
// ProxyARP name still unknown there fails the link.
TEST_F(Tunnels, AServerOnAnInterfaceNobodyDefinesKeepsTheTextAProxyArpNameFailsTheLink)
{
    Make();
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 2}, Iface("lan", "e1000", "10.0.0.1", "10.0.0.255")});
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 4}, Server("s1", "pptpserver", "10.0.0.1", "nowhere", "")});
    ASSERT_TRUE(Load("IFACES\r\nEND\r\n"));
    auto* s1 = static_cast<CFWCfgL2TPServer*>(m_l2tpServers->GetItem(0));
    EXPECT_TRUE(IsUnboundIfaceText(s1->GetListenIface()));
    EXPECT_NE(std::string::npos, s1->GetCfgText().Str().find("SRCIF nowhere "));
    // The marked line is 4, the one given in the origin of the server's record; the load itself
    // still succeeds.
    EXPECT_EQ(std::vector<uint32_t>{4}, m_doc->GetErrorLines());

    // The second half needs a new document and an empty fake parser. This time the listen
    // interface is known and the proxy ARP name is not, so the failure of Load can be put down to
    // the latter.
    cfgfake::Reset();
    Make();
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 2}, Iface("lan", "e1000", "10.0.0.1", "10.0.0.255")});
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 4}, Server("s1", "pptpserver", "10.0.0.1", "lan", "nowhere")});
    EXPECT_FALSE(Load("IFACES\r\nEND\r\n"));
}

TEST_F(Tunnels, ClientAndServerGoldens)
{
    // The cast gives both list elements the type int, as the loop needs one common type for a
    // braced list.
    for (int flags : {int(CFGWRITE_NO_DESCRIPTIONS), CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS}) {
        cfgfake::Reset();
        Make();
        AddParserObject("vpn_ip");
        auto& next = cfgfake::Next();
        next.ifaces.push_back({CfgOrigin{0, 2}, Iface("lan", "e1000", "10.0.0.1", "10.0.0.255")});
        CfgIfaceRec vpn = Iface("vpn", "pptp", "vpn_ip", "");
        vpn.kind.type = 9;
        Put(vpn.kind.userName, "u");
        Put(vpn.kind.password, "p");
        Put(vpn.kind.ipName, "vpn_ip");
        Put(vpn.kind.remoteGw, "198.51.100.1");
        Put(vpn.kind.nbnsName1, "wins1");
        vpn.kind.mppe = 0x0C;
        vpn.kind.authTypes = CFGPPP_AUTH_MSCHAPV2;
        vpn.kind.activitySensing = 3;
        next.ifaces.push_back({CfgOrigin{0, 4}, vpn});
        CfgIfaceRec l2 = Iface("l2", "l2tp", "vpn_ip", "");
        l2.kind.type = 10;
        Put(l2.kind.remoteGwDns, "vpn.example.org");
        l2.kind.remoteGwByName = 1;
        Put(l2.kind.srcIp, "10.0.0.1");
        l2.kind.authTypes = CFGPPP_AUTH_NOAUTH;
        l2.kind.autoNames = 1;
        l2.kind.demandDial = 1;
        l2.kind.activitySensing = 1;
        l2.kind.idleTimeout = 600;
        next.ifaces.push_back({CfgOrigin{1, 5}, l2});
        CfgIfaceRec srv = Server("srv", "l2tpserver", "10.0.0.1", "lan", "lan");
        Put(srv.kind.poolDns1, "10.0.0.53");
        Put(srv.kind.poolNbns2, "10.0.0.54");
        // Turns off the user authentication and MPPE that the Server helper sets, so that the
        // goldens hold the form without them; L2tpServers covers the other one.
        srv.kind.useUserAuth = 0;
        srv.kind.serverMppe = 0;
        srv.routingTable = cfgfake::Text("isp");
        next.ifaces.push_back({CfgOrigin{0, 6}, srv});
        AddRouteTables({"isp"});
        ASSERT_TRUE(Load("IFACES\r\n  lan\r\n  # dial out\r\n  vpn\r\nREM l2\r\n  srv\r\nEND\r\n"));
        // The class's own Write covers the four interface sections and not these two, so the
        // fixture's version is called by its qualified name.
        std::string out = SectionsFixture::Write(flags, {"PPTPL2TPIFACES", "PPTPL2TPSERVERIFACES"});
        const char* golden = (flags & CFGWRITE_XML) ? "pptp-l2tp.xml" : "pptp-l2tp.cfg";
        EXPECT_TRUE(fltest::Golden(std::string("tests/cfgmodel/golden/") + golden, out));
        if ((flags & CFGWRITE_XML) && fltest::RequirePeerTool("xmllint")) {
            EXPECT_EQ("", fltest::XmlProblems(out));
        }
    }
}

// ---- the XML pass's dot-free names in the texts kept as written ----

// Interface texts kept as written name dotted interfaces of several sections and a dotted group:
// IFACEGROUPS' lists and a raw text, a pattern, a PPPoE tunnel's PHYSIFACE, routes', a DHCP
// relay's and a NAT pool's proxy-ARP lists, an ARP entry's text (the 8.x parser takes a dotted
// name in none of these but PHYSIFACE; the records come as a caller of the model may make them).
// One text names two renamed interfaces, and the dot-free names collide: "x.y" takes "xy1"
// beside the Ethernet interface "xy", so "xy.1" takes "xy11"; "tun.s" takes "tuns1" beside
// "tuns". While the XML is written every text names them as their elements are named, and a name
// one rename gave is not renamed again by another; then each text names them as read. The
// goldens hold the XML and the 8.x text as the pass wrote them when each of its renames asked
// every entry of the document; a second XML write is the same, and so is the 8.x text before and
// after.
TEST_F(Tunnels, KeptTextsTakeTheXmlPassesDotFreeNamesAndGiveThemBack)
{
    Make();
    // The section has to be in the document before Load, so that the routes queued below have
    // somewhere to go.
    auto* routes = new CFWCfgRoutesSect(m_doc.get());
    m_doc->AddSection(routes);
    AddRouteTables({});
    cfgfake::NextParse& next = cfgfake::Next();
    int32_t line = 2;
    for (const char* name : {"lan", "wan", "xy", "tuns"}) {
        const std::string address = "10." + std::to_string(line) + ".0.";
        next.ifaces.push_back(
            {CfgOrigin{0, line++}, Iface(name, "e1000", (address + "1").c_str(), (address + "255").c_str())});
    }
    next.ifaces.push_back({CfgOrigin{0, line++}, Gre("g.1", "198.51.100.9", "10.7.1.1", "10.7.1.255")});
    // The tunnel's carrying interface is itself a dotted VLAN, so its PHYSIFACE text has to change
    // along with the tunnel's own name.
    next.ifaces.push_back({CfgOrigin{0, line++}, Pppoe("dsl.1", "v.7", "10.8.0.1")});
    // "lan.1" without its dot is "lan1", which is another VLAN of this list, so a collision also
    // occurs between two VLANs. In the longer chain, "x.y" finds "xy" taken and becomes "xy1";
    // that takes the plain form of "xy.1", which therefore gets another 1 and becomes "xy11".
    const struct {
        const char* name;
        const char* parent;
        uint16_t id;
    } vlans[] = {{"lan.1", "lan", 1}, {"lan1", "lan", 2}, {"v.7", "wan", 7},
                 {"x.y", "lan", 3},   {"xy.1", "lan", 4}, {"a.b", "lan", 5}};
    for (const auto& v : vlans) {
        const std::string address = "10.2" + std::to_string(v.id) + ".0.";
        next.vlans.push_back({CfgOrigin{0, line++}, Vlan(v.name, v.parent, v.id, (address + "1").c_str(),
                                                         (address + "255").c_str())});
    }
    // "outer" contains the dotted group "tun.s", which in turn holds two dotted tunnels, so names
    // have to be replaced at both levels. "kept" has a member nobody defines and "wild" is a
    // pattern.
    const struct {
        const char* name;
        const char* members;
    } groups[] = {{"inside", "lan.1, x.y, xy.1"}, {"tun.s", "g.1, dsl.1"}, {"outer", "tun.s, wan"},
                  {"kept", "lan.1, nosuch"},      {"wild", "x*"}};
    for (const auto& g : groups)
        next.ifaceGroups.push_back({CfgOrigin{0, line++}, Group(g.name, g.members)});
    // The lists mix plain names, a star and names excluded with a minus, so a dotted name has to
    // be recognised behind the minus sign too. The second row names "x.y", "xy.1" and "xy"
    // together: replacing parts of words instead of whole names would damage its neighbours.
    const struct {
        const char* iface;
        const char* network;
        const char* proxyArp;
    } routeRows[] = {{"lan", "10.99.0.0/16", "*, -lan.1"},
                     {"lan", "10.98.0.0/16", "x.y, xy.1, xy, -lan"},
                     {"lan.1", "10.97.0.0/16", "a.b, -lan"}};
    for (const auto& row : routeRows) {
        CfgRouteRec route{};
        Put(route.iface, row.iface);
        route.network = cfgfake::Text(row.network);
        route.proxyArp = cfgfake::Text(row.proxyArp);
        route.reqReachable = -1;
        next.routes[""].push_back({CfgOrigin{0, line++}, route});
    }
    CfgDhcpRelayRec relay{};
    Put(relay.name, "r1");
    relay.action = 1;
    relay.srcIface = cfgfake::Text("lan");
    relay.servers = cfgfake::Text("10.9.0.1");
    relay.addRoute = 1;
    relay.proxyArp = cfgfake::Text("a.b, lan.1, -lan");
    Put(relay.logOptions.severity, "default");
    next.dhcpRelays.push_back({CfgOrigin{0, line++}, relay});
    CfgNatPoolRec pool{};
    Put(pool.name, "p1");
    pool.addressRange = cfgfake::Text("198.51.100.24-198.51.100.31");
    pool.flags = 0x08 | 0x40;
    pool.expire = 180;
    pool.maxStates = 16368;
    pool.proxyArp = cfgfake::Text("lan.1, x.y, -wan");
    next.natPools.push_back({CfgOrigin{0, line++}, pool});
    CfgArpRec arp{};
    Put(arp.type, "PUBLISH");
    // The same interface is both named and excluded in one text, so both places have to change in
    // one rename.
    Put(arp.iface, "a.b, -a.b");
    Put(arp.address, "10.2.0.6");
    next.arps.push_back({CfgOrigin{0, line++}, arp});
    ASSERT_TRUE(Load("IFACES\r\nEND\r\n"));

    // The date is fixed, or two writes could differ in their header and no golden would match.
    // EXPECT is used because the lambda returns a value, and the ASSERT macros work only in
    // functions returning void.
    const auto write = [&](int flags) {
        CString out;
        EXPECT_EQ(1, m_doc->Write(out, flags | CFGWRITE_NO_DESCRIPTIONS, 1, "2024-05-06 07:08", nullptr));
        return out.Str();
    };
    // The sequence is the test: 8.x, XML twice, 8.x again. A dot-free name not given back would
    // show up as "xy1" in place of "x.y" in the last text, and a changed starting point would make
    // the second XML differ from the first.
    const std::string before = write(0);
    const std::string xml = write(CFGWRITE_XML);
    EXPECT_TRUE(fltest::Golden("tests/cfgmodel/golden/dotted-iface-texts.xml", xml));
    EXPECT_EQ(xml, write(CFGWRITE_XML));
    const std::string after = write(0);
    EXPECT_EQ(before, after) << fltest::FirstDifference(before, after);
    EXPECT_TRUE(fltest::Golden("tests/cfgmodel/golden/dotted-iface-texts.cfg", after));
}

// An entry that keeps an interface text, and counts how often a rename asks it.
class KeptTextHolder : public CFWCfgItem {
public:
    KeptTextHolder(CFWCfgSect* section, const char* text) : CFWCfgItem(section), text(text) {}
    // Counts the call before looking at the text, so being asked about an interface the text does
    // not name would be counted too. The flag in the last parameter plays no part here.
    void RenameIfaceInKeptText(const CString& oldName, const CString& newName, bool) override
    {
        ++asked;
        text = RenameIfaceInText(text, oldName, newName);
    }
    // Gives out the address of the member itself, not a copy, so the list stays good only as long
    // as the entry lives and shows the text as it is at the time of reading.
    void ListKeptIfaceTexts(std::vector<const CString*>& texts) const override { texts.push_back(&text); }
    // Adds nothing to the XML. It takes a copy of the text at the moment the entry is written,
    // between the renaming and the giving back, because the text itself is already restored when
    // the document's Write returns.
    void AppendXml(CString&, int) override { written = text; }

    CString text;
    CString written;  // the text while the XML was written
    int asked = 0;
};

// The section adds itself to the document in its constructor, and an entry is tied to it by the
// section passed to CFWCfgItem. Creating the two kinds of object is therefore enough for the
// document's Write to reach the entries.
class KeptTextHolders : public CFWCfgSect {
public:
    explicit KeptTextHolders(CFWCfg* document) : CFWCfgSect(document, nullptr)
    {
        SetName("HOLDERS");
        document->AddSection(this);
    }
};

// The XML pass gives 40 dotted tunnels their dot-free names and back: a kept text is asked only
// about the interfaces it names, once each way (before, every rename asked every entry of the
// document, here 80 times each), and a text that names none of them is not asked.
TEST_F(Tunnels, TheXmlPassAsksAKeptTextOnlyAboutTheInterfacesItNames)
{
    Make();
    int32_t line = 2;
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, line++}, Iface("lan", "e1000", "10.0.0.1", "10.0.0.255")});
    // Gives g0.x to g39.x on the networks 10.9.0 to 10.9.39, so 40 dotted names have to be
    // replaced, of which the kept texts mention two.
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        cfgfake::Next().ifaces.push_back(
            {CfgOrigin{0, line++}, Gre(("g" + n + ".x").c_str(), "198.51.100.9", ("10.9." + n + ".1").c_str(),
                                       ("10.9." + n + ".255").c_str())});
    }
    ASSERT_TRUE(Load("IFACES\r\nEND\r\n"));
    auto* holders = new KeptTextHolders(m_doc.get());
    auto* naming = new KeptTextHolder(holders, "g3.x, lan, g7.x");
    auto* other = new KeptTextHolder(holders, "lan, -lan");
    CString xml;
    ASSERT_EQ(1, m_doc->Write(xml, CFGWRITE_XML, 1, "2024-05-06 07:08", nullptr));
    EXPECT_EQ("g3x, lan, g7x", naming->written.Str());
    EXPECT_EQ("g3.x, lan, g7.x", naming->text.Str());
    // Two names, g3.x and g7.x, each asked about once on the way to the dot-free form and once on
    // the way back, make 4. "lan" has no dot, is not renamed and adds nothing.
    EXPECT_EQ(4, naming->asked);
    EXPECT_EQ("lan, -lan", other->written.Str());
    // "lan, -lan" names an interface, but not one that is renamed, so 40 renames in each direction
    // must pass it by.
    EXPECT_EQ(0, other->asked);
}

}  // namespace
