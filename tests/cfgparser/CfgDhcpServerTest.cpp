// DHCPSERVERPOOL and DHCPSERVER: pools with static hosts, server rows with their options and
// custom option bytes, and the DHCP server accessor pair.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgSections.h"
#include "tests/support/TestSupport.h"

namespace {

using cfgtest::Parse;

constexpr const char* kIfaces = "IFACES\r\nlan BUILTIN { } 192.168.1.1 192.168.1.255\r\nEND\r\n";

class CfgDhcpServerTest : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }
    // Line 5 is the first server line when `before` is empty.
    static cfgtest::Parsed Servers(const std::string& lines, const std::string& before = "") {
        return Parse(kIfaces + before + "DHCPSERVER\r\n" + lines + "END\r\n");
    }
    static std::vector<uint8_t> Bytes(const CfgDhcpCustomOption* option) {
        return std::vector<uint8_t>(option->value, option->value + option->length);
    }
};

TEST_F(CfgDhcpServerTest, ServerRowsWithTheirOptions) {
    auto parsed = Servers(
        "lan 192.168.1.100-192.168.1.200 255.255.255.0 OPTIONS { LEASETIME 86400 }\r\n"
        "NAME s2 lan 192.168.1.100 255.255.255.0 LOG OPTIONS { LEASETIME 600 GW 192.168.1.1 DNS1 10.0.0.53 "
        "DNS2 10.0.0.54 NBNS1 10.0.0.55 NBNS2 10.0.0.56 NEXTSERVER 10.0.0.57 DOMAIN example.net "
        "TFTPSERVER \"tftp.example.net\" BOOTFILE \"pxe.0\" }\r\n"
        "REM lan 192.168.1.100 255.255.255.0 OPTIONS { LEASETIME 30 } LOG\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    ASSERT_EQ(Cfg_GetDhcpServerCount(), 3u);
    uint32_t renewal = 0, rebinding = 0;
    ASSERT_EQ(Cfg_DhcpServerTimes(0, &renewal, &rebinding), 1);
    EXPECT_EQ(renewal, 43200u);
    EXPECT_EQ(rebinding, 75600u);
    ASSERT_EQ(Cfg_DhcpServerTimes(2, &renewal, &rebinding), 1);
    EXPECT_EQ(renewal, 15u);
    EXPECT_EQ(rebinding, 27u);  // 30 - 30 / 8

    CfgOrigin origin;
    CfgDhcpServerRec rec;
    ASSERT_EQ(Cfg_GetDhcpServer(&origin, &rec, 0), 1);
    EXPECT_STREQ(rec.name, "");
    EXPECT_STREQ(rec.iface, "lan");
    EXPECT_STREQ(rec.network, "192.168.1.100-192.168.1.200");
    EXPECT_STREQ(rec.netmask, "255.255.255.0");
    EXPECT_EQ(rec.leaseTime, 86400u);
    EXPECT_STREQ(rec.logOptions.severity, "default");
    EXPECT_EQ(rec.customOptions, nullptr);
    EXPECT_EQ(rec.pool, nullptr);
    EXPECT_EQ(origin.line, 5);
    EXPECT_STREQ(rec.domain, "");
    EXPECT_STREQ(rec.tftpServer, "");
    EXPECT_STREQ(rec.bootFile, "");

    ASSERT_EQ(Cfg_GetDhcpServer(&origin, &rec, 1), 1);
    EXPECT_STREQ(rec.name, "s2");
    EXPECT_STREQ(rec.logOptions.receiver, "all");
    EXPECT_STREQ(rec.gateway, "192.168.1.1");
    EXPECT_STREQ(rec.dns1, "10.0.0.53");
    EXPECT_STREQ(rec.dns2, "10.0.0.54");
    EXPECT_STREQ(rec.nbns1, "10.0.0.55");
    EXPECT_STREQ(rec.nbns2, "10.0.0.56");
    EXPECT_STREQ(rec.nextServer, "10.0.0.57");
    EXPECT_STREQ(rec.domain, "example.net");
    EXPECT_STREQ(rec.tftpServer, "tftp.example.net");
    EXPECT_STREQ(rec.bootFile, "pxe.0");

    ASSERT_EQ(Cfg_GetDhcpServer(&origin, &rec, 2), 1);
    EXPECT_STREQ(rec.logOptions.receiver, "all");  // LOG behind OPTIONS counts as well
    EXPECT_EQ(origin.disabled, 1);

    std::memset(&rec, 0x5A, sizeof rec);
    EXPECT_EQ(Cfg_GetDhcpServer(&origin, &rec, 3), 0);
    EXPECT_EQ(rec.name[0], 0x5A);
}

// The domain, TFTP server and boot file keep their first 254 characters.
TEST_F(CfgDhcpServerTest, OptionTextsKeepTheirFirst254Characters) {
    const std::string longText(300, 'd');
    auto parsed = Servers("lan 192.168.1.100 255.255.255.0 OPTIONS { LEASETIME 600 DOMAIN " + longText +
                          " TFTPSERVER \"" + longText + "\" BOOTFILE \"" + std::string(254, 'b') + "\" }\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    CfgOrigin origin;
    CfgDhcpServerRec rec;
    ASSERT_EQ(Cfg_GetDhcpServer(&origin, &rec, 0), 1);
    EXPECT_EQ(std::string(rec.domain), std::string(254, 'd'));
    EXPECT_EQ(std::string(rec.tftpServer), std::string(254, 'd'));
    EXPECT_EQ(std::string(rec.bootFile), std::string(254, 'b'));
}

TEST_F(CfgDhcpServerTest, CustomOptionBytes) {
    const struct {
        const char* block;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"CODE 66 TYPE STRING PARAM \"abcde\"", {'a', 'b', 'c', 'd', 'e'}},
        {"code 42 type uint16list param 1,2,300", {0x00, 0x01, 0x00, 0x02, 0x01, 0x2C}},
        {"CODE 1 TYPE UINT8 PARAM 255", {0xFF}},
        {"CODE 1 TYPE UINT8LIST PARAM 0,7", {0x00, 0x07}},
        {"CODE 1 TYPE UINT8LIST PARAM 0, 7 ,9", {0x00, 0x07, 0x09}},
        {"CODE 3 TYPE UINT16LIST PARAM 1 , 2", {0x00, 0x01, 0x00, 0x02}},
        {"CODE 2 TYPE UINT16 PARAM 65535", {0xFF, 0xFF}},
        {"CODE 3 TYPE UINT32 PARAM 4294967295", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"CODE 4 TYPE UINT32LIST PARAM 16909060,5", {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x05}},
        {"CODE 6 TYPE IP4LIST PARAM 10.0.0.1, 10.0.0.2", {10, 0, 0, 1, 10, 0, 0, 2}},
        {"CODE 6 TYPE IP4 PARAM 10.0.0.254/31", {10, 0, 0, 254, 10, 0, 0, 255}},
        {"CODE 7 TYPE BINARY PARAM \"0a Ff 1 2\"", {0x0A, 0xFF, 0x12}},
        {"CODE 8 TYPE STRING PARAM \"\"", {}},
        {"PARAM \"x\" CODE 9 TYPE STRING PARAM \"yz\"", {}},  // PARAM before TYPE: refused below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        auto parsed =
            Servers(std::string("lan 192.168.1.100 255.255.255.0 OPTIONS { LEASETIME 600 CUSTOM { ") + c.block + " } }\r\n");
        if (std::strncmp(c.block, "PARAM", 5) == 0) {
            EXPECT_EQ(parsed.ok, 0);
            EXPECT_NE(parsed.output.find("(S777)"), std::string::npos) << parsed.output;
            Cfg_Cleanup();
            continue;
        }
        ASSERT_EQ(parsed.ok, 1) << parsed.output;
        CfgOrigin origin;
        CfgDhcpServerRec rec;
        ASSERT_EQ(Cfg_GetDhcpServer(&origin, &rec, 0), 1);
        ASSERT_NE(rec.customOptions, nullptr);
        EXPECT_EQ(Bytes(rec.customOptions), c.bytes);
        EXPECT_EQ(rec.customOptions->next, nullptr);
        Cfg_Cleanup();
    }
}

TEST_F(CfgDhcpServerTest, CustomOptionsRunNewestFirst) {
    auto parsed = Servers("lan 192.168.1.100 255.255.255.0 OPTIONS { LEASETIME 600 CUSTOM { CODE 1 TYPE UINT8 PARAM 1 } "
                          "CUSTOM { CODE 2 TYPE UINT8 PARAM 2 } }\r\n"
                          "lan 192.168.1.101 255.255.255.0 OPTIONS { LEASETIME 600 CUSTOM { CODE 1 TYPE UINT8 PARAM 3 } }\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    CfgOrigin origin;
    CfgDhcpServerRec rec;
    ASSERT_EQ(Cfg_GetDhcpServer(&origin, &rec, 0), 1);
    ASSERT_NE(rec.customOptions, nullptr);
    EXPECT_EQ(rec.customOptions->code, 2);
    ASSERT_NE(rec.customOptions->next, nullptr);
    EXPECT_EQ(rec.customOptions->next->code, 1);
    EXPECT_EQ(rec.customOptions->next->next, nullptr);
    ASSERT_EQ(Cfg_GetDhcpServer(&origin, &rec, 1), 1);
    ASSERT_NE(rec.customOptions, nullptr);
    EXPECT_EQ(rec.customOptions->code, 1);  // codes are unique per row only
    EXPECT_EQ(rec.customOptions->next, nullptr);
}

TEST_F(CfgDhcpServerTest, BadServerLinesFailWithTheirCheckSite) {
    const std::string head = "lan 192.168.1.100 255.255.255.0 ";
    const struct {
        std::string line;
        int site;
        const char* message;
    } cases[] = {
        {"NAME", 636, "Unexpected end of line"},
        {"lan lan-nosuch", 420, "Unknown symbolic netobject name"},
        {"lan 192.168.1.100", 662, "Unexpected end of line"},
        {"lan 192.168.1.100 255.255.255.x", 662, "Expected IP address"},
        {"lan 192.168.1.100 255.0.255.0 OPTIONS { LEASETIME 600 }", 664, "Invalid netmask"},
        {"lan 192.168.1.100-192.168.2.5 255.255.255.0 OPTIONS { LEASETIME 600 }", 667,
         "Invalid netmask (255.255.255.0) for network: 192.168.1.100 - 192.168.2.5"},
        {"lan 192.168.1.5, 192.168.2.0/24 255.255.255.0 OPTIONS { LEASETIME 600 }", 667,
         "Invalid netmask (255.255.255.0) for network: 192.168.2.0/24"},
        {head, 669, "Unexpected end of line"},
        {head + "POOL", 972, "Unexpected end of line"},
        {head + "POOL nosuch OPTIONS { LEASETIME 600 }", 985, "Unknown pool"},
        {head + "OPTIONS LEASETIME 600", 683, "Expected braced section"},
        {head + "OPTIONS { GW }", 689, "Unexpected end of line"},
        {head + "OPTIONS { NBNS2 nowhere }", 699, "Expected IP address"},
        {head + "OPTIONS { LEASETIME }", 704, "Unexpected end of line"},
        {head + "OPTIONS { LEASETIME 1h }", 704, "Expected numerical value"},
        {head + "OPTIONS { LEASETIME 20 }", 705, "LEASETIME must be at least 30 seconds"},
        {head + "OPTIONS { LEASETIME 600 DOMAIN }", 711, "Unexpected end of line"},
        {head + "OPTIONS { LEASETIME 600 TFTPSERVER tftp }", 714, "Expected quoted string value"},
        {head + "OPTIONS { LEASETIME 600 BOOTFILE pxe }", 719, "Expected quoted string value"},
        {head + "OPTIONS { LEASETIME 600 CUSTOM CODE }", 727, "Expected braced section"},
        {head + "OPTIONS { LEASETIME 600 WINS 10.0.0.1 }", 949, "Unknown DHCPSERVER:OPTIONS setting"},
        {head + "OPTIONS { LEASETIME 600 } EXTRA", 989, "Unknown DHCPSERVER argument"},
        {head + "LOG", 994, "OPTIONS:LEASETIME must be specified"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Servers(c.line + "\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(c.site) + ") line 5 section 'DHCPSERVER'\r\n  - " +
                                     c.message),
                  std::string::npos)
            << parsed.output;
        Cfg_Cleanup();
    }
}

TEST_F(CfgDhcpServerTest, BadCustomBlocksFailWithTheirCheckSite) {
    const struct {
        const char* block;
        int site;
        const char* message;
    } cases[] = {
        {"CODE", 743, "Unexpected end of line"},
        {"CODE x", 743, "Expected numerical value"},
        {"CODE 0", 745, "CODE must be within the range 1->255"},
        {"CODE 256", 745, "CODE must be within the range 1->255"},
        {"CODE 5 TYPE", 753, "Unexpected end of line"},
        {"CODE 5 TYPE UINT64", 766, "Unknown type"},
        {"CODE 5 PARAM 5 TYPE UINT8", 777, "TYPE unspecified"},
        {"CODE 5 TYPE UINT8 PARAM x", 791, "Bad PARAM value string"},
        {"CODE 5 TYPE UINT8 PARAM", 791, "Bad PARAM value string"},
        {"CODE 5 TYPE UINT8LIST PARAM 1, x", 791, "Bad PARAM value string"},
        {"CODE 5 TYPE UINT8LIST PARAM 1,2x", 791, "Bad PARAM value string"},
        {"CODE 5 TYPE UINT8 PARAM 1-3", 804, "Ranges of values are not supported"},
        {"CODE 5 TYPE UINT8 PARAM 256", 807, "Value out of range"},
        {"CODE 5 TYPE UINT16LIST PARAM 1,65536", 807, "Value out of range"},
        {"CODE 5 TYPE IP4 PARAM web-users", 420, "Unknown symbolic netobject name"},
        {"CODE 5 TYPE IP4LIST PARAM 10.0.0.0/24", 946, "PARAM may not exceed 255 bytes"},
        {"CODE 5 TYPE IP4LIST PARAM 0.0.0.0/0", 946, "PARAM may not exceed 255 bytes"},
        {"CODE 5 TYPE STRING PARAM abc", 878, "Expected quoted string value"},
        {"CODE 5 TYPE BINARY PARAM 0a0b", 896, "Expected quoted string value"},
        {"CODE 5 TYPE BINARY PARAM \"0a 0b 1\"", 907, "Bad binary string (char count is not even)"},
        {"CODE 5 TYPE BINARY PARAM \"0g\"", 922, "Bad binary string (invalid char)"},
        {"CODE 5 TYPE UINT8 PARAM 1 VALUE 2", 939, "Unknown DHCPSERVER:OPTIONS:CUSTOM parameter"},
        {"TYPE UINT8 PARAM 1", 943, "CODE unspecified"},
        {"CODE 5", 944, "TYPE unspecified"},
        {"CODE 5 TYPE UINT8", 945, "PARAM unspecified"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        auto parsed = Servers(std::string("lan 192.168.1.100 255.255.255.0 OPTIONS { LEASETIME 600 CUSTOM { ") + c.block +
                              " } }\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(c.site) + ") line 5 section 'DHCPSERVER'\r\n  - " +
                                     c.message),
                  std::string::npos)
            << parsed.output;
        Cfg_Cleanup();
    }
    auto parsed = Servers("lan 192.168.1.100 255.255.255.0 OPTIONS { LEASETIME 600 CUSTOM { CODE 5 TYPE UINT8 PARAM 1 } "
                          "CUSTOM { CODE 5 TYPE UINT8 PARAM 2 } }\r\n");
    EXPECT_EQ(parsed.ok, 0);
    EXPECT_NE(parsed.output.find("(S749) line 5 section 'DHCPSERVER'\r\n  - CUSTOM option with this CODE already exists"),
              std::string::npos)
        << parsed.output;
}

