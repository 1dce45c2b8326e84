// The readers of rule lines, driven through a parse: a copy of the section table whose RULES
// row hands each line to one reader, chosen by the line's first word, with the real stores of
// the other rows around it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgRules.h"
#include "cfgparser/sections/CfgSections.h"

namespace {

using cfgtest::Parse;

// The readers fill these and the tests check them after the parse. They are file-level because a
// section handler receives only the phase, the text and the context. Each Begin phase resets them,
// so results have to be read before the next parse starts.
CfgRule s_rule;
CfgRuleSlb s_slb;
CfgRuleActionNode* s_action = nullptr;

// OPTIONS <load-balancing options> | SERVERS <expression> [port] | CONNS <limit> |
// INSPECT <action value> <signatures> | STICKINESS <mode> {...}
int32_t ReaderRow(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        // The action store has to be ready before any line is read, because the CONNS branch takes
        // a node from it.
        Cfg_RuleActionsInit();
        s_rule = CfgRule{};
        s_slb = CfgRuleSlb{};
        // Assigning a fresh CfgRule clears the slb pointer, so the link is set afterwards. The
        // SERVERS reader is given only the rule, and its result is then read from s_slb.servers.
        s_rule.slb = &s_slb;
        s_action = nullptr;
        return 1;
    case CfgPhase_Free:
        Cfg_RuleActionsFree();
        return 1;
    case CfgPhase_Line:
        break;
    default:
        return 1;
    }
    std::string word = token;
    // The two SLB readers report success with a non-null pointer, while a section handler answers
    // with a number. The comparison turns that into 1 or 0.
    if (word == "OPTIONS") return Cfg_ParseSlbOptions(rest, ctx, &s_slb) != nullptr;
    if (word == "SERVERS") return Cfg_ParseSlbServers(rest, ctx, &s_rule) != nullptr;
    if (word == "CONNS") {
        // The node joins the list before its text is parsed, since the reader takes both the list
        // and the node. s_action keeps the address so that a test can check the limit fields
        // directly.
        s_action = Cfg_NewRuleAction();
        Cfg_AppendRuleAction(&s_rule.actions, s_action);
        return Cfg_ParseConnLimit(&s_rule.actions, s_action, rest, ctx);
    }
    // The word becomes the action value, 2 for PROTECT and 1 for AUDIT, and the value ends up in
    // the action field of the rule's node.
    if (word == "PROTECT" || word == "AUDIT") return Cfg_AddInspectAction(&s_rule, word == "PROTECT" ? 2 : 1, rest, ctx);
    return Cfg_Error(ctx, 1, token, "unknown test word");
}

// Each test runs against its own copy of the section table. Only the RULES handler is swapped, so
// sections such as ROUTES and NETOBJECTS are still read by their real handlers and can supply
// names for the rule lines.
class CfgRuleSubParsersTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const CfgSectionDef* row = Cfg_BuiltinSectionTable(); row->handler; ++row) {
            rows_.push_back(*row);
            if (std::string(row->name) == "RULES") rows_.back().handler = ReaderRow;
        }
        // The copy loop stops at the null handler without copying that row, so the terminator is
        // added by hand. Without it a walk over the table would run past the end of the vector.
        rows_.push_back({nullptr, "", nullptr});
        // The pointer is taken after the last push_back, because growth may move the rows. Nothing
        // may be added to rows_ while the table is installed.
        Cfg_SetSectionTable(rows_.data());
    }
    void TearDown() override {
        // Cleanup comes first, while the test's table is still installed. The table is then
        // dropped before rows_ is destroyed along with the fixture.
        Cfg_Cleanup();
        Cfg_SetSectionTable(nullptr);
    }
    // The text in before lands ahead of the RULES section, so tables and objects declared there
    // exist when the rule lines are read. Callers end each line with CR LF themselves; only the
    // section frame is added here.
    static cfgtest::Parsed Rules(const std::string& lines, const std::string& before = "") {
        return Parse(before + "RULES\r\n" + lines + "END\r\n");
    }
    // Site 193 is searched for as "(S193)"; the closing bracket keeps a site of 19 from matching
    // it. The site and the message are looked up separately, and the message may be just the start
    // of a longer line.
    static bool Reports(const cfgtest::Parsed& parsed, int site, const std::string& message) {
        return parsed.output.find("(S" + std::to_string(site) + ")") != std::string::npos &&
               parsed.output.find("  - " + message) != std::string::npos;
    }
    std::vector<CfgSectionDef> rows_;
};

