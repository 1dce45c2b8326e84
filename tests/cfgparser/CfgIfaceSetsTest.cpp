// The interface table, interface references and IFACEGROUPS.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgIfaceTable.h"
#include "cfgparser/sections/CfgSections.h"

namespace {

using cfgtest::Parse;

TEST(CfgIfaceTableTest, FindsByNameAndKindAndKeepsIndexesWhenItGrows) {
    Cfg_IfaceTableInit();
    // The interface table stores pointers to the caller's headers. The vector gets its full size
    // up front, so the headers stay in place however the table's own storage grows. Registering
    // writes the slot number into index.
    std::vector<CfgIfaceHeader> ifaces(130);
    for (size_t i = 0; i < ifaces.size(); ++i) {
        ifaces[i] = {};
        ifaces[i].kind = i == 1 ? CfgIfaceKind_Vlan : CfgIfaceKind_Core;
        std::snprintf(ifaces[i].name, sizeof ifaces[i].name, i == 0 ? "lan" : "if%zu", i);
        ASSERT_EQ(Cfg_RegisterIface(&ifaces[i]), 1);
        EXPECT_EQ(ifaces[i].index, int32_t(i));
    }
    // Kinds are bits and the second argument is a mask, with -1 for any kind. The core interface
    // lan is not found with the tunnel bit alone, but it is with core and tunnel together.
    EXPECT_EQ(Cfg_FindIface("LAN", -1), &ifaces[0]);
    EXPECT_EQ(Cfg_FindIface("lan", CfgIfaceKind_Tunnel), nullptr);
    EXPECT_EQ(Cfg_FindIface("lan", CfgIfaceKind_Core | CfgIfaceKind_Tunnel), &ifaces[0]);
    EXPECT_EQ(Cfg_FindIface("", -1), nullptr);
    for (size_t i = 0; i < ifaces.size(); ++i) EXPECT_EQ(Cfg_FindIface(ifaces[i].name, -1), &ifaces[i]);
    EXPECT_EQ(Cfg_IfaceAt(128), &ifaces[128]);
    EXPECT_EQ(Cfg_FirstIface(CfgIfaceKind_Vlan), &ifaces[1]);
    EXPECT_EQ(Cfg_NextIface(&ifaces[1], CfgIfaceKind_Vlan), nullptr);
    EXPECT_EQ(Cfg_NextIface(&ifaces[0], CfgIfaceKind_Core), &ifaces[2]);
    // The header was zeroed before it was registered, so registering is what put the default
    // settings in.
    EXPECT_EQ(Cfg_FindIface("lan", -1)->igmpSettings, Cfg_DefaultIgmpSettings());
    Cfg_IfaceTableFree();
}

TEST(CfgIfaceTableTest, UnregisteringEmptiesTheSlotButNotTheCount) {
    Cfg_IfaceTableInit();
    CfgIfaceHeader a{}, b{}, c{};
    std::snprintf(a.name, sizeof a.name, "a");
    std::snprintf(b.name, sizeof b.name, "b");
    std::snprintf(c.name, sizeof c.name, "c");
    a.kind = b.kind = CfgIfaceKind_Core;
    c.kind = CfgIfaceKind_Tunnel;
    b.comment = static_cast<char*>(std::malloc(8));
    for (CfgIfaceHeader* i : {&a, &b, &c}) ASSERT_EQ(Cfg_RegisterIface(i), 1);
    Cfg_UnregisterIface(&b);
    // Unregistering takes the comment away and leaves null, so the test does not free it.
    EXPECT_EQ(b.comment, nullptr);
    // -1 counts slots, the emptied one included, which makes it the right bound for a loop over
    // indexes. A real mask counts live interfaces: 7 covers the three kinds and finds a and c.
    EXPECT_EQ(Cfg_CountIfaces(-1), 3);
    EXPECT_EQ(Cfg_CountIfaces(7), 2);
    EXPECT_EQ(Cfg_CountIfaces(CfgIfaceKind_Core), 1);
    EXPECT_EQ(Cfg_FindIface("b", -1), nullptr);
    EXPECT_EQ(Cfg_NextIface(&a, -1), &c);
    Cfg_IfaceTableFree();
}

// A section table with the real IFACES and IFACEGROUPS rows, a row whose lines register test
// interfaces ("<kind> <name>"), and a row whose lines parse one reference each.
std::deque<CfgIfaceHeader> s_ifaces;
// One parsed reference together with the text its parser left unread.
struct RefResult {
    CfgIfaceSet set;
    std::string rest;
};
std::vector<RefResult> s_refs;
// Mask of the interface kinds that references may name, set by a test before it parses. With -1
// any kind will do.
int32_t s_allowed = -1;

int32_t TestIfaces(int32_t phase, char* rest, char* token, CfgParseCtx*) {
    if (phase != CfgPhase_Line) return 1;
    // The interface table keeps a pointer to this header, and a deque does not move its elements
    // when more are added at the end.
    CfgIfaceHeader& iface = s_ifaces.emplace_back();
    iface.kind = uint32_t(std::atoi(token));
    char* cursor = rest;
    std::snprintf(iface.name, sizeof iface.name, "%s", Cfg_NextToken(&cursor));
    return Cfg_RegisterIface(&iface);
}

int32_t TestRefs(int32_t phase, char* rest, char*, CfgParseCtx* ctx) {
    if (phase != CfgPhase_Line) return 1;
    // The line's first word is a dummy, so that the reference may start with "-" or "*".
    char* cursor = rest;
    // The cursor ends up behind the reference, so what it points at then is the unread rest. Null
    // means the reference was refused, and returning 0 fails the parse.
    CfgIfaceSet* set = Cfg_ParseIfaceRef(nullptr, s_allowed, &cursor, ctx);
    if (set == nullptr) return 0;
    s_refs.push_back({*set, cursor});
    return 1;
}

// No test text opens an IFACES section; its row is there for the passes that run without one. The
// row with a null handler ends the table.
const CfgSectionDef kTable[] = {
    {CfgSect_Root, "{ROOT}", nullptr},
    {CfgSect_Ifaces, "IFACES", nullptr},
    {TestIfaces, "TESTIFACES", nullptr},
    {CfgSect_IfaceGroups, "IFACEGROUPS", nullptr},
    {TestRefs, "REFS", nullptr},
    {nullptr, "", nullptr},
};

class CfgIfaceSetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Cfg_SetSectionTable(kTable);
        s_ifaces.clear();
        s_refs.clear();
        s_allowed = -1;
    }
    void TearDown() override {
        // Cleanup runs while kTable is still installed, so the rows that took part in the parse
        // are the ones released.
        Cfg_Cleanup();
        Cfg_SetSectionTable(nullptr);
    }

    // lan, dmz, wan (core), vlan10 (VLAN), tun1 (tunnel), then the groups and references.
    static cfgtest::Parsed ParseWith(const std::string& groups, const std::string& refs) {
        return Parse("TESTIFACES\r\n1 lan\r\n1 dmz\r\n1 wan\r\n4 vlan10\r\n2 tun1\r\nEND\r\n"
                     "IFACEGROUPS\r\n" + groups + "END\r\nREFS\r\n" + refs + "END\r\n");
    }
};

