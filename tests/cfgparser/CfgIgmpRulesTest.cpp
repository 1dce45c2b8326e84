// IGMPRULES: which membership reports and queries are snooped, proxied or dropped, with the
// group and source translations, and the multiplex pool the row keeps for the rule sections.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/sections/CfgRules.h"
#include "cfgparser/sections/CfgSections.h"

namespace {

using cfgtest::Parse;

// Parses IGMPRULES rows against a fixed set of interfaces and network objects, then checks the
// exported rule records, the translation values and the error texts. Rules supplies the
// surrounding sections, Rule copies out one row, and Reports matches an error on the first row.
// The USERAUTH module is switched on before each test because the shared text defines an object
// with a USERAUTH block. It is switched off only after the cleanup, so that later tests do not
// inherit it.
class CfgIgmpRulesTest : public ::testing::Test {
protected:
    void SetUp() override { Cfg_SetModule("USERAUTH", 1); }
    void TearDown() override {
        Cfg_Cleanup();
        Cfg_SetModule("USERAUTH", 0);
    }
    // The rules begin on line 13.
    static cfgtest::Parsed Rules(const std::string& lines) {
        // The object named both groups streams with the authenticated users object; the tests use
        // it where a row demands a simple object. The object named senders has an excluded subnet
        // and is still accepted as a source.
        return Parse("IFACES\r\nlan BUILTIN { } 10.0.0.1 10.0.0.255\r\ndmz BUILTIN { } 10.1.0.1 10.1.0.255\r\n"
                     "wan BUILTIN { } 10.2.0.1 10.2.0.255\r\nEND\r\n"
                     "NETOBJECTS\r\nstreams 239.1.1.0/24\r\nsenders 10.5.0.0/16, -10.5.9.0/24\r\n"
                     "users 10.6.0.0/24 USERAUTH { admin }\r\nboth streams, users\r\nEND\r\n"
                     "IGMPRULES\r\n" + lines + "END\r\n");
    }
    // Matches the whole start of an error, with site, line and section, so a similar message from
    // another check does not pass. The line is fixed at 13, so it fits only when the first row is
    // the faulty one.
    static bool Reports(const cfgtest::Parsed& parsed, int site, const std::string& message) {
        return parsed.output.find("CFG ERROR (S" + std::to_string(site) + ") line 13 section 'IGMPRULES'\r\n  - " +
                                  message) != std::string::npos;
    }
    // The record is static, so it starts zeroed and is filled anew on each call. Callers receive a
    // copy, which a later call does not change.
    static CfgRuleRec Rule(uint32_t index, CfgOrigin* origin = nullptr) {
        CfgOrigin o{};
        static CfgRuleRec r;
        EXPECT_EQ(Cfg_GetIgmpRule(origin ? origin : &o, &r, index), 1);
        return r;
    }
};

TEST_F(CfgIgmpRulesTest, RulesExportTheirPartsAndTheIgmpBlock) {
    auto parsed = Rules(
        "NAME snoop1 REPORT SNOOP lan 10.0.0.0/24 dmz 10.1.0.0/24 streams 10.5.0.1\r\n"
        "REM LOG QUERY dro wan 0.0.0.0/0 224.0.0.1 239.0.0.0/8 0.0.0.0/0\r\n"
        "XLOG { DEST all err } REPORT proxy lan, dmz 0.0.0.0/0 10.2.0.9 streams senders "
        "SETMGROUP 239.1.1.5 SETMSRC { SATMETHOD ALLTOONE } 10.9.9.9 wan, dmz sticky\r\n"
        "QUERY SNOOP lan 0.0.0.0/0 * 0.0.0.0/0 streams 0.0.0.0/0 SETMGROUP { SATMETHOD TRANSPOSE } 239.1.1.5 wan\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(parsed.output, "");
    ASSERT_EQ(Cfg_GetIgmpRuleCount(), 4u);
    CfgOrigin origin{};

    CfgRuleRec r = Rule(0, &origin);
    // Twelve lines of IFACES, NETOBJECTS and the section header come before this row.
    EXPECT_EQ(origin.line, 13);
    EXPECT_EQ(origin.disabled, 0);
    EXPECT_STREQ(r.name, "snoop1");
    // The action is exported in one fixed spelling, whatever case or short form the row used:
    // SNOOP gives Snoop, proxy gives Proxy and dro gives Drop.
    EXPECT_STREQ(r.action, "Snoop");
    EXPECT_STREQ(r.srcIface, "lan");
    EXPECT_STREQ(r.srcNet, "10.0.0.0/24");
    EXPECT_STREQ(r.dstIface, "dmz");
    EXPECT_STREQ(r.dstNet, "10.1.0.0/24");
    EXPECT_STREQ(r.logOptions.severity, "default");
    // Type 1 is a REPORT rule and type 2 a QUERY rule.
    EXPECT_EQ(r.igmp.type, 1);
    EXPECT_STREQ(r.igmp.groups, "streams");
    EXPECT_STREQ(r.igmp.sources, "10.5.0.1");
    EXPECT_EQ(r.igmp.relayIface, nullptr);  // a REPORT rule may end without a relay
    EXPECT_EQ(r.igmp.filter, 0);
    EXPECT_EQ(r.igmp.groupTranslation, 0);
    EXPECT_EQ(r.igmp.sourceTranslation, 0);
    EXPECT_STREQ(r.service, "");  // fields of the other rule sections stay zero

    // A network where the destination interface stands means every interface; DRO is DROP,
    // which reads no relay; a QUERY rule always filters.
    r = Rule(1, &origin);
    // A row behind REM is still parsed, counted and exported; only this flag sets it apart.
    EXPECT_EQ(origin.disabled, 1);
    EXPECT_STREQ(r.action, "Drop");
    EXPECT_EQ(r.dstIface, nullptr);
    EXPECT_STREQ(r.dstNet, "224.0.0.1");
    EXPECT_STREQ(r.igmp.groups, "239.0.0.0/8");
    EXPECT_EQ(r.igmp.type, 2);
    EXPECT_EQ(r.igmp.filter, 1);
    EXPECT_EQ(r.igmp.relayIface, nullptr);
    EXPECT_STREQ(r.logOptions.severity, "notice");

    r = Rule(2);
    EXPECT_STREQ(r.action, "Proxy");
    EXPECT_STREQ(r.srcIface, "lan, dmz");
    EXPECT_STREQ(r.igmp.relayIface, "wan, dmz");
    // The trailing word sticky turns the filter on; the first REPORT row has no such word and
    // exports 0.
    EXPECT_EQ(r.igmp.filter, 1);
    EXPECT_EQ(r.igmp.groupTranslation, 1);
    EXPECT_STREQ(r.igmp.groupAddress, "239.1.1.5");
    // SETMGROUP had no block in this row, so this shows TRANSPOSE to be the default method.
    EXPECT_EQ(r.igmp.groupAllToOne, 0);
    EXPECT_EQ(r.igmp.sourceTranslation, 1);
    EXPECT_STREQ(r.igmp.sourceAddress, "10.9.9.9");
    EXPECT_EQ(r.igmp.sourceAllToOne, 1);
    EXPECT_STREQ(r.logOptions.severity, "err");
    // TRANSPOSE keeps the offset into the groups; ALLTOONE the address itself.
    uint32_t group = 0, source = 0;
    ASSERT_EQ(Cfg_IgmpRuleTranslationValues(2, &group, &source), 1);
    EXPECT_EQ(group, htonl(5));
    EXPECT_EQ(source, htonl(0x0A090909));

    r = Rule(3);
    // A * written in the row is kept as text, unlike a left-out destination interface, which is
    // exported as null.
    EXPECT_STREQ(r.dstIface, "*");
    EXPECT_STREQ(r.igmp.relayIface, "wan");
    ASSERT_EQ(Cfg_IgmpRuleTranslationValues(3, &group, &source), 1);
    // Here TRANSPOSE is spelled out, and the result is the same offset as with the default.
    EXPECT_EQ(group, htonl(5));
    EXPECT_EQ(source, 0u);

    CfgRuleRec out{};
    // Four rules have positions 0 to 3, so position 4 is the first one out of range.
    EXPECT_EQ(Cfg_GetIgmpRule(&origin, &out, 4), 0);
}

TEST_F(CfgIgmpRulesTest, BadLinesFailWithTheirCheckSite) {
    // Site 0 marks the case whose error comes from the interface reader, because FILTER stands
    // where the relay interface belongs. DR is too short and DROPS too long, while dro is accepted
    // elsewhere in these tests. The object named both is refused as group, destination network and
    // source, each time by a different check.
    const struct {
        const char* line;
        int site;
        const char* message;
    } cases[] = {
        {"QUERY SNOOP lan 10.0.0.0/24 dmz 10.1.0.0/24 streams 10.5.0.1", 1233, "Query Rules must have an outputif"},
        {"REPORT SNOOP lan 10.0.0.0/24 dmz 10.1.0.0/24 streams 10.5.0.1 FILTER", 0, "FILTER"},
        {"REPORT DR lan 10.0.0.0/24 dmz 10.1.0.0/24 streams 10.5.0.1", 1021, "Unknown Action"},
        {"REPORT DROPS lan 10.0.0.0/24 dmz 10.1.0.0/24 streams 10.5.0.1", 1021, "Unknown Action"},
        {"REPORT SNOOP lan 10.0.0.0/24 dmz 10.1.0.0/24 both 10.5.0.1", 1065, "Expected 'simple' network object"},
        {"REPORT SNOOP lan 10.0.0.0/24 dmz both streams 10.5.0.1", 1062, "Expected 'simple' network object"},
        {"REPORT SNOOP lan 10.0.0.0/24 dmz 10.1.0.0/24 streams both", 1110, "Expected 'simple' network object"},
        {"LEAVE SNOOP lan 10.0.0.0/24 dmz 10.1.0.0/24 streams 10.5.0.1", 976, "Unknown Type"},
        {"NAME", 929, "Unexpected end of line"},
        {"NAME x", 932, "Unexpected end of line"},
        {"LOG", 938, "Unexpected end of line"},
        {"REPORT", 1013, "Unexpected end of line"},
        {"REPORT SNOOP lan 10.0.0.0/24 dmz 10.1.0.0/24 streams 10.5.0.1 SETMGROUP { SATMETHOD SPREAD } 239.1.1.1",
         1159, "Unknown SAT method \"SPREAD\""},
        {"REPORT SNOOP lan 10.0.0.0/24 dmz 10.1.0.0/24 streams 10.5.0.1 SETMGROUP { METHOD ALLTOONE } 239.1.1.1",
         1162, "Unknown SAT directive \"METHOD\""},
        {"REPORT SNOOP lan 10.0.0.0/24 dmz 10.1.0.0/24 streams 10.5.0.1 SETMGROUP { SATMETHOD } 239.1.1.1", 1149,
         "Unexpected end of line"},
        {"REPORT SNOOP lan 10.0.0.0/24 dmz 10.1.0.0/24 streams 10.5.0.1 SETMGROUP { SATMETHOD ALLTOONE 239.1.1.1",
         1144, "Expected braced section"},
        {"REPORT SNOOP lan 10.0.0.0/24 dmz 10.1.0.0/24 streams 10.5.0.1 SETMSRC", 1168, "Unexpected end of line"},
        {"REPORT SNOOP lan 10.0.0.0/24 dmz 10.1.0.0/24 streams 10.5.0.1 SETMSRC nowhere", 1168,
         "Expected IP address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Rules(std::string(c.line) + "\r\n");
        EXPECT_EQ(parsed.ok, 0);
        if (c.site == 0) {
            // The interface reader's own error about the word.
            EXPECT_NE(parsed.output.find(std::string("line 13 section 'IGMPRULES'")), std::string::npos);
            EXPECT_NE(parsed.output.find(c.message), std::string::npos) << parsed.output;
        } else {
            EXPECT_TRUE(Reports(parsed, c.site, c.message)) << parsed.output;
        }
        Cfg_Cleanup();
    }
}

TEST_F(CfgIgmpRulesTest, ATranslationGivenTwiceReplacesTheFirstAndAThirdIsNotRead) {
    auto parsed = Rules("REPORT SNOOP lan 0.0.0.0/0 dmz 0.0.0.0/0 streams senders SETMSRC 10.5.0.7 "
                        "SETMSRC { SATMETHOD ALLTOONE } 10.5.0.8 wan\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    CfgRuleRec r = Rule(0);
    EXPECT_STREQ(r.igmp.sourceAddress, "10.5.0.8");
    EXPECT_EQ(r.igmp.sourceAllToOne, 1);
    EXPECT_EQ(r.igmp.groupTranslation, 0);
    EXPECT_STREQ(r.igmp.relayIface, "wan");
    Cfg_Cleanup();
    // After two translations the next word is the relay interface.
    parsed = Rules("REPORT SNOOP lan 0.0.0.0/0 dmz 0.0.0.0/0 streams senders SETMSRC 10.5.0.7 "
                   "SETMGROUP 239.1.1.1 SETMSRC 10.5.0.8\r\n");
    EXPECT_EQ(parsed.ok, 0);
    EXPECT_NE(parsed.output.find("SETMSRC"), std::string::npos) << parsed.output;
}

TEST(CfgIgmpRulesPool, TheMultiplexPoolLivesFromProgramStartToExitAcrossParses) {
    // The pool belongs to the program-wide setup and not to a parse, so this test uses no fixture
    // and pairs Cfg_GlobalInit with Cfg_GlobalShutdown itself.
    ASSERT_EQ(Cfg_GlobalInit(), 1);
    CfgMultiplexTarget* first = Cfg_AddMultiplexTarget(nullptr, nullptr, 1);
    ASSERT_NE(first, nullptr);
    Cfg_FreeMultiplexTargets(first);
    auto parsed = Parse("IGMPRULES\r\nEND\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    Cfg_Cleanup();
    // The item freed before the parse is still the pool's: handed out again.
    CfgMultiplexTarget* again = Cfg_AddMultiplexTarget(nullptr, nullptr, 2);
    // The first pointer is only compared here, not followed. Getting the same address back shows
    // that neither the parse nor its cleanup rebuilt the pool.
    EXPECT_EQ(again, first);
    // The item goes back before the shutdown releases the pool.
    Cfg_FreeMultiplexTargets(again);
    Cfg_GlobalShutdown();
}

}  // namespace