TEST_F(CfgRuleSubParsersTest, LoadBalancingOptions) {
    auto parsed = Rules("OPTIONS\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // OPTIONS with nothing after it is accepted and leaves the values that the Begin phase set.
    EXPECT_EQ(s_slb.stickiness.mode, 0);
    EXPECT_EQ(s_slb.stickiness.netSize, 0);
    Cfg_Cleanup();

    // All options share one line, which shows that each reader stops at the end of its own part
    // and hands on the rest. MONITOR may appear once per type, and PING accepts empty braces where
    // TCP insists on ports.
    parsed = Rules("OPTIONS STICKINESS NET { NETSIZE 24 IDLETIMEOUT 60 MAXSLOTS 4000000000 } "
                   "MONITOR TCP { PORTS 80,443,8000-8002 INTERVAL 5 MAXLOSS 3 USESHAREDIP } MONITOR PING { } "
                   "DISTRIBUTION CONNECTIONRATE { WINDOWTIME 30 } MONITORPBRTABLE main\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(s_slb.stickiness.mode, 1);
    EXPECT_EQ(s_slb.stickiness.netSize, 24);
    EXPECT_EQ(s_slb.stickiness.idleTimeout, 60);
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so this fails if the slot
    // count ever passes through a signed type.
    EXPECT_EQ(s_slb.stickiness.maxSlots, 4000000000u);
    ASSERT_EQ(s_slb.tcpMonitorSet, 1);
    // Ranges are stored expanded: 80, 443 and 8000-8002 become 80, 443, 8000, 8001 and 8002. That
    // makes five entries, with 8002 at index 4.
    EXPECT_EQ(s_slb.tcpMonitor.portCount, 5u);
    EXPECT_EQ(s_slb.tcpMonitor.ports[0], 80u);
    EXPECT_EQ(s_slb.tcpMonitor.ports[4], 8002u);
    EXPECT_EQ(s_slb.tcpMonitor.interval, 5u);
    EXPECT_EQ(s_slb.tcpMonitor.maxLoss, 3);
    EXPECT_EQ(s_slb.tcpMonitor.sharedIp, 1);
    EXPECT_EQ(s_slb.pingMonitorSet, 1);
    EXPECT_EQ(s_slb.pingMonitor.type, 0);
    EXPECT_EQ(s_slb.distribution.distribution, 1);
    EXPECT_EQ(s_slb.distribution.windowTime, 30u);
    EXPECT_EQ(s_slb.monitorTable, Cfg_MainRouteTable());
    Cfg_Cleanup();

    parsed = Rules("OPTIONS STICKINESS IP { } STICKINESS NONE DISTRIBUTION ROUNDROBIN { } MONITORPBRTABLE isp\r\n",
                   "ROUTES\r\nPBRTABLE isp\r\nEND\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // STICKINESS NONE takes no braces and does not undo an earlier mode: the 2 set by STICKINESS
    // IP is still there after it.
    EXPECT_EQ(s_slb.stickiness.mode, 2);
    EXPECT_EQ(s_slb.distribution.distribution, 0);
    EXPECT_EQ(s_slb.monitorTable, Cfg_FindRouteTable("isp"));
    Cfg_Cleanup();

    parsed = Rules("OPTIONS STICKINESS IP { IDLETIMEOUT 9 }\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // The line gives no NETSIZE, and IP mode refuses one (site 310), so the reader fills in 32
    // itself, the full length of an IPv4 address.
    EXPECT_EQ(s_slb.stickiness.netSize, 32);
    EXPECT_EQ(s_slb.stickiness.idleTimeout, 9);
}

TEST_F(CfgRuleSubParsersTest, SixteenMonitorPortsAndNoMore) {
    std::string sixteen = "1";
    for (int p = 2; p <= 16; ++p) sixteen += "," + std::to_string(p);
    auto parsed = Rules("OPTIONS MONITOR TCP { PORTS " + sixteen + " }\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(s_slb.tcpMonitor.portCount, 16u);
    Cfg_Cleanup();
    // The singular PORT is accepted as well: the line fails on the count at site 193, not as an
    // unknown parameter at site 185.
    parsed = Rules("OPTIONS MONITOR TCP { PORT " + sixteen + ",17 }\r\n");
    EXPECT_TRUE(Reports(parsed, 193, "Number of monitor ports exceeds the maximum of 16 ports")) << parsed.output;
    Cfg_Cleanup();
    // The limit counts ports rather than list items, so a single range of 100 ports is refused
    // too.
    parsed = Rules("OPTIONS MONITOR TCP { PORTS 1-100 }\r\n");
    EXPECT_TRUE(Reports(parsed, 193, "Number of monitor ports exceeds the maximum of 16 ports")) << parsed.output;
}

TEST_F(CfgRuleSubParsersTest, BadLoadBalancingOptionsFailWithTheirCheckSite) {
    // The site matters as much as the text, because "Unexpected end of line" is reported from
    // several places and only the number tells them apart. Numeric rows sit on the edges: 65536 is
    // the first value too large for 16 bits, and port 0 is refused although it fits.
    const struct {
        const char* line;
        int site;
        const char* message;
    } cases[] = {
        {"OPTIONS STICKINESS", 394, "Unexpected end of line"},
        {"OPTIONS STICKINESS SOMETIMES", 412, "Unknown Server Load Balancing stickiness mode \"SOMETIMES\""},
        {"OPTIONS STICKINESS NET { }", 321, "Not defined or invalid NETSIZE for STICKINESS NET"},
        {"OPTIONS STICKINESS NET NETSIZE 24", 269, "Expected braced section"},
        {"OPTIONS STICKINESS IP", 269, "Expected braced section"},
        {"OPTIONS STICKINESS IP { NETSIZE 24 }", 310, "Wrong argument \"NETSIZE\" for this STICKINESS mode"},
        {"OPTIONS STICKINESS NET { NETSIZE 65536 }", 306, "Expected numerical 16-bit value"},
        {"OPTIONS STICKINESS NET { IDLETIMEOUT }", 280, "Unexpected end of line"},
        {"OPTIONS STICKINESS NET { MAXSLOTS many }", 294, "Expected numerical value"},
        {"OPTIONS STICKINESS NET { COLOUR blue }", 314, "Unknown argument \"COLOUR\" to STICKINESS"},
        {"OPTIONS MONITOR", 151, "Unexpected end of line"},
        {"OPTIONS MONITOR UDP { }", 160, "Unknown Server Load Balancing monitor type \"UDP\""},
        {"OPTIONS MONITOR TCP PORTS 80", 162, "Expected braced section"},
        {"OPTIONS MONITOR TCP { }", 212, "Missing arguments PORTS for Server Load Balancing TCP MONITOR"},
        {"OPTIONS MONITOR PING { PORTS 80 }", 185, "Unknown Server Load Balancing monitor parameters \"PORTS\""},
        {"OPTIONS MONITOR TCP { PORTS 0 }", 198, "Monitor port 0 is invalid"},
        {"OPTIONS MONITOR TCP { PORTS 70000 }", 198, "Monitor port 70000 is invalid"},
        {"OPTIONS MONITOR TCP { PORTS x }", 189, "Expected comma-separated list of port numbers"},
        {"OPTIONS MONITOR TCP { PORTS 80 INTERVAL }", 171, "Unexpected end of line"},
        {"OPTIONS MONITOR TCP { PORTS 80 MAXLOSS 65536 }", 175, "Expected numerical 16-bit value"},
        {"OPTIONS MONITOR TCP { PORTS 80 SPEED 9 }", 206, "Unknown Server Load Balancing MONITOR parameter \"SPEED\""},
        {"OPTIONS DISTRIBUTION", 80, "Unexpected end of line"},
        {"OPTIONS DISTRIBUTION ROUNDROBIN", 104, "Expected braced section"},
        {"OPTIONS DISTRIBUTION ROUNDROBIN { FAST }", 107, "Unknown argument \"FAST\" to ROUNDROBIN"},
        {"OPTIONS DISTRIBUTION CONNECTIONRATE", 87, "Expected braced section"},
        {"OPTIONS DISTRIBUTION CONNECTIONRATE { WINDOW 3 }", 94, "Unknown argument \"WINDOW\" to CONNECTIONRATE"},
        {"OPTIONS DISTRIBUTION CONNECTIONRATE { WINDOWTIME }", 92, "Unexpected end of line"},
        {"OPTIONS DISTRIBUTION RANDOM", 112, "Unknown Server Load Balancing directive \"RANDOM\""},
        {"OPTIONS MONITORPBRTABLE", 475, "Unexpected end of line"},
        {"OPTIONS MONITORPBRTABLE nosuch", 477, "Unable to find the routing table \"nosuch\""},
        {"OPTIONS SPREAD", 485, "Unknown Server Load Balancing directive \"SPREAD\""},
        {"SERVERS 10.0.0.1 http", 576, "Expected numerical 16-bit value"},
        {"SERVERS 10.0.0.1 65536", 576, "Expected numerical 16-bit value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Rules(std::string(c.line) + "\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_TRUE(Reports(parsed, c.site, c.message)) << parsed.output;
        // TearDown runs once per test, not once per row, so the loop cleans up before the next
        // parse.
        Cfg_Cleanup();
    }
}

TEST_F(CfgRuleSubParsersTest, ServersAndTheirPort) {
    // A comma carries the expression on across the blank, so both address items belong to it. The
    // first word not joined by a comma is the port, and whatever follows the port is ignored.
    auto parsed = Rules("SERVERS 10.0.0.1-10.0.0.4, 10.0.1.9 8080 ignored words\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    ASSERT_NE(s_slb.servers, nullptr);
    EXPECT_EQ(s_slb.servers->mode, CfgNet_List);
    // The port is kept on the rule itself, not in the load-balancing block next to the servers.
    EXPECT_EQ(s_rule.newPort, 8080);
    Cfg_Cleanup();
    // An expression taking in an object with privileges is a value of other values.
    cfgtest::TargetPreset preset(8600000, {"USERAUTH"});
    parsed = Rules("SERVERS admins, web\r\n",
                   "NETOBJECTS\r\nweb 10.0.0.1\r\nadmins 10.0.3.0/24 USERAUTH { ops }\r\nEND\r\n");
    EXPECT_EQ(parsed.ok, 0);
    EXPECT_TRUE(Reports(parsed, 567, "Invalid NETOBJECT Mode :2")) << parsed.output;
}

TEST_F(CfgRuleSubParsersTest, InspectActionsAndTheirSignatures) {
    // Blanks and tabs around the signature list are trimmed, while the blank after the inner comma
    // stays.
    auto parsed = Rules("PROTECT  \t sig-a, sig-b \t \r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // The rule has an action value of its own, 11, separate from the 2 that PROTECT puts in the
    // node.
    EXPECT_EQ(s_rule.action, 11);
    EXPECT_EQ(s_rule.evasionProtection, 1);
    EXPECT_EQ(s_rule.alwaysInspect, 0);
    ASSERT_EQ(s_rule.actions.count, 1u);
    const CfgRuleActionNode* a = s_rule.actions.first;
    EXPECT_EQ(a->action, 2);
    EXPECT_EQ(a->ruleLogOptions, 1);
    // Nothing on the line sets a severity, so the default applies: 15 is 8 + 4 + 2 + 1, every bit
    // the severity words can give.
    EXPECT_EQ(a->severity, 15u);
    EXPECT_EQ(a->line, 0);
    EXPECT_STREQ(a->signatures, "sig-a, sig-b");

    // A second block replaces the first.
    CfgRuleActionNode node{};
    // Overlong text is cut, not refused: of 9000 characters 8191 remain, which makes 8192 bytes
    // with the terminator. The node here is a plain local, so the setter needs neither a list nor
    // the action store.
    Cfg_SetActionSignatures(&node, std::string(9000, 's').c_str());
    EXPECT_EQ(std::string(node.signatures).size(), 8191u);
    // Null and blank-only text both leave an empty string. EXPECT_STREQ would fail if signatures
    // were a null pointer.
    Cfg_SetActionSignatures(&node, nullptr);
    EXPECT_STREQ(node.signatures, "");
    Cfg_SetActionSignatures(&node, " \t ");
    EXPECT_STREQ(node.signatures, "");
}

TEST_F(CfgRuleSubParsersTest, ASecondInspectBlockReplacesTheFirst) {
    auto parsed = Rules("PROTECT one\r\nAUDIT two\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // Both lines belong to one parse and so to one s_rule. The count stays at 1 because AUDIT
    // takes the place of the PROTECT node instead of joining it.
    ASSERT_EQ(s_rule.actions.count, 1u);
    EXPECT_EQ(s_rule.actions.first, s_rule.actions.last);
    EXPECT_EQ(s_rule.actions.first->action, 1);
    EXPECT_STREQ(s_rule.actions.first->signatures, "two");
    // Both setters move a value away from what the inspect line left behind, alwaysInspect from 0
    // and evasionProtection from 1.
    Cfg_SetRuleAlwaysInspect(&s_rule, 1);
    Cfg_SetRuleEvasionProtection(&s_rule, 0);
    EXPECT_EQ(s_rule.alwaysInspect, 1);
    EXPECT_EQ(s_rule.evasionProtection, 0);
    EXPECT_EQ(Cfg_SetRuleInspectDefaults(nullptr, nullptr), 0);
}

TEST(CfgRuleSeverityTest, WordsInAnyCaseOverTheWholeWord) {
    // Each word has one bit and "all" sets the four together. Longer and shorter forms such as
    // VIRUSES and VIR give 0, so neither a prefix nor an extension counts as a match.
    const struct {
        const char* word;
        uint32_t bits;
    } cases[] = {{"Virus", 8}, {"ATTACK", 4}, {"notice", 2}, {"Scan", 1}, {"all", 15},
                 {"VIRUSES", 0}, {"VIR", 0}, {"", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Cfg_ParseIdsSeverity(c.word, uint32_t(std::strlen(c.word))), c.bits) << c.word;
    }
    // The length counts: a prefix of a longer word is looked at as given.
    EXPECT_EQ(Cfg_ParseIdsSeverity("SCANNER", 4), 1u);
}

TEST_F(CfgRuleSubParsersTest, ConnectionLimits) {
    auto parsed = Rules("CONNS COUNT 10 PER FILTER\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    ASSERT_NE(s_action, nullptr);
    // COUNT is stored as kind 1 and RATE as 0; PER FILTER sets limitFilter to 1 and PER SRCIP to
    // 0. The lower-case line below shows that these keywords are read in any case.
    EXPECT_EQ(s_action->limitKind, 1);
    EXPECT_EQ(s_action->limitFilter, 1);
    EXPECT_EQ(s_action->limitValue, 10u);
    Cfg_Cleanup();
    parsed = Rules("CONNS rate 25 per srcip\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(s_action->limitKind, 0);
    EXPECT_EQ(s_action->limitFilter, 0);
    EXPECT_EQ(s_action->limitValue, 25u);
    Cfg_Cleanup();

    // RATE and COUNT check the same mistakes at separate sites, 649 to 682 and 737 to 770, so the
    // number shows which branch refused the line. A rate of 0 is reported as a value that cannot
    // be parsed.
    const struct {
        const char* line;
        int site;
        const char* message;
    } cases[] = {
        {"CONNS", 820, "Unexpected end of line"},
        {"CONNS SPEED 3", 825, "Keyword \"RATE\" or \"COUNT\" expected"},
        {"CONNS RATE", 649, "Unexpected end of line"},
        {"CONNS RATE 0 PER SRCIP", 652, "Rate value cannot be parsed."},
        {"CONNS RATE 5", 655, "Unexpected end of line"},
        {"CONNS RATE 5 BY SRCIP", 658, "Keyword \"PER\" expected"},
        {"CONNS RATE 5 PER", 661, "Unexpected end of line"},
        {"CONNS RATE 5 PER HOST", 682, "Unknown filter"},
        {"CONNS COUNT", 737, "Unexpected end of line"},
        {"CONNS COUNT x PER SRCIP", 740, "Connection count value cannot be parsed."},
        {"CONNS COUNT 5", 743, "Unexpected end of line"},
        {"CONNS COUNT 5 FOR SRCIP", 746, "Keyword \"PER\" expected"},
        {"CONNS COUNT 5 PER", 749, "Unexpected end of line"},
        {"CONNS COUNT 5 PER HOST", 770, "Unknown filter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        parsed = Rules(std::string(c.line) + "\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_TRUE(Reports(parsed, c.site, c.message)) << parsed.output;
        Cfg_Cleanup();
    }
}

TEST(CfgMultiplexTargetTest, TargetsComeOutLastFirstAndGoBackToThePool) {
    ASSERT_EQ(Cfg_MultiplexPoolInit(), 1);
    CfgMultiplexTarget* head = nullptr;
    // Each call puts the new target in front and returns it as the new head, so adding 1, 2, 3
    // reads back as 3, 2, 1. The result has to be stored every time or the newest target is lost.
    for (uint32_t a = 1; a <= 3; ++a) head = Cfg_AddMultiplexTarget(head, nullptr, a);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->address, 3u);
    EXPECT_EQ(head->next->address, 2u);
    EXPECT_EQ(head->next->next->address, 1u);
    EXPECT_EQ(head->next->next->next, nullptr);
    CfgMultiplexTarget* first = head;
    // Freeing a chain returns null, which a caller can assign straight to its head pointer.
    EXPECT_EQ(Cfg_FreeMultiplexTargets(head), nullptr);
    // The freed items are handed out again before any new chunk.
    CfgMultiplexTarget* again = Cfg_AddMultiplexTarget(nullptr, nullptr, 9);
    EXPECT_TRUE(again == first || again == first->next || again == first->next->next);
    Cfg_FreeMultiplexTargets(again);
    Cfg_MultiplexPoolDestroy();
    ASSERT_EQ(Cfg_MultiplexPoolInit(), 1);  // the program's pool, as Cfg_GlobalInit left it
}

TEST(CfgRuleActionListTest, FreeingAnActionUnlinksIt) {
    Cfg_RuleActionsInit();
    CfgRuleActionList list{};
    CfgRuleActionNode* a[3];
    // The loop variable is a reference to the pointer, so the assignment fills the array itself.
    for (auto*& node : a) {
        node = Cfg_NewRuleAction();
        ASSERT_NE(node, nullptr);
        Cfg_AppendRuleAction(&list, node);
    }
    EXPECT_EQ(list.count, 3u);
    // Only the node is passed, so it has to know its own list. Freeing the middle one must join
    // a[0] and a[2] in both directions and lower the count.
    Cfg_FreeRuleAction(a[1]);
    EXPECT_EQ(list.count, 2u);
    EXPECT_EQ(list.first->next, a[2]);
    EXPECT_EQ(a[2]->previous, a[0]);
    // The remaining two go from the head and then as the sole entry, which covers the updates of
    // first and last.
    Cfg_FreeRuleAction(a[0]);
    Cfg_FreeRuleAction(a[2]);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    EXPECT_EQ(list.count, 0u);
    CfgRuleActionNode* reused = Cfg_NewRuleAction();
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->list, nullptr);  // zeroed again
    Cfg_RuleActionsFree();
}

}  // namespace
