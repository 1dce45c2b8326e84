// IPPOOL: pools filled from a DHCP server, and their accessor pair.
#include <gtest/gtest.h>

#include <string>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"

namespace {

using cfgtest::Parse;

// Each test parses a small configuration through Pools and reads the result back by index, or
// checks the captured error report. TearDown then empties the parser's state, which outlives the
// fixture object.
class CfgIpPoolsTest : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }
    static cfgtest::Parsed Pools(const std::string& lines) {
        return Parse("IFACES\r\nlan BUILTIN { } 10.0.0.1 10.0.0.255\r\nEND\r\nIPPOOL\r\n" + lines + "END\r\n");
    }
};

TEST_F(CfgIpPoolsTest, PoolsWithTheirParameters) {
    auto parsed = Pools("NAME a LOG DHCP { IFACE lan PBRTABLE MAIN PREFETCH 5 MAXFREE 5 MAXCLIENTS 9 "
                        "MACRANGE 00-11-22-33-44-05-00-11-22-33-44-06 }\r\n"
                        "DHCP { SERVERIP 10.9.0.1, 10.9.0.2 RECVIF lan SENDERIP 10.0.0.1 IPFILTER 10.1.0.0/16 "
                        "SERVERFILTER 10.9.0.0/24 MACRANGE 00:11:22:33:44:AA }\r\n"
                        "REM XLOG { } DHCP { PREFETCH 10 }\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    ASSERT_EQ(Cfg_GetIpPoolCount(), 3u);
    CfgOrigin origin;
    CfgIpPoolRec rec;
    ASSERT_EQ(Cfg_GetIpPool(&origin, &rec, 0), 1);
    EXPECT_STREQ(rec.name, "a");
    EXPECT_EQ(rec.hasIface, 1);
    EXPECT_STREQ(rec.iface, "lan");
    ASSERT_NE(rec.routingTable, nullptr);
    // PBRTABLE MAIN is stored as an empty name, while a pool without PBRTABLE has a null pointer,
    // as the second pool shows. Code reading the record has to keep the two apart.
    EXPECT_STREQ(rec.routingTable, "");
    EXPECT_EQ(rec.prefetch, 5u);
    EXPECT_EQ(rec.maxFree, 5u);
    EXPECT_EQ(rec.maxClients, 9u);
    EXPECT_STREQ(rec.macLow, "00-11-22-33-44-05");
    EXPECT_STREQ(rec.macHigh, "00-11-22-33-44-06");
    EXPECT_EQ(rec.server, nullptr);
    ASSERT_EQ(Cfg_GetIpPool(&origin, &rec, 1), 1);
    EXPECT_STREQ(rec.name, "");
    EXPECT_EQ(rec.hasIface, 0);
    EXPECT_STREQ(rec.server, "10.9.0.1, 10.9.0.2");
    EXPECT_STREQ(rec.recvIface, "lan");
    EXPECT_STREQ(rec.senderIp, "10.0.0.1");
    EXPECT_STREQ(rec.ipFilter, "10.1.0.0/16");
    EXPECT_STREQ(rec.serverFilter, "10.9.0.0/24");
    // A single address is written back in lower case with dashes, whatever separator it had, and
    // serves as both ends of the range.
    EXPECT_STREQ(rec.macLow, "00-11-22-33-44-aa");
    EXPECT_STREQ(rec.macHigh, rec.macLow);
    EXPECT_EQ(rec.routingTable, nullptr);
    ASSERT_EQ(Cfg_GetIpPool(&origin, &rec, 2), 1);
    EXPECT_EQ(origin.disabled, 1);
    EXPECT_STREQ(rec.macLow, "");
    EXPECT_EQ(rec.prefetch, 10u);
}

TEST_F(CfgIpPoolsTest, BadLinesFailWithTheirCheckSite) {
    // The order of words picks the check: SERVERIP followed by IFACE stops at 467, the reverse at
    // 451, with the same message. PREFETCH and MAXFREE work likewise, and equal values pass, as
    // pool a above shows with 5 and 5.
    const struct {
        const char* lines;
        int line;
        int site;
        const char* message;
    } cases[] = {
        {"NAME a DHCP { IFACE lan }\r\nNAME A DHCP { IFACE lan }", 6, 400, "Duplicate IP pool named \"A\""},
        {"DHCP { SERVERIP 10.0.0.1 IFACE lan }", 5, 467, "SERVERIP and IFACE cannot be specified together"},
        {"DHCP { IFACE lan SERVERIP 10.0.0.1 }", 5, 451, "SERVERIP and IFACE cannot be specified together"},
        {"DHCP { SERVERIP 10.0.0.0/24 }", 5, 458, "No ranges allowed (10.0.0.0/24)"},
        {"DHCP { PREFETCH 10 MAXFREE 5 }", 5, 499, "MAXFREE must be larger or equal to PREFETCH"},
        {"DHCP { MAXFREE 5 PREFETCH 10 }", 5, 492, "PREFETCH must be smaller or equal to MAXFREE"},
        {"DHCP { MACRANGE 00-11-22-33-44-06-00-11-22-33-44-05 }", 5, 556, "Bad MAC address range"},
        {"DHCP { MACRANGE xx }", 5, 525, "Bad MAC address range"},
        {"DHCP { IFACE wan }", 5, 469, "Unknown interface name"},
        {"DHCP { PBRTABLE isp }", 5, 477, "Unknown routingtable"},
        {"DHCP { COLOUR red }", 5, 561, "Unknown IPPOOL:DHCP parameter"},
        {"DHCP", 5, 440, "Expected braced section"},
        {"DHCP { }", 5, 442, "Unexpected end of line"},
        {"STATIC { }", 5, 434, "Unknown IPPOOL type"},
        {"NAME", 5, 391, "Unexpected end of line"},
        {"NAME p", 5, 414, "Unexpected end of line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        auto parsed = Pools(std::string(c.lines) + "\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(c.site) + ") line " + std::to_string(c.line) +
                                     " section 'IPPOOL'\r\n  - " + c.message),
                  std::string::npos)
            << parsed.output;
        // TearDown runs once per test, not once per case, so the loop clears the state itself
        // before the next configuration.
        Cfg_Cleanup();
    }
}

}  // namespace
