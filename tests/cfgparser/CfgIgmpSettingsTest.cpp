// IGMPSETTINGS: the IGMP parameters of sets of interfaces, defaulting to the SETTINGS values.
#include <gtest/gtest.h>

#include <string>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgIfaceTable.h"

namespace {

using cfgtest::Parse;
using cfgtest::TargetPreset;

// Parses IGMPSETTINGS lines for three interfaces and checks how line options, SETTINGS values and
// built-in defaults combine. Settings builds the whole text, so a test can vary the option lines
// and the global values separately. Results are read from the exported records and, for the link
// from interface to settings, from the interface itself.
class CfgIgmpSettingsTest : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }
    static cfgtest::Parsed Settings(const std::string& lines, const std::string& settings = "") {
        return Parse("SETTINGS\r\n" + settings + "END\r\n"
                     "IFACES\r\nlan BUILTIN { } 10.0.0.1 10.0.0.255\r\ndmz BUILTIN { } 10.1.0.1 10.1.0.255\r\n"
                     "wan BUILTIN { } 10.2.0.1 10.2.0.255\r\nEND\r\n"
                     "IGMPSETTINGS\r\n" + lines + "END\r\n");
    }
};

TEST_F(CfgIgmpSettingsTest, LinesTakeTheSettingsValuesAndTheirOptions) {
    TargetPreset target(8000000, {"MULTICAST"});
    // The version is accepted with a trailing character, so IGMPv2x counts as 2, while lower-case
    // igmpv2 is refused in the test below. STARTUPQUERYINT may equal QUERYINTERVAL, as 200 and 200
    // do here.
    auto parsed = Settings("lan, dmz OPTIONS { ROUTERVERSION IGMPv2x LOWESTCOMPATIBLEVERSION IGMPv1 "
                           "ROBUSTNESSVARIABLE 1 QUERYINTERVAL 200 QUERYRESPONSEINTERVAL 100 STARTUPQUERYINT 200 "
                           "REACTTOOWNQUERIES yes DEFAULTVERSION 2 }\r\n"
                           "REM wan DEFAULTS\r\n",
                           "IGMPQueryInterval 90000\r\nIGMPMaxReqsIf 77\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_NE(parsed.output.find("(S1515) line 11 section 'IGMPSETTINGS':\r\n  - \"DEFAULTVERSION\" is obsolete"),
              std::string::npos)
        << parsed.output;
    // A robustness of 1 only warns, and the value is kept.
    EXPECT_NE(parsed.output.find("(S1580) line 11 section 'IGMPSETTINGS':\r\n  - RobustnessVariable is \"1\""),
              std::string::npos);
    ASSERT_EQ(Cfg_GetIgmpSettingCount(), 2u);
    CfgOrigin origin;
    CfgIgmpSettingRec rec;
    ASSERT_EQ(Cfg_GetIgmpSetting(&origin, &rec, 0), 1);
    EXPECT_STREQ(rec.interfaces, "lan, dmz");
    EXPECT_EQ(rec.routerVersion, 2u);
    EXPECT_EQ(rec.lowestCompatibleVersion, 1u);
    EXPECT_EQ(rec.robustnessVariable, 1u);
    // The line's own 200 wins over the 90000 from SETTINGS.
    EXPECT_EQ(rec.queryInterval, 200u);
    EXPECT_EQ(rec.reactToOwnQueries, 1u);
    // The line does not set this option, so it takes the 77 of IGMPMaxReqsIf.
    EXPECT_EQ(rec.maxRequestsPerSecond, 77u);
    // A line without options takes every value from the settings.
    ASSERT_EQ(Cfg_GetIgmpSetting(&origin, &rec, 1), 1);
    EXPECT_EQ(origin.disabled, 1);
    EXPECT_STREQ(rec.interfaces, "wan");
    EXPECT_EQ(rec.routerVersion, 3u);
    EXPECT_EQ(rec.queryInterval, 90000u);
    // SETTINGS gives no response interval here, so this is the built-in default, as are router
    // version 3 and robustness 2.
    EXPECT_EQ(rec.queryResponseInterval, 10000u);
    EXPECT_EQ(rec.robustnessVariable, 2u);
    // A configured interface points at a settings record of its own. The core interface, which no
    // line names, points at the shared defaults.
    EXPECT_NE(Cfg_FindIface("lan", -1)->igmpSettings, Cfg_DefaultIgmpSettings());
    EXPECT_EQ(Cfg_FindIface("core", -1)->igmpSettings, Cfg_DefaultIgmpSettings());
}

TEST_F(CfgIgmpSettingsTest, BadLinesFailWithTheirCheckSite) {
    const struct {
        const char* lines;
        int line;
        int site;
        const char* message;
    } cases[] = {
        {"lan OPTIONS { }\r\nlan, dmz OPTIONS { }", 10, 1476, "Options for interface lan has allready been configured"},
        {"lan", 9, 1483, "Unexpected end of line"},
        {"lan OPTIONS { ROUTERVERSION igmpv2 }", 9, 1508,
         "IGMP router version must be one of IGMPv1, IGMPv2 or IGMPv3"},
        {"lan OPTIONS { QUERYINTERVAL 100 QUERYRESPONSEINTERVAL 100 }", 9, 1571,
         "QueryInterval 100 MUST be larger than QueryResponseInterval 100"},
        {"lan OPTIONS { QUERYINTERVAL 100 QUERYRESPONSEINTERVAL 50 STARTUPQUERYINT 101 }", 9, 1574,
         "StartupQueryInterval 101 MUST be smaller than QueryInterval 100"},
        {"lan OPTIONS { ROUTERVERSION IGMPv1 LOWESTCOMPATIBLEVERSION IGMPv2 }", 9, 1577,
         "LowestIGMPVersion IGMPv2 MUST be equal to, or smaller than RouterVersion IGMPv1"},
        {"lan OPTIONS { ROBUSTNESSVARIABLE 9 }", 9, 1582,
         "RobustnessVariable 9 MUST be larger than 0 and smaller than 8"},
        {"lan OPTIONS { MAXREQUESTSPERSECOND many }", 9, 1495, "Expected numerical value"},
        {"lan OPTIONS { COLOUR 5 }", 9, 1563, "Unknown OPTION \"COLOUR\""},
        {"lan OPTIONS { REACTTOOWNQUERIES }", 9, 1560, "Unexpected end of line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        auto parsed = Settings(std::string(c.lines) + "\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(c.site) + ") line " + std::to_string(c.line) +
                                     " section 'IGMPSETTINGS'\r\n  - " + c.message),
                  std::string::npos)
            << parsed.output;
        // Without this, the interfaces of one case would still be defined when the next case
        // parses the same IFACES text.
        Cfg_Cleanup();
    }
    // ROBUSTNESSVARIABLE 0 and 8 pass.
    for (const char* value : {"0", "8"}) {
        auto parsed = Settings(std::string("lan OPTIONS { ROBUSTNESSVARIABLE ") + value + " }\r\n");
        EXPECT_EQ(parsed.ok, 1) << parsed.output;
        Cfg_Cleanup();
    }
}

}  // namespace
