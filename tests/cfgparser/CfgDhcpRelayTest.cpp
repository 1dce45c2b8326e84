// DHCPRELAY rules and the DHCP relay accessor pair.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "tests/support/TestSupport.h"

namespace {

using cfgtest::Parse;

class CfgDhcpRelayTest : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }
    // Line 6 is the first relay line.
    static cfgtest::Parsed Relays(const std::string& lines, const std::string& before = "") {
        return Parse("IFACES\r\nlan BUILTIN { } 10.0.0.1 10.0.0.255\r\ndmz BUILTIN { } 10.0.1.1 10.0.1.255\r\nEND\r\n" +
                     before + "DHCPRELAY\r\n" + lines + "END\r\n");
    }
};

TEST_F(CfgDhcpRelayTest, RelayIgnoreAndBootpForwardLines) {
    auto parsed = Relays("RELAY lan * 10.0.0.10 10.1.0.0/16\r\n"
                         "IGNORE dmz *\r\n"
                         "NAME r1 RELAY LOG lan * 10.0.0.10, 10.0.0.11 10.1.0.0/16 OPTIONS { AGENTIP SEND "
                         "MAXPERIFACE 5 }\r\n"
                         "REM BOOTPFWD XLOG { } lan, dmz * 10.0.0.10-10.0.0.12 0.0.0.0/0 OPTIONS { ALLOWNULLOFFERS yes "
                         "AGENTIP recv }\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    ASSERT_EQ(Cfg_GetDhcpRelayCount(), 4u);
    CfgOrigin origin;
    CfgDhcpRelayRec rec;
    ASSERT_EQ(Cfg_GetDhcpRelay(&origin, &rec, 0), 1);
    EXPECT_STREQ(rec.name, "");
    EXPECT_EQ(rec.action, 1);
    EXPECT_STREQ(rec.srcIface, "lan");
    EXPECT_STREQ(rec.servers, "10.0.0.10");
    EXPECT_STREQ(rec.offerFilter, "10.1.0.0/16");
    EXPECT_STREQ(rec.logOptions.severity, "default");
    EXPECT_STREQ(rec.logOptions.receiver, "");
    EXPECT_EQ(rec.addRoute, 0);
    EXPECT_EQ(rec.routingTable, nullptr);
    EXPECT_EQ(rec.agentIp, 0);
    EXPECT_EQ(origin.line, 6);

    ASSERT_EQ(Cfg_GetDhcpRelay(&origin, &rec, 1), 1);
    EXPECT_EQ(rec.action, 0);
    EXPECT_STREQ(rec.srcIface, "dmz");
    EXPECT_STREQ(rec.servers, "");
    EXPECT_STREQ(rec.offerFilter, "");

    ASSERT_EQ(Cfg_GetDhcpRelay(&origin, &rec, 2), 1);
    EXPECT_STREQ(rec.name, "r1");
    EXPECT_STREQ(rec.servers, "10.0.0.10, 10.0.0.11");
    EXPECT_STREQ(rec.logOptions.receiver, "all");
    EXPECT_EQ(rec.agentIp, 1);
    EXPECT_EQ(rec.maxPerIface, 5u);

    ASSERT_EQ(Cfg_GetDhcpRelay(&origin, &rec, 3), 1);
    EXPECT_EQ(rec.action, 2);
    EXPECT_STREQ(rec.srcIface, "lan, dmz");
    EXPECT_EQ(rec.allowNullOffers, 1);
    EXPECT_EQ(rec.agentIp, 0);
    EXPECT_EQ(origin.disabled, 1);

    std::memset(&rec, 0x5A, sizeof rec);
    EXPECT_EQ(Cfg_GetDhcpRelay(&origin, &rec, 4), 0);
    EXPECT_EQ(rec.name[0], 0x5A);  // the index is tested before anything is zeroed
}

TEST_F(CfgDhcpRelayTest, AddRouteBlock) {
    auto parsed = Relays("RELAY lan * 10.0.0.10 10.1.0.0/16 ADDROUTE { LOCALIP 10.0.0.1 GW 10.0.0.254 PROXYARP dmz }\r\n"
                         "RELAY lan * 10.0.0.10 10.1.0.0/16 ADDROUTE { PBRTABLE isp }\r\n"
                         "BOOTPFWD lan * 10.0.0.10 10.1.0.0/16 ADDROUTE { GW 10.0.0.1 junk }\r\n",
                         "ROUTES\r\nPBRTABLE isp\r\nEND\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_NE(parsed.output.find("(S444) line 11 section 'DHCPRELAY':\r\n  - ADDROUTE is only useful on RELAY rules"),
              std::string::npos)
        << parsed.output;
    CfgOrigin origin;
    CfgDhcpRelayRec rec;
    ASSERT_EQ(Cfg_GetDhcpRelay(&origin, &rec, 0), 1);
    EXPECT_EQ(rec.addRoute, 1);
    EXPECT_STREQ(rec.localIp, "10.0.0.1");
    EXPECT_STREQ(rec.gateway, "10.0.0.254");
    EXPECT_STREQ(rec.proxyArp, "dmz");
    EXPECT_EQ(rec.routingTable, nullptr);  // the main table
    ASSERT_EQ(Cfg_GetDhcpRelay(&origin, &rec, 1), 1);
    ASSERT_NE(rec.routingTable, nullptr);
    EXPECT_STREQ(rec.routingTable, "isp");
    ASSERT_EQ(Cfg_GetDhcpRelay(&origin, &rec, 2), 1);
    EXPECT_EQ(rec.addRoute, 1);
    EXPECT_STREQ(rec.gateway, "");  // the block was skipped
}

TEST_F(CfgDhcpRelayTest, MoreThanThreeServersFailBeforeAnythingIsExpanded) {
    const struct {
        const char* servers;
        int site;  // 0: accepted
    } cases[] = {
        {"10.0.0.10-10.0.0.12", 0},
        {"10.0.0.10-10.0.0.13", 357},
        {"10.0.0.8/30", 357},
        {"10.0.0.8/31, 10.0.0.1", 0},
        {"10.0.0.8/31, 10.0.0.1-10.0.0.2", 379},
        {"10.0.0.1, 10.0.0.2, 10.0.0.3, 10.0.0.4", 379},
        {"0.0.0.0/0", 357},
        {"255.255.255.255", 0},
        {"0.0.0.0/1, 128.0.0.0/1", 379},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.servers);
        auto parsed = Relays(std::string("RELAY lan * ") + c.servers + " 0.0.0.0/0\r\n");
        EXPECT_EQ(parsed.ok, c.site == 0 ? 1 : 0) << parsed.output;
        if (c.site) {
            EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(c.site) +
                                         ") line 6 section 'DHCPRELAY'\r\n  - Netobject may max contain 3 objects"),
                      std::string::npos)
                << parsed.output;
        }
        Cfg_Cleanup();
    }
}

