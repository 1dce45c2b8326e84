/*
 * Parses small configurations with OSPFROUTER and OSPFAS sections and checks the records, errors
 * and warnings that come out. A test hands section text to the fixture, which puts a fixed
 * preamble of network objects and interfaces in front of it and runs the parser; the results are
 * then read back through the Cfg_Get accessors or searched for in the captured output. The parsed
 * state is global, so the fixture installs its own section table before a test and cleans up after
 * it. Expected line numbers depend on the length of the preamble. The last test takes its expected
 * answers from a python3 script instead of constants.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>

#include "CfgTestSupport.h"
#include "tests/support/TestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/sections/CfgIfaceTable.h"
#include "cfgparser/sections/CfgOspf.h"
#include "cfgparser/sections/CfgSections.h"

namespace {

using cfgtest::Parse;
using cfgtest::Parsed;

// Backing store for the headers that TestIfaces registers by address. A deque leaves existing
// elements in place when emplace_back adds one, where a vector could move them. It grows by four
// with each parse of the preamble and is emptied only in SetUp, so the headers are still alive
// when TearDown calls Cfg_Cleanup.
std::deque<CfgIfaceHeader> s_ifaces;

// Registers interfaces "<kind> <name>" while IFACES lines are not read yet.
int32_t TestIfaces(int32_t phase, char* rest, char* token, CfgParseCtx*) {
    // Only the line phase carries an interface. The other phases return 1, so that opening and
    // closing the section does not stop the parse.
    if (phase != CfgPhase_Line) return 1;
    CfgIfaceHeader& iface = s_ifaces.emplace_back();
    // The first word of the line arrives in token and the remainder in rest: "4 vlan10" gives kind
    // 4 here and the name "vlan10" below.
    iface.kind = uint32_t(std::atoi(token));
    char* cursor = rest;
    // snprintf bounds the copy by the field, so a name that is too long is cut but still
    // terminated.
    std::snprintf(iface.name, sizeof iface.name, "%s", Cfg_NextToken(&cursor));
    return Cfg_RegisterIface(&iface);
}

// The value that follows KEY has to stay out of the captured output, which the planted key test
// below checks. The list ends at nullptr.
const char* const kOspfSecrets[] = {"KEY", nullptr};
const char* const kOspfKeywords[] = {"AREA", "TYPE", "ID", "METHOD", "IFACE", "VLINK", "TRANSITAREA", "NEIGHBORID", nullptr};
// TESTIFACES stands beside the real IFACES section so that a test can register an interface with
// two words per line. The two OSPF sections have handlers of their own but share the secret and
// keyword lists. The entry with a null handler ends the table.
const CfgSectionDef kTable[] = {
    {CfgSect_Root, "{ROOT}", nullptr},
    {CfgSect_NetObjects, "NETOBJECTS", nullptr},
    {CfgSect_Ifaces, "IFACES", nullptr},
    {TestIfaces, "TESTIFACES", nullptr},
    {CfgSect_OspfRouter, "OSPFROUTER", kOspfSecrets, kOspfKeywords},
    {CfgSect_OspfAs, "OSPFAS", kOspfSecrets, kOspfKeywords},
    {nullptr, "", nullptr},
};

class CfgOspfTest : public ::testing::Test {
protected:
    void SetUp() override {
        Cfg_SetSectionTable(kTable);
        // The preamble defines ua with a USERAUTH clause, so the module is switched on for the
        // parse. TearDown switches it off again, because the setting is global and would carry
        // over into other tests.
        Cfg_SetModule("USERAUTH", 1);
        s_ifaces.clear();
    }
    void TearDown() override {
        // Cleanup runs first, while the section table used for the parse is still installed and
        // the registered headers in s_ifaces still exist.
        Cfg_Cleanup();
        Cfg_SetSectionTable(nullptr);
        Cfg_SetModule("USERAUTH", 0);
    }
    static Parsed Ospf(const std::string& sections) {
        return Parse("NETOBJECTS\nnet1 10.0.0.0/8\nua 10.9.0.0/16 USERAUTH { a }\nEND\n"
                     "TESTIFACES\n1 lan\n1 dmz\n1 wan\n4 vlan10\nEND\n" + sections);
    }
    // Runs one text that has to fail. The report is matched as a substring right after "CFG ERROR
    // ", so a caller may give only the site, as in "(S1322)", or go on with line, section and
    // message. A warning with the same site does not satisfy it.
    static void ExpectError(const std::string& sections, const std::string& report) {
        SCOPED_TRACE(sections);
        Parsed parsed = Ospf(sections);
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("CFG ERROR " + report), std::string::npos) << parsed.output;
    }
};

// The section header is line 11 of these texts; its lines follow from line 12.
constexpr int kFirstLine = 12;

TEST_F(CfgOspfTest, ProcessesAreasAndAggregates) {
    const std::string first =
        "OSPFROUTER\n"
        "ROUTERID 10.0.0.1 trailing words\n"
        "REFERENCE_BANDWITH 100mbps\n"
        "LSA_GROUP_PACING 1800\n"
        "SPF-DELAY 7\n"
        "DEBUG { ROUTE 3 PACKET 1 }\n"
        "AUTH TYPE message-digest-key ID 4 METHOD md5 KEY s3cret\n"
        "XLOG { }\n"
        "AREA backbone ID 0.0.0.0\n"
        "AREA a1 ID 1.0.0.0 STUB { yes METRIC 5 NSSA yes } IMPORTFILTER { EXTERNAL net1 INTERAREA 10.1.0.0/16 }\n"
        "REM AREA a2 ID 2.0.0.0\n"
        "AGGREGATE a1 10.1.0.0/16 ADVERTISE yes\n"
        "AGGREGATE a1 10.0.0.0/8\n"
        "IFACE lan AREA backbone\n"
        "END\n"
        "OSPFAS\n"
        "REFERENCE_BANDWITH 100\n";
    // An interface may only name an area defined on an earlier line.
    Parsed parsed = Ospf(first + "IFACE dmz AREA a\nAREA a\nEND\n");
    EXPECT_EQ(parsed.ok, 0);
    EXPECT_NE(parsed.output.find("(S1603) line 28 section 'OSPFAS'\r\n  - Unknown OSPF AREA"), std::string::npos)
        << parsed.output;

    // The same two lines in the other order succeed. The process count of exactly 2 also shows
    // that the failed parse before it left nothing behind in the store.
    parsed = Ospf(first + "AREA a\nIFACE dmz AREA a\nEND\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    ASSERT_EQ(Cfg_GetOspfProcessCount(), 2u);
    CfgOrigin origin;
    CfgOspfProcessRec p;
    ASSERT_EQ(Cfg_GetOspfProcess(&origin, &p, 0), 1);
    EXPECT_STREQ(p.name, "ospf0");
    // The origin of a process is its section header, not one of the lines inside it. An unnamed
    // process is called "ospf" plus its index.
    EXPECT_EQ(origin.line, kFirstLine - 1);
    EXPECT_STREQ(p.routerId, "10.0.0.1");
    // The unit is multiplied out: 100mbps is stored as 100000000. The second process gives 100
    // without a unit and keeps it as 100.
    EXPECT_EQ(p.referenceBandwidth, 100000000u);
    EXPECT_EQ(p.lsaGroupPacing, 1800u);
    EXPECT_EQ(p.spfDelay, 7u);
    // Neither hold time appears in the text, so 10 and 45 are the defaults. SPF-DELAY 7 does not
    // change them.
    EXPECT_EQ(p.spfHoldTime, 10u);
    EXPECT_EQ(p.routesHoldTime, 45u);
    EXPECT_EQ(p.debugRoute, 3u);
    EXPECT_EQ(p.debugPacket, 1u);
    // The stored type numbers, as the tests in this fixture show them, are 0 for null, 1 for
    // authentication-key and 2 for message-digest-key.
    EXPECT_EQ(p.authType, 2);
    EXPECT_EQ(p.authId, 4u);
    EXPECT_EQ(p.authMd5, 1);
    EXPECT_STREQ(p.authKey, "s3cret");
    EXPECT_EQ(p.authGiven, 1);
    // The XLOG block is present but has no words in it, which is enough to set the receiver to
    // "all". The second process has no XLOG line and does not get that receiver.
    EXPECT_STREQ(p.log.severity, "default");
    EXPECT_STREQ(p.log.receiver, "all");
    ASSERT_EQ(Cfg_GetOspfProcess(&origin, &p, 1), 1);
    EXPECT_STREQ(p.name, "ospf1");
    EXPECT_EQ(p.referenceBandwidth, 100u);
    EXPECT_STREQ(p.log.severity, "default");
    EXPECT_STREQ(p.log.receiver, "");

    // Process names are matched without regard to case. The count of 3 includes the area on the
    // REM line, which is kept and marked disabled rather than dropped.
    ASSERT_EQ(Cfg_GetOspfAreaCount("OSPF0"), 3u);
    CfgOspfAreaRec area;
    ASSERT_EQ(Cfg_GetOspfArea(&origin, &area, "ospf0", 1), 1);
    EXPECT_STREQ(area.name, "a1");
    EXPECT_STREQ(area.id, "1.0.0.0");
    EXPECT_EQ(area.stub, 1);
    // SUMMARIZE was not given, so a stub area summarizes by default.
    EXPECT_EQ(area.summarize, 1);
    EXPECT_EQ(area.stubMetric, 5u);
    EXPECT_EQ(area.nssa, 1);
    EXPECT_STREQ(area.externalFilter, "net1");
    EXPECT_STREQ(area.interAreaFilter, "10.1.0.0/16");
    ASSERT_EQ(Cfg_GetOspfArea(&origin, &area, "ospf0", 2), 1);
    EXPECT_EQ(origin.disabled, 1);
    EXPECT_EQ(area.externalFilter, nullptr);
    EXPECT_EQ(Cfg_GetOspfArea(&origin, &area, "ospf0", 3), 0);
    EXPECT_EQ(Cfg_GetOspfAreaCount("nosuch"), 0u);

    // A wider range after a narrower one does not collide.
    ASSERT_EQ(Cfg_GetOspfAggregateCount("ospf0", "A1"), 2u);
    CfgOspfAggregateRec aggregate;
    ASSERT_EQ(Cfg_GetOspfAggregate(&origin, &aggregate, "ospf0", "a1", 0), 1);
    EXPECT_STREQ(aggregate.network, "10.1.0.0/16");
    EXPECT_EQ(aggregate.advertise, 1);
    ASSERT_EQ(Cfg_GetOspfAggregate(&origin, &aggregate, "ospf0", "a1", 1), 1);
    EXPECT_STREQ(aggregate.network, "10.0.0.0/8");
    EXPECT_EQ(aggregate.advertise, 0);
    EXPECT_EQ(Cfg_GetOspfAggregateCount("ospf0", "backbone"), 0u);

    // The accessors have to stay callable after a cleanup and report an empty store.
    Cfg_Cleanup();
    EXPECT_EQ(Cfg_GetOspfProcessCount(), 0u);
    EXPECT_EQ(Cfg_GetOspfAreaCount("ospf0"), 0u);
}

TEST_F(CfgOspfTest, ProcessAndAreaLinesFailWithTheirCheck) {
    // The smallest body that makes a process complete: an area and one interface in it. It matters
    // where a check waits for END, since a process without interfaces fails there with S471 first.
    const std::string iface = "AREA bb ID 0.0.0.0\nIFACE lan AREA bb\n";
    const struct {
        std::string lines;
        const char* report;
    } cases[] = {
        {"REFERENCE_BANDWITH 100xbps\n" + iface, "(S1276) line 12 section 'OSPFROUTER'\r\n  - Unknown bandwidth unit"},
        {"REFERENCE_BANDWITH 99999999999\n" + iface, "(S1276) line 12 section 'OSPFROUTER'\r\n  - Bad value"},
        {"LSA_GROUP_PACING 1801\n" + iface, "(S1267) line 12 section 'OSPFROUTER'\r\n  - LSA-GROUP-PACING over 1800 is not allowed"},
        {"DEBUG { ROUTE 4 }\n", "(S1348) line 12 section 'OSPFROUTER'\r\n  - Debug level must be in the range 0->3"},
        {"DEBUG { TRACE 1 }\n", "(S1351) line 12 section 'OSPFROUTER'\r\n  - Unknown OSPFAS:DEBUG argument"},
        {"DEBUG ROUTE 1\n", "(S1311) line 12 section 'OSPFROUTER'\r\n  - Expected braced section"},
        {"DEBUG { HELLO }\n", "(S1322)"},
        {"AUTH TYPE message-digest-key ID 1\n", "(S2011) line 12 section 'OSPFROUTER'\r\n  - No AUTH METHOD specified"},
        {"AUTH ID 1 TYPE message-digest-key\n", "(S1982) line 12 section 'OSPFROUTER'\r\n  - ID cannot be specifed for this AUTH TYPE"},
        {"AUTH METHOD md5\n", "(S1989) line 12 section 'OSPFROUTER'\r\n  - METHOD cannot be specifed for this AUTH TYPE"},
        {"AUTH KEY abc\n", "(S2008) line 12 section 'OSPFROUTER'\r\n  - No AUTH TYPE specified"},
        {"AUTH TYPE null TYPE null\n", "(S1967) line 12 section 'OSPFROUTER'\r\n  - TYPE already specified for this AUTH"},
        {"AUTH TYPE md5\n", "(S1977) line 12 section 'OSPFROUTER'\r\n  - Unknown AUTH TYPE parameter"},
        {"AUTH TYPE message-digest-key METHOD sha\n", "(S1995)"},
        {"AUTH TYPE\n", "(S1969)"},
        {"AUTH TYPE null KEY\n", "(S2000)"},
        {"AREA a ID 0.0.0.0 STUB { yes }\n", "(S1472) line 12 section 'OSPFROUTER'\r\n  - The backbone area(0.0.0.0) cannot be configurated as a stub"},
        {"AREA b STUB { yes }\n", "(S1472)"},
        {"AREA c ID 1.0.0.0 STUB { no METRIC 5 }\n", "(S1475) line 12 section 'OSPFROUTER'\r\n  - METRIC can only be specified for stub areas"},
        {"AREA c ID 1.0.0.0 STUB { no SUMMARIZE yes }\n", "(S1478)"},
        {"AREA d ID 1.0.0.0\nAREA e ID 1.0.0.0\n", "(S1424) line 13 section 'OSPFROUTER'\r\n  - There already exists a area with this ID"},
        {"AREA d\nAREA D\n", "(S1404) line 13 section 'OSPFROUTER'\r\n  - Area have already been defined"},
        {"AREA\n", "(S1400)"},
        {"AREA d STUB yes\n", "(S1429)"},
        {"AREA d IMPORTFILTER { EXTERNAL ua }\n", "(S1458) line 12 section 'OSPFROUTER'\r\n  - Expected 'simple' network object"},
        {"AREA d IMPORTFILTER { INTERAREA ua }\n", "(S1460)"},
        {"AREA d IMPORTFILTER { OTHER x }\n", "(S1462) line 12 section 'OSPFROUTER'\r\n  - Unknown IMPORTFILTER parameter"},
        {"AGGREGATE a 10.0.0.0/8\nAREA a ID 1.0.0.0\n", "(S1505) line 12 section 'OSPFROUTER'\r\n  - Unknown OSPF AREA"},
        {"AREA a ID 1.0.0.0\nAGGREGATE a 10.0.0.0/8\nAGGREGATE a 10.1.0.0/16\n",
         "(S1527) line 14 section 'OSPFROUTER'\r\n  - Aggregation collides with previously defined aggregation"},
        {"AREA a ID 1.0.0.0\nAGGREGATE a 10.0.0.1-10.0.0.6\n", "(S1521) line 13 section 'OSPFROUTER'\r\n  - Invalid range"},
        {"AREA a ID 1.0.0.0\nAGGREGATE a nothing\n", "(S1510) line 13 section 'OSPFROUTER'\r\n  - Expected range name or numeric IP range"},
        {"AREA a ID 1.0.0.0\nAGGREGATE\n", "(S1498)"},
        {"NAME x\n", "(S471) line 13 section 'OSPFROUTER'\r\n  - No interfaces in OSPF process \"x\""},
        {iface + "IFACE LAN AREA bb\n", "(S507) line 15 section 'OSPFROUTER'\r\n  - Interface lan is already OSPF enabled (in this or in another OSPF process)"},
        {iface + "AREA t ID 1.0.0.0\nVLINK v TRANSITAREA t NEIGHBORID 1.2.3.4\n",
         "(S529) line 16 section 'OSPFROUTER'\r\n  - Unable to find a interface in area \"t\" (indicated by VLINK v)"},
    };
    for (const auto& c : cases) ExpectError("OSPFROUTER\n" + c.lines + "END\n", c.report);

    // Two processes of one name fail at the second END; an interface in two processes too.
    ExpectError("OSPFROUTER\nNAME ospf1\n" + iface + "END\nOSPFAS\nNAME OSPF1\n" + "AREA bb ID 0.0.0.0\nIFACE dmz AREA bb\nEND\n",
                "(S480) line 20 section 'OSPFAS'\r\n  - Multiple OSPF router process definitions with the name \"OSPF1\"");
    ExpectError("OSPFROUTER\n" + iface + "END\nOSPFROUTER\nAREA bb ID 0.0.0.0\nIFACE lan AREA bb\nEND\n", "(S507) line 18");
    // An unknown option only warns; the line stands.
    Parsed parsed = Ospf("OSPFROUTER\nFOO bar\n" + iface + "END\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // Warnings have a colon after the section name and errors do not, so the two forms cannot be
    // mistaken for each other in a search.
    EXPECT_NE(parsed.output.find("Cfg Warning (S1944) line 12 section 'OSPFROUTER':\r\n  - Unknown OSPFAS option"),
              std::string::npos);
}

// Covers how defaults, inheritance and word order shape the interface records. The areas share one
// process, whose AUTH line is the fallback for interfaces and virtual links without an AUTH block.
TEST_F(CfgOspfTest, InterfacesNeighboursAndVirtualLinks) {
    Parsed parsed = Ospf(
        "OSPFROUTER\n"
        "AUTH TYPE authentication-key KEY processkey\n"
        "AREA bb ID 0.0.0.0\n"
        "AREA a ID 1.0.0.0\n"
        "IFACE lan AREA a\n"
        "IFACE dmz AREA a IFACETYPE POINT-TO-MULTIPOINT METRIC 5 BANDWIDTH 100mbps AUTH { TYPE null }\n"
        "IFACE wan AREA bb RTRDEADINTERVAL 60 BANDWIDTH 100mbps METRIC 0 NETWORK 192.168.0.0/24 PASSIVE yes\n"
        "IFACE vlan10 AREA a BANDWIDTH 100mbps METRIC 5 RTRPRIO 7 HELLOINTERVAL 3 BOGUS\n"
        "NEIGHBOR lan IP 10.0.0.5 METRIC 3\n"
        "NEIGHBOR dmz IP 10.0.0.6\n"
        "NEIGHBOR lan IP 10.0.0.7\n"
        "VLINK v1 TRANSITAREA a NEIGHBORID 1.2.3.4 AUTH { TYPE null }\n"
        "VLINK v2 TRANSITAREA a NEIGHBORID 1.2.3.5\n"
        "END\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_NE(parsed.output.find("Cfg Warning (S1693) line 16 section 'OSPFROUTER':\r\n  - Specified METRIC takes precedence over BANDWIDTH"),
              std::string::npos)
        << parsed.output;
    EXPECT_NE(parsed.output.find("(S1728) line 18"), std::string::npos) << parsed.output;

    ASSERT_EQ(Cfg_GetOspfIfaceCount("ospf0", "a"), 3u);
    ASSERT_EQ(Cfg_GetOspfIfaceCount("ospf0", "bb"), 1u);
    CfgOrigin origin;
    CfgOspfIfaceRec o;
    ASSERT_EQ(Cfg_GetOspfIface(&origin, &o, "ospf0", "a", 0), 1);
    EXPECT_STREQ(o.name, "lan");
    // What an interface line with nothing but a name and an area yields. The dead and wait
    // intervals are four times the hello interval.
    const struct {
        uint32_t metric, hello, dead, wait, rxmt, delay, prio;
        int32_t type;
    } defaults = {10, 10, 40, 40, 5, 1, 1, 0};
    EXPECT_EQ(o.metric, defaults.metric);
    EXPECT_EQ(o.helloInterval, defaults.hello);
    EXPECT_EQ(o.rtrDeadInterval, defaults.dead);
    EXPECT_EQ(o.waitInterval, defaults.wait);
    EXPECT_EQ(o.rxmtInterval, defaults.rxmt);
    EXPECT_EQ(o.infTransDelay, defaults.delay);
    EXPECT_EQ(o.rtrPrio, defaults.prio);
    EXPECT_EQ(o.ifaceType, defaults.type);
    EXPECT_EQ(o.bandwidth, 0u);
    // The process's authentication, inherited, with authGiven 0.
    EXPECT_EQ(o.authType, 1);
    EXPECT_STREQ(o.authKey, "processkey");
    EXPECT_EQ(o.authGiven, 0);
    EXPECT_EQ(origin.line, kFirstLine + 3);

    ASSERT_EQ(Cfg_GetOspfIface(&origin, &o, "ospf0", "a", 1), 1);
    EXPECT_STREQ(o.name, "dmz");
    // POINT-TO-MULTIPOINT raises the default hello interval to 30, and the dead and wait intervals
    // follow at 4 x 30 = 120.
    EXPECT_EQ(o.helloInterval, 30);
    EXPECT_EQ(o.rtrDeadInterval, 120u);
    EXPECT_EQ(o.waitInterval, 120u);
    EXPECT_EQ(o.metric, 5);
    EXPECT_EQ(o.bandwidth, 0u);
    EXPECT_EQ(o.ifaceType, 3);
    // An AUTH block replaces the inherited authentication even when its type is null. authGiven
    // tells an explicit null from one that came from the process.
    EXPECT_EQ(o.authType, 0);
    EXPECT_EQ(o.authGiven, 1);

    ASSERT_EQ(Cfg_GetOspfIface(&origin, &o, "ospf0", "a", 2), 1);
    EXPECT_STREQ(o.name, "vlan10");
    EXPECT_EQ(o.metric, 5);  // METRIC after BANDWIDTH replaces the calculated metric
    EXPECT_EQ(o.bandwidth, 100000000u);
    EXPECT_EQ(o.rtrPrio, 7);
    EXPECT_EQ(o.helloInterval, 3);

    ASSERT_EQ(Cfg_GetOspfIface(&origin, &o, "ospf0", "bb", 0), 1);
    EXPECT_EQ(o.metric, 10);  // METRIC 0 becomes 10
    EXPECT_EQ(o.bandwidth, 100000000u);
    EXPECT_EQ(o.rtrDeadInterval, 60u);
    // No wait interval was given, so it takes the value of RTRDEADINTERVAL, here 60.
    EXPECT_EQ(o.waitInterval, 60u);
    EXPECT_STREQ(o.network, "192.168.0.0/24");
    EXPECT_EQ(o.passive, 1);

    // Neighbours of the area's interfaces, interface by interface.
    ASSERT_EQ(Cfg_GetOspfNeighborCount("ospf0", "a"), 3u);
    CfgOspfNeighborRec n;
    const char* expected[][2] = {{"lan", "10.0.0.5"}, {"lan", "10.0.0.7"}, {"dmz", "10.0.0.6"}};
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(Cfg_GetOspfNeighbor(&origin, &n, "ospf0", "a", i), 1);
        EXPECT_STREQ(n.iface, expected[i][0]);
        EXPECT_STREQ(n.ip, expected[i][1]);
    }
    EXPECT_EQ(Cfg_GetOspfNeighbor(&origin, &n, "ospf0", "a", 3), 0);
    EXPECT_EQ(Cfg_GetOspfNeighborCount("ospf0", "bb"), 0u);

    // A virtual link is listed under its transit area, which is why the backbone reports none at
    // the end.
    ASSERT_EQ(Cfg_GetOspfVlinkCount("ospf0", "a"), 2u);
    CfgOspfVlinkRec v;
    ASSERT_EQ(Cfg_GetOspfVlink(&origin, &v, "ospf0", "a", 0), 1);
    EXPECT_STREQ(v.name, "v1");
    EXPECT_STREQ(v.neighborId, "1.2.3.4");
    EXPECT_EQ(v.authGiven, 1);
    ASSERT_EQ(Cfg_GetOspfVlink(&origin, &v, "ospf0", "a", 1), 1);
    EXPECT_EQ(v.authGiven, 0);
    EXPECT_STREQ(v.authKey, "processkey");
    EXPECT_EQ(Cfg_GetOspfVlink(&origin, &v, "ospf0", "a", 2), 0);
    EXPECT_EQ(Cfg_GetOspfVlinkCount("ospf0", "bb"), 0u);
}

TEST_F(CfgOspfTest, InterfaceNeighbourAndVirtualLinkLinesFailWithTheirCheck) {
    const std::string areas = "AREA bb ID 0.0.0.0\nAREA a ID 1.0.0.0\nAREA s ID 2.0.0.0 STUB { yes }\n";
    // No case sets REFERENCE_BANDWITH, so the default applies. It has to be at least 655360000 for
    // 10kbps to give a metric above 65535, and below 2000000000 for 2gbps to be refused. RTRPRIO
    // has two checks: 300 fits 16 bits but not the range, 70000 already fails as a 16-bit number.
    // One site may carry several messages, as S1582 does.
    const struct {
        std::string lines;
        const char* report;
    } cases[] = {
        {"IFACE lan AREA a BANDWIDTH 10kbps\n", "(S1717) line 15 section 'OSPFROUTER'\r\n  - Calculated metric exceeds 65535"},
        {"IFACE lan AREA a BANDWIDTH 2gbps\n", "(S1709) line 15 section 'OSPFROUTER'\r\n  - BANDWIDTH is higher then the REFERENCE_BANDWITH"},
        {"IFACE lan AREA a BANDWIDTH 0\n", "(S1708) line 15 section 'OSPFROUTER'\r\n  - BANDWIDTH are not allowed to be set to 0"},
        {"IFACE lan AREA a RTRPRIO 300\n", "(S1670) line 15 section 'OSPFROUTER'\r\n  - RTRPRIO should be within the range 0->255"},
        {"IFACE lan AREA a RTRPRIO 70000\n", "(S1669) line 15 section 'OSPFROUTER'\r\n  - Expected numerical 16-bit value"},
        {"IFACE lan AREA a HELLOINTERVAL 70000\n", "(S1651)"},
        {"IFACE lan\n", "(S1731) line 15 section 'OSPFROUTER'\r\n  - Missing AREA definition"},
        {"IFACE nosuch AREA a\n", "(S1582) line 15 section 'OSPFROUTER'\r\n  - Unknown interface name"},
        {"IFACE\n", "(S1582) line 15 section 'OSPFROUTER'\r\n  - Unexpected end of line"},
        {"IFACE lan AREA x\n", "(S1603) line 15 section 'OSPFROUTER'\r\n  - Unknown OSPF AREA"},
        {"IFACE lan AREA\n", "(S1592)"},
        {"IFACE lan AREA a IFACETYPE NBMA\n", "(S1618) line 15 section 'OSPFROUTER'\r\n  - Unknown IFACETYPE"},
        {"IFACE lan AREA a NETWORK 10.0.0.1-10.0.0.3\n", "(S1630) line 15 section 'OSPFROUTER'\r\n  - Invalid range"},
        {"IFACE lan AREA a AUTH TYPE null\n", "(S1642) line 15 section 'OSPFROUTER'\r\n  - Expected braced section"},
        {"IFACE lan AREA a AUTH { KEY x }\n", "(S2008)"},
        {"NEIGHBOR lan IP 10.0.0.5\nIFACE lan AREA a\n", "(S1796) line 15 section 'OSPFROUTER'\r\n  - Unknown OSPF IFACE"},
        {"IFACE lan AREA a\nNEIGHBOR lan IP 10.0.0.5\nNEIGHBOR LAN IP 10.0.0.5\n", "(S1816) line 17 section 'OSPFROUTER'\r\n  - Duplicate neighbor"},
        {"IFACE lan AREA a\nNEIGHBOR lan METRIC 5\n", "(S1812) line 16 section 'OSPFROUTER'\r\n  - IP not specified"},
        {"IFACE lan AREA a\nVLINK v TRANSITAREA bb NEIGHBORID 1.2.3.4\n",
         "(S1904) line 16 section 'OSPFROUTER'\r\n  - VLINK cannot be attached through the backbone(0.0.0.0)"},
        {"IFACE lan AREA a\nVLINK v TRANSITAREA s NEIGHBORID 1.2.3.4\n", "(S1907)"},
        {"IFACE lan AREA a\nVLINK v TRANSITAREA a\n", "(S1932) line 16 section 'OSPFROUTER'\r\n  - NEIGHBORID not specified"},
        {"IFACE lan AREA a\nVLINK v NEIGHBORID 1.2.3.4\n", "(S1929)"},
        {"IFACE lan AREA a\nVLINK v TRANSITAREA x\n", "(S1901)"},
        {"IFACE lan AREA a\nVLINK v TRANSITAREA a NEIGHBORID 1.2.3.4\nVLINK V TRANSITAREA a NEIGHBORID 1.2.3.5\n",
         "(S1876) line 17 section 'OSPFROUTER'\r\n  - VLINK have already been defined"},
    };
    for (const auto& c : cases) ExpectError("OSPFROUTER\n" + areas + c.lines + "END\n", c.report);
}

TEST_F(CfgOspfTest, PlantedKeysNeverReachTheCapture) {
    // The key is planted on lines that also draw a report, because a report may quote the line it
    // complains about. One row misspells KEY as KYE, so hiding cannot depend on the exact secret
    // word alone.
    const struct {
        const char* lines;
        const char* caret;  // "" when only warnings are expected
    } cases[] = {
        {"AUTH TYPE authentication-key KEY S3cr3tKey1 BOGUS\nAREA bb ID 0.0.0.0\nIFACE lan AREA bb\n", ""},
        {"AREA bb ID 0.0.0.0\nIFACE lan AREA bb AUTH { TYPE null KEY S3cr3tKey1 WHAT }\n", ""},
        {"AREA bb ID 0.0.0.0\nAREA a ID 1.0.0.0\nIFACE lan AREA a\n"
         "VLINK v TRANSITAREA a NEIGHBORID 1.2.3.4 AUTH { TYPE null KEY S3cr3tKey1 HUH }\n", ""},
        {"AREA bb ID 0.0.0.0\nIFACE lan AREA bb AUTH { TYPE md5 KEY S3cr3tKey1 }\n", "md5"},
        {"AREA bb ID 0.0.0.0\nIFACE lan AREA bb AUTH { TYPE null KYE S3cr3tKey1 }\nIFACE lan AREA bb\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        Parsed parsed = Ospf(std::string("OSPFROUTER\n") + c.lines + "END\n");
        // An empty capture would hide the key trivially, so some output has to be there before the
        // next check means anything.
        EXPECT_NE(parsed.output.find("S"), std::string::npos) << parsed.output;
        // The short prefix is searched for as well, so a key that was cut off in the output still
        // counts as shown.
        EXPECT_TRUE(cfgtest::SecretsHidden(parsed, {"S3cr3tKey1", "S3cr"}, c.caret));
    }
}

// python3 integers compute reference / bandwidth; ipaddress decides the aggregate blocks.
TEST_F(CfgOspfTest, MetricsAndAggregateCollisionsAgreeWithPython) {
    // Without python3 there is nothing to compare with, and the test ends here.
    if (!fltest::RequirePeerTool("python3")) return;
    const std::string script = fltest::ReadFile(fltest::SourceDir() + "/tests/cfgparser/data/ospf_oracle.py");
    auto r = fltest::RunPython(script, {"bandwidth", "120"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
        // A row reads reference|bandwidth|answer. For example, 100mbps|10mbps|10 has its bars at 7
        // and 14, so the middle field starts at 8 and is 14 - 7 - 1 = 6 characters long.
        size_t a = line.find('|'), b = line.rfind('|');
        const std::string reference = line.substr(0, a), bandwidth = line.substr(a + 1, b - a - 1), answer = line.substr(b + 1);
        SCOPED_TRACE(line);
        Parsed parsed = Ospf("OSPFROUTER\nREFERENCE_BANDWITH " + reference + "\nAREA bb ID 0.0.0.0\nIFACE lan AREA bb BANDWIDTH " +
                             bandwidth + "\nEND\n");
        // An answer starting with S is the site of the expected error; otherwise it is the metric
        // in decimal.
        if (answer[0] == 'S') {
            EXPECT_EQ(parsed.ok, 0);
            EXPECT_NE(parsed.output.find("(" + answer + ")"), std::string::npos) << parsed.output;
        } else {
            ASSERT_EQ(parsed.ok, 1) << parsed.output;
            CfgOrigin origin;
            CfgOspfIfaceRec o;
            ASSERT_EQ(Cfg_GetOspfIface(&origin, &o, "ospf0", "bb", 0), 1);
            EXPECT_EQ(std::to_string(o.metric), answer);
        }
        Cfg_Cleanup();
        ++rows;
    }
    // Guards against a script that prints too few rows, with which the loop would pass without
    // having compared anything.
    EXPECT_EQ(rows, 120);

    r = fltest::RunPython(script, {"aggregates", "80"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream sets(r.out);
    while (std::getline(sets, line)) {
        size_t bar = line.find('|');
        // The number after the bar is the position, counted from 1, of the first range that
        // collides with an earlier one, or 0 if none does.
        int hit = std::stoi(line.substr(bar + 1));
        std::istringstream ranges(line.substr(0, bar));
        std::string text = "OSPFROUTER\nAREA bb ID 0.0.0.0\nIFACE lan AREA bb\n", range;
        int count = 0;
        while (ranges >> range) {
            text += "AGGREGATE bb " + range + "\n";
            ++count;
        }
        SCOPED_TRACE(line);
        Parsed parsed = Ospf(text + "END\n");
        if (hit) {
            EXPECT_NE(parsed.output.find("(S1527) line " + std::to_string(kFirstLine + 1 + hit)), std::string::npos)
                << parsed.output;
        } else {
            ASSERT_EQ(parsed.ok, 1) << parsed.output;
            EXPECT_EQ(Cfg_GetOspfAggregateCount("ospf0", "bb"), uint32_t(count));
        }
        Cfg_Cleanup();
    }
}

}  // namespace
