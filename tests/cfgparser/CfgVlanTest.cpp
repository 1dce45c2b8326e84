// VLAN lines: IDs per parent, addresses, HA options, PBR tables, comments and the accessors.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdio>
#include <string>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgReport.h"
#include "cfgparser/sections/CfgIfaceStore.h"
#include "cfgparser/sections/CfgIfaceTable.h"
#include "cfgparser/sections/CfgRouteTables.h"

namespace {

using cfgtest::Parse;

// Every VLAN needs a parent that an IFACES section has already declared, so this supplies two.
// lan's address and broadcast are also what a VLAN without its own address takes over.
const char* const kIfaces = "IFACES\r\nlan BUILTIN { } 192.168.1.1 192.168.1.255\r\n"
                            "dmz BUILTIN { } 172.16.0.1 172.16.0.255\r\nEND\r\n";

// Each test parses a whole configuration text and then reads the result back through the Cfg_
// accessors, which work on global state. A failed parse is judged by parsed.ok and the captured
// output.
class CfgVlanTest : public ::testing::Test {
protected:
    // Clears that global state so the next test starts empty. It runs once per test, so a test
    // that parses several texts has to call Cfg_Cleanup between them itself.
    void TearDown() override { Cfg_Cleanup(); }

    static cfgtest::Parsed Vlans(const std::string& lines, const std::string& before = "") {
        return Parse(before + kIfaces + "VLAN\r\n" + lines + "END\r\n");
    }
    // Callers that don't care about the origin may leave it out; a local one is passed instead. A
    // failed lookup is only an EXPECT, so the test goes on with the zeroed record.
    static CfgVlanRec Rec(uint32_t index, CfgOrigin* origin = nullptr) {
        CfgOrigin o;
        CfgVlanRec r{};
        EXPECT_EQ(Cfg_GetVlan(origin ? origin : &o, &r, index), 1);
        return r;
    }
};

TEST_F(CfgVlanTest, AVlanOnItsParentWithItsRecordAndRoute) {
    auto parsed = Vlans("v10 lan 10 10.10.0.1 10.10.0.255\r\n"
                        "REM v11 lan 4095 0.0.0.0 0.0.0.00\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(parsed.output, "");
    ASSERT_EQ(Cfg_GetVlanCount(), 2u);
    CfgOrigin origin;
    CfgVlanRec v10 = Rec(0, &origin);
    EXPECT_EQ(origin.line, 6);
    EXPECT_EQ(origin.disabled, 0);
    EXPECT_STREQ(v10.name, "v10");
    EXPECT_STREQ(v10.parent, "lan");
    EXPECT_EQ(v10.vlanId, 10);
    EXPECT_STREQ(v10.ip, "10.10.0.1");
    EXPECT_STREQ(v10.broadcast, "10.10.0.255");
    EXPECT_STREQ(v10.routingTable, "");
    CfgVlanRec v11 = Rec(1, &origin);
    EXPECT_EQ(origin.disabled, 1);
    EXPECT_EQ(v11.vlanId, 4095);
    EXPECT_STREQ(v11.ip, "");
    EXPECT_STREQ(v11.broadcast, "0.0.0.00");
    CfgVlanRec none{};
    // Two records have the indexes 0 and 1, so index 2 is the first one past the end and gives 0.
    EXPECT_EQ(Cfg_GetVlan(&origin, &none, 2), 0);
    // The name was defined as v10; finding its owner as V10 shows that names are compared without
    // regard to case.
    EXPECT_STREQ(Cfg_FindNameOwner("V10"), "VLAN interface");

    // A VLAN with no address of its own takes its parent's; both are routed to the core.
    auto* v11rec = reinterpret_cast<const CfgVlanIface*>(Cfg_FindIface("v11", CfgIfaceKind_Vlan));
    // The cast holds only for a VLAN record with its header at the start, hence the lookup by kind
    // and this null check before the fields are read.
    ASSERT_NE(v11rec, nullptr);
    EXPECT_EQ(v11rec->header.address, inet_addr("192.168.1.1"));
    EXPECT_EQ(v11rec->header.broadcast, inet_addr("192.168.1.255"));
    uint32_t address = inet_addr("10.10.0.1");
    const CfgRouteRecord* route = Cfg_LookupRoute(nullptr, &address);
    ASSERT_NE(route, nullptr);
    // The route for the VLAN's own address leads to the core interface, not to the VLAN.
    EXPECT_EQ(route->iface, &Cfg_CoreIface()->header);
}

TEST_F(CfgVlanTest, IdsAreUniquePerParent) {
    auto parsed = Vlans("v10 lan 10 10.10.0.1 10.10.0.255\r\nd10 dmz 10 10.11.0.1 10.11.0.255\r\n");
    EXPECT_EQ(parsed.ok, 1) << parsed.output;
    // Drops the first configuration, so the clash below can only come from the second text.
    Cfg_Cleanup();
    parsed = Vlans("v10 lan 10 10.10.0.1 10.10.0.255\r\nw10 lan 10 10.11.0.1 10.11.0.255\r\n");
    EXPECT_EQ(parsed.ok, 0);
    // The first message names the VLAN that already holds the ID; the one that was refused, w10,
    // appears in the later message.
    EXPECT_NE(parsed.output.find("CFG Error: VLAN ID 10 previously defined in v10\r\n"), std::string::npos)
        << parsed.output;
    EXPECT_NE(parsed.output.find("(S348) line 7 section 'VLAN'"), std::string::npos) << parsed.output;
    EXPECT_NE(parsed.output.find("Could not register VLAN w10"), std::string::npos) << parsed.output;
}

// Each case must fail at the expected check, not just fail. 4096 fits 16 bits and reaches the
// range check at 276, while 70000 is above 65535 and already stops at 271. A missing and an
// unknown parent share site 262, so only the message tells them apart. The v20 case shows that a
// VLAN can't be a parent. SLAVE_IP is unknown here, where no interface has a shared address, but
// accepted in the test with HA addresses.
TEST_F(CfgVlanTest, BadLinesFailWithTheirCheckSite) {
    const struct {
        const char* line;
        int site;
        const char* message;
    } cases[] = {
        {"v lan 4096 10.10.0.1 10.10.0.255", 276, "VLAN ID out of range (0-4095)"},
        {"v lan 70000 10.10.0.1 10.10.0.255", 271, "Expected numerical 16-bit value"},
        {"v lan", 271, "Unexpected end of line"},
        {"v", 262, "Unexpected end of line"},
        {"v nosuch 1 10.10.0.1 10.10.0.255", 262, "Unknown interface name"},
        {"v10 lan 10 10.10.0.1 10.10.0.255\r\nv20 v10 20 10.20.0.1 10.20.0.255", 262, "Unknown interface name"},
        {"v lan 1 10.10.0.x 10.10.0.255", 280, "Expected IP address"},
        {"v lan 1 10.10.0.1", 283, "Unexpected end of line"},
        {"v lan 1 10.10.0.1 10.10.0.255 SLAVE_IP 10.10.0.2", 326, "Unknown VLAN parameter"},
        {"v lan 1 10.10.0.1 10.10.0.255 PBR", 321, "Unexpected end of line"},
        {"lan lan 1 10.10.0.1 10.10.0.255", 880, "Name collides with previously defined interface name"},
        {"v lan 1 10.10.0.1 10.10.0.255 PBR nosuch", 94, "Unknown routing table \"nosuch\" specified for VLAN \"v\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Vlans(std::string(c.line) + "\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("(S" + std::to_string(c.site) + ")"), std::string::npos) << parsed.output;
        // Only the start of the message is compared, so text after it does not matter.
        EXPECT_NE(parsed.output.find(std::string("  - ") + c.message), std::string::npos) << parsed.output;
        // TearDown waits until all cases are done, so each one clears up here; otherwise names
        // such as lan would still be there for the next.
        Cfg_Cleanup();
    }
}

// Writes its own interfaces instead of using kIfaces, because the HA options need shared addresses
// and the PBR table has to exist before c refers to it. Table names match in any case, and of two
// SHARED_IP options the last one counts.
TEST_F(CfgVlanTest, RoutingTablesAndHaAddresses) {
    auto parsed = Parse("ROUTES\r\nPBRTABLE isp\r\nEND\r\n"
                        "IFACES\r\nlan BUILTIN { } 192.168.1.1 shared { ip 192.168.1.3 } 192.168.1.255\r\n"
                        "sync BUILTIN { } 10.9.0.1 shared { ip 10.9.0.3 } 10.9.0.255\r\nEND\r\n"
                        "VLAN\r\na lan 1 10.1.0.1 10.1.0.255 PBR main\r\nb lan 2 10.2.0.1 10.2.0.255 PBR MAIN\r\n"
                        "c lan 3 10.3.0.1 10.3.0.255 PBR ISP SLAVE_IP 10.3.0.2 SHARED_IP 10.3.0.3 SHARED_IP 10.3.0.4\r\n"
                        "END\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // Reads through the found record without a check, which relies on the ASSERT above having
    // ended the test if the parse failed.
    auto table = [](const char* name) {
        return reinterpret_cast<const CfgVlanIface*>(Cfg_FindIface(name, CfgIfaceKind_Vlan))->header.routingTable;
    };
    EXPECT_EQ(table("a"), Cfg_MainRouteTable());
    EXPECT_EQ(table("b"), Cfg_MainRouteTable());
    EXPECT_EQ(table("c"), Cfg_FindRouteTable("isp"));
    CfgVlanRec c = Rec(2);
    EXPECT_STREQ(c.slaveIp, "10.3.0.2");
    EXPECT_STREQ(c.sharedIp, "10.3.0.4");
    // The record keeps the spelling of the VLAN line, although the table was declared as isp.
    EXPECT_STREQ(c.routingTable, "ISP");
}

TEST_F(CfgVlanTest, OnlyTheLastCommentLineBeforeAVlanAttaches) {
    auto parsed = Vlans("# first\r\n# second\r\nv1 lan 1 10.1.0.1 10.1.0.255\r\nv2 lan 2 10.2.0.1 10.2.0.255\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // Returns the text without the leading "# ", or null if the VLAN has no comment.
    auto comment = [](const char* name) { return Cfg_FindIface(name, CfgIfaceKind_Vlan)->comment; };
    ASSERT_NE(comment("v1"), nullptr);
    EXPECT_STREQ(comment("v1"), "second");
    // v1 used up the comment, so the VLAN right after it gets none.
    EXPECT_EQ(comment("v2"), nullptr);
    Cfg_Cleanup();
    // A comment of an earlier section does not carry over.
    parsed = Parse(std::string(kIfaces) + "VLAN\r\n# stale\r\nEND\r\nVLAN\r\nv1 lan 1 10.1.0.1 10.1.0.255\r\nEND\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(comment("v1"), nullptr);
}

// A VLAN ID is taken once per parent (out of range never); another parent may take it too.
TEST(CfgVlanStoreTest, AVlanIdIsTakenOncePerParent) {
    // Works on the stores directly, without the parser or the fixture, so it has to set up routes,
    // interface table and stores itself and free them in the reverse order at the end.
    ASSERT_EQ(Cfg_RoutesInit(), 1);
    Cfg_IfaceTableInit();
    ASSERT_EQ(Cfg_InitIfaceStores(), 1);
    CfgIfaceBody body{};
    auto header = [](const char* name) {
        CfgIfaceHeader made{};
        std::snprintf(made.name, sizeof made.name, "%s", name);
        return made;
    };
    CfgIfaceHeader lanHeader = header("lan"), dmzHeader = header("dmz");
    CfgCoreIface* lan = Cfg_AddIface(&lanHeader, &body);
    CfgCoreIface* dmz = Cfg_AddIface(&dmzHeader, &body);
    ASSERT_NE(lan, nullptr);
    ASSERT_NE(dmz, nullptr);
    CfgIfaceHeader v1 = header("v1"), v2 = header("v2"), v3 = header("v3"), v4 = header("v4");
    // A refused ID leaves nothing behind: the same header is registered under ID 7 right after.
    EXPECT_EQ(Cfg_AddVlan(&v1, lan, 4096), nullptr);
    ASSERT_NE(Cfg_AddVlan(&v1, lan, 7), nullptr);
    // Capturing starts before the refusal, so that Cfg_TakeOutput can return its message.
    Cfg_SetCapture(1);
    EXPECT_EQ(Cfg_AddVlan(&v2, lan, 7), nullptr);
    EXPECT_NE(std::string(Cfg_TakeOutput()).find("VLAN ID 7 previously defined in v1"), std::string::npos);
    EXPECT_NE(Cfg_AddVlan(&v3, dmz, 7), nullptr);
    EXPECT_NE(Cfg_AddVlan(&v4, lan, 4095), nullptr);
    Cfg_FreeIfaceStores();
    Cfg_IfaceTableFree();
    Cfg_RoutesFree();
}

}  // namespace