TEST_F(CfgDhcpRelayTest, BadLinesFailWithTheirCheckSite) {
    const struct {
        const char* line;
        int site;
        const char* message;
    } cases[] = {
        {"NAME", 283, "Unexpected end of line"},
        {"NAME r1", 285, "Unexpected end of line"},
        {"FORWARD lan * 10.0.0.10 0.0.0.0/0", 302, "Unknown DHCPRELAY action"},
        {"NAME r1 relays lan *", 302, "Unknown DHCPRELAY action"},
        {"RELAY", 304, "Unexpected end of line"},
        {"RELAY LOG", 316, "Unexpected end of line"},
        {"RELAY XLOG { }", 323, "Unexpected end of line"},
        {"RELAY lan", 331, "Unexpected end of line"},
        {"RELAY lan 0.0.0.0/0 10.0.0.10 x", 335, "Expected '*'. (unimplemented MAC filter)"},
        {"IGNORE lan 00-11-22-33-44-55", 335, "Expected '*'. (unimplemented MAC filter)"},
        {"RELAY lan * 10.0.0.10 0.0.0.0/0 ADDROUTE GW 10.0.0.1", 415, "Expected braced section"},
        {"RELAY lan * 10.0.0.10 0.0.0.0/0 ADDROUTE { LOCALIP }", 422, "Unexpected end of line"},
        {"RELAY lan * 10.0.0.10 0.0.0.0/0 ADDROUTE { GW 10.0.0.x }", 424, "Expected IP address"},
        {"RELAY lan * 10.0.0.10 0.0.0.0/0 ADDROUTE { PBRTABLE }", 434, "Unexpected end of line"},
        {"RELAY lan * 10.0.0.10 0.0.0.0/0 ADDROUTE { PBRTABLE main }", 437, "Unknown routingtable \"main\""},
        {"RELAY lan * 10.0.0.10 0.0.0.0/0 ADDROUTE { METRIC 5 }", 440, "Unknown DHCPRELAY:ADDROUTE argument"},
        {"RELAY lan * 10.0.0.10 0.0.0.0/0 OPTIONS AGENTIP SEND", 452, "Expected braced section"},
        {"RELAY lan * 10.0.0.10 0.0.0.0/0 OPTIONS { MAXPERIFACE many }", 458, "Expected numerical value"},
        {"RELAY lan * 10.0.0.10 0.0.0.0/0 OPTIONS { AGENTIP }", 463, "Unexpected end of line"},
        {"RELAY lan * 10.0.0.10 0.0.0.0/0 OPTIONS { AGENTIP BOTH }", 469,
         "Unknown argument to DHCPRELAY:OPTIONS 'AGENTIP' setting"},
        {"RELAY lan * 10.0.0.10 0.0.0.0/0 OPTIONS { ALLOWNULLOFFERS maybe }", 473, "Expected boolean expression"},
        {"RELAY lan * 10.0.0.10 0.0.0.0/0 OPTIONS { TIMEOUT 5 }", 476, "Unknown DHCPRELAY:OPTIONS setting"},
        {"RELAY lan * 10.0.0.10 0.0.0.0/0 EXTRA", 481, "Unknown DHCPRELAY argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Relays(std::string(c.line) + "\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(c.site) + ") line 6 section 'DHCPRELAY'\r\n  - " +
                                     c.message),
                  std::string::npos)
            << parsed.output;
        Cfg_Cleanup();
    }
}