// Asks the set about each slot in turn, so sets held as a single index, a kind mask or a bitmap
// can be compared in the same form.
std::vector<int32_t> Members(const CfgIfaceSet& set) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < Cfg_CountIfaces(-1); ++i) {
        if (Cfg_IfaceSetHas(&set, i)) out.push_back(i);
    }
    return out;
}

TEST_F(CfgIfaceSetsTest, ReferencesBecomeTheSetsTheyName) {
    // Terms apply from left to right: with core interfaces allowed, "*, -dmz" leaves 0 and 2,
    // while "-dmz, *" ends with 0, 1 and 2 because the star adds dmz again. One plain name stays a
    // single index, and a star stays a kind mask cut down to the allowed kinds. Mixed lists become
    // bitmaps, but "lan, phys:*" is a kind set, since phys:* already covers lan. A list ends where
    // no comma follows, so EQUIVALENT yes is left in rest.
    const struct {
        const char* ref;
        int32_t allowed;
        uint8_t kind;
        uint16_t value;           // for single and kind sets
        std::vector<int32_t> members;
        const char* text;
        const char* rest;
    } cases[] = {
        {"lan, dmz", -1, CfgIfaceSet_Bitmap, 1, {0, 1}, "lan, dmz", ""},
        {"LAN", -1, CfgIfaceSet_Single, 0, {0}, "LAN", ""},
        {"*", 7, CfgIfaceSet_Kinds, 7, {0, 1, 2, 3, 4}, "*", ""},
        {"all", 1, CfgIfaceSet_Kinds, 1, {0, 1, 2}, "all", ""},
        {"vlan:*", -1, CfgIfaceSet_Kinds, 4, {3}, "vlan:*", ""},
        {"-lan", -1, CfgIfaceSet_Bitmap, 1, {}, "-lan", ""},
        {"*, -dmz", 1, CfgIfaceSet_Bitmap, 1, {0, 2}, "*, -dmz", ""},
        {"-dmz, *", 1, CfgIfaceSet_Bitmap, 1, {0, 1, 2}, "-dmz, *", ""},
        {"?an", -1, CfgIfaceSet_Bitmap, 1, {0, 2}, "?an", ""},
        {"lan.1", -1, CfgIfaceSet_Single, 0, {0}, "lan", ".1"},
        {"  lan ,  dmz   EQUIVALENT yes", -1, CfgIfaceSet_Bitmap, 1, {0, 1}, "lan ,  dmz",
         "EQUIVALENT yes"},
        {"g1", -1, CfgIfaceSet_Bitmap, 1, {0, 1}, "g1", ""},
        {"phys:lan, vpn:tun1", 3, CfgIfaceSet_Bitmap, 1, {0, 4}, "phys:lan, vpn:tun1", ""},
        {"vlan:*, lan", -1, CfgIfaceSet_Bitmap, 1, {0, 3}, "vlan:*, lan", ""},
        {"lan, phys:*", -1, CfgIfaceSet_Kinds, 1, {0, 1, 2}, "lan, phys:*", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        s_allowed = c.allowed;
        auto parsed = ParseWith("g1 lan, dmz\r\n", std::string("x ") + c.ref + "\r\n");
        ASSERT_EQ(parsed.ok, 1) << parsed.output;
        ASSERT_EQ(s_refs.size(), 1u);
        const CfgIfaceSet& set = s_refs[0].set;
        EXPECT_EQ(set.kind, c.kind);
        // For a bitmap the value column is not compared; the member list says what the set holds.
        if (c.kind != CfgIfaceSet_Bitmap) {
            EXPECT_EQ(set.value, c.value);
        }
        EXPECT_EQ(Members(set), c.members);
        EXPECT_STREQ(set.text, c.text);
        EXPECT_EQ(s_refs[0].rest, c.rest);
        // Cleanup goes first because the interface table still points into s_ifaces. Both lists
        // are emptied by hand, since SetUp runs once per test and not once per case.
        Cfg_Cleanup();
        s_refs.clear();
        s_ifaces.clear();
    }
}

TEST_F(CfgIfaceSetsTest, AWildcardThatMatchesNothingWarnsAndGivesAnEmptySet) {
    auto parsed = ParseWith("", "x xyz*\r\n");
    // A plain name that matches nothing is error S1866, but a pattern without a match lets the
    // parse go on with an empty set.
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_NE(parsed.output.find("Cfg Warning (S1815)"), std::string::npos) << parsed.output;
    EXPECT_NE(parsed.output.find("Wildcard \"xyz*\" matched nothing"), std::string::npos);
    ASSERT_EQ(s_refs.size(), 1u);
    EXPECT_EQ(s_refs[0].set.kind, CfgIfaceSet_None);
}

TEST_F(CfgIfaceSetsTest, BadReferencesFailWithTheirCheckSite) {
    // A bare star quietly narrows to the allowed kinds, but a pattern fails as soon as it hits a
    // forbidden one: *1* matches both vlan10 and tun1, and the report names vlan10, which has the
    // lower index. A type prefix works on interfaces and patterns, not on groups, whether the
    // group is added or taken away.
    const struct {
        const char* ref;
        int32_t allowed;
        int site;
        const char* message;
    } cases[] = {
        {"1lan", -1, 1731, "Expected interface name/group/type"},
        {"lan, ", -1, 1731, "Expected interface name/group/type"},
        {"eth:lan", -1, 1747, "Unknown interface type"},
        {"vlan:*", 1, 1751, "This interface type is not allowed here"},
        {"vlan:1x", -1, 1760, "Expected interface name/group"},
        {"vlan:lan", -1, 1832, "The interface type of \"lan\" is not allowed here"},
        {"tun1", 1, 1832, "The interface type of \"tun1\" is not allowed here"},
        {"*1*", 1, 1807, "The interface type of \"vlan10\" is not allowed here"},
        {"phys:g1", -1, 1848, "Cannot filter interface types in an included group"},
        {"-phys:g1", -1, 1848, "Cannot filter interface types in an excluded group"},
        {"g2", 1, 1850, "\"g2\" contains an interface type that is not allowed here"},
        {"nosuch", -1, 1866, "No such interface or interface group"},
    };
    // s_refs needs no clearing in this loop, because a refused reference adds nothing to it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        s_allowed = c.allowed;
        auto parsed = ParseWith("g1 lan, dmz\r\ng2 vlan10\r\n", std::string("x ") + c.ref + "\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(c.site) + ") line 13 section "
                                     "'REFS'\r\n  - " + c.message),
                  std::string::npos)
            << parsed.output;
        Cfg_Cleanup();
        s_ifaces.clear();
    }
}

