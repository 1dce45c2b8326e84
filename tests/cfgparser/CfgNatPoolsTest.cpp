// NATPOOL: pools of translation addresses and their accessor pair.
#include <gtest/gtest.h>

#include <string>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgNatPools.h"

namespace {

using cfgtest::Parse;

class CfgNatPoolsTest : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }
    static cfgtest::Parsed Pools(const std::string& lines) {
        return Parse("IFACES\r\nlan BUILTIN { } 10.0.0.1 10.0.0.255\r\nEND\r\nNATPOOL\r\n" + lines + "END\r\n");
    }
    static CfgNatPoolRec Rec(uint32_t index) {
        CfgOrigin origin;
        CfgNatPoolRec rec;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a record.
        EXPECT_EQ(Cfg_GetNatPool(&origin, &rec, index), 1);
        return rec;
    }
};

TEST_F(CfgNatPoolsTest, PoolsKeepTheirSourceModeAndLimits) {
    auto parsed = Pools("NAME p1 IPRANGE 192.0.2.10-192.0.2.20 TYPE STATEFUL EXPIRE 300 PROXYARP lan\r\n"
                        "NAME p2 IPRANGE 192.0.2.30 EXPIRE 60 TYPE STATEFUL MAXSTATES 99\r\n"
                        "NAME p3 IPPOOL { NAME dhcppool NUM 4 }\r\n"
                        "NAME num IPPOOL { NAME num NUM 2 other } TYPE FIXED TYPE STATELESS\r\n"
                        "REM NAME p5\r\n"
                        "IPRANGE 192.0.2.40 IPPOOL { NUM 3 }\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    ASSERT_EQ(Cfg_GetNatPoolCount(), 6u);
    CfgNatPoolRec p1 = Rec(0);
    EXPECT_STREQ(p1.name, "p1");
    // 0x40 is set in each pool whose flags are checked here, even in the bare p5, and 0x80 in the
    // two IPPOOL ones. TYPE STATEFUL adds 0x08, which gives 0x48.
    EXPECT_EQ(p1.flags, 0x48);
    EXPECT_EQ(p1.expire, 300);
    // The default, as p1 has no MAXSTATES; p2 shows a written value of 99 taking its place.
    EXPECT_EQ(p1.maxStates, 16368u);
    EXPECT_STREQ(p1.addressRange, "192.0.2.10-192.0.2.20");
    EXPECT_STREQ(p1.proxyArp, "lan");
    // EXPIRE before TYPE warns, and is kept.
    EXPECT_NE(parsed.output.find("(S333) line 6 section 'NATPOOL':\r\n  - EXPIRE setting makes only sense on "
                                 "STATEFUL pool. Ignoring..."),
              std::string::npos)
        << parsed.output;
    CfgNatPoolRec p2 = Rec(1);
    EXPECT_EQ(p2.expire, 60);
    EXPECT_EQ(p2.maxStates, 99u);
    CfgNatPoolRec p3 = Rec(2);
    EXPECT_STREQ(p3.ipPoolName, "dhcppool");
    EXPECT_EQ(p3.count, 4);
    EXPECT_EQ(p3.flags, 0xC0);
    EXPECT_EQ(p3.addressRange, nullptr);
    // This pool's name differs from the NUM keyword just in case, so the word after NAME must be
    // taken as a value. The unknown word other inside the braces is accepted.
    CfgNatPoolRec num = Rec(3);
    EXPECT_STREQ(num.ipPoolName, "num");
    EXPECT_EQ(num.count, 2);
    // 0xC0 as for p3, plus 0x06 after TYPE FIXED and TYPE STATELESS.
    EXPECT_EQ(num.flags, 0xC6);
    CfgNatPoolRec p5 = Rec(4);
    EXPECT_EQ(p5.flags, 0x40);
    EXPECT_EQ(p5.addressRange, nullptr);
    // An IPPOOL block without NAME behind an IPRANGE replaces the range.
    CfgNatPoolRec replaced = Rec(5);
    EXPECT_EQ(replaced.addressRange, nullptr);
    EXPECT_EQ(replaced.count, 3);
    // The lookup ignores case and returns the stored pool itself, not a copy.
    EXPECT_EQ(Cfg_FindNatPool("P2"), Cfg_NatPoolAt(1));
    EXPECT_EQ(Cfg_FindNatPool("p9"), nullptr);
}

TEST_F(CfgNatPoolsTest, BadLinesFailWithTheirCheckSite) {
    // An IPPOOL block behind an IPRANGE fails at 291 when it has a NAME; without one it replaces
    // the range, as the test above shows. NUM 70000 fails because a 16-bit count ends at 65535.
    const struct {
        const char* line;
        int site;
        const char* message;
    } cases[] = {
        {"NAME p IPPOOL { NAME x }", 307, "The number of IP Addresses to retrieve from IPPool must be specified"},
        {"NAME p IPPOOL { }", 283, "Unexpected end of line"},
        {"NAME p IPPOOL", 279, "Expected braced section"},
        {"IPRANGE 1.2.3.4 IPRANGE 1.2.3.5", 269, "Only one IPRANGE or one IPPOOL can be configured per NATPool"},
        {"IPRANGE 1.2.3.4 IPPOOL { NAME x NUM 1 }", 291,
         "Only one IPRANGE or one IPPOOL can be configured per NATPool"},
        {"IPPOOL { NAME x NUM 70000 }", 299, "Expected numerical 16-bit value"},
        {"TYPE SHARED", 327, "NATPool must be of type FIXED|STATELESS|STATEFUL"},
        {"TYPE", 318, "Unexpected end of line"},
        {"NAME", 262, "Unexpected end of line"},
        {"TYPE STATEFUL MAXSTATES x", 348, "Expected numerical value"},
        {"COLOUR red", 353, "Unknown argument"},
        {"PROXYARP nosuch", 1866, "No such interface or interface group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Pools(std::string(c.line) + "\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(c.site) + ") line 5 section 'NATPOOL'\r\n  - " +
                                     c.message),
                  std::string::npos)
            << parsed.output;
        Cfg_Cleanup();
    }
}

}  // namespace