TEST_F(CfgDhcpServerTest, LongStringAndBinaryDataFailAtTheEndOfTheBlock) {
    const std::string text256(256, 'x');
    std::string hex256;
    for (int i = 0; i < 256; ++i) hex256 += "ab";
    for (const std::string& param : {"STRING PARAM \"" + text256 + "\"", "BINARY PARAM \"" + hex256 + "\""}) {
        auto parsed = Servers("lan 192.168.1.100 255.255.255.0 OPTIONS { LEASETIME 600 CUSTOM { CODE 5 TYPE " + param +
                              " } }\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("(S946) line 5 section 'DHCPSERVER'\r\n  - PARAM may not exceed 255 bytes"),
                  std::string::npos)
            << parsed.output;
        Cfg_Cleanup();
    }
    auto parsed = Servers("lan 192.168.1.100 255.255.255.0 OPTIONS { LEASETIME 600 CUSTOM { CODE 5 TYPE STRING PARAM \"" +
                          std::string(255, 'y') + "\" } }\r\n");
    EXPECT_EQ(parsed.ok, 1) << parsed.output;
}

std::string Hex(const CfgDhcpCustomOption* option) {
    static const char* const kDigits = "0123456789abcdef";
    std::string out;
    for (uint32_t i = 0; i < option->length; ++i) {
        out += kDigits[option->value[i] >> 4];
        out += kDigits[option->value[i] & 15];
    }
    return out;
}

