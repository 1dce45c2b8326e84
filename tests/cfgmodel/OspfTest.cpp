// The OSPF tree loaded from the parser fake: processes and areas, their 8.x text and 9.x
// elements, the checks, the router IDs 9.x can hold and renames.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "IfaceFixture.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/routing/CFWCfgOSPF.h"
#include "tests/cfgmodel/HostileSections.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace ifacetest;

CfgOspfProcessRec Process(const char* name)
{
    CfgOspfProcessRec r{};
    Put(r.name, name);
    r.referenceBandwidth = 1000000000;
    r.spfHoldTime = 10;
    r.spfDelay = 5;
    r.lsaGroupPacing = 10;
    r.routesHoldTime = 45;
    r.authMd5 = 1;
    Put(r.log.severity, "default");
    return r;
}

CfgOspfAreaRec Area(const char* name, const char* id = "0.0.0.0")
{
    CfgOspfAreaRec r{};
    Put(r.name, name);
    Put(r.id, id);
    return r;
}

class Ospf : public SectionsFixture {
protected:
    void MakeOspf(uint32_t capabilities = 0)
    {
        Make(capabilities);
        m_ospf = new CFWCfgOSPFSect(m_doc.get(), nullptr);
        m_doc->AddSection(m_ospf);
    }
    // One process with one area "a1", both loaded.
    CFWCfgOSPFASSect* LoadOne(const CfgOspfProcessRec& process, const CfgOspfAreaRec& area = Area("a1"),
                              uint32_t capabilities = 0)
    {
        MakeOspf(capabilities);
        cfgfake::Next().ospfProcesses.push_back({CfgOrigin{0, 2}, process});
        cfgfake::Next().ospfAreas[process.name].push_back({CfgOrigin{0, 3}, area});
        EXPECT_TRUE(Load("OSPFROUTER\r\nEND\r\n"));
        EXPECT_EQ(1, m_ospf->GetProcessCount());
        return m_ospf->GetProcessCount() ? m_ospf->GetProcess(0) : nullptr;
    }
    std::string Text() { return Write(CFGWRITE_NO_DESCRIPTIONS, {"OSPF"}); }
    std::string Xml() { return Write(CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS, {"OSPF"}); }

    CFWCfgOSPFSect* m_ospf = nullptr;
};

TEST_F(Ospf, WithoutProcessesNothingIsWrittenNotEvenTheDescription)
{
    MakeOspf();
    ASSERT_TRUE(Load("SETTINGS\r\nEND\r\n"));
    EXPECT_EQ(std::string::npos, Write(0, {"OSPF"}).find("OSPF"));
    EXPECT_EQ(std::string::npos, Write(CFGWRITE_XML, {"OSPF"}).find("OSPF"));
    EXPECT_FALSE(m_ospf->HasContent());
}

