// HWM sensors and DEVICEMONITOR entries, and their accessor pairs.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"

namespace {

using cfgtest::Parse;

class CfgMonitorsTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves a test early, so sensors and monitors parsed by one test are
    // no longer stored when the next one starts.
    void TearDown() override { Cfg_Cleanup(); }
};

TEST_F(CfgMonitorsTest, SensorsWithTheirLimitsAndEnabledDecision) {
    auto parsed = Parse("HWM\r\n"
                        "SENSOR { TEMP 1 NAME \"cpu\" MIN 10 MAX 70.5 }\r\n"
                        "SENSOR { VOLT 2 }\r\n"
                        "SENSOR { VOLT 2 ENABLE }\r\n"
                        "SENSOR { VOLT 2 MAX 5 DISABLE }\r\n"
                        "SENSOR { FANRPM 65535 MIN 0 MAX 0 }\r\n"
                        "REM SENSOR { GPIO 3 UNIT \"x\" }\r\n"
                        "SENSOR { TEMP 9 STATS FANRPM 4 }\r\n"
                        "END\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_NE(parsed.output.find("(S350) line 7 section 'HWM':\r\n  - The UNIT flag is depricated"),
              std::string::npos)
        << parsed.output;
    EXPECT_NE(parsed.output.find("(S373) line 8"), std::string::npos);
    // Rows follow file order. With neither ENABLE nor DISABLE, limits of 10 and 70.5 give enabled
    // 1, while VOLT 2 alone or MIN 0 MAX 0 gives 0; DISABLE wins over MAX 5. The last row comes
    // from TEMP 9 STATS FANRPM 4: the second type and number replace the first (type 3, number 4,
    // unit RPM), and it counts as enabled without limits.
    const struct {
        const char* name;
        const char* unit;
        uint16_t number, type;
        const char* min;
        const char* max;
        uint32_t enabled;
    } want[] = {
        {"cpu", "C", 1, 1, "10", "70.5", 1}, {"", "V", 2, 2, "", "", 0}, {"", "V", 2, 2, "", "", 1},
        {"", "V", 2, 2, "", "5", 0},         {"", "RPM", 65535, 3, "0", "0", 0}, {"", "", 3, 4, "", "", 0},
        {"", "RPM", 4, 3, "", "", 1},
    };
    ASSERT_EQ(Cfg_GetHwmSensorCount(), std::size(want));
    CfgOrigin origin;
    CfgHwmSensorRec rec;
    for (uint32_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(Cfg_GetHwmSensor(&origin, &rec, i), 1);
        EXPECT_STREQ(rec.name, want[i].name);
        EXPECT_STREQ(rec.unit, want[i].unit);
        EXPECT_EQ(rec.number, want[i].number);
        EXPECT_EQ(rec.type, want[i].type);
        EXPECT_STREQ(rec.min, want[i].min);
        EXPECT_STREQ(rec.max, want[i].max);
        EXPECT_EQ(rec.flags, want[i].enabled);
        // Row 5 is the REM line: it is still parsed, stored and counted, and is told apart by its
        // disabled mark.
        EXPECT_EQ(origin.disabled, i == 5 ? 1 : 0);
    }
    EXPECT_EQ(Cfg_GetHwmSensor(&origin, &rec, uint32_t(std::size(want))), 0);
}

TEST_F(CfgMonitorsTest, BadSensorsFailWithTheirCheckSite) {
    const struct {
        const char* line;
        // The number printed after S in the error header. It ties a failure to one check rather
        // than to its wording: MAX and MIN without a value both end at 354.
        int site;
        const char* message;
    } cases[] = {
        {"SENSOR { FANRPM 65536 }", 333, "Expected numerical 16-bit value"},
        {"SENSOR { NAME \"only\" }", 411, "Bad SENSOR entry, missing <type> <number>"},
        {"SENSOR { ENABLE DISABLE }", 385, "ENABLE and DISABLE can not both be defined"},
        {"SENSOR { TEMP 1 MAX 1.2.3 }", 356, "Not a valid float value \"1.2.3\""},
        {"SENSOR { TEMP 1 MAX 12345678901234567890 }", 356, "Not a valid float value"},
        {"SENSOR { TEMP 1 MAX }", 354, "Unexpected end of line"},
        {"SENSOR { TEMP 1 MIN }", 354, "Unexpected end of line"},
        {"SENSOR { TEMP 1 COLOUR }", 380, "Unknown argument: \"COLOUR\""},
        {"SENSOR TEMP 1", 316, "Expected braced section"},
        {"PROBE { TEMP 1 }", 742, "Unknown argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Parse(std::string("HWM\r\n") + c.line + "\r\nEND\r\n");
        EXPECT_EQ(parsed.ok, 0);
        // An error header has no colon after the section name, unlike the warning header in the
        // test above, so a warning cannot satisfy this search.
        EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(c.site) + ") line 2 section 'HWM'\r\n  - " +
                                     c.message),
                  std::string::npos)
            << parsed.output;
        Cfg_Cleanup();
    }
}

