// ARP entries and the ARP accessor pair.
#include <gtest/gtest.h>

#include <string>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"

namespace {

using cfgtest::Parse;

// ARP entries name interfaces, so each test text defines some first, and the parsed entries are
// dropped after each test.
class CfgArpTest : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }
    static cfgtest::Parsed Arp(const std::string& lines) {
        return Parse("IFACES\r\nlan BUILTIN { } 10.0.0.1 10.0.0.255\r\ndmz BUILTIN { } 10.1.0.1 10.1.0.255\r\nEND\r\n"
                     "ARP\r\n" + lines + "END\r\n");
    }
};

TEST_F(CfgArpTest, EntriesOfEveryType) {
    auto parsed = Arp("STATIC lan 10.0.0.5 00-11-22-33-44-AA\r\n"
                      "STAT lan 10.0.0.6\r\n"
                      "PUB lan, dmz 10.0.0.7\r\n"
                      "REM XPUBLSH lan 10.0.0.8 00:11:22:33:44:55\r\n"
                      "ADD dmz 10.1.0.9\r\n"
                      "norm dmz 10.1.0.10\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    ASSERT_EQ(Cfg_GetArpCount(), 6u);
    const struct {
        const char* address;
        const char* iface;
        // Type names come out seven characters wide, so STATIC has a trailing blank. STAT gives
        // the same type as STATIC, and both ADD and norm give Dynamic.
        const char* type;
        // Bytes may be separated by hyphens or colons in the input; they are reported in lower
        // case with hyphens, and a missing address as an empty string.
        const char* mac;
    } want[] = {
        {"10.0.0.5", "lan", "STATIC ", "00-11-22-33-44-aa"}, {"10.0.0.6", "lan", "STATIC ", ""},
        {"10.0.0.7", "lan, dmz", "PUBLISH", ""},             {"10.0.0.8", "lan", "XPUBLSH", "00-11-22-33-44-55"},
        {"10.1.0.9", "dmz", "Dynamic", ""},                  {"10.1.0.10", "dmz", "Dynamic", ""},
    };
    CfgOrigin origin;
    CfgArpRec rec;
    for (uint32_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(Cfg_GetArp(&origin, &rec, i), 1);
        EXPECT_STREQ(rec.address, want[i].address);
        EXPECT_STREQ(rec.iface, want[i].iface);
        EXPECT_STREQ(rec.type, want[i].type);
        EXPECT_STREQ(rec.mac, want[i].mac);
        // Entry 3 is the REM line: it keeps its place and its fields and is only marked disabled.
        EXPECT_EQ(origin.disabled, i == 3 ? 1 : 0);
    }
    EXPECT_EQ(Cfg_GetArp(&origin, &rec, 6), 0);
}

// The fields are read in the order type, interface, address, hardware address, and the cases fail
// at each in turn. STA is refused although STAT is accepted.
TEST_F(CfgArpTest, BadLinesFailWithTheirCheckSite) {
    const struct {
        const char* line;
        int site;
        // Site and message are both needed: an unknown interface and a missing one are reported
        // from the same site, 260, with different messages.
        const char* message;
    } cases[] = {
        {"PROXY lan 10.0.0.5", 253, "Unknown ARP type"},
        {"STA lan 10.0.0.5", 253, "Unknown ARP type"},
        {"STATIC nosuch 10.0.0.7", 260, "Unknown interface name"},
        {"STATIC", 260, "Unexpected end of line"},
        {"XPUBLISH vpn:* 10.0.0.6", 1751, "This interface type is not allowed here"},
        {"STATIC lan", 267, "Unexpected end of line"},
        {"STATIC lan here", 267, "Expected IP address"},
        {"STATIC lan 10.0.0.5 00-11", 276, "Expected hexadecimal ethernet address separated by hyphens (-)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Arp(std::string(c.line) + "\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(c.site) + ") line 6 section 'ARP'\r\n  - " +
                                     c.message),
                  std::string::npos)
            << parsed.output;
        Cfg_Cleanup();
    }
}

}  // namespace
