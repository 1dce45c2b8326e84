// RULES with rule sets, PBRRULES and PIPERULES: actions, options, addresses, services, ports
// and ICMP types, end to end through the parser.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/ip_icmp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgPipes.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgRules.h"
#include "tests/support/TestSupport.h"

namespace {

using cfgtest::Parse;

const char* const kIfaces = "IFACES\r\nlan BUILTIN { } 192.168.1.1 192.168.1.255\r\n"
                            "wan BUILTIN { } 10.0.0.2 10.0.0.255\r\nEND\r\n";
// Source interface and network, then destination interface and network. The blanks at both ends
// are needed, because the tests join an action directly in front and a service directly behind.
const char* const kAny = " any 0.0.0.0/0 any 0.0.0.0/0 ";

// Each test builds a configuration text, parses it and then reads the resulting records back
// through the Cfg_ functions. Those records live in global stores, not in the Parsed value, so a
// clean-up has to stand between two parses, and pointers obtained from Main() or Rule() must not
// be used after it.
class CfgRuleSectionsTest : public ::testing::Test {
protected:
    // Runs also when an ASSERT has left the test body early, so a failed test does not hand its
    // rules on to the next one.
    void TearDown() override { Cfg_Cleanup(); }
    // Wraps the given lines in one section, after the interfaces and whatever `before` declares.
    // The closing END is added here, so `lines` must end with a line break, and a test that writes
    // its own END inside `lines` can open further sections, the last of which is closed by this
    // one.
    static cfgtest::Parsed Rules(const std::string& lines, const std::string& before = "",
                                 const std::string& section = "RULES") {
        return Parse(std::string(kIfaces) + before + section + "\r\n" + lines + "END\r\n");
    }
    // Gives null for a null store and for an index at or past the count, which lets a test assert
    // on the pointer instead of reading beyond the chunk.
    static const CfgRule* Rule(const VChunk* store, uint32_t index) {
        return store && index < store->count ? VChunk_At<CfgRule>(*store, index) : nullptr;
    }
    // The main rule set is looked up again on each call, so the helper also works after a clean-up
    // followed by another parse.
    static const CfgRule* Main(uint32_t index) { return Rule(&Cfg_MainRuleSet()->rules, index); }
    // The site and the message are searched for separately in the whole output. The closing
    // parenthesis makes the site exact, so 94 does not match "(S944)", while the message may be
    // followed by more text.
    static bool Reports(const cfgtest::Parsed& parsed, int site, const std::string& message) {
        return parsed.output.find("(S" + std::to_string(site) + ")") != std::string::npos &&
               parsed.output.find("  - " + message) != std::string::npos;
    }
    // One failing input. `lines` carries no final line break, because ExpectEachFails appends it,
    // but it may contain inner ones when the error needs a valid rule in front of it. `section`
    // decides which section header the lines are placed under.
    struct BadLines {
        std::string lines;
        int site;
        const char* message;
        const char* section;
    };
    // Each case fails its parse with its check site and message.
    static void ExpectEachFails(const std::vector<BadLines>& cases, const std::string& before) {
        for (const auto& c : cases) {
            // Many cases share a message such as "Unexpected end of line", so the trace is what
            // tells which input a failure belongs to.
            SCOPED_TRACE(c.lines);
            auto parsed = Rules(c.lines + "\r\n", before, c.section);
            // EXPECT rather than ASSERT: a wrong case must still reach the clean-up below, and the
            // remaining cases should still run.
            EXPECT_EQ(parsed.ok, 0);
            EXPECT_TRUE(Reports(parsed, c.site, c.message)) << parsed.output;
            // Without this the next case would parse on top of the records left by this one.
            Cfg_Cleanup();
        }
    }
};

// Covers how action words map to stored actions, including the shortened REJ and FWD, and how
// RULESET divides the lines: rules before it go to the main set, those after it to the named one.
TEST_F(CfgRuleSectionsTest, ActionsAndRuleSets) {
    auto parsed = Rules(std::string("REJ") + kAny + "ALL\r\nNAME web-in ALLOW LOG lan 10.0.0.0/8 wan 0.0.0.0/0 TCP 80 80\r\n"
                        "FWD" + kAny + "UDP ALL\r\nFLYTRAP" + kAny + "ALL\r\nGOTO { TABLE web }" + kAny + "ALL\r\n"
                        "RULESET web\r\nRETURN" + kAny + "ALL\r\nREM DROP" + kAny + "ALL\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // The unsupported action is only a warning. The parse still succeeds, and the rule is kept as
    // a drop, which is why it counts among the five below and shows up as Main(3).
    EXPECT_TRUE(Reports(parsed, 1890, "FLYTRAP rules not supported in this build. Changing to DROP.")) << parsed.output;
    ASSERT_EQ(Cfg_MainRuleSet()->rules.count, 5u);
    EXPECT_EQ(Main(0)->action, CfgRule_Reject);
    const CfgRule* web = Main(1);
    EXPECT_EQ(web->action, CfgRule_Allow);
    EXPECT_STREQ(web->name, "web-in");
    // LOG without a braced option list still creates log options, with level 100. An AUDIT LOG
    // action line gives the same level in the detection test.
    EXPECT_EQ(web->logOptions->level, 100);
    // Two numbers after TCP are the destination range alone, so "80 80" leaves the source at the
    // full 0 to 65535.
    EXPECT_EQ(web->srcPortLow, 0);
    EXPECT_EQ(web->srcPortHigh, 65535);
    EXPECT_EQ(web->dstPortLow, 80);
    EXPECT_EQ(web->dstPortHigh, 80);
    EXPECT_EQ(web->srcNet->mode, CfgNet_Range);
    EXPECT_EQ(Main(2)->action, CfgRule_FwdFast);
    EXPECT_EQ(Main(3)->action, CfgRule_Drop);
    EXPECT_STREQ(Main(4)->gotoTable, "web");
    EXPECT_EQ(Main(4)->line, 10);
    ASSERT_EQ(Cfg_RuleSetCount(), 1u);
    const CfgRuleSet* set = Cfg_RuleSetAt(0);
    EXPECT_STREQ(set->name, "web");
    EXPECT_EQ(set->line, 11);
    ASSERT_EQ(set->rules.count, 2u);
    EXPECT_EQ(Rule(&set->rules, 0)->action, CfgRule_Return);
    // REM in front of a rule does not drop the line: the rule is parsed, stored and counted, and
    // only marked as disabled.
    EXPECT_EQ(Rule(&set->rules, 1)->disabled, 1);
}

// With four numbers the first pair is the source range and the second the destination range. HIGH
// and LOW can replace the source pair, so the first two rules must come out the same and are
// checked in one loop.
TEST_F(CfgRuleSectionsTest, PortForms) {
    auto parsed = Rules(std::string("ALLOW") + kAny + "TCP 1024 65535 80 80\r\nALLOW" + kAny + "TCP HIGH 80 80\r\n"
                        "ALLOW" + kAny + "TCPUDP LOW ALL\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Main(i)->srcPortLow, 1024);
        EXPECT_EQ(Main(i)->srcPortHigh, 65535);
        EXPECT_EQ(Main(i)->dstPortLow, 80);
        EXPECT_EQ(Main(i)->dstPortHigh, 80);
    }
    EXPECT_EQ(Main(2)->serviceKind, CfgRuleService_TcpUdp);
    // LOW ends at 1023, just below the 1024 where HIGH begins. The ALL behind it is then the
    // destination range, up to 65535.
    EXPECT_EQ(Main(2)->srcPortHigh, 1023);
    EXPECT_EQ(Main(2)->dstPortHigh, 65535);
}

// ICMP types are stored as a bit mask with one bit per type number, so several words on a line are
// combined by OR. The cases pin down how short a name may be, with and without its underscore.
TEST_F(CfgRuleSectionsTest, IcmpTypesAtTheirShortestNames) {
    // The type numbers are glibc's (netinet/ip_icmp.h).
    const uint32_t echoReply = 1u << ICMP_ECHOREPLY, unreachable = 1u << ICMP_DEST_UNREACH,
                   quench = 1u << ICMP_SOURCE_QUENCH, redirect = 1u << ICMP_REDIRECT, echo = 1u << ICMP_ECHO,
                   exceeded = 1u << ICMP_TIME_EXCEEDED, problem = 1u << ICMP_PARAMETERPROB;
    // The bits for types 0, 3, 8 and 11 are 1, 8, 256 and 2048. They add up to 2313, or 0x909,
    // which is checked below as a plain number so that the expectation does not rest on the system
    // header alone.
    const uint32_t standard = echoReply | unreachable | echo | exceeded;
    // "echor" and "echore" fit both the request and the reply and are refused; one more letter, as
    // in "echorep", settles it. A group word outweighs single types: "redir standard" gives just
    // the standard mask without redirect, and ALL gives all 32 bits whether it comes first or
    // last.
    const struct {
        const char* words;
        // Zero marks a word that must be rejected. It cannot clash with a valid mask, since even
        // type 0, the echo reply, sets bit 0 and gives 1.
        uint32_t types;
    } cases[] = {
        {"echo echorequest", echo}, {"echo_req", echo}, {"echor", 0}, {"echore", 0},
        {"echorep", echoReply}, {"echo_rep", echoReply}, {"destunr", unreachable}, {"dest_unr", unreachable},
        {"destinationunr", unreachable}, {"destination_unr", unreachable}, {"quench", quench},
        {"source_q", quench}, {"redir", redirect}, {"timeex", exceeded}, {"time_ex", exceeded},
        {"ttl0", exceeded}, {"parampro", 0}, {"paramprob", problem}, {"param_prob", problem},
        {"parameterprob", problem}, {"parameter_prob", problem}, {"STD", standard},
        {"redir ALL", 0xFFFFFFFFu}, {"ALL redir", 0xFFFFFFFFu}, {"redir standard", standard},
        {"quench redir echo", quench | redirect | echo},
    };
    EXPECT_EQ(standard, 0x909u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        auto parsed = Rules(std::string("ALLOW") + kAny + "ICMP " + c.words + "\r\n");
        if (c.types == 0) {
            EXPECT_TRUE(Reports(parsed, 2663, "Unknown ICMP type/group")) << parsed.output;
        } else {
            // ASSERT is needed here because the next line dereferences the rule, which need not
            // exist after a failed parse.
            ASSERT_EQ(parsed.ok, 1) << parsed.output;
            EXPECT_EQ(Main(0)->icmpTypes, c.types);
        }
        Cfg_Cleanup();
    }
}

// The named protocols against the system's protocol table (netbase), when it has one.
TEST_F(CfgRuleSectionsTest, NamedProtocolsAgreeWithTheProtocolTable) {
    // The number is compared with the parser's result in every case. The lower-case name is used
    // only for the lookup in the system's table.
    const struct {
        const char* word;
        const char* system;
        uint8_t number;
    } cases[] = {{"GRE", "gre", 47}, {"SKIP", "skip", 57}, {"OSPF", "ospf", 89},
                 {"IPIP", "ipip", 94}, {"IPCOMP", "ipcomp", 108}, {"L2TP", "l2tp", 115}};
    // Probes with a name that any usable table contains, to tell a machine without a table from a
    // table that merely lacks one of the rarer protocols.
    bool table = getprotobyname("tcp") != nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        auto parsed = Rules(std::string("DROP") + kAny + c.word + "\r\n");
        ASSERT_EQ(parsed.ok, 1) << parsed.output;
        EXPECT_EQ(Main(0)->serviceKind, CfgRuleService_Protocol);
        EXPECT_EQ(Main(0)->protocol, c.number);
        // A null result for a single name just skips the comparison, so a shorter table does not
        // fail the test. The entry is read at once, because getprotobyname may overwrite its
        // static result on the next call.
        if (const protoent* p = table ? getprotobyname(c.system) : nullptr) {
            EXPECT_EQ(p->p_proto, c.number);
        }
        Cfg_Cleanup();
    }
    // Comes last on purpose: the parser checks above have already run, and the skip only reports
    // that the comparison with the system did not take place.
    if (!table) GTEST_SKIP() << "no protocol table (/etc/protocols) on this machine; the numbers were checked alone";
}

// Rules refer to services, schedules, pipes and routing tables by name, so these are declared in
// sections placed before the rules. The first line also uses shortened keywords, "retc" for the
// return chain and "prec" for the precedence.
TEST_F(CfgRuleSectionsTest, ServicesPipesSchedulesAndRoutes) {
    auto parsed = Rules(std::string("ALLOW SCHEDULE { NAME Office } PIPE { fwdchain { p1 p2 } retc { p2 } prec { fixed 5 } }") +
                            kAny + "web SYNRelay {}\r\nNAME r2 ALLOW SCHEDULE { TIMESPEC { MON 8-17 } } SECURE { }" + kAny +
                            "IPPROTO 200 icmpret {}\r\nFWDFAST" + kAny + "TCP NONEW 80 80\r\n",
                        "SERVICES\r\nweb tcp dest 80\r\nEND\r\nSCHEDULES\r\nOffice TIMESPEC { MON 8-17 }\r\nEND\r\n"
                        "PIPES\r\nNAME p1 LIMITS { totals kbps 1000 }\r\nNAME p2 LIMITS { totals kbps 2000 }\r\nEND\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    const CfgRule* r = Main(0);
    ASSERT_NE(r->serviceDef, nullptr);
    ASSERT_NE(r->schedule, nullptr);
    EXPECT_STREQ(r->schedule->name, "Office");
    ASSERT_EQ(r->fwdPipeCount, 2u);
    // The chain keeps the order in which the pipes are written, so index 1 is the second name, p2.
    EXPECT_STREQ(Cfg_PipeName(r->fwdPipes[1]), "p2");
    EXPECT_EQ(r->retPipeCount, 1u);
    EXPECT_EQ(r->precedenceMode, 1);
    EXPECT_EQ(r->precedence, 5);
    const CfgRule* r2 = Main(1);
    // A schedule written inside the rule as a TIMESPEC has no name of its own. It gets a generated
    // one that ends in the rule's name, here r2, while the first rule points at the declared
    // Office schedule.
    EXPECT_STREQ(r2->schedule->name, "sched1_r2");
    EXPECT_EQ(r2->secure, 1);
    EXPECT_EQ(r2->protocol, 200);
    // The service options are separate bits in one field: icmpret gives 4 here, and NONEW gives 1
    // on the next rule.
    EXPECT_EQ(r2->serviceFlags, 4);
    EXPECT_EQ(Main(2)->serviceFlags, 1);
    // The pointers r and r2 end with this call. The second half starts from empty stores and uses
    // its own.
    Cfg_Cleanup();

    parsed = Rules("ROUTE { FWD isp RET main2 } lan 0.0.0.0/0 wan 0.0.0.0/0 ALL\r\n",
                   "ROUTES\r\nPBRTABLE isp\r\nEND\r\nROUTES\r\nPBRTABLE main2\r\nEND\r\n", "PBRRULES");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // Policy routing rules are not part of the main rule set, so they are fetched by section name.
    const CfgRule* route = Rule(Cfg_SectionRules("PBRRULES"), 0);
    ASSERT_NE(route, nullptr);
    // The rule holds the table itself, not its name: FWD and RET must each lead to the same table
    // that a lookup by name finds.
    EXPECT_EQ(route->fwdTable, Cfg_FindRouteTable("isp"));
    EXPECT_EQ(route->retTable, Cfg_FindRouteTable("main2"));
}

TEST_F(CfgRuleSectionsTest, TheDestinationInterfacesMayBeLeftOut) {
    // "0.0.0.0/0" is no interface reference: the destination is every interface and the network
    // is read whole.
    auto parsed = Rules("ALLOW lan 10.0.0.0/8 192.168.0.0/16 ALL\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    ASSERT_NE(Main(0)->dstNet, nullptr);
    // The complete text shows that trying the word as an interface reference consumed none of it.
    EXPECT_STREQ(Main(0)->dstNet->text, "192.168.0.0/16");
}

TEST_F(CfgRuleSectionsTest, BadLinesFailWithTheirCheckSite) {
    // Nine entries are one more than the test expects a chain to hold. They all name p, which is
    // declared for these cases, so the error must come from the length and not from the pipe
    // lookup.
    std::string nine = "PIPE { fwdchain { p p p p p p p p p } }";
    // The same message can come from several sites, and the site shows how far the parser got.
    // "TCP" stops at 2588 for the first port and "TCP 80" at 2589 for the second. "TCP 90 80"
    // fails at 2591 as a lone pair, while "TCP 1 2 90 80" passes its source pair and fails at 2625
    // on the destination. "RE" is refused because it begins both REJ and RETURN.
    const std::vector<BadLines> cases = {
        {"RULESET main", 1709, "RULESET parmeter 'main' is a reserved name.", "RULES"},
        {"RULESET Rules", 1709, "RULESET parmeter 'Rules' is a reserved name.", "RULES"},
        {"RULESET 1st", 1713, "RULESET parameter should begin with a letter.", "RULES"},
        {"RULESET", 1704, "Unexpected end of line", "RULES"},
        {"RULESET web", 1701, "Only ip-rules support multiple rule set.", "PIPERULES"},
        {std::string("RE") + kAny + "ALL", 1934, "Unknown RULES action", "RULES"},
        {std::string("RETURN") + kAny + "ALL", 1928, "Return statement is pointless in the main ruleset. Use DROP.", "RULES"},
        {std::string("ALLOW") + kAny + "TCP 80", 2589, "Unexpected end of line", "RULES"},
        {std::string("ALLOW") + kAny + "TCP", 2588, "Unexpected end of line", "RULES"},
        {std::string("ALLOW") + kAny + "TCP 90 80", 2591, "The highest port in the range is lower than the lowest port?", "RULES"},
        {std::string("ALLOW") + kAny + "TCP 1 2 90 80", 2625, "The highest port in the range is lower than the lowest port?", "RULES"},
        {std::string("ALLOW") + kAny + "TCP 70000 80", 2588, "Expected numerical 16-bit value", "RULES"},
        {std::string("ALLOW") + kAny + "ICMP ech", 2663, "Unknown ICMP type/group", "RULES"},
        {std::string("ALLOW") + kAny + "ICMP", 2636, "Missing ICMP type", "RULES"},
        {std::string("DROP") + kAny + "IPPROTO 300", 2672, "Expected an IP protocol number 0--255", "RULES"},
        {std::string("DROP") + kAny + "IPPROTO x", 2670, "Expected numerical value", "RULES"},
        {std::string("DROP") + kAny + "FTPX", 2476, "Unknown IP protocol name/group", "RULES"},
        {std::string("DROP") + kAny, 2403, "Unexpected end of line", "RULES"},
        {"DROP", 1942, "Unexpected end of line", "RULES"},
        {"NAME", 1773, "Unexpected end of line", "RULES"},
        {"NAME x", 1775, "Unexpected end of line", "RULES"},
        {std::string("DROP SECURE { }") + kAny + "ALL", 2250, "Cannot Secure this action type. Can only Secure NAT or Allow.", "RULES"},
        {std::string("DROP") + kAny + "TCP SYNRelay {} 80 80", 2516, "\"SYNRelay\" may only be used in ALLOW or NAT actions", "RULES"},
        {std::string("ALLOW") + kAny + "UDP SYNRelay {} 80 80", 2518, "\"SYNRelay\" is only meaningful for TCP-based protocols", "RULES"},
        {std::string("DROP") + kAny + "TCP NONEW 80 80", 2547, "\"NoNew\" may only be used in FWDFAST actions", "RULES"},
        {std::string("GOTO { }") + kAny + "ALL", 1907, "Unexpected end of line", "RULES"},
        {std::string("GOTO { TABLE }") + kAny + "ALL", 1922, "Invalid table name (or none at all).", "RULES"},
        {std::string("GOTO TABLE web") + kAny + "ALL", 1902, "Expected braced section", "RULES"},
        {std::string("ALLOW SCHEDULE { NAME nosuch }") + kAny + "ALL", 2194, "Couldn't find specified schedule", "RULES"},
        {std::string("ALLOW ") + nine + kAny + "ALL", 2056, "Maximum pipe chain length exceeded", "RULES"},
        {std::string("ALLOW PIPE { fwdchain { nosuch } }") + kAny + "ALL", 2057, "Pipe name not found", "RULES"},
        {std::string("ALLOW PIPE { precedence { fixed 70000 } }") + kAny + "ALL", 2073, "Expected numerical 16-bit value", "RULES"},
        {std::string("ALLOW PIPE { precedence { random } }") + kAny + "ALL", 2084, "Unknown precedence assignment type", "RULES"},
        {std::string("ALLOW PIPE { chain { p } }") + kAny + "ALL", 2090, "Unknown pipe argument", "RULES"},
        {std::string("ALLOW") + kAny + "ALL", 1794, "Only ROUTE actions allowed in PBRRULES section", "PBRRULES"},
        {std::string("ROUTE { FWD nosuch }") + kAny + "ALL", 1808, "No policy routing table by that name", "PBRRULES"},
        {std::string("ROUTE { SIDE main }") + kAny + "ALL", 1811, "Unknown routing parameter", "PBRRULES"},
        {std::string("ALLOW") + kAny + "ALL", 1820, "Only PIPE actions allowed in PIPERULES section", "PIPERULES"},
    };
    // Declares the pipe p, so that the cases about chain length and pipe arguments are not stopped
    // earlier by an unknown name.
    ExpectEachFails(cases, "PIPES\r\nNAME p LIMITS { totals kbps 1000 }\r\nEND\r\n");
}

// One rule per kind of static translation. SETDEST gives direction 1 and SETSRC direction 0. The
// method is 0 by default, 1 for ALLTOONE, 2 for LOADBALANCE and 3 for MULTIPLEX.
TEST_F(CfgRuleSectionsTest, StaticAddressTranslation) {
    auto parsed = Rules("SAT any 0.0.0.0/0 any 10.0.0.5 TCP ALL SETDEST 192.168.0.5 8080\r\n"
                        "SAT any 0.0.0.0/0 any 10.0.0.5 ICMP ALL SETDEST 192.168.0.5 8080\r\n"
                        "SAT any 0.0.0.0/0 any 10.0.0.5 ALL SETDEST { SATMETHOD ALLTOONE } 192.168.0.5\r\n"
                        "SAT any 0.0.0.0/0 any 0.0.0.0/0 ALL MULTIPLEX { IFACE lan IPADDR 10.0.0.1 }, { IPADDR 10.0.0.2 }\r\n"
                        "SAT any 10.1.0.0/16 any 0.0.0.0/0 ALL SETSRC 192.168.9.9\r\n"
                        "SAT any 0.0.0.0/0 any 10.0.0.5 TCP ALL SETDEST { SATMETHOD LOADBALANCE STICKINESS NONE } "
                        "10.0.1.1-10.0.1.4 8080\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // Raised by the second rule, which asks for a new port on ICMP, a protocol without ports. It
    // is a warning: the rule stays, with port translation turned off, while the same arguments on
    // the TCP rule keep it on.
    EXPECT_TRUE(Reports(parsed, 2984, "Did not expect a \"set port\" argument to this type of SAT rule. "
                                      "Port translation will NOT be done."))
        << parsed.output;
    const CfgRule* transpose = Main(0);
    EXPECT_EQ(transpose->direction, 1);
    EXPECT_EQ(transpose->method, 0);
    EXPECT_STREQ(transpose->newAddressText, "192.168.0.5");
    EXPECT_EQ(transpose->newPort, 8080);
    EXPECT_EQ(transpose->portTranslation, 1);
    EXPECT_EQ(Main(1)->portTranslation, 0);
    EXPECT_EQ(Main(2)->method, 1);
    const CfgRule* multiplex = Main(3);
    EXPECT_EQ(multiplex->method, 3);
    // MULTIPLEX sets this without an ALLTOONE keyword in the line.
    EXPECT_EQ(multiplex->allToOne, 1);
    ASSERT_NE(multiplex->multiplexTargets, nullptr);
    EXPECT_EQ(multiplex->multiplexTargets->address, inet_addr("10.0.0.2"));
    // The group names only an address, so its interface stays null. A reader of the list has to
    // expect that.
    EXPECT_EQ(multiplex->multiplexTargets->ifaces, nullptr);
    ASSERT_NE(multiplex->multiplexTargets->next, nullptr);
    EXPECT_NE(multiplex->multiplexTargets->next->ifaces, nullptr);
    EXPECT_EQ(Main(4)->direction, 0);
    EXPECT_EQ(Main(5)->method, 2);
    EXPECT_EQ(Main(5)->slb->stickiness.mode, 2);
    ASSERT_NE(Main(5)->slb, nullptr);
    ASSERT_NE(Main(5)->slb->servers, nullptr);
    EXPECT_EQ(Main(5)->newPort, 8080);
}

// The pool is declared after the rule that uses it, which works because pool names are resolved
// only once the whole text has been read. The END inside the lines closes RULES, and the one added
// by Rules() closes NATPOOL.
TEST_F(CfgRuleSectionsTest, NatWithAddressesAndPoolsResolvedAtTheEnd) {
    auto parsed = Rules("NAT any 0.0.0.0/0 wan 0.0.0.0/0 ALL\r\nNAME n2 NAT any 0.0.0.0/0 wan 0.0.0.0/0 ALL SETSRC NATPOOL pool1\r\n"
                        "NAT any 0.0.0.0/0 wan 0.0.0.0/0 ALL SETSRC 10.0.0.2 1024\r\n"
                        "END\r\nNATPOOL\r\nNAME pool1 IPRANGE 192.0.2.10-192.0.2.20 TYPE STATEFUL\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // A NAT rule without SETSRC has direction 1 and a zero address. Naming a pool with SETSRC
    // changes the direction to 0.
    EXPECT_EQ(Main(0)->direction, 1);
    EXPECT_EQ(Main(0)->newAddress, 0u);
    ASSERT_NE(Main(1)->natPool, nullptr);
    EXPECT_EQ(Main(1)->direction, 0);
    EXPECT_STREQ(Main(2)->newAddressText, "10.0.0.2");
    EXPECT_EQ(Main(2)->newPort, 1024);
    EXPECT_EQ(Main(2)->portTranslation, 1);
    Cfg_Cleanup();
    parsed = Rules("NAME n2 NAT any 0.0.0.0/0 wan 0.0.0.0/0 ALL SETSRC NATPOOL nosuch\r\n");
    // Since the name is resolved late, the message has to carry both the rule's name and the
    // pool's name to point back at the line.
    EXPECT_TRUE(Reports(parsed, 944, "Unknown NATPool. Rule \"n2\" NATPool Name \"nosuch\"")) << parsed.output;
}

// In IDRULES a FILTER line opens a rule, and the bare PROTECT and AUDIT lines after it are
// appended to its chain of actions. A PROTECT line that carries its own interfaces and networks is
// a rule by itself, so these five lines make three rules.
TEST_F(CfgRuleSectionsTest, DetectionRulesAndTheirActionChains) {
    auto parsed = Rules("FILTER any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\nPROTECT SIGS { x } SEVERITY ATTACK\r\nAUDIT LOG\r\n"
                        "PROTECT INSPECT { sig-1 } any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\n"
                        "PROTECT FOO 0.0.0.0/0 any 0.0.0.0/0 ALL\r\n",
                        "IFACES\r\nFOO BUILTIN { } 10.9.0.1 10.9.0.255\r\nEND\r\n", "IDRULES");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    const VChunk* rules = Cfg_SectionRules("IDRULES");
    ASSERT_EQ(rules->count, 3u);
    const CfgRule* filter = Rule(rules, 0);
    EXPECT_EQ(filter->action, CfgRule_Filter);
    EXPECT_EQ(filter->evasionProtection, 1);
    ASSERT_EQ(filter->actions.count, 2u);
    const CfgRuleActionNode* protect = filter->actions.first;
    // In a chain node PROTECT is action 2 and AUDIT is action 1. The nodes follow the order of
    // their lines.
    EXPECT_EQ(protect->action, 2);
    EXPECT_EQ(protect->severity, 4u);
    EXPECT_STREQ(protect->signatures, "x");
    EXPECT_EQ(protect->line, 10);
    const CfgRuleActionNode* audit = protect->next;
    EXPECT_EQ(audit->action, 1);
    EXPECT_EQ(audit->logOptions->level, 100);
    const CfgRule* inspect = Rule(rules, 1);
    ASSERT_EQ(inspect->actions.count, 1u);
    // An action written within the rule line has no line of its own and records 0. The accessor
    // test relies on the same value to tell the two forms apart.
    EXPECT_EQ(inspect->actions.first->line, 0);
    EXPECT_EQ(inspect->actions.first->ruleLogOptions, 1);
    EXPECT_STREQ(inspect->actions.first->signatures, "sig-1");
    // Here an interface name follows PROTECT directly. FOO is declared in the extra section, so
    // the word can be recognised as an interface.
    EXPECT_EQ(Rule(rules, 2)->idMode, 2);
    Cfg_Cleanup();

    // Threshold rules use the same FILTER and action lines, but the action carries a limit. The 5
    // comes from RATE and the 60 from TIMELIMIT, and BLOCKSERVICE is a plain switch.
    parsed = Rules("FILTER any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\nPROTECT CONNS { RATE 5 PER SRCIP } BLACKLIST { TIMELIMIT 60 "
                   "BLOCKSERVICE }\r\n", "", "THRESHRULES");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    const CfgRuleActionNode* limit = Rule(Cfg_SectionRules("THRESHRULES"), 0)->actions.first;
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit->limitValue, 5u);
    EXPECT_EQ(limit->flags, 4u);
    EXPECT_EQ(limit->timeLimit, 60u);
    EXPECT_EQ(limit->blockService, 1u);
}

TEST_F(CfgRuleSectionsTest, BadTranslationAndDetectionLinesFailWithTheirCheckSite) {
    // Action lines are tested behind a valid FILTER, because they need a rule to attach to. The
    // two single-range cases list two separate addresses, one for each direction. A MULTIPLEX with
    // nothing behind it and one followed by a stray word end at the same site, 2944.
    const std::vector<BadLines> cases = {
        {"SAT any 0.0.0.0/0 any 10.0.0.5 ALL SETSRC { SATMETHOD ALLTOONE } 192.168.0.5", 2773,
         "All-to-one SAT mappings may only be specified for SAT SETDEST rules (not SETSRC)", "RULES"},
        {"SAT any 0.0.0.0/0 any 10.0.0.5, 10.0.0.9 ALL SETDEST 192.168.0.5", 2822,
         "The destination address filter must be a single range in SAT SETDEST rules", "RULES"},
        {"SAT any 10.0.0.5, 10.0.0.9 any 0.0.0.0/0 ALL SETSRC 192.168.0.5", 2827,
         "The source address filter must be a single range in SAT SETSRC rules", "RULES"},
        {"SAT any 0.0.0.0/0 any 0.0.0.0/0 ALL MULTIPLEX { PORT }", 2893,
         "At least one of IFACE, IPADDR and PORT must be specified", "RULES"},
        {"SAT any 0.0.0.0/0 any 0.0.0.0/0 ALL MULTIPLEX { IPADDR 10.0.0.1 } junk", 2944,
         "Invalid Multiplex argument found", "RULES"},
        {"SAT any 0.0.0.0/0 any 0.0.0.0/0 ALL MULTIPLEX", 2944, "Invalid Multiplex argument found", "RULES"},
        {"SAT any 0.0.0.0/0 any 0.0.0.0/0 ALL MULTIPLEX { COLOUR red }", 2889, "Unknown argument", "RULES"},
        {"SAT any 0.0.0.0/0 any 10.0.0.5 ALL SETBOTH 1.2.3.4", 2712, "Expected SAT type: SETSRC, SETDEST or MULTIPLEX", "RULES"},
        {"SAT any 0.0.0.0/0 any 10.0.0.5 ALL SETDEST { SATMETHOD RANDOM }", 2806, "Unknown SAT method \"RANDOM\"", "RULES"},
        {"SAT any 0.0.0.0/0 any 10.0.0.5 ALL SETDEST { METHOD x }", 2809, "Unknown SAT directive \"METHOD\"", "RULES"},
        {"SAT any 0.0.0.0/0 any 10.0.0.5 ALL SETDEST { SATMETHOD }", 2757, "Unexpected end of line", "RULES"},
        {"SAT any 0.0.0.0/0 any 10.0.0.5 ALL SETDEST", 2954, "Unexpected end of line", "RULES"},
        {"SAT any 0.0.0.0/0 any 10.0.0.5 TCP ALL SETDEST 1.2.3.4 70000", 2972, "Expected numerical 16-bit value", "RULES"},
        {"NAT any 0.0.0.0/0 wan 0.0.0.0/0 ALL SETSRC POOL p", 3080, "Expected \"NATPOOL\" argument", "RULES"},
        {"NAT any 0.0.0.0/0 wan 0.0.0.0/0 ALL SETSRC NATPOOL", 3082, "Unexpected end of line", "RULES"},
        {"NAT any 0.0.0.0/0 wan 0.0.0.0/0 ALL SETSRC 10.0.0.2 x", 3057, "Expected numerical 16-bit value", "RULES"},
        {"FILTER any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\nPROTECT", 483, "Unexpected end of line", "IDRULES"},
        {"FILTER any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\nPROTECT SIGS { x } SEVERITY BAD", 651, "Malformed severity \"BAD\"", "IDRULES"},
        {"FILTER any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\nPROTECT SIGS x", 574, "Expected braced section", "IDRULES"},
        {"FILTER any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\nPROTECT BLACKLIST { TIMELIMIT x }", 615, "Expected numerical value", "IDRULES"},
        {"FILTER any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\nIGNORE LOG", 1867, "Unknown THRESHRULE action", "THRESHRULES"},
        {"FILTER any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\nPROTECT CONNS { RATE 0 PER SRCIP }", 652, "Rate value cannot be parsed.", "THRESHRULES"},
        {"DETECT any 0.0.0.0/0 any 0.0.0.0/0 ALL", 1858, "Unknown IDRULES action", "IDRULES"},
    };
    ExpectEachFails(cases, "");
}

// Reads the same kinds of rules through the public accessors, which fill flat records with texts
// and numbers. Each call takes an index and returns 0 when there is nothing at it. One record is
// reused throughout, so the checks for a rule must stand before the next call.
TEST_F(CfgRuleSectionsTest, RuleAccessors) {
    auto parsed = Rules("NAME r1 ALLOW lan  10.0.0.0/8,  -10.1.0.0/16 wan  0.0.0.0/0 web\r\n"
                        "DROP any 0.0.0.0/0 any 0.0.0.0/0 ICMP echorequest destunr\r\n"
                        "DROP any 0.0.0.0/0 any 0.0.0.0/0 ICMP STD\r\n"
                        "DROP PIPE { fwdchain { p2 p1 } } any 0.0.0.0/0 any 0.0.0.0/0 IPPROTO 200\r\n"
                        "SAT any 0.0.0.0/0 any 10.0.0.5 TCP ALL SETDEST { SATMETHOD LOADBALANCE } 10.0.1.1-10.0.1.4\r\n"
                        "SAT any 0.0.0.0/0 any 10.0.0.5 TCP ALL SETDEST 192.168.0.5\r\n"
                        "NAT any 0.0.0.0/0 wan 0.0.0.0/0 ALL\r\n"
                        "GOTO { TABLE web } any 0.0.0.0/0 any 0.0.0.0/0 ESP\r\n"
                        "RULESET web\r\nRETURN any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\n"
                        "END\r\nIDRULES\r\nFILTER any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\nPROTECT SIGS { a } SEVERITY SCAN\r\n"
                        "AUDIT SIGS { b }\r\nPROTECT INSPECT { c } any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\n"
                        "END\r\nTHRESHRULES\r\nFILTER any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\nPROTECT CONNS { COUNT 10 PER FILTER }\r\n",
                        "SERVICES\r\nweb tcp dest 80\r\nEND\r\n"
                        "PIPES\r\nNAME p1 LIMITS { totals kbps 1000 }\r\nNAME p2 LIMITS { totals kbps 2000 }\r\nEND\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // The main set answers to "main" in any case and to the empty name. Its eight rules are those
    // before RULESET, and an unknown set counts as zero instead of raising an error.
    EXPECT_EQ(Cfg_GetRuleCount("MAIN"), 8u);
    EXPECT_EQ(Cfg_GetRuleCount(""), 8u);
    EXPECT_EQ(Cfg_GetRuleCount("nosuch"), 0u);
    CfgOrigin origin;
    static CfgRuleRec r;
    EXPECT_EQ(Cfg_GetRule(&origin, &r, "nosuch", 0), 0);
    ASSERT_EQ(Cfg_GetRule(&origin, &r, "main", 0), 1);
    EXPECT_STREQ(r.action, "Allow");
    EXPECT_STREQ(r.name, "r1");
    EXPECT_STREQ(r.srcIface, "lan");
    // The network comes back as written, with both blanks after the comma, but without the extra
    // blank that separates it from the interface.
    EXPECT_STREQ(r.srcNet, "10.0.0.0/8,  -10.1.0.0/16");
    EXPECT_STREQ(r.dstIface, "wan");
    EXPECT_STREQ(r.dstNet, "0.0.0.0/0");
    EXPECT_STREQ(r.service, "web");
    // A rule without LOG still yields filled log fields: "default" as severity and an empty
    // receiver.
    EXPECT_STREQ(r.logOptions.severity, "default");
    EXPECT_STREQ(r.logOptions.receiver, "");
    EXPECT_EQ(r.translationSide, 1);
    ASSERT_EQ(Cfg_GetRule(&origin, &r, "", 1), 1);
    EXPECT_STREQ(r.service, "ICMP");
    EXPECT_EQ(r.icmpEchoRequest, 1);
    EXPECT_EQ(r.icmpDestUnreachable, 1);
    // A zero sum shows in one check that none of the other five flags is set. For STD below, a sum
    // of 4 means that each of its four flags is 1.
    EXPECT_EQ(r.icmpEchoReply + r.icmpSourceQuench + r.icmpRedirect + r.icmpTimeExceeded + r.icmpParamProblem, 0);
    ASSERT_EQ(Cfg_GetRule(&origin, &r, "", 2), 1);
    EXPECT_EQ(r.icmpEchoReply + r.icmpDestUnreachable + r.icmpEchoRequest + r.icmpTimeExceeded, 4);
    ASSERT_EQ(Cfg_GetRule(&origin, &r, "", 3), 1);
    EXPECT_STREQ(r.service, "IPProto");
    EXPECT_EQ(r.ipProtocol, 200);
    EXPECT_EQ(r.fwdChainCount, 2);
    // The order is that of the rule, p2 before p1, not the order in which the pipes were declared.
    EXPECT_STREQ(r.fwdChain[0], "p2");
    EXPECT_STREQ(r.fwdChain[1], "p1");
    ASSERT_EQ(Cfg_GetRule(&origin, &r, "", 4), 1);
    EXPECT_EQ(r.satMethod, 2);
    // With load balancing the target range is reported as the server text, and the new address
    // stays empty. The plain SETDEST rule after it fills the new address instead.
    EXPECT_STREQ(r.newAddress, "");
    ASSERT_NE(r.slbServers, nullptr);
    EXPECT_STREQ(r.slbServers, "10.0.1.1-10.0.1.4");
    ASSERT_EQ(Cfg_GetRule(&origin, &r, "", 5), 1);
    EXPECT_EQ(r.satMethod, 0);
    EXPECT_STREQ(r.newAddress, "192.168.0.5");
    EXPECT_EQ(r.translationSide, 1);
    ASSERT_EQ(Cfg_GetRule(&origin, &r, "", 6), 1);
    EXPECT_STREQ(r.action, "NAT");
    EXPECT_EQ(r.translationSide, 1);
    EXPECT_STREQ(r.newAddress, "");
    ASSERT_EQ(Cfg_GetRule(&origin, &r, "", 7), 1);
    EXPECT_STREQ(r.gotoTable, "web");
    // ESP is written by name, and the record gives its IP protocol number, 50.
    EXPECT_EQ(r.ipProtocol, 50);
    // The count is 8, so index 8 is the first one past the end.
    EXPECT_EQ(Cfg_GetRule(&origin, &r, "", 8), 0);

    // Only named rule sets are counted here; the main set is not among them.
    ASSERT_EQ(Cfg_GetRuleTableCount(), 1u);
    CfgRuleTableRec table;
    ASSERT_EQ(Cfg_GetRuleTable(&origin, &table, 0), 1);
    EXPECT_STREQ(table.name, "web");
    EXPECT_EQ(Cfg_GetRuleCount("WEB"), 1u);
    ASSERT_EQ(Cfg_GetRule(&origin, &r, "web", 0), 1);
    EXPECT_STREQ(r.action, "Return");

    ASSERT_EQ(Cfg_GetIdRuleCount(), 2u);
    ASSERT_EQ(Cfg_GetIdRuleActionCount(0), 2u);
    static CfgRuleActionRec a;
    // The third argument is the rule and the fourth the action within its chain, both counted from
    // zero.
    ASSERT_EQ(Cfg_GetIdRuleAction(&origin, &a, 0, 0), 1);
    EXPECT_EQ(a.action, 2);
    EXPECT_STREQ(a.signatures, "a");
    EXPECT_EQ(a.severity, 1u);
    EXPECT_GT(origin.line, 0);
    ASSERT_EQ(Cfg_GetIdRuleAction(&origin, &a, 0, 1), 1);
    EXPECT_EQ(a.action, 1);
    // An action without SEVERITY reports 15, whereas SCAN gives 1 and ATTACK gives 4 in the
    // detection test.
    EXPECT_EQ(a.severity, 15u);
    EXPECT_EQ(Cfg_GetIdRuleAction(&origin, &a, 0, 2), 0);
    ASSERT_EQ(Cfg_GetIdRuleAction(&origin, &a, 1, 0), 1);
    // The second rule's PROTECT stands in the rule line, so its origin line is 0, unlike the
    // action on a line of its own above.
    EXPECT_EQ(origin.line, 0);
    EXPECT_EQ(a.ruleLogOptions, 1);
    ASSERT_EQ(Cfg_GetIdRule(&origin, &r, 0), 1);
    EXPECT_STREQ(r.action, "Filter");
    EXPECT_EQ(r.evasionProtection, 1);
    ASSERT_EQ(Cfg_GetThreshRuleActionCount(0), 1u);
    ASSERT_EQ(Cfg_GetThreshRuleAction(&origin, &a, 0, 0), 1);
    EXPECT_EQ(a.limitKind, 1);
    EXPECT_EQ(a.limitFilter, 1);
    // COUNT 10 PER FILTER sets the limit kind, the per-filter mark and the value separately.
    EXPECT_EQ(a.limitValue, 10u);
    Cfg_Cleanup();
    // After the clean-up the main set can still be asked for and is simply empty.
    EXPECT_EQ(Cfg_GetRuleCount(""), 0u);
}

// The rule sections' records can go back before the clean-up, once a reader has them all: the
// chunks freed then hold the rules (a rule's name is in them), the rule accessors answer nothing
// from then on (also for a rule set a count has just named), every other store stays, and the
// clean-up and the next parse run as usual.
std::vector<std::string> g_freedTexts;

// Copies the bytes during the call, since the chunk is being given back. Passing the length keeps
// zero bytes in the string, so a later search covers the whole chunk and does not stop at the
// first terminator.
void KeepFreedChunk(const void* chunk, size_t bytes) { g_freedTexts.emplace_back(static_cast<const char*>(chunk), bytes); }

TEST_F(CfgRuleSectionsTest, TheRuleStoresGoBackBeforeTheCleanUp) {
    const std::string lines =
        "NAME canary_rule_7Q ALLOW any 10.77.0.0/16 any obj1 ALL\r\n"
        "SAT any 0.0.0.0/0 any 0.0.0.0/0 ALL MULTIPLEX { IFACE lan IPADDR 10.0.0.1 }, { IPADDR 10.0.0.2 }\r\n"
        "RULESET web\r\nDROP any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\n"
        "END\r\nIDRULES\r\nFILTER any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\nPROTECT SIGS { a } SEVERITY SCAN\r\n"
        "END\r\nTHRESHRULES\r\nFILTER any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\nPROTECT CONNS { COUNT 10 PER FILTER }\r\n";
    const std::string before = "NETOBJECTS\r\nobj1 10.1.0.0/16\r\nEND\r\n";
    auto parsed = Rules(lines, before);
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // Looks up the set by name right before the release, so the later request for "web" would
    // expose a remembered set that outlived its store.
    ASSERT_EQ(Cfg_GetRuleCount("web"), 1u);
    g_freedTexts.clear();
    // The observer is installed for the release alone. Chunks freed by the parse or by the
    // clean-up would otherwise be collected too and could satisfy the search without the release
    // having freed anything.
    CfgPool_SetChunkObserver(KeepFreedChunk);
    Cfg_ReleaseRuleStores();
    CfgPool_SetChunkObserver(nullptr);
    // The rule and its address as written (in the values of rule lines) go; the object stays.
    for (const char* text : {"canary_rule_7Q", "10.77.0.0/16"}) {
        // Any one chunk is enough, as the test does not fix which chunk holds which text.
        EXPECT_TRUE(std::any_of(g_freedTexts.begin(), g_freedTexts.end(),
                                [text](const std::string& chunk) { return chunk.find(text) != std::string::npos; }))
            << text;
    }
    CfgOrigin origin;
    static CfgRuleRec r;
    EXPECT_EQ(Cfg_GetRule(&origin, &r, "web", 0), 0);
    EXPECT_EQ(Cfg_GetRuleCount(""), 0u);
    EXPECT_EQ(Cfg_GetRuleTableCount(), 0u);
    // The counts are unsigned, so a sum of zero covers all four sections at once.
    EXPECT_EQ(Cfg_GetIdRuleCount() + Cfg_GetThreshRuleCount() + Cfg_GetPbrRuleCount() + Cfg_GetPipeRuleCount(), 0u);
    CfgNetObjectRec object{};
    ASSERT_EQ(Cfg_GetNetObject(&origin, &object, 0), 1);
    EXPECT_STREQ(object.address, "10.1.0.0/16");
    // Runs with the rule stores already gone, so the clean-up has to cope with their absence as
    // well as free the rest.
    Cfg_Cleanup();

    // The same text goes through again to show that the stores are rebuilt from nothing: the main
    // set has the ALLOW and the SAT rule, and the DROP belongs to web.
    parsed = Rules(lines, before);
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(Cfg_GetRuleCount(""), 2u);
    EXPECT_EQ(Cfg_GetIdRuleCount(), 1u);
    ASSERT_EQ(Cfg_GetRule(&origin, &r, "", 1), 1);
    // The count is taken from the record filled just above, so r must still hold the MULTIPLEX
    // rule at index 1, with its two braced groups.
    EXPECT_EQ(Cfg_GetMultiplexTargetCount(&r), 2u);
}

}  // namespace
