// SERVICES and ACCESS: service definitions of every type, groups, ALG clauses, access rules,
// and their accessors.
#include <gtest/gtest.h>

#include <netinet/ip_icmp.h>

#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/sections/CfgServices.h"

namespace {

using cfgtest::Parse;

// The definitions that a parse leaves behind are reached through global lookups such as
// Cfg_FindServiceDef, so they are dropped after each test to keep one test's names from colliding
// with another's.
class CfgServicesTest : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }
    static cfgtest::Parsed Services(const std::string& lines) {
        return Parse("ALG\r\nname ftp1\r\ntype FTP\r\nEND\r\nSERVICES\r\n" + lines + "END\r\n");
    }
};

// Flattens the port ranges into low, high, low, high. Source ranges come first in pairs and
// destination ranges follow directly, so "src 1024-65535 dest 80,443" reads as 1024, 65535, 80,
// 80, 443, 443.
std::vector<int> Pairs(const CfgServiceDef* def) {
    std::vector<int> out;
    for (int i = 0; i < def->srcCount + def->destCount; ++i) {
        out.push_back(def->pairs[i].low);
        out.push_back(def->pairs[i].high);
    }
    return out;
}

// Copies the encoded ICMP match: the type, the number of code ranges, then a low and a high for
// each range. Codes 0-1,3 of dest_unreach therefore give 3, 2, 0, 1, 3, 3, and a type without
// codes gives just the type and a 0.
std::vector<int> Icmp(const CfgServiceDef* def) {
    return std::vector<int>(def->icmp, def->icmp + def->icmpLength);
}