std::string Dotted(uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) +
           "." + std::to_string(a & 255);
}

// Generated server expressions counted by python3's ipaddress: more than three addresses
// fail with S357 for one part and S379 for a list, at most three are stored.
TEST_F(CfgDhcpRelayTest, ServerCountsAgreeWithPython) {
    std::mt19937 rng(29);
    std::vector<std::string> expressions;
    std::vector<int> partCounts;
    std::string input;
    for (int i = 0; i < 200; ++i) {
        int parts = 1 + int(rng() % 3);
        std::string text;
        uint32_t block = 0x0A000000u | ((rng() % 64) << 16);
        for (int p = 0; p < parts; ++p) {
            block += 0x200u * (1 + rng() % 4);  // separated /24 blocks, ascending
            if (!text.empty()) text += ", ";
            if (rng() % 2) {
                uint32_t first = block + rng() % 100;
                text += Dotted(first) + " - " + Dotted(first + rng() % 4);
            } else {
                text += Dotted(block) + "/" + std::to_string(30 + rng() % 3);
            }
        }
        expressions.push_back(text);
        partCounts.push_back(parts);
        input += text + "\n";
    }
    auto peer = fltest::RunPython(
        "import sys, ipaddress\n"
        "for line in sys.stdin:\n"
        "    n = 0\n"
        "    for part in line.strip().split(', '):\n"
        "        if '/' in part:\n"
        "            n += ipaddress.ip_network(part).num_addresses\n"
        "        else:\n"
        "            ends = [int(ipaddress.IPv4Address(e)) for e in part.split(' - ')]\n"
        "            n += ends[-1] - ends[0] + 1\n"
        "    print(n)\n",
        {}, input);
    ASSERT_EQ(peer.exitCode, 0) << peer.err;
    std::istringstream answers(peer.out);
    int refused = 0;
    for (size_t i = 0; i < expressions.size(); ++i) {
        int count = 0;
        answers >> count;
        SCOPED_TRACE(expressions[i]);
        auto parsed = Relays("RELAY lan * " + expressions[i] + " 10.0.0.0/8\r\n");
        if (count > 3) {
            ++refused;
            EXPECT_EQ(parsed.ok, 0);
            const char* site = partCounts[i] == 1 ? "(S357)" : "(S379)";
            EXPECT_NE(parsed.output.find(std::string("CFG ERROR ") + site), std::string::npos) << parsed.output;
        } else {
            EXPECT_EQ(parsed.ok, 1) << parsed.output;
            EXPECT_EQ(Cfg_GetDhcpRelayCount(), 1u);
        }
        Cfg_Cleanup();
    }
    EXPECT_GT(refused, 40);
    EXPECT_LT(refused, 180);
}

TEST_F(CfgDhcpRelayTest, MaxPerIfaceOnOtherActionsIsKeptWithAWarning) {
    auto parsed = Relays("BOOTPFWD lan * 10.0.0.10 0.0.0.0/0 OPTIONS { MAXPERIFACE 7 }\r\n"
                         "RELAY lan * 10.0.0.10 0.0.0.0/0 OPTIONS { MAXPERIFACE 8 }\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_NE(parsed.output.find("(S459) line 6 section 'DHCPRELAY':\r\n  - MAXPERIFACE is only useful on RELAY rules"),
              std::string::npos)
        << parsed.output;
    EXPECT_EQ(parsed.output.find("line 7 section 'DHCPRELAY'"), std::string::npos) << parsed.output;
    CfgOrigin origin;
    CfgDhcpRelayRec rec;
    ASSERT_EQ(Cfg_GetDhcpRelay(&origin, &rec, 0), 1);
    EXPECT_EQ(rec.maxPerIface, 7u);
}

}  // namespace
