// REMOTES entries and the remote-management accessor pair.
#include <gtest/gtest.h>

#include <string>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"

namespace {

using cfgtest::Parse;

class CfgRemotesTest : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }
    static cfgtest::Parsed Remotes(const std::string& lines) {
        return Parse("IFACES\r\nlan BUILTIN { } 10.0.0.1 10.0.0.255\r\nEND\r\nREMOTES\r\n" + lines + "END\r\n");
    }
};

TEST_F(CfgRemotesTest, EntriesOfEveryKind) {
    const std::string longCommunity(40, 'c');
    auto parsed = Remotes("CONFIG all 10.0.0.0/24\r\n"
                          "PING LOG all 0.0.0.0/0\r\n"
                          "REM CONSOLE lan 10.0.0.5\r\n"
                          "SNMP lan 10.0.0.0/24 rcomm \"" + longCommunity + "\"\r\n"
                          "SNMP XLOG { } lan 10.0.0.9 RCOMM \"PUBLIC\"\r\n"
                          "DUMMY lan 10.0.0.1\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_NE(parsed.output.find("(S796) line 9 section 'REMOTES':\r\n  - Setting the community string to 'public' "
                                 "is NOT recommended"),
              std::string::npos)
        << parsed.output;
    ASSERT_EQ(Cfg_GetRemoteCount(), 6u);
    CfgOrigin origin;
    CfgRemoteRec rec;
    ASSERT_EQ(Cfg_GetRemote(&origin, &rec, 0), 1);
    EXPECT_STREQ(rec.kind, "Configure");
    EXPECT_STREQ(rec.iface, "all");
    EXPECT_STREQ(rec.network, "10.0.0.0/24");
    EXPECT_EQ(rec.log, 0);
    EXPECT_STREQ(rec.logOptions.severity, "default");
    ASSERT_EQ(Cfg_GetRemote(&origin, &rec, 1), 1);
    EXPECT_STREQ(rec.kind, "UptimePoll");
    EXPECT_EQ(rec.log, 1);
    EXPECT_STREQ(rec.logOptions.severity, "notice");
    EXPECT_STREQ(rec.logOptions.receiver, "all");
    ASSERT_EQ(Cfg_GetRemote(&origin, &rec, 2), 1);
    EXPECT_STREQ(rec.kind, "Console");
    EXPECT_EQ(origin.disabled, 1);
    ASSERT_EQ(Cfg_GetRemote(&origin, &rec, 3), 1);
    EXPECT_STREQ(rec.kind, "SNMP");
    EXPECT_EQ(std::string(rec.community), longCommunity.substr(0, 31));
    ASSERT_EQ(Cfg_GetRemote(&origin, &rec, 4), 1);
    EXPECT_STREQ(rec.community, "PUBLIC");
    EXPECT_EQ(rec.log, 1);
    ASSERT_EQ(Cfg_GetRemote(&origin, &rec, 5), 1);
    EXPECT_STREQ(rec.kind, "???");
}

TEST_F(CfgRemotesTest, BadLinesFailWithTheirCheckSite) {
    const struct {
        const char* line;
        int site;
        const char* message;
    } cases[] = {
        {"CONF all 10.0.0.0/24", 558, "Unknown remote control type"},
        {"PING", 561, "Unexpected end of line"},
        {"SNMP lan 10.0.0.0/24", 785, "Unexpected end of line"},
        {"SNMP lan 10.0.0.0/24 wcomm \"x\"", 801, "Unknown argument to SNMP remote access entry"},
        {"SNMP lan 10.0.0.0/24 rcomm x", 789, "Expected quoted string value"},
        {"SNMP lan 10.0.0.0/24 rcomm \"\"", 792, "No community string specified"},
        {"PING nosuch 10.0.0.0/24", 1866, "No such interface or interface group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Remotes(std::string(c.line) + "\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(c.site) + ") line 5 section 'REMOTES'\r\n  - " +
                                     c.message),
                  std::string::npos)
            << parsed.output;
        Cfg_Cleanup();
    }
}

TEST_F(CfgRemotesTest, CommunitiesAreNeverShownInExcerpts) {
    // Each planted community sits on a line that draws a warning or an error (before or after
    // the community is read), so its excerpt is printed; a misspelt keyword and an unquoted
    // value are masked as well.
    const struct {
        const char* line;
        int ok;
        const char* shown;
        const char* secret;
    } cases[] = {
        {"SNMP lan 10.0.0.0/24 rcomm \"Public\"", 1, "rcomm \"******\"", "Public"},
        {"SNMP LOG lan 10.0.0.9 RCOMM \"PUBLIC\" ", 1, "RCOMM \"******\"", "PUBLIC"},
        {"SNMP nosuch 10.0.0.0/24 rcomm \"Planted1 x\"", 0, "rcomm \"**********\"", "Planted1"},
        {"SNMP lan 10.0.0.0/24 rcomm Planted2", 0, "rcomm ********", "Planted2"},
        {"SNMP lan 10.0.0.0/24 rcom \"Planted3\"", 0, "  SNMP ", "Planted3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Remotes(std::string(c.line) + "\r\n");
        EXPECT_EQ(parsed.ok, c.ok) << parsed.output;
        EXPECT_NE(parsed.output.find(" line 5 section 'REMOTES'"), std::string::npos) << parsed.output;
        EXPECT_NE(parsed.output.find(c.shown), std::string::npos) << parsed.output;
        EXPECT_EQ(parsed.output.find(c.secret), std::string::npos) << parsed.output;
        Cfg_Cleanup();
    }
}

}  // namespace
