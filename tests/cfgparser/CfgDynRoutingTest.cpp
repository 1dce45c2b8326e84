/*
 * Parses small configuration texts with a DYNROUTINGPOLICY or ROUTINGACCESSLIST section and checks
 * the stored records through the accessors and the messages through the captured output. A FILTER
 * line starts a policy and the ACTION lines after it attach to that policy, so the tests read a
 * policy first and use its handle to reach its actions. Parse results and module flags are global
 * state, which the fixture resets after each test. Expected reports contain line numbers, and
 * these depend on the fixed lines put in front of the tested ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"

namespace {

using cfgtest::Parse;
using cfgtest::Parsed;

class CfgDynRoutingTest : public ::testing::Test {
protected:
    void TearDown() override {
        Cfg_Cleanup();
        // BadValuesFailWithTheirCheck turns this flag on and it stays on across parses, so without
        // this line later tests would start with it set.
        Cfg_SetModule("USERAUTH", 0);
    }
    static Parsed Policies(const std::string& lines) {
        return Parse("NETOBJECTS\nlan 10.0.0.0/24\nhop 10.0.0.1\nEND\nDYNROUTINGPOLICY\n" + lines + "END\n");
    }
};

TEST_F(CfgDynRoutingTest, PoliciesAndTheirActions) {
    Parsed parsed = Policies(
        "FILTER FROMTABLE main,t2 DESTNET lan NEXTHOP hop TAG 100:200 METRIC 5 ROUTETYPE 7 ROUTERID 10.0.0.9 LOG\n"
        "ACTION ADDROUTE t3,t4 OFFSMETRIC -5 OFFSMETRICTYPE2 -7 LIMITMETRIC 1-10 OVERRIDESTATIC yes ALLOWDEFAULT off\n"
        "ACTION EXPORT_OSPF ospf1 SETTAG 12 SETROUTETYPE 2 OFFSMETRIC -5 LIMITMETRIC 3:4 SETFORWARD hop BOGUS\n"
        "something else is ignored\n"
        "REM FILTER FROMSYS ospf1 NAME named DESTNET_EXACTLY 10.1.0.0/16 TAG 200-100 XLOG { DEST all notice }\n"
        "ACTION ADDROUTE main\n"
        "ACTION ADDROUTE t9 PROXYARP any\n"
        "FILTER FROMSYS ospf2 WHATEVER TAG 100 DESTIFACE any\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_NE(parsed.output.find("Cfg Warning (S606) line 8 section 'DYNROUTINGPOLICY':\r\n  - Unrecognized argument"),
              std::string::npos)
        << parsed.output;
    EXPECT_NE(parsed.output.find("(S557) line 13"), std::string::npos) << parsed.output;

    ASSERT_EQ(Cfg_GetDynRoutingPolicyCount(), 3u);
    CfgOrigin origin;
    CfgDynRoutingPolicyRec p[3];
    for (uint32_t i = 0; i < 3; ++i) ASSERT_EQ(Cfg_GetDynRoutingPolicy(&origin, &p[i], i), 1);
    EXPECT_EQ(Cfg_GetDynRoutingPolicy(&origin, &p[0], 3), 0);
    // Each getter overwrites origin and the loop left it at the last policy, so policy 0 is read
    // again before its origin is checked.
    ASSERT_EQ(Cfg_GetDynRoutingPolicy(&origin, &p[0], 0), 1);
    // A FILTER without NAME is numbered by its place among the policies. The third is DRPolicy_3
    // and not DRPolicy_2, because the named policy from the REM line counts too.
    EXPECT_STREQ(p[0].name, "DRPolicy_1");
    EXPECT_STREQ(p[0].source, "main,t2");
    EXPECT_EQ(p[0].fromTable, 1);
    EXPECT_STREQ(p[0].destNet, "lan");
    EXPECT_EQ(p[0].destNetExactly, nullptr);
    EXPECT_EQ(p[0].destIface, nullptr);
    EXPECT_STREQ(p[0].nextHop, "hop");
    EXPECT_EQ(p[0].tagLow, 100u);
    EXPECT_EQ(p[0].tagHigh, 200u);
    // A single value fills both ends of a range, so METRIC 5 becomes 5 to 5.
    EXPECT_EQ(p[0].metricLow, 5u);
    EXPECT_EQ(p[0].metricHigh, 5u);
    EXPECT_EQ(p[0].routeType, 7u);
    EXPECT_STREQ(p[0].routerId, "10.0.0.9");
    EXPECT_STREQ(p[0].log.severity, "notice");
    EXPECT_STREQ(p[0].log.receiver, "all");
    EXPECT_EQ(origin.line, 6);
    EXPECT_EQ(origin.disabled, 0);

    EXPECT_STREQ(p[1].name, "named");
    EXPECT_EQ(p[1].fromTable, 0);
    EXPECT_STREQ(p[1].destNetExactly, "10.1.0.0/16");
    EXPECT_EQ(p[1].tagLow, 200u);  // n-m keeps its order without a message
    EXPECT_EQ(p[1].tagHigh, 100u);
    EXPECT_STREQ(p[1].log.severity, "notice");
    EXPECT_STREQ(p[2].name, "DRPolicy_3");
    EXPECT_STREQ(p[2].destIface, "any");
    EXPECT_STREQ(p[2].log.severity, "");

    CfgDrpAddRouteRec add;
    ASSERT_EQ(Cfg_GetDrpAddRouteCount(p[0].handle), 1u);
    ASSERT_EQ(Cfg_GetDrpAddRoute(&origin, &add, p[0].handle, 0), 1);
    EXPECT_STREQ(add.table, "t3,t4");
    // Offsets are signed, while a limit is an unsigned range that may be written with a dash, as
    // 1-10 here, or with a colon, as 3:4 in the export action.
    EXPECT_EQ(add.offsMetric, -5);
    EXPECT_EQ(add.offsMetricType2, -7);
    EXPECT_EQ(add.limitMetricLow, 1u);
    EXPECT_EQ(add.limitMetricHigh, 10u);
    EXPECT_EQ(add.overrideStatic, 1);
    EXPECT_EQ(add.allowDefault, 0);
    EXPECT_EQ(add.proxyArp, nullptr);
    EXPECT_EQ(origin.line, 7);
    CfgDrpExportOspfRec exp;
    ASSERT_EQ(Cfg_GetDrpExportOspfCount(p[0].handle), 1u);
    ASSERT_EQ(Cfg_GetDrpExportOspf(&origin, &exp, p[0].handle, 0), 1);
    EXPECT_STREQ(exp.process, "ospf1");
    EXPECT_EQ(exp.setTag, 12u);
    EXPECT_EQ(exp.setRouteType, 2u);
    EXPECT_EQ(exp.offsMetric, -5);
    EXPECT_EQ(exp.limitMetricLow, 3u);
    EXPECT_EQ(exp.limitMetricHigh, 4u);
    EXPECT_STREQ(exp.setForward, "hop");

    // The two actions after the second FILTER line are its own, also on a REM line's policy.
    EXPECT_EQ(Cfg_GetDrpAddRouteCount(p[1].handle), 2u);
    ASSERT_EQ(Cfg_GetDrpAddRoute(&origin, &add, p[1].handle, 1), 1);
    EXPECT_STREQ(add.table, "t9");
    EXPECT_STREQ(add.proxyArp, "any");
    EXPECT_EQ(Cfg_GetDrpAddRoute(&origin, &add, p[1].handle, 2), 0);
    EXPECT_EQ(Cfg_GetDrpExportOspfCount(p[1].handle), 0u);
    EXPECT_EQ(Cfg_GetDrpAddRouteCount(p[2].handle), 0u);
    // A handle that belongs to no policy counts as having no actions, and the getter returns 0 for
    // it.
    EXPECT_EQ(Cfg_GetDrpAddRouteCount(0), 0u);
    EXPECT_EQ(Cfg_GetDrpAddRouteCount(4), 0u);
    EXPECT_EQ(Cfg_GetDrpAddRoute(&origin, &add, 99, 0), 0);

    // The counter starts again in the next parse.
    Cfg_Cleanup();
    EXPECT_EQ(Cfg_GetDynRoutingPolicyCount(), 0u);
    EXPECT_EQ(Cfg_GetDrpAddRouteCount(p[0].handle), 0u);
    ASSERT_EQ(Policies("FILTER FROMSYS x\nFILTER FROMSYS y\n").ok, 1);
    ASSERT_EQ(Cfg_GetDynRoutingPolicy(&origin, &p[0], 1), 1);
    // With a counter carried over from the three policies above, this name would be DRPolicy_5.
    EXPECT_STREQ(p[0].name, "DRPolicy_2");
}

TEST_F(CfgDynRoutingTest, BadValuesFailWithTheirCheck) {
    Cfg_SetModule("USERAUTH", 1);
    const struct {
        const char* line;
        const char* report;
    } cases[] = {
        {"FILTER FROMSYS x TAG 200:100", "(S538) line 6 section 'DYNROUTINGPOLICY'\r\n  - Invalid DWORD range (start value > end value)"},
        {"FILTER FROMSYS x TAG 1a:2", "(S538) line 6 section 'DYNROUTINGPOLICY'\r\n  - Bad value"},
        {"FILTER FROMSYS x TAG abc", "(S538) line 6 section 'DYNROUTINGPOLICY'\r\n  - Bad range"},
        {"FILTER FROMSYS x TAG 12345678901234567890123:5", "(S538) line 6 section 'DYNROUTINGPOLICY'\r\n  - Invalid DWORD range (should be value:value)"},
        {"FILTER FROMSYS x TAG 99999999999:1", "(S538) line 6 section 'DYNROUTINGPOLICY'\r\n  - Bad value"},
        {"FILTER FROMSYS x METRIC", "(S543) line 6 section 'DYNROUTINGPOLICY'\r\n  - Unexpected end of line"},
        {"FILTER FROMSYS x DESTNET ua", "(S528) line 6 section 'DYNROUTINGPOLICY'\r\n  - Expected 'simple' network object"},
        {"FILTER FROMSYS x DESTNET_EXACTLY ua", "(S530)"},
        {"FILTER FROMSYS x DESTNET nosuch", "(S420)"},
        {"FILTER FROMSYS x NEXTHOP lan", "(S533) line 6 section 'DYNROUTINGPOLICY'\r\n  - Expected IP address"},
        {"FILTER FROMSYS x ROUTETYPE x", "(S548) line 6 section 'DYNROUTINGPOLICY'\r\n  - Expected numerical value"},
        {"FILTER FROMSYS x ROUTERID", "(S553)"},
        {"FILTER FROMSYS x NAME", "(S524)"},
        {"FILTER FROMSYS x DESTIFACE nosuchif", "(S1866)"},
        {"FILTER FROMSYS x XLOG { DEST nobody }", "(S425)"},
        {"FILTER", "(S486) line 6 section 'DYNROUTINGPOLICY'\r\n  - Unexpected end of line"},
        {"FILTER FROM x", "(S567) line 6 section 'DYNROUTINGPOLICY'\r\n  - Unknown parameter"},
        {"FILTER FROMSYS", "(S505)"},
        {"ACTION ADDROUTE t", "(S570) line 6 section 'DYNROUTINGPOLICY'\r\n  - ACTION without a preceding FILTER line\r\n  ACTION ADDROUTE t\r\n  ^^^^^^"},
        {"FILTER FROMSYS x\nACTION", "(S572) line 7"},
        {"FILTER FROMSYS x\nACTION DELETE t", "(S672) line 7 section 'DYNROUTINGPOLICY'\r\n  - Unknown parameter"},
        {"FILTER FROMSYS x\nACTION EXPORT_OSPF", "(S587)"},
        {"FILTER FROMSYS x\nACTION EXPORT_OSPF o SETROUTETYPE 3", "(S597) line 7 section 'DYNROUTINGPOLICY'\r\n  - SETROUTETYPE is only allowed to be 1 or 2"},
        {"FILTER FROMSYS x\nACTION EXPORT_OSPF o SETROUTETYPE", "(S595)"},
        {"FILTER FROMSYS x\nACTION EXPORT_OSPF o SETTAG x", "(S592)"},
        {"FILTER FROMSYS x\nACTION EXPORT_OSPF o OFFSMETRIC", "(S600)"},
        {"FILTER FROMSYS x\nACTION EXPORT_OSPF o LIMITMETRIC 5:4", "(S602)"},
        {"FILTER FROMSYS x\nACTION EXPORT_OSPF o SETFORWARD 1.2.3", "(S604)"},
        {"FILTER FROMSYS x\nACTION ADDROUTE", "(S633)"},
        {"FILTER FROMSYS x\nACTION ADDROUTE t OFFSMETRIC x", "(S645)"},
        {"FILTER FROMSYS x\nACTION ADDROUTE t OFFSMETRICTYPE2", "(S647)"},
        {"FILTER FROMSYS x\nACTION ADDROUTE t LIMITMETRIC x", "(S649)"},
        {"FILTER FROMSYS x\nACTION ADDROUTE t OVERRIDESTATIC maybe", "(S651) line 7 section 'DYNROUTINGPOLICY'\r\n  - Expected boolean expression"},
        {"FILTER FROMSYS x\nACTION ADDROUTE t ALLOWDEFAULT", "(S653)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Parsed parsed = Parse("NETOBJECTS\nlan 10.0.0.0/24\nua 10.1.0.0/24 USERAUTH { admins }\nEND\nDYNROUTINGPOLICY\n" +
                              std::string(c.line) + "\nEND\n");
        EXPECT_EQ(parsed.ok, 0);
        // The CFG ERROR prefix keeps a mere warning from satisfying the check. Rows that give just
        // a number leave the rest of the report open.
        EXPECT_NE(parsed.output.find(std::string("CFG ERROR ") + c.report), std::string::npos) << parsed.output;
    }
}

TEST_F(CfgDynRoutingTest, RoutingAccessListsWarnOncePerParse) {
    for (int parse = 0; parse < 2; ++parse) {
        Parsed parsed = Parse("ROUTINGACCESSLIST\nanything at all\nEND\nROUTINGACCESSLIST\nmore\nEND\n");
        ASSERT_EQ(parsed.ok, 1);
        EXPECT_EQ(parsed.output,
                  "\r\nCfg Warning (S36) line 1 section 'ROUTINGACCESSLIST':\r\n"
                  "  - ROUTINGACCESSLIST is depreciated. Ignoring section\r\n"
                  "  ROUTINGACCESSLIST\r\n");
        Cfg_Cleanup();
    }
}

}  // namespace