TEST_F(CfgIfaceSetsTest, GroupsAreNamedSetsWithTheirOwnChecks) {
    // REM does not drop a group: g2 is stored with its origin marked disabled, and the reference
    // to it still gives vlan10 and tun1.
    auto parsed = ParseWith("g1   lan ,  dmz   EQUIVALENT yes\r\nREM g2 vlan:*, tun1 EQUIVALENT no\r\n",
                            "x g2\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    ASSERT_EQ(Cfg_GetIfaceGroupCount(), 2u);
    CfgOrigin origin;
    CfgIfaceGroupRec rec;
    ASSERT_EQ(Cfg_GetIfaceGroup(&origin, &rec, 0), 1);
    EXPECT_STREQ(rec.name, "g1");
    EXPECT_EQ(rec.flags, 1);
    EXPECT_STREQ(rec.members, "lan ,  dmz");
    EXPECT_EQ(origin.line, 9);
    // EQUIVALENT yes ties each member to its group through this one pointer, so an interface fits
    // into one such group at most. The first failing case below breaks that rule with lan.
    EXPECT_EQ(Cfg_FindIface("lan", -1)->equivalentGroup, Cfg_FindIfaceGroup("G1"));
    EXPECT_EQ(Cfg_FindIface("wan", -1)->equivalentGroup, nullptr);
    ASSERT_EQ(Cfg_GetIfaceGroup(&origin, &rec, 1), 1);
    EXPECT_EQ(rec.flags, 0);
    EXPECT_EQ(origin.disabled, 1);
    EXPECT_EQ(Cfg_GetIfaceGroup(&origin, &rec, 2), 0);
    EXPECT_STREQ(Cfg_FindNameOwner("G2"), "iface group");
    EXPECT_STREQ(Cfg_FindNameOwner("VLAN10"), "VLAN interface");
    EXPECT_STREQ(Cfg_FindNameOwner("tun1"), "IPsec tunnel");
    EXPECT_STREQ(Cfg_FindNameOwner("wan"), "interface");
    ASSERT_EQ(s_refs.size(), 1u);
    EXPECT_EQ(Members(s_refs[0].set), (std::vector<int32_t>{3, 4}));
    Cfg_Cleanup();
    EXPECT_EQ(Cfg_GetIfaceGroupCount(), 0u);

    const struct {
        const char* groups;
        int line;
        int site;
        const char* message;
    } cases[] = {
        {"g1 lan, dmz EQUIVALENT yes\r\ng2 lan EQUIVALENT yes\r\n", 10, 1983,
         "Interface 'lan' is already a member of a group flagged 'equivalent': 'g1'"},
        {"lan dmz\r\n", 9, 880, "Name collides with previously defined interface name"},
        {"g1 lan\r\ng1 dmz\r\n", 10, 880, "Name collides with previously defined iface group name"},
        {"g1 lan EQUIVALENT\r\n", 9, 2148, "Unexpected end of line"},
        {"g1 lan EQUIVALENT maybe\r\n", 9, 2148, "Expected boolean expression"},
        {"g1 lan SHARED yes\r\n", 9, 2154, "Unknown IFACEGROUPS parameter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groups);
        // The parse before this one has been cleaned up by now, so the interface table no longer
        // points at the headers dropped here.
        s_ifaces.clear();
        auto bad = ParseWith(c.groups, "");
        EXPECT_EQ(bad.ok, 0);
        EXPECT_NE(bad.output.find("CFG ERROR (S" + std::to_string(c.site) + ") line " +
                                  std::to_string(c.line) + " section 'IFACEGROUPS'\r\n  - " +
                                  c.message),
                  std::string::npos)
            << bad.output;
        Cfg_Cleanup();
    }
}

}  // namespace