TEST_F(Ospf, ProcessSettingsInBothForms)
{
    struct Case {
        const char* what;
        void (*edit)(CfgOspfProcessRec&);
        const char* lines;  // what stands between NAME and the area lines
        std::vector<const char*> xml;
        uint32_t capabilities = 0x2;  // High Availability
    } cases[] = {
        {"defaults", [](CfgOspfProcessRec&) {}, "  AUTH TYPE null\r\n\r\n",
         {"RFC1583=\"False\" SPFHoldTime=\"10\" SPFDelayTime=\"5\" LSAGroupPacing=\"10\" RoutesHoldtime=\"45\" "
          "RefBandwidthValue=\"1\" RefBandwidthUnit=\"Gbps\" MemoryMaxUsage=\"0\" DebugPacket=\"Off\" ",
          "AuthType=\"None\" >"}},
        {"one and a half Mbit/s", [](CfgOspfProcessRec& r) { r.referenceBandwidth = 1500000; },
         "  REFERENCE_BANDWITH 1500Kbps\r\n  AUTH TYPE null\r\n\r\n",
         {"RefBandwidthValue=\"1500\" RefBandwidthUnit=\"Kbps\" "}},
        {"999 bit/s", [](CfgOspfProcessRec& r) { r.referenceBandwidth = 999; },
         "  REFERENCE_BANDWITH 999bps\r\n  AUTH TYPE null\r\n\r\n",
         {"RefBandwidthValue=\"999\" RefBandwidthUnit=\"bps\" "}},
        {"100 Mbit/s", [](CfgOspfProcessRec& r) { r.referenceBandwidth = 100000000; },
         "  REFERENCE_BANDWITH 100Mbps\r\n  AUTH TYPE null\r\n\r\n", {"RefBandwidthValue=\"100\" "}},
        {"LSA debug 2", [](CfgOspfProcessRec& r) { r.debugLsa = 2; },
         "  DEBUG { LSA 2 }\r\n  AUTH TYPE null\r\n\r\n", {"DebugExchange=\"Off\" DebugLSA=\"Medium\" DebugSPF=\"Off\" "}},
        {"every setting",
         [](CfgOspfProcessRec& r) {
             Put(r.routerId, "10.1.1.1");
             Put(r.routerIdHaMaster, "10.1.1.2");
             Put(r.routerIdHaSlave, "10.1.1.3");
             r.rfc1583 = 1;
             r.spfHoldTime = 11;
             r.spfDelay = 6;
             r.lsaGroupPacing = 12;
             r.memoryMaxUsage = 4096;
             r.routesHoldTime = 3000000000u;
             r.debugPacket = 1;
             r.debugRoute = 3;
             r.authType = 1;
             Put(r.authKey, "s3cr<t");
         },
         "  ROUTERID 10.1.1.1\r\n  ROUTERID_HAMASTER 10.1.1.2\r\n  ROUTERID_HASLAVE 10.1.1.3\r\n  RFC1583 yes\r\n"
         "  SPF_HOLDTIME 11\r\n  SPF_DELAY 6\r\n  LSA_GROUP_PACING 12\r\n  MEMORYMAXUSAGE 4096\r\n"
         "  ROUTES_HOLDTIME 3000000000\r\n  DEBUG { PACKET 1 ROUTE 3 }\r\n"
         "  AUTH TYPE authentication-key KEY s3cr<t \r\n\r\n",
         {"RouterID=\"10.1.1.1\" PrivRouterID=", "RFC1583=\"True\" SPFHoldTime=\"11\" SPFDelayTime=\"6\" "
          "LSAGroupPacing=\"12\" RoutesHoldtime=\"2147483647\" ",
          "MemoryMaxUsage=\"4096\" DebugPacket=\"Low\" ", "DebugRoute=\"High\" AuthType=\"Passphrase\" "
          "AuthPassphrase=\"s3cr&lt;t\" >", "p1: RoutesHoldtime 3000000000 is above the 9.x maximum"}},
        {"MD5 with an unnamed method",
         [](CfgOspfProcessRec& r) {
             r.authType = 2;
             r.authId = 7;
             r.authMd5 = 0;
             Put(r.authKey, "k");
         },
         "  AUTH TYPE message-digest-key ID 7 METHOD ??? KEY k \r\n\r\n",
         {"AuthType=\"MD5Digest\" AuthMD5ID=\"7\" AuthMD5Key=\"k\" >"}},
        {"only an HA slave ID", [](CfgOspfProcessRec& r) { Put(r.routerIdHaSlave, "10.1.1.3"); },
         "  ROUTERID_HASLAVE 10.1.1.3\r\n  AUTH TYPE null\r\n\r\n", {"Name=\"p1\" PrivRouterID=\""}},
        {"HA IDs on a gateway without High Availability",
         [](CfgOspfProcessRec& r) {
             Put(r.routerIdHaMaster, "10.1.1.2");
             Put(r.routerIdHaSlave, "10.1.1.3");
         },
         "  ROUTERID_HAMASTER 10.1.1.2\r\n  ROUTERID_HASLAVE 10.1.1.3\r\n  AUTH TYPE null\r\n\r\n",
         {"Name=\"p1\" RFC1583=", "IGNORED: p1: The HA router IDs have no 9.x form on a gateway without High "
          "Availability; PrivRouterID is left out."},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CfgOspfProcessRec record = Process("p1");
        c.edit(record);
        ASSERT_TRUE(LoadOne(record, Area("a1"), c.capabilities));
        EXPECT_EQ(std::string("\r\nOSPFROUTER\r\n  NAME p1\r\n") + c.lines + "  AREA a1 ID 0.0.0.0 \r\n\r\nEND\r\n\r\n",
                  Text());
        const std::string xml = Xml();
        for (const char* part : c.xml)
            EXPECT_NE(std::string::npos, xml.find(part)) << part << "\n" << xml;
        EXPECT_EQ(std::string::npos, xml.find("DEBUG")) << xml;
        EXPECT_EQ(record.routerId[0] == 0, xml.find("RouterID=\"") == std::string::npos ||
                                               xml.find(" RouterID=\"") == std::string::npos);
    }
}

TEST_F(Ospf, AreasStubNssaAndImportFilters)
{
    MakeOspf();
    cfgfake::Next().ospfProcesses.push_back({CfgOrigin{0, 2}, Process("p1")});
    cfgfake::Next().ospfProcesses.push_back({CfgOrigin{0, 9}, Process("p2")});
    CfgOspfAreaRec plainNssa = Area("a0", "0.0.0.1");
    plainNssa.nssa = 1;
    CfgOspfAreaRec stub = Area("a1", "0.0.0.2");
    stub.stub = 1;
    stub.summarize = 1;
    stub.stubMetric = 20;
    stub.nssa = 1;
    stub.externalFilter = cfgfake::Text("10.9.0.0/16");
    stub.interAreaFilter = cfgfake::Text("lan_net");
    CfgOspfAreaRec unknown = Area("a2");
    unknown.externalFilter = cfgfake::Text("no*such");
    CfgNetObjectRec lanNet{};
    Put(lanNet.name, "lan_net");
    lanNet.address = cfgfake::Text("10.0.0.0/24");
    cfgfake::Next().netObjects.push_back({CfgOrigin{0, 1}, lanNet});
    cfgfake::Next().ospfAreas["p1"] = {{CfgOrigin{0, 3}, plainNssa}, {CfgOrigin{0, 4}, stub}, {CfgOrigin{0, 5}, unknown}};
    cfgfake::Next().ospfAreas["p2"] = {{CfgOrigin{0, 10}, stub}};
    ASSERT_TRUE(Load("OSPFROUTER\r\nEND\r\n"));
    ASSERT_EQ(2, m_ospf->GetProcessCount());
    // A filter the model cannot hold leaves the filter empty and marks its line.
    EXPECT_EQ((std::vector<uint32_t>{5}), m_doc->GetErrorLines());

    const std::string text = Text();
    EXPECT_NE(std::string::npos, text.find("  AREA a0 ID 0.0.0.1 \r\n\r\n  AREA a1 ID 0.0.0.2 STUB { yes SUMMARIZE yes "
                                           "METRIC 20 NSSA yes } IMPORTFILTER { EXTERNAL 10.9.0.0/16 "))
        << text;

    // The INFO text is filed once while it is pending.
    CFWCfgDocList documents;
    CString xml;
    m_ospf->GetProcess(0)->GetArea(0)->Write(xml, documents, CFGWRITE_XML);
    EXPECT_TRUE(GetCfgMessages(CFGMSG_INFO).IsEmpty());
    m_ospf->GetProcess(0)->GetArea(1)->Write(xml, documents, CFGWRITE_XML);
    m_ospf->GetProcess(1)->GetArea(0)->Write(xml, documents, CFGWRITE_XML);
    ASSERT_EQ(1, GetCfgMessages(CFGMSG_INFO).GetSize());
    EXPECT_EQ(CString("a1: NSSA not supported"), GetCfgMessages(CFGMSG_INFO)[0]);
    FlushCfgMessages();
    EXPECT_NE(std::string::npos, xml.Str().find("    <OSPFArea Name=\"a0\" AreaID=\"0.0.0.1\" >\r\n    </OSPFArea>\r\n"));
    EXPECT_NE(std::string::npos, xml.Str().find("<OSPFArea Name=\"a1\" AreaID=\"0.0.0.2\" Stub=\"True\" "
                                                "StubSummarize=\"True\" StubMetric=\"20\" FilterExternal=\""));
    EXPECT_NE(std::string::npos, xml.Str().find("FilterInterArea=\"lan_net\" "));
}

// The router IDs 9.x takes are the addresses python3's ipaddress takes; the 8.x check is wider.
TEST_F(Ospf, RouterIdsAgainstPythonAndTheCheck)
{
    struct Case {
        const char* text;
        bool valid;  // the 8.x check
    } cases[] = {{"10.1.1.1", true},   {"12", true},        {"5x", true},       {"abc", false},
                 {"0.0.0.0", true},    {"255.255.255.255", true}, {"1.2.3.256", true}, {"010.1.1.1", true},
                 {"1.2.3", true},      {"4294967296", false}, {"1.2.3.4.5", true}, {"-1", false}};
    std::string script = "import ipaddress\nfor t in [";
    for (const Case& c : cases)
        script += std::string("'") + c.text + "',";
    script += "]:\n  try:\n    ipaddress.IPv4Address(t); print(1)\n  except ValueError:\n    print(0)\n";
    if (!fltest::RequirePeerTool("python3")) return;
    const fltest::CommandResult python = fltest::RunPython(script);
    ASSERT_EQ(0, python.exitCode) << python.err;
    std::string answers;
    std::istringstream lines(python.out);
    for (std::string line; std::getline(lines, line);)
        answers += line.substr(0, 1);
    ASSERT_EQ(std::size(cases), answers.size()) << python.out;

    MakeOspf();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text);
        EXPECT_EQ(answers[i] == '1', IsXmlRouterId(c.text));
        EXPECT_EQ(c.valid, IsOspfRouterIdText(c.text));
        CString xml;
        AppendOspfRouterIdXml(xml, "RouterID", c.text, "p1");
        EXPECT_EQ(answers[i] == '1', !xml.IsEmpty());
        // What 9.x cannot hold is an ERROR naming the process, never a RouterID.
        EXPECT_EQ(answers[i] == '1', GetCfgMessages(CFGMSG_ERROR).IsEmpty());
        FlushCfgMessages();
    }
    CfgOspfProcessRec record = Process("p1");
    Put(record.routerId, "abc");
    cfgfake::Next().ospfProcesses.push_back({CfgOrigin{0, 2}, record});
    ASSERT_TRUE(Load("OSPFROUTER\r\nEND\r\n"));
    EXPECT_FALSE(m_ospf->GetProcess(0)->Validate());
    EXPECT_EQ(CString("No valid router ID is specified for this Router Process."),
              m_ospf->GetProcess(0)->GetErrorText());
    EXPECT_NE(std::string::npos, Text().find("  ROUTERID abc\r\n"));
    const std::string xml = Xml();
    EXPECT_EQ(std::string::npos, xml.find("RouterID=")) << xml;
    EXPECT_NE(std::string::npos, xml.find("ERROR: p1: RouterID \"abc\" cannot be held")) << xml;
}