std::string Dotted(uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) +
           "." + std::to_string(a & 255);
}

// An address expression of one to three parts in distinct, separated /24 blocks, ascending:
// single addresses, ranges and aligned prefixes.
std::string RandomAddresses(std::mt19937& rng, int* parts) {
    *parts = 1 + int(rng() % 3);
    std::string text;
    uint32_t block = 0x0A000000u | ((rng() % 64) << 16);
    for (int p = 0; p < *parts; ++p) {
        block += 0x200u * (1 + rng() % 4);
        if (!text.empty()) text += ", ";
        switch (rng() % 3) {
        case 0:
            text += Dotted(block + rng() % 200);
            break;
        case 1: {
            uint32_t first = block + rng() % 100;
            text += Dotted(first) + " - " + Dotted(first + rng() % 70);
            break;
        }
        default: {
            uint32_t bits = rng() % 9;  // /32 to /24
            text += Dotted(block) + "/" + std::to_string(32 - bits);
            break;
        }
        }
    }
    return text;
}

// Generated integer and address lists; python3's struct builds the expected bytes and decides
// which lists are out of range or too long.
TEST_F(CfgDhcpServerTest, CustomOptionBytesAgreeWithPython) {
    std::mt19937 rng(32);
    const char* const kTypes[] = {"UINT8LIST", "UINT16LIST", "UINT32LIST", "IP4LIST"};
    struct Case {
        std::string type, param;
    };
    std::vector<Case> cases;
    std::string input;
    for (int i = 0; i < 300; ++i) {
        Case c;
        int t = int(rng() % 4);
        c.type = kTypes[t];
        if (t < 3) {
            const uint64_t max = t == 0 ? 0xFF : t == 1 ? 0xFFFF : 0xFFFFFFFFull;
            int count = 1 + int(rng() % (rng() % 4 == 0 ? 70 : 8));
            for (int n = 0; n < count; ++n) {
                uint64_t v;
                switch (rng() % 5) {
                case 0: v = 0; break;
                case 1: v = max; break;
                case 2: v = t < 2 ? max + 1 + rng() % 3 : max; break;
                default: v = rng() % (max + 1); break;
                }
                c.param += (n ? "," : "") + std::to_string(v);
            }
        } else {
            int parts = 0;
            c.param = RandomAddresses(rng, &parts);
        }
        input += c.type + "|" + c.param + "\n";
        cases.push_back(c);
    }
    auto peer = fltest::RunPython(
        "import sys, struct, ipaddress\n"
        "fmt = {'UINT8LIST': '!B', 'UINT16LIST': '!H', 'UINT32LIST': '!I'}\n"
        "for line in sys.stdin:\n"
        "    kind, param = line.rstrip('\\n').split('|')\n"
        "    data = b''\n"
        "    try:\n"
        "        if kind in fmt:\n"
        "            if len(param.split(',')) > 64:\n"
        "                print('skip'); continue\n"
        "            for v in param.split(','):\n"
        "                data += struct.pack(fmt[kind], int(v))\n"
        "        else:\n"
        "            for part in param.split(', '):\n"
        "                if '/' in part:\n"
        "                    hosts = list(ipaddress.ip_network(part))\n"
        "                else:\n"
        "                    ends = [int(ipaddress.IPv4Address(e)) for e in part.split(' - ')]\n"
        "                    hosts = [ipaddress.IPv4Address(a) for a in range(ends[0], ends[-1] + 1)]\n"
        "                for h in hosts:\n"
        "                    data += struct.pack('!I', int(h))\n"
        "    except struct.error:\n"
        "        print('fail 807'); continue\n"
        "    print('fail 946' if len(data) > 255 else 'ok ' + data.hex())\n",
        {}, input);
    ASSERT_EQ(peer.exitCode, 0) << peer.err;
    std::istringstream answers(peer.out);
    int checked = 0, failures = 0;
    for (const Case& c : cases) {
        std::string verdict, expected;
        answers >> verdict;
        if (verdict == "skip") continue;
        answers >> expected;
        SCOPED_TRACE(c.type + " " + c.param);
        auto parsed = Servers("lan 192.168.1.100 255.255.255.0 OPTIONS { LEASETIME 600 CUSTOM { CODE 9 TYPE " + c.type +
                              " PARAM " + c.param + " } }\r\n");
        if (verdict == "fail") {
            ++failures;
            EXPECT_EQ(parsed.ok, 0);
            EXPECT_NE(parsed.output.find("CFG ERROR (S" + expected + ") line 5"), std::string::npos) << parsed.output;
        } else {
            ASSERT_EQ(parsed.ok, 1) << parsed.output;
            CfgOrigin origin;
            CfgDhcpServerRec rec;
            ASSERT_EQ(Cfg_GetDhcpServer(&origin, &rec, 0), 1);
            ASSERT_NE(rec.customOptions, nullptr);
            EXPECT_EQ(Hex(rec.customOptions), expected);
        }
        ++checked;
        Cfg_Cleanup();
    }
    EXPECT_GT(checked, 250);
    EXPECT_GT(failures, 20);
    EXPECT_LT(failures, checked - 50);
}