TEST_F(CfgMonitorsTest, DeviceMonitorsNumberedByLine) {
    const std::string longName(70, 'n');
    auto parsed = Parse("DEVICEMONITOR\r\n"
                        "NAME cpu HIGH_THRESHOLD 90\r\n"
                        "SKIPPED whatever\r\n"
                        "NAME mem LOW_THRESHOLD 10 CONTINUOUS yes CONTINUOUS no\r\n"
                        "REM NAME disk MESSAGE_ID 700 SAMPLE_TIME 5 BACKOFF_SECONDS 7 CONTINUOUS on\r\n"
                        "NAME " + longName + "\r\n"
                        "END\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    ASSERT_EQ(Cfg_GetDevMonitorCount(), 4u);
    CfgOrigin origin;
    CfgDevMonitorRec rec;
    ASSERT_EQ(Cfg_GetDevMonitor(&origin, &rec, 0), 1);
    EXPECT_STREQ(rec.name, "cpu");
    EXPECT_EQ(rec.messageId, 1u);
    EXPECT_EQ(rec.messageIdGiven, 0u);
    EXPECT_EQ(rec.flags, 1u);
    EXPECT_EQ(rec.highThreshold, 90u);
    // No SAMPLE_TIME or BACKOFF_SECONDS was written for cpu, so 120 and 60 are the defaults.
    EXPECT_EQ(rec.sampleTime, 120u);
    EXPECT_EQ(rec.backoffSeconds, 60u);
    ASSERT_EQ(Cfg_GetDevMonitor(&origin, &rec, 1), 1);
    EXPECT_EQ(rec.messageId, 3u);
    // CONTINUOUS yes followed by CONTINUOUS no leaves just the low threshold bit: the later word
    // wins.
    EXPECT_EQ(rec.flags, 2u);
    ASSERT_EQ(Cfg_GetDevMonitor(&origin, &rec, 2), 1);
    EXPECT_EQ(origin.disabled, 1);
    EXPECT_EQ(rec.messageId, 700u);
    EXPECT_EQ(rec.messageIdGiven, 1u);
    EXPECT_EQ(rec.flags, 4u | 8u);
    EXPECT_EQ(rec.sampleTime, 5u);
    EXPECT_EQ(rec.backoffSeconds, 7u);
    ASSERT_EQ(Cfg_GetDevMonitor(&origin, &rec, 3), 1);
    // The 70-character name is cut to its first 64 characters instead of being refused.
    EXPECT_EQ(std::string(rec.name), longName.substr(0, 64));
    EXPECT_EQ(rec.messageId, 5u);
    Cfg_Cleanup();

    // std::tuple deduces const char* for the literals whatever their length, so the elements share
    // one type and can stand in a braced list.
    for (const auto& [line, site, message] :
         {std::tuple{"NAME x SAMPLE_TIME soon", 231, "Expected numerical value"},
          std::tuple{"NAME", 208, "Unexpected end of line"},
          std::tuple{"NAME x CONTINUOUS maybe", 240, "Expected boolean expression"},
          std::tuple{"NAME x WINDOW 3", 259, "DEVICEMONITOR failed to initialize due to unknown parameter"}}) {
        SCOPED_TRACE(line);
        auto bad = Parse(std::string("DEVICEMONITOR\r\n") + line + "\r\nEND\r\n");
        EXPECT_EQ(bad.ok, 0);
        EXPECT_NE(bad.output.find("CFG ERROR (S" + std::to_string(site) + ") line 2 section 'DEVICEMONITOR'\r\n  - " +
                                  message),
                  std::string::npos)
            << bad.output;
        Cfg_Cleanup();
    }
}

}  // namespace