TEST_F(Ospf, KeyChecksAndKeyIdsAbove255)
{
    struct Case {
        int32_t type;
        int32_t method;
        const char* key;
        uint32_t keyId;
        const char* error;  // empty: passes
    } cases[] = {
        {1, 0, "12345678", 0, "The Passphrase/key can not exceed 7 characters in length."},
        {1, 0, "1234567", 0, ""},
        {1, 1, "12345678", 0, ""},
        {1, 1, "123456789012345", 0, ""},
        {1, 1, "1234567890123456", 0, "The Passphrase/key can not exceed 15 characters in length."},
        {1, 1, "", 0, "The Passphrase/key has to be specified."},
        {0, 1, "", 0, ""},
        {2, 1, "k", 255, ""},
        {2, 1, "k", 256, "The MD5 key ID 256 of Router Process \"p1\" is above 255."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CfgOspfProcessRec record = Process("p1");
        record.authType = c.type;
        record.authMd5 = c.method;
        record.authId = c.keyId;
        Put(record.authKey, c.key);
        CFWCfgOSPFASSect* process = LoadOne(record);
        ASSERT_TRUE(process);
        EXPECT_EQ(!*c.error, process->Validate());
        EXPECT_EQ(CString(c.error), process->GetErrorText());
        const std::string xml = Xml();
        if (c.type == 2) {
            // Never a wrapped or negative number: left out with an ERROR naming the process.
            EXPECT_EQ(c.keyId <= 255, xml.find("AuthMD5ID=") != std::string::npos) << xml;
            EXPECT_EQ(c.keyId > 255, xml.find("ERROR: p1: AuthMD5ID 256 cannot be held") != std::string::npos) << xml;
        }
    }
}

TEST_F(Ospf, RenamingAProcessRenamesItsAreasAndMembers)
{
    CFWCfgOSPFASSect* process = LoadOne(Process("p1"));
    ASSERT_TRUE(process);
    EXPECT_EQ(process, m_ospf->FindProcess("P1"));
    CFWCfgOSPFAreaSect* area = process->GetArea(0);
    EXPECT_EQ(CString("OSPFAS_p1"), process->GetName());
    EXPECT_EQ(CString("OSPFAREA_p1_a1"), area->GetName());
    process->RenameSubSect("p2");
    EXPECT_EQ(CString("OSPFAS_p2"), process->GetName());
    EXPECT_EQ(CString("OSPFAREA_p2_a1"), area->GetName());
    const char* members[] = {"OSPFIFACES_p2_a1", "OSPFNEIGHBORS_p2_a1", "OSPFAGGREGATES_p2_a1", "OSPFVLINKS_p2_a1"};
    ASSERT_EQ(4, area->GetSubSectCount());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(CString(members[i]), area->GetSubSect(i)->GetName());
    area->RenameSubSect("b1");
    EXPECT_EQ(CString("OSPFVLINKS_p2_b1"), area->GetSubSect(3)->GetName());
    EXPECT_EQ(nullptr, m_ospf->FindProcess("p1"));
}

CfgOspfIfaceRec OspfIface(const char* iface, const char* network)
{
    CfgOspfIfaceRec r{};
    Put(r.name, iface);
    Put(r.network, network);
    r.metric = 10;
    r.helloInterval = 10;
    r.rtrDeadInterval = 40;
    r.rxmtInterval = 5;
    r.rtrPrio = 1;
    r.infTransDelay = 1;
    r.waitInterval = 40;
    r.authMd5 = 1;
    return r;
}

TEST_F(Ospf, AreaMembersInBothForms)
{
    struct Case {
        const char* what;
        void (*edit)(CfgOspfIfaceRec&);
        const char* row;
        const char* xml;
    } cases[] = {
        {"defaults", [](CfgOspfIfaceRec&) {}, "IFACE lan AREA a1 NETWORK 10.0.0.0/24 WAITINTERVAL 40 \r\n",
         "<OSPFInterface Interface=\"lan\" Type=\"Auto\" MetricType=\"MetricValue\" Metric=\"10\" "
         "UseDefaultAuth=\"True\" HelloInterval=\"10\" RtrDeadInterval=\"40\" RxmtInterval=\"5\" RtrPrio=\"1\" "
         "InfTransDelay=\"1\" WaitInterval=\"40\" Passive=\"False\" IgnoreMTU=\"False\" Network=\"10.0.0.0/24\" />"},
        {"100 Mbit/s", [](CfgOspfIfaceRec& r) { r.bandwidth = 100000000; },
         "IFACE lan AREA a1 NETWORK 10.0.0.0/24 BANDWIDTH 100Mbps WAITINTERVAL 40 \r\n",
         "MetricType=\"Bandwidth\" BandwidthValue=\"100\" BandwidthUnit=\"Mbps\" UseDefaultAuth"},
        {"multipoint, hello 10", [](CfgOspfIfaceRec& r) { r.ifaceType = 3; r.rtrDeadInterval = 120; },
         "IFACE lan AREA a1 NETWORK 10.0.0.0/24 IFACETYPE POINT-TO-MULTIPOINT HELLOINTERVAL 10 WAITINTERVAL 40 \r\n",
         "Type=\"Point-to-multipoint\" "},
        {"multipoint, hello 30",
         [](CfgOspfIfaceRec& r) {
             r.ifaceType = 3;
             r.helloInterval = 30;
             r.rtrDeadInterval = 120;
         },
         "IFACE lan AREA a1 NETWORK 10.0.0.0/24 IFACETYPE POINT-TO-MULTIPOINT WAITINTERVAL 40 \r\n", "HelloInterval=\"30\" "},
        {"own MD5 key, ID above 255",
         [](CfgOspfIfaceRec& r) {
             r.authGiven = 1;
             r.authType = 2;
             r.authId = 4294967295u;
             Put(r.authKey, "if-k3y");
         },
         "IFACE lan AREA a1 NETWORK 10.0.0.0/24 WAITINTERVAL 40 AUTH { TYPE message-digest-key ID 4294967295 METHOD MD5 "
         "KEY if-k3y } \r\n",
         "UseDefaultAuth=\"False\" AuthType=\"MD5Digest\" AuthMD5Key=\"if-k3y\" "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeOspf();
        NewEth("lan", "10.0.0.1", "10.0.0.255");
        CfgOspfProcessRec process = Process("p1");
        cfgfake::Next().ospfProcesses.push_back({CfgOrigin{0, 2}, process});
        CfgOspfAreaRec area = Area("a1", "0.0.0.1");
        cfgfake::Next().ospfAreas["p1"].push_back({CfgOrigin{0, 3}, area});
        CfgOspfIfaceRec iface = OspfIface("lan", "10.0.0.0/24");
        c.edit(iface);
        cfgfake::Next().ospfIfaces["p1/a1"].push_back({CfgOrigin{0, 4}, iface});
        CfgOspfNeighborRec neighbor{};
        Put(neighbor.iface, "lan");
        Put(neighbor.ip, "10.0.0.9");
        cfgfake::Next().ospfNeighbors["p1/a1"].push_back({CfgOrigin{0, 5}, neighbor});
        CfgOspfAggregateRec aggregate{};
        Put(aggregate.network, "10.0.0.0/16");
        aggregate.advertise = 1;
        cfgfake::Next().ospfAggregates["p1/a1"].push_back({CfgOrigin{0, 6}, aggregate});
        ASSERT_TRUE(Load("OSPFROUTER\r\nEND\r\n"));
        EXPECT_TRUE(m_doc->GetErrorLines().empty());
        const std::string text = Text();
        EXPECT_NE(std::string::npos, text.find(std::string("  ") + c.row)) << text;
        // A neighbour with metric 0 writes none; an aggregate its ADVERTISE.
        EXPECT_NE(std::string::npos, text.find("  NEIGHBOR lan IP 10.0.0.9 \r\n  AGGREGATE a1 10.0.0.0/16 ADVERTISE yes\r\n"))
            << text;
        const std::string xml = Xml();
        EXPECT_NE(std::string::npos, xml.find(c.xml)) << xml;
        EXPECT_NE(std::string::npos, xml.find("<OSPFNeighbor Interface=\"p1/a1/lan\" IPAddress=\"10.0.0.9\" />")) << xml;
        EXPECT_NE(std::string::npos, xml.find("Advertise=\"True\" />")) << xml;
        EXPECT_EQ(std::string::npos, xml.find("AuthMD5ID=")) << xml;
        EXPECT_EQ(iface.authId > 255, xml.find("ERROR: lan: AuthMD5ID 4294967295 cannot be held") != std::string::npos);
        CFWCfgOSPFAreaSect* loaded = m_ospf->GetProcess(0)->GetArea(0);
        EXPECT_EQ(iface.authId <= 255, loaded->GetSubSect(0)->GetItem(0)->Validate());
    }
}

TEST_F(Ospf, MemberChecks)
{
    MakeOspf();
    NewEth("lan", "10.0.0.1", "10.0.0.255");
    CfgOspfProcessRec process = Process("p1");
    process.referenceBandwidth = 100000000;
    cfgfake::Next().ospfProcesses.push_back({CfgOrigin{0, 2}, process});
    CfgOspfAreaRec stub = Area("a1", "0.0.0.1");
    stub.stub = 1;
    cfgfake::Next().ospfAreas["p1"].push_back({CfgOrigin{0, 3}, stub});
    CfgOspfIfaceRec fast = OspfIface("lan", "10.0.0.0/24");
    fast.bandwidth = 1000000000;
    cfgfake::Next().ospfIfaces["p1/a1"].push_back({CfgOrigin{0, 4}, fast});
    CfgOspfIfaceRec unknown = OspfIface("nosuch", "10.0.0.0/24");
    cfgfake::Next().ospfIfaces["p1/a1"].push_back({CfgOrigin{0, 5}, unknown});
    CfgOspfVlinkRec link{};
    Put(link.name, "");
    Put(link.neighborId, "10.1.1.9");
    cfgfake::Next().ospfVlinks["p1/a1"].push_back({CfgOrigin{0, 6}, link});
    ASSERT_TRUE(Load("OSPFROUTER\r\nEND\r\n"));
    // The unknown interface is kept in 8.x and its line marked.
    EXPECT_EQ((std::vector<uint32_t>{5}), m_doc->GetErrorLines());
    CFWCfgOSPFAreaSect* area = m_ospf->GetProcess(0)->GetArea(0);
    CFWCfgItem* first = area->GetSubSect(0)->GetItem(0);
    EXPECT_FALSE(first->Validate());
    EXPECT_EQ(CString("Bandwidth exceeds the reference bandwidth set in the Router Process"), first->GetErrorText());
    CFWCfgItem* second = area->GetSubSect(0)->GetItem(1);
    EXPECT_FALSE(second->Validate());
    EXPECT_EQ(CString("No valid interface is specified for this ospf interface."), second->GetErrorText());
    // The stub area is looked at before the (empty) name.
    CFWCfgItem* vlink = area->GetSubSect(3)->GetItem(0);
    EXPECT_FALSE(vlink->Validate());
    EXPECT_EQ(CString("VLinks cannot be used in a stub area"), vlink->GetErrorText());
    EXPECT_TRUE(area->GetSubSect(3)->Validate());
    // A comment row before another row passes; as the last row it fails.
    CFWCfgSect* vlinks = area->GetSubSect(3);
    CFWCfgItem* comment = vlinks->CreateItem();
    comment->SetComment("a note");
    comment->SetCommentFlag(1);
    EXPECT_FALSE(vlinks->Validate());
    EXPECT_EQ(CString("Last row cannot be a commentrow"), vlinks->GetErrorText());
    ASSERT_TRUE(vlinks->MoveItemBefore(comment, vlink));
    EXPECT_TRUE(vlinks->Validate());
}

// A neighbour whose interface name finds no OSPF interface of its area keeps its line (marked)
// and writes no Interface path; the 8.x row names no interface.
TEST_F(Ospf, ANeighbourWithoutItsInterfaceWritesNoPath)
{
    MakeOspf();
    NewEth("lan", "10.0.0.1", "10.0.0.255");
    cfgfake::Next().ospfProcesses.push_back({CfgOrigin{0, 2}, Process("p1")});
    cfgfake::Next().ospfAreas["p1"].push_back({CfgOrigin{0, 3}, Area("a1")});
    cfgfake::Next().ospfIfaces["p1/a1"].push_back({CfgOrigin{0, 4}, OspfIface("lan", "10.0.0.0/24")});
    CfgOspfNeighborRec neighbor{};
    Put(neighbor.iface, "wan");
    Put(neighbor.ip, "10.0.0.9");
    neighbor.metric = 7;
    cfgfake::Next().ospfNeighbors["p1/a1"].push_back({CfgOrigin{0, 5}, neighbor});
    ASSERT_TRUE(Load("OSPFROUTER\r\nEND\r\n"));
    EXPECT_EQ((std::vector<uint32_t>{5}), m_doc->GetErrorLines());
    EXPECT_NE(std::string::npos, Text().find("  NEIGHBOR  IP 10.0.0.9 METRIC 7 \r\n"));
    const std::string xml = Xml();
    EXPECT_NE(std::string::npos, xml.find("<OSPFNeighbor IPAddress=\"10.0.0.9\" Metric=\"7\" />")) << xml;
    CFWCfgItem* loaded = m_ospf->GetProcess(0)->GetArea(0)->GetSubSect(1)->GetItem(0);
    EXPECT_FALSE(loaded->Validate());
    EXPECT_EQ(CString("No valid interface is specified for this neighbor."), loaded->GetErrorText());
}

// Hostile texts as the names of a process, an area and a virtual link, as a router ID that
// draws an ERROR naming it, and as an area ID; checked in HostileNamesTest.cpp.
class OspfHostile : public Ospf {
public:
    void TestBody() override {}
    hostilesections::Written Hostile(bool useHostile)
    {
        const std::vector<std::string>& hostile = fltest::HostileTexts();
        auto text = [&](size_t k) { return useHostile ? hostile[k] : fltest::PlainText(k); };
        cfgfake::Reset();
        MakeOspf();
        NewEth("lan", "10.0.0.1", "10.0.0.255");
        CfgOspfProcessRec process = Process(text(0).c_str());
        Put(process.routerId, text(1).c_str());
        process.authType = 2;
        process.authId = 300;
        Put(process.authKey, "k");
        cfgfake::Next().ospfProcesses.push_back({CfgOrigin{0, 2}, process});
        CfgOspfAreaRec area = Area(text(2).c_str(), text(3).c_str());
        cfgfake::Next().ospfAreas[text(0)].push_back({CfgOrigin{0, 3}, area});
        const std::string members = text(0) + "/" + text(2);
        cfgfake::Next().ospfIfaces[members].push_back({CfgOrigin{0, 4}, OspfIface("lan", "10.0.0.0/24")});
        CfgOspfVlinkRec link{};
        Put(link.name, text(4).c_str());
        Put(link.neighborId, text(1).c_str());
        cfgfake::Next().ospfVlinks[members].push_back({CfgOrigin{0, 5}, link});
        EXPECT_TRUE(Load("OSPFROUTER\r\nEND\r\n"));
        const std::string xml = Xml();
        FlushCfgMessages();
        return {xml, ""};
    }
};

}  // namespace

hostilesections::Written hostilesections::Ospf(bool hostile) { return OspfHostile().Hostile(hostile); }