// ---- pools ----

constexpr const char* kPool =
    "DHCPSERVERPOOL\r\nNAME p1\r\nIPRANGE { 192.168.1.10-192.168.1.99 NETMASK 255.255.255.0 }\r\n"
    "STATIC { 192.168.1.20 MAC 00-11-22-33-44-55 }\r\nSTATIC { 192.168.1.21 MAC 00-11-22-33-44-56 }\r\nEND\r\n";

TEST_F(CfgDhcpServerTest, PoolsReplaceTheLinesRangeAndNetmask) {
    auto parsed = Servers("NAME s lan 10.9.9.9 255.0.0.0 POOL P1 OPTIONS { LEASETIME 600 }\r\n", kPool);
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    CfgOrigin origin;
    CfgDhcpServerRec rec;
    ASSERT_EQ(Cfg_GetDhcpServer(&origin, &rec, 0), 1);
    EXPECT_STREQ(rec.network, "192.168.1.10-192.168.1.99");
    EXPECT_STREQ(rec.netmask, "255.255.255.0");
    ASSERT_NE(rec.pool, nullptr);
    EXPECT_STREQ(rec.pool->name, "p1");
    EXPECT_STREQ(rec.pool->rangeName, "192.168.1.10-192.168.1.99");
    EXPECT_STREQ(rec.pool->netmaskText, "255.255.255.0");
    const CfgDhcpStaticHost* host = rec.pool->hosts;
    ASSERT_NE(host, nullptr);
    EXPECT_STREQ(host->addressText, "192.168.1.21");  // the last STATIC line first
    EXPECT_EQ(host->mac[5], 0x56);
    ASSERT_NE(host->next, nullptr);
    EXPECT_STREQ(host->next->addressText, "192.168.1.20");
    EXPECT_EQ(host->next->next, nullptr);
}

