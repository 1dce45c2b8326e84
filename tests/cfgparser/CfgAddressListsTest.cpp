// BLACKLIST and WHITELIST entries: addresses, protocols and ports, services and schedules.
#include <gtest/gtest.h>

#include <string>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"

namespace {

using cfgtest::Parse;

// Parse leaves its result in stores outside the fixture, where the Cfg_Get calls read it, so each
// test ends with Cfg_Cleanup to keep its entries out of the next one.
class CfgAddressListsTest : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }
    static constexpr const char* kPrelude =
        "SCHEDULES\r\nOffice TIMESPEC { MON 8-17 }\r\nEND\r\nSERVICES\r\nhttp tcp dest 80\r\nEND\r\n";
};

TEST_F(CfgAddressListsTest, EntriesOfBothListsWithTheirFields) {
    auto parsed = Parse(std::string(kPrelude) +
                        "BLACKLIST\r\n"
                        "IP { 10.0.0.1 }\r\n"
                        "IP { 10.0.0.0/8 TCP 80 } SCHEDULE { NAME office }\r\n"
                        "IP { 10.1.0.0/16 http }\r\n"
                        "SCHEDULE { TIMESPEC { SAT 0-24 } } IP { 10.2.0.1 - 10.2.0.9 ALL }\r\n"
                        "REM IP { 10.3.0.1 TCP 22 } IP { 10.3.0.2 UDP }\r\n"
                        "END\r\n"
                        "WHITELIST\r\nIP { 10.0.0.1 }\r\nEND\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    ASSERT_EQ(Cfg_GetBlacklistCount(), 5u);
    ASSERT_EQ(Cfg_GetWhitelistCount(), 1u);
    CfgOrigin origin;
    CfgListEntryRec rec;
    ASSERT_EQ(Cfg_GetBlacklist(&origin, &rec, 0), 1);
    EXPECT_STREQ(rec.address, "10.0.0.1");
    // A block without a protocol gives 6 and port 0. The entries below give 1 for TCP, 2 for UDP
    // and 7 for a named service, whose name is then in rec.service.
    EXPECT_EQ(rec.protocol, 6);
    EXPECT_EQ(rec.port, 0u);
    EXPECT_STREQ(rec.scheduleName, "");
    EXPECT_EQ(rec.schedule.days[0].count, 0u);
    ASSERT_EQ(Cfg_GetBlacklist(&origin, &rec, 1), 1);
    EXPECT_STREQ(rec.address, "10.0.0.0/8");
    EXPECT_EQ(rec.protocol, 1);
    EXPECT_EQ(rec.port, 80u);
    // The entry asks for office and gets Office: the name is matched in any case and reported as
    // the SCHEDULES section spells it.
    EXPECT_STREQ(rec.scheduleName, "Office");
    // Times are minutes since midnight and days[0] is Monday, so MON 8-17 starts at 8 * 60 = 480.
    EXPECT_EQ(rec.schedule.days[0].ranges[0].start, 480);
    ASSERT_EQ(Cfg_GetBlacklist(&origin, &rec, 2), 1);
    EXPECT_EQ(rec.protocol, 7);
    EXPECT_STREQ(rec.service, "http");
    ASSERT_EQ(Cfg_GetBlacklist(&origin, &rec, 3), 1);
    EXPECT_STREQ(rec.address, "10.2.0.1 - 10.2.0.9");
    // The same rec is filled by each call and held Office after entry 1, so an empty name must be
    // written out, not just left alone.
    EXPECT_STREQ(rec.scheduleName, "");
    EXPECT_EQ(rec.schedule.isInline, 1);
    // days[5] is Saturday, and an end at 24 hours is kept as 24 * 60 = 1440 instead of wrapping to
    // 0.
    EXPECT_EQ(rec.schedule.days[5].ranges[0].end, 1440);
    // A later IP block keeps the port of the earlier one.
    ASSERT_EQ(Cfg_GetBlacklist(&origin, &rec, 4), 1);
    EXPECT_STREQ(rec.address, "10.3.0.2");
    EXPECT_EQ(rec.protocol, 2);
    EXPECT_EQ(rec.port, 22u);
    // A REM line is still parsed and counted; only the origin tells that it is disabled.
    EXPECT_EQ(origin.disabled, 1);
    EXPECT_EQ(Cfg_GetBlacklist(&origin, &rec, 5), 0);
    // The inline schedule joined the schedule store.
    EXPECT_EQ(Cfg_GetScheduleCount(), 2u);
    ASSERT_EQ(Cfg_GetWhitelist(&origin, &rec, 0), 1);
    EXPECT_STREQ(rec.address, "10.0.0.1");
}

TEST_F(CfgAddressListsTest, BadLinesFailWithTheirCheckSite) {
    const struct {
        const char* line;
        // The number in the report's (S...) tag, which tells apart checks that share a message,
        // such as the two for an unknown directive.
        int site;
        const char* message;
    } cases[] = {
        {"IP { 10.0.0.1 ICMP 8 }", 297, "Ports can only be applied to TCP or UDP protocols"},
        {"IP { 10.0.0.1 TCP http }", 292, "Expected numerical value"},
        {"IP { 10.0.0.1 GRE }", 285, "Unknown protocol or service"},
        {"IP { nowhere }", 261, "Expected range name or numeric IP range"},
        {"IP 10.0.0.1", 260, "Expected braced section"},
        {"SCHEDULE { NAME office }", 321, "IP address was not specified"},
        {"IP { 10.0.0.1 } SCHEDULE { NAME later }", 233, "Couldn't find the specified schedule"},
        {"IP { 10.0.0.1 } SCHEDULE { WHEN x }", 249, "Unknown directive"},
        {"IP { 10.0.0.1 } SCHEDULE { }", 225, "Unexpected end of line"},
        {"HOST { 10.0.0.1 }", 314, "Unknown directive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Parse(std::string(kPrelude) + "WHITELIST\r\n" + c.line + "\r\nEND\r\n");
        EXPECT_EQ(parsed.ok, 0);
        // The report is searched for, not compared whole, so other text around it in the output
        // does not matter.
        EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(c.site) + ") line 8 section 'WHITELIST'\r\n  - " +
                                     c.message),
                  std::string::npos)
            << parsed.output;
        Cfg_Cleanup();
    }
}

}  // namespace