TEST_F(CfgServicesTest, PortServices) {
    auto parsed = Services("http tcp dest 80\r\n"
                           "web tcpudp src 1024-65535 dest 80,443\r\n"
                           "merged udp dest 80,81-85,82 synrelay {}\r\n"
                           "five tcp dest 1,3,5,7,9\r\n"
                           "six tcp dest 1,3,5,7,9,11\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(parsed.output, "");
    const CfgServiceDef* http = Cfg_FindServiceDef("HTTP");
    ASSERT_NE(http, nullptr);
    EXPECT_EQ(http->type, CfgService_Ports);
    // Without a src clause the source covers the full port range.
    EXPECT_EQ(http->src.low, 0);
    EXPECT_EQ(http->src.high, 65535);
    EXPECT_EQ(http->dest.low, 80);
    EXPECT_EQ(http->dest.high, 80);
    EXPECT_EQ(http->tcp, 1);
    EXPECT_EQ(http->udp, 0);
    const CfgServiceDef* web = Cfg_FindServiceDef("web");
    // A service with one plain destination range keeps it in src and dest, but a list of ports
    // turns the definition into the PortLists type, whose ranges are read from pairs instead.
    EXPECT_EQ(web->type, CfgService_PortLists);
    EXPECT_EQ(web->tcp, 1);
    EXPECT_EQ(web->udp, 1);
    EXPECT_EQ(web->srcCount, 1);
    EXPECT_EQ(web->destCount, 2);
    EXPECT_EQ(Pairs(web), (std::vector<int>{1024, 65535, 80, 80, 443, 443}));
    const CfgServiceDef* merged = Cfg_FindServiceDef("merged");
    EXPECT_EQ(merged->type, CfgService_PortLists);
    EXPECT_EQ(merged->synRelay, 1);
    // 82 disappears because 81-85 already contains it. The neighbours 80 and 81-85 are not joined,
    // so two ranges remain.
    EXPECT_EQ(Pairs(merged), (std::vector<int>{80, 80, 81, 85}));
    const CfgServiceDef* five = Cfg_FindServiceDef("five");
    // Both checks compare pointers. Five ranges still fit the array inside the definition, while a
    // sixth makes pairs point to other storage, so code that reads the ranges has to go through
    // pairs.
    EXPECT_EQ(five->pairs, five->inlinePairs);
    const CfgServiceDef* six = Cfg_FindServiceDef("six");
    EXPECT_NE(six->pairs, six->inlinePairs);
    EXPECT_EQ(Pairs(six).back(), 11);
    EXPECT_STREQ(Cfg_FindNameOwner("Web"), "service definition");
}

TEST_F(CfgServicesTest, IcmpProtocolAndAllServices) {
    auto parsed = Services("ping icmp type echo\r\n"
                           "unreach icmp typecode dest_unreach 0-1,3 icmpret {}\r\n"
                           "x all icmpret {}\r\n"
                           "y ipproto proto 6,17\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(Icmp(Cfg_FindServiceDef("ping")), (std::vector<int>{8, 0}));
    const CfgServiceDef* unreach = Cfg_FindServiceDef("unreach");
    EXPECT_EQ(Icmp(unreach), (std::vector<int>{3, 2, 0, 1, 3, 3}));
    EXPECT_EQ(unreach->icmpRet, 1);
    const CfgServiceDef* all = Cfg_FindServiceDef("x");
    EXPECT_EQ(all->type, CfgService_Protocols);
    EXPECT_EQ(all->icmpRet, 1);
    // The set has one bit per protocol number in eight 32-bit words. The last word covers 224 to
    // 255, and all of its bits are set for an 'all' service.
    EXPECT_EQ(all->protocols[7], 0xFFFFFFFFu);
    const CfgServiceDef* y = Cfg_FindServiceDef("y");
    // Numbers 6 and 17 are both below 32, so they land in the first word as bits 6 and 17 and the
    // other seven words stay zero.
    EXPECT_EQ(y->protocols[0], (1u << 6) | (1u << 17));
    for (int w = 1; w < 8; ++w) EXPECT_EQ(y->protocols[w], 0u);
}

// The type words against the C library's ICMP constants.
TEST_F(CfgServicesTest, IcmpTypeWordsMatchTheSystemConstants) {
    // Covers full words, shortened ones such as dest_unr and redir, spellings with and without the
    // underscore, and a plain number at the top of the range.
    const struct {
        const char* word;
        int type;
    } words[] = {
        {"echo", ICMP_ECHO},           {"echo_req", ICMP_ECHO},          {"echo_reply", ICMP_ECHOREPLY},
        {"echoreply", ICMP_ECHOREPLY}, {"dest_unr", ICMP_DEST_UNREACH}, {"quench", ICMP_SOURCE_QUENCH},
        {"redir", ICMP_REDIRECT},      {"time_exc", ICMP_TIME_EXCEEDED}, {"param_prob", ICMP_PARAMETERPROB},
        {"timestamp", ICMP_TIMESTAMP}, {"timestampreply", ICMP_TIMESTAMPREPLY},
        {"info_req", ICMP_INFO_REQUEST}, {"inforeply", ICMP_INFO_REPLY}, {"addrmask", ICMP_ADDRESS},
        {"addr_mask_reply", ICMP_ADDRESSREPLY}, {"255", 255},
    };
    std::string lines;
    // All words go through a single parse, one service each. The index makes the names s0, s1 and
    // so on, which lets the second loop find the definition that belongs to each word.
    for (size_t i = 0; i < std::size(words); ++i) {
        lines += "s" + std::to_string(i) + " icmp type " + words[i].word + "\r\n";
    }
    auto parsed = Services(lines);
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    for (size_t i = 0; i < std::size(words); ++i) {
        SCOPED_TRACE(words[i].word);
        const CfgServiceDef* def = Cfg_FindServiceDef(("s" + std::to_string(i)).c_str());
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(Icmp(def), (std::vector<int>{words[i].type, 0}));
    }
}

TEST_F(CfgServicesTest, GroupsTimeoutsAndAlgClauses) {
    auto parsed = Services("http timeout { INITIAL 5 CLOSING 9 } tcp dest 80 alg { FTP1 maxsess 12 }\r\n"
                           "ping icmp type echo\r\n"
                           "grp group services {http ping} services { http }\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    const CfgServiceDef* http = Cfg_FindServiceDef("http");
    EXPECT_EQ(http->timeoutsGiven, 1);
    EXPECT_EQ(http->initial, 5u);
    EXPECT_EQ(http->closing, 9u);
    // The ALG section defines ftp1 and the clause says FTP1: the reference is resolved ignoring
    // case, and the definition keeps the spelling of the service line.
    EXPECT_STREQ(http->alg, "FTP1");
    EXPECT_EQ(http->algMaxSessions, 12u);
    const CfgServiceDef* grp = Cfg_FindServiceDef("grp");
    EXPECT_EQ(grp->type, CfgService_Group);
    // Two services clauses on one row add up, and a repeated member is kept: http, ping and http
    // again make three. The ASSERT guards the reads of members below it.
    ASSERT_EQ(grp->memberCount, 3u);
    EXPECT_EQ(grp->members[0], http);
    EXPECT_EQ(grp->members[1], Cfg_FindServiceDef("ping"));
    EXPECT_STREQ(grp->memberText, "http, ping, http");
    EXPECT_EQ(Cfg_FindService("grp"), Cfg_ServiceAt(2));
    EXPECT_EQ(Cfg_ServiceAt(2)->definition, grp);

    ASSERT_EQ(Cfg_GetServiceCount(), 3u);
    CfgOrigin origin;
    CfgServiceRec rec;
    ASSERT_EQ(Cfg_GetService(&origin, &rec, 2), 1);
    EXPECT_STREQ(rec.name, "grp");
    EXPECT_EQ(rec.definition, grp);
    // The group is the third service line, after the five lines of fixed text.
    EXPECT_EQ(origin.line, 8);
    // An index equal to the count is past the end, and the accessor answers 0 for it.
    EXPECT_EQ(Cfg_GetService(&origin, &rec, 3), 0);
}

// Repeats count towards the limit, so naming the same service 1025 times is enough to exceed 1024.
// The failure text is cut to 300 characters because the row itself is over 2000 characters long.
TEST_F(CfgServicesTest, ALargeGroupStopsAtItsLimit) {
    std::string members;
    for (int i = 0; i < 1025; ++i) members += " a";
    auto parsed = Services("a tcp dest 1\r\ng group services {" + members + " }\r\n");
    EXPECT_EQ(parsed.ok, 0);
    EXPECT_NE(parsed.output.find("(S1603) line 7 section 'SERVICES'\r\n  - Too many services in a group. "
                                 "The limit is 1024."),
              std::string::npos)
        << parsed.output.substr(0, 300);
}

// The S-number tells apart checks that share a message, so it is compared together with the text.
// A reversed range (90-80) and a port above 65535 are refused by the same check. The word echo_r
// is refused although echo_req and echo_reply both begin with it. The last row differs from the
// first service only in case, and still collides with it.
TEST_F(CfgServicesTest, BadLinesFailWithTheirCheckSite) {
    const struct {
        const char* line;
        int site;
        const char* message;
    } cases[] = {
        {"a tcp dest 90-80", 1051, "Expected ranges of port numbers in the range 0--65535"},
        {"a tcp dest 70000", 1051, "Expected ranges of port numbers in the range 0--65535"},
        {"a tcp dest x", 1041, "Expected comma-separated list of ports and ranges"},
        {"a tcp src 1", 1119, "Missing destination port list"},
        {"a tcp dest 1 dest 2", 1029, "Destination port list already defined"},
        {"a tcp dest 1 bogus", 1115, "Unknown argument to tcp/udp service"},
        {"a icmp type echo_r", 1375, "Expected ICMP type name or number"},
        {"a icmp type 300", 1375, "Expected ICMP type name or number"},
        {"a icmp typecode echo 300", 1401, "Expected ranges of ICMP codes in the range 0--255"},
        {"a ipproto", 1274, "Missing protocol ID list"},
        {"a ipproto proto 256", 1222, "Expected ranges of protocol IDs in the range 0--255"},
        {"a ipproto proto 6 proto 7", 1210, "Service already has a list of protocol IDs"},
        {"a all bogus", 1534, "Unknown argument to 'all' service"},
        {"a group services { later }", 1606, "Unknown service"},
        {"a group", 1671, "Service group is empty"},
        {"a timeout { INITIAL 5 } group services { x }", 2476, "Timeouts cannot be specified for a group"},
        {"a timeout { LINGER 5 } tcp dest 1", 1721, "Unknown parameter"},
        {"a timeout", 2411, "Expected braced section"},
        {"a", 2402, "Unexpected end of line"},
        {"a bgp", 2487, "Unknown service type"},
        {"a tcp dest 1 alg { ftp2 }", 2515, "No ALG definition named \"ftp2\""},
        {"a tcp dest 1 alg { ftp1 maxsessionsx 1 }", 2510, "Unknown argument to service 'ALG' clause"},
        {"X tcp dest 1", 880, "Name collides with previously defined service definition name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Services(std::string("x tcp dest 1\r\n") + c.line + "\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(c.site) +
                                     ") line 7 section 'SERVICES'\r\n  - " + c.message),
                  std::string::npos)
            << parsed.output;
        // TearDown runs only once, after the loop, so each case has to clear the definitions of x
        // and a before the next one defines them again.
        Cfg_Cleanup();
    }
}

// Action words are stored under one name: FWD becomes Accept, EXP becomes Expect and REJECT
// becomes Drop. A row without LOG has the severity "default", and a bare LOG gives "notice" with
// all receivers.
TEST_F(CfgServicesTest, AccessRules) {
    auto parsed = Parse("ACCESS\r\n"
                        "FWD all 10.0.0.0/8\r\n"
                        "NAME guard EXP LOG * 192.168.0.0/16\r\n"
                        "REM REJECT any 172.16.0.1 - 172.16.0.9\r\n"
                        "END\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    ASSERT_EQ(Cfg_GetAccessCount(), 3u);
    CfgOrigin origin;
    CfgAccessRec rec;
    ASSERT_EQ(Cfg_GetAccess(&origin, &rec, 0), 1);
    EXPECT_STREQ(rec.action, "Accept");
    EXPECT_STREQ(rec.iface, "all");
    EXPECT_STREQ(rec.network, "10.0.0.0/8");
    EXPECT_STREQ(rec.logOptions.severity, "default");
    ASSERT_EQ(Cfg_GetAccess(&origin, &rec, 1), 1);
    EXPECT_STREQ(rec.name, "guard");
    EXPECT_STREQ(rec.action, "Expect");
    EXPECT_STREQ(rec.logOptions.severity, "notice");
    EXPECT_STREQ(rec.logOptions.receiver, "all");
    ASSERT_EQ(Cfg_GetAccess(&origin, &rec, 2), 1);
    EXPECT_STREQ(rec.action, "Drop");
    // A REM row is still parsed and kept in the table, only marked as disabled, so it counts among
    // the three rows.
    EXPECT_EQ(origin.disabled, 1);
    EXPECT_EQ(origin.line, 4);
    EXPECT_EQ(Cfg_GetAccess(&origin, &rec, 3), 0);
    Cfg_Cleanup();

    // Four of these rows end too early and give the same message, so only the S-number shows which
    // word was missing. REJ is refused as an action even though EXP is accepted above.
    const struct {
        const char* line;
        int site;
        const char* message;
    } cases[] = {
        {"REJ all 10.0.0.0/8", 3381, "Unknown ACCESS action"},
        {"NAME", 3364, "Unexpected end of line"},
        {"NAME x", 3366, "Unexpected end of line"},
        {"ACCEPT", 3383, "Unexpected end of line"},
        {"ACCEPT LOG", 3394, "Unexpected end of line"},
        {"ACCEPT nosuch 10.0.0.0/8", 1866, "No such interface or interface group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto bad = Parse(std::string("ACCESS\r\n") + c.line + "\r\nEND\r\n");
        EXPECT_EQ(bad.ok, 0);
        EXPECT_NE(bad.output.find("CFG ERROR (S" + std::to_string(c.site) + ") line 2 section 'ACCESS'\r\n  - " +
                                  c.message),
                  std::string::npos)
            << bad.output;
        Cfg_Cleanup();
    }
}

}  // namespace