TEST_F(CfgDhcpServerTest, BadPoolLinesFailWithTheirCheckSite) {
    const std::string range = "IPRANGE { 10.0.0.0/24 }\r\n";
    const struct {
        std::string lines;
        int site;
        const char* message;
    } cases[] = {
        {"NAME\r\n", 1215, "Unexpected end of line"},
        {"IPRANGE 10.0.0.0/24\r\n", 1222, "Expected braced section"},
        {"IPRANGE { 10.0.0.0/24 NETMASK }\r\n", 1229, "Unexpected end of line"},
        {"STATIC { 10.0.0.5 MAC 00-11-22-33-44-55 }\r\n", 1245, "IPRANGE must be specified before STATIC"},
        {range + "STATIC 10.0.0.5\r\n", 1247, "Expected braced section"},
        {range + "STATIC { MAC 00-11-22-33-44-55 }\r\n", 1252, "Expected IP address"},
        {range + "STATIC { 10.0.1.5 MAC 00-11-22-33-44-55 }\r\n", 1255, "IP not a part of specified range"},
        {range + "STATIC { 10.0.0.5 MAC }\r\n", 1261, "Unexpected end of line"},
        {range + "STATIC { 10.0.0.5 MAC 00-11-zz-33-44-55 }\r\n", 1263,
         "Expected hexadecimal ethernet address separated by hyphens (-)"},
        {range + "STATIC { 10.0.0.5 MAC ff-ff-ff-ff-ff-ff }\r\n", 1267, "Illegal ethernet address"},
        {range + "STATIC { 10.0.0.5 MAC 00-00-00-00-00-00 }\r\n", 1267, "Illegal ethernet address"},
        {range + "STATIC { 10.0.0.5 MAC 00-11-22-33-44-55 }\r\nSTATIC { 10.0.0.6 MAC 00-11-22-33-44-55 }\r\n", 1272,
         "Duplicate entries with the same hardware addresses"},
        {range + "STATIC { 10.0.0.5 }\r\n", 1284, "MAC must be specified"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        auto parsed = Parse("DHCPSERVERPOOL\r\n" + c.lines + "END\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(c.site) + ")"), std::string::npos) << parsed.output;
        EXPECT_NE(parsed.output.find(std::string("section 'DHCPSERVERPOOL'\r\n  - ") + c.message), std::string::npos)
            << parsed.output;
        Cfg_Cleanup();
    }
}

TEST_F(CfgDhcpServerTest, PoolWarningsSkipAWordAndUnknownLinesAreIgnored) {
    auto parsed = Parse("DHCPSERVERPOOL\r\nNAME p\r\nIPRANGE { 10.0.0.0/24 COLOR blue NETMASK 255.255.255.0 }\r\n"
                        "STATIC { 10.0.0.5 OWNER bob MAC 00-11-22-33-44-55 }\r\nLEASES 5\r\nEND\r\n"
                        "DHCPSERVERPOOL\r\nNAME q\r\nIPRANGE { 10.0.1.0/24 }\r\n"
                        "STATIC { 10.0.1.5 MAC 00-11-22-33-44-55 }\r\nEND\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;  // the same hardware address in another pool
    EXPECT_NE(parsed.output.find("Unrecognized IPRANGE keyword COLOR"), std::string::npos) << parsed.output;
    EXPECT_NE(parsed.output.find("Unrecognized STATIC keyword OWNER"), std::string::npos) << parsed.output;
}

}  // namespace
