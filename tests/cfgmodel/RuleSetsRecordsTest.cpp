// PIPERULES, ACCESS and IGMPRULES from records the real parser never makes: names that find
// nothing, chains longer than the record, actions it does not know, rows of another rule set,
// checks the parser refuses before the model sees them. Every part left out is named in a
// WARNING and its line marked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "IfaceFixture.h"
#include "RuleFixture.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgText.h"
#include "tests/cfgmodel/RuleSetsGolden.h"
#include "tests/support/CfgParserFake.h"
#include "tests/cfgmodel/HostileSections.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

// The records queued through cfgfake::Next() and the filed messages outlive a single test, so the
// fixture clears both before and after. A test queues its rows first and then calls Load or
// LoadText, which adds the shared objects to the same queue and loads the text; the document is
// then asked for its line, its element, its marked lines and the outcome of its checks.
class RuleSetsRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfgfake::Reset();
        FlushCfgMessages();
    }
    void TearDown() override
    {
        // Leaves nothing queued or filed for tests of other fixtures that use the same fake.
        cfgfake::Reset();
        FlushCfgMessages();
    }
    // Interfaces lan, wan and the group inside, pipes a and b, then the rows given to the fake;
    // rows stand on lines 2 on of the text.
    std::unique_ptr<CFWCfg> Load(const char* section, int rows)
    {
        std::string text = std::string(section) + "\r\n";
        // The rows' text is a filler: the model gets its values from the queued records, and the
        // text only gives their origins a line to refer to.
        for (int i = 0; i < rows; ++i)
            text += "x\r\n";
        return LoadText(text + "END\r\n");
    }
    // The same objects and the rows given to the fake, with the text the rows' lines refer to.
    std::unique_ptr<CFWCfg> LoadText(const std::string& text)
    {
        cfgfake::Next().ifaces.push_back({CfgOrigin{0, 0}, ifacetest::Iface("lan", "BUILTIN", "10.0.0.1", "10.0.0.255")});
        cfgfake::Next().ifaces.push_back({CfgOrigin{0, 0}, ifacetest::Iface("wan", "BUILTIN", "192.0.2.1", "192.0.2.255")});
        cfgfake::Next().ifaceGroups.push_back({CfgOrigin{0, 0}, ifacetest::Group("inside", "lan, wan")});
        for (const char* name : {"a", "b"}) {
            CfgPipeRec pipe{};
            std::snprintf(pipe.name, sizeof pipe.name, "%s", name);
            std::snprintf(pipe.grouping, sizeof pipe.grouping, "None");
            // Both limit sets get kCfgPipeNoLimit in their nine bit rates and nine packet rates,
            // so that the pipes bring no limits of their own into what the tests compare.
            for (CfgPipeLimitsRec* limits : {&pipe.limits, &pipe.userLimits})
                for (int i = 0; i < 9; ++i)
                    limits->bitRates[i] = limits->packetRates[i] = kCfgPipeNoLimit;
            pipe.dynamicBalancing = -1;
            cfgfake::Next().pipes.push_back({CfgOrigin{0, 0}, pipe});
        }
        return fltest::LoadDocument(text, {.capabilities = 0x2001});
    }
    static bool Marked(CFWCfg& doc, uint32_t line)
    {
        const auto& lines = doc.GetErrorLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The element's text and the messages its write filed.
    static std::string Xml(CFWCfgItem* entry, std::string& messages)
    {
        // Generated names carry a running number. Starting it from 0 here keeps a name such as
        // AutoRuleService_0 the same whatever was written before.
        ResetAutoObjectNumber();
        // Earlier steps may have filed messages of their own; they are dropped here so that the
        // ones collected below come from this write alone.
        FlushCfgMessages();
        const std::string xml = GetCfgItemXml(entry, 0x102).Str();
        messages = FlushCfgMessages().Str();
        return xml;
    }
};

// The base of the pipe cases. Without a call of Chain the rule has no pipes, and its 8.x line
// shows an empty PIPE { }.
CfgRuleRec PipeRule(const char* name) { return ruletest::LanToWanRule(name, "Pipe", "All"); }

// Fills the slots from 0 and sets the count apart from them, so that a record can claim more pipes
// than it names: eight names with a total of 10 give a count that runs past the last name. The
// pointer carries no length, so the caller must keep the names within the record's array. A name
// longer than 31 characters is cut.
void Chain(char (*names)[32], int32_t& count, std::initializer_list<const char*> given, int32_t total)
{
    int32_t i = 0;
    for (const char* name : given)
        std::snprintf(names[i++], 32, "%s", name);
    count = total;
}

TEST_F(RuleSetsRecords, PipeRulePartsTheModelDoesNotHoldAreNamedAndTheirLineMarked)
{
    struct Case {
        const char* what;
        // Works on the rule made for its own case, so one case's change does not reach the next.
        std::function<void(CfgRuleRec&)> fill;
        const char* text;      // a piece of the 8.x line
        const char* xml;       // a piece of the element
        const char* messages;  // pieces of the XML's WARNINGs, in order ("" none)
        const char* error;     // Validate's message ("" passes)
    };
    // An unknown pipe, service or schedule is left out with a WARNING, while an unknown interface
    // is kept as text without one. Validate objects to the lost service, but not to lost pipes or
    // a lost schedule.
    const Case cases[] = {
        {"ten forward names, two unknown", [](CfgRuleRec& r) {
             // Eight names are given and ten claimed. Of the eight, a and b come three times each,
             // yet the line names them once, in the order they first appear. That makes three
             // WARNINGs: one for nosuch, one for x, and one for the two names past the eighth.
             Chain(r.fwdChain, r.fwdChainCount, {"a", "nosuch", "b", "a", "b", "x", "a", "b"}, 10);
         },
         "PIPE { FWDCHAIN { a b }  PREC", "ForwardChain=\"a, b\"",
         "WARNING: r: pipe nosuch is not known and is left out.|WARNING: r: pipe x is not known and is left out."
         "|WARNING: r: its forward chain names 10 pipes; only the first 8 are read.",
         ""},
        {"a return chain of unknown pipes", [](CfgRuleRec& r) { Chain(r.retChain, r.retChainCount, {"p1", "p2"}, 2); },
         "PIPE { } ", "Service=\"all_services\" />",
         "WARNING: r: pipe p1 is not known and is left out.|WARNING: r: pipe p2 is not known and is left out."
         "|WARNING: r: its return chain lost every pipe.",
         ""},
        // The text is kept for the 8.x line; the document's XML pass writes the rule disabled
        // with an ERROR (tests/cfgmodel/InterfaceSetsTest.cpp).
        {"an unknown destination interface", [](CfgRuleRec& r) { r.dstIface = "nosuch"; }, " lan 10.0.0.0/24 nosuch 0.0.0.0/0 ",
         "DestinationInterface=\"nosuch\"", "", ""},
        {"no destination interface", [](CfgRuleRec& r) { r.dstIface = nullptr; }, " lan 10.0.0.0/24 any 0.0.0.0/0 ",
         "DestinationInterface=\"any\"", "", ""},
        {"an unknown service word", [](CfgRuleRec& r) { std::snprintf(r.service, sizeof r.service, "nosvc"); },
         " 0.0.0.0/0  \r\n", "Service=\"\"", "WARNING: r: service nosvc is not known and is left out.",
         "No valid service is specified for this rule."},
        {"an unknown schedule", [](CfgRuleRec& r) { std::snprintf(r.scheduleName, sizeof r.scheduleName, "never"); },
         "PIPE { } ", "Service=\"all_services\"", "WARNING: r: schedule never is not known and is left out.", ""},
        {"a destination range that ends below its start",
         [](CfgRuleRec& r) {
             // The ports go through as given: the line reads TCP 90 80 and the element refers to a
             // generated service object. Nothing is left out, so no WARNING is filed and the line
             // stays unmarked; the wrong order shows in Validate.
             std::snprintf(r.service, sizeof r.service, "TCP");
             r.dstPortLow = 90;
             r.dstPortHigh = 80;
         },
         "TCP 90 80 ", "Service=\"AutoRuleService_0\"", "", "The destination port numbers are illegal."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Load queues its objects anew for each case, so the ones of the case before have to go
        // first, together with its rule.
        cfgfake::Reset();
        CfgRuleRec rule = PipeRule("r");
        c.fill(rule);
        cfgfake::Next().pipeRules.push_back({CfgOrigin{0, 2}, rule});
        auto doc = Load("PIPERULES", 1);
        CFWCfgItem* entry = doc->FindSection("PIPERULES")->GetItem(0);
        ASSERT_NE(nullptr, entry);
        const std::string text = entry->GetCfgText().Str();
        EXPECT_NE(std::string::npos, text.find(c.text)) << text;
        std::string messages;
        const std::string xml = Xml(entry, messages);
        EXPECT_NE(std::string::npos, xml.find(c.xml)) << xml;
        const std::string expected = c.messages;
        size_t at = 0;
        // Takes the expected pieces apart at the bars. For the last piece find returns npos, and
        // the length npos - start then reaches to the end of the string. With "a|b" the pieces
        // start at 0 and 2.
        for (size_t start = 0; start < expected.size(); start = expected.find('|', start) + 1) {
            const std::string piece = expected.substr(start, expected.find('|', start) - start);
            // Searching on from the last match checks the order of the WARNINGs as well. After a
            // miss at is npos, so the pieces that follow are reported as missing too.
            at = messages.find(piece, at);
            EXPECT_NE(std::string::npos, at) << piece << " in\n" << messages;
            // npos + 1 is 0, so going on after the last piece would start the loop again from the
            // first one.
            if (expected.find('|', start) == std::string::npos)
                break;
        }
        // With nothing expected the loop above does not run, so the absence of a WARNING is
        // checked here.
        if (expected.empty()) {
            EXPECT_EQ(std::string::npos, messages.find("WARNING")) << messages;
        }
        // The mark goes with a WARNING, except for the unknown destination interface, whose line
        // is marked although the element's write files none. That case is recognised by its text
        // in what, so the two strings have to be changed together.
        EXPECT_EQ(!expected.empty() || std::string(c.what) == "an unknown destination interface", Marked(*doc, 2));
        EXPECT_EQ(c.error[0] == 0, entry->Validate());
        // A passing Validate leaves the error text empty, so one comparison covers both outcomes.
        EXPECT_EQ(c.error, entry->GetErrorText().Str());
    }
}

// A row of another action in PIPERULES is left out with a WARNING naming its line, which is
// marked; the rows around it load.
TEST_F(RuleSetsRecords, PipeRulesOfAnotherActionAreLeftOutWithAWarning)
{
    cfgfake::Next().pipeRules = {{CfgOrigin{0, 2}, PipeRule("first")},
                                 {CfgOrigin{0, 3}, ruletest::LanToWanRule("allow", "Allow", "All")},
                                 {CfgOrigin{0, 4}, PipeRule("last")}};
    auto doc = Load("PIPERULES", 3);
    CFWCfgSect* rules = doc->FindSection("PIPERULES");
    ASSERT_EQ(2, rules->GetItemCount());
    // The third row is found at index 1: the row left out takes no place in the section.
    EXPECT_EQ("last", rules->GetItem(1)->GetName().Str());
    EXPECT_TRUE(Marked(*doc, 3));
    EXPECT_FALSE(Marked(*doc, 2));
    CString xml;
    // The WARNING is looked for in the XML of the whole document, since the row left out has no
    // item whose own element could be written.
    ASSERT_EQ(1, doc->Write(xml, 0x102, 3, "2024-05-06 07:08", nullptr));
    EXPECT_NE(std::string::npos,
              xml.Str().find("WARNING: PIPERULES: the rule at line 3 has the action Allow, not Pipe; it is left out."))
        << xml.Str();
}

// A table whose rules the parser does not hand out fails RULE_TABLES and the load, at its
// line, but only after every table was parsed: the tables after it keep their rules.
TEST_F(RuleSetsRecords, OneFailingTableFailsRuleTablesAfterAllTablesWereParsed)
{
    // One record serves for the three tables. Queuing stores a copy, so the next name does not
    // change the tables already queued.
    CfgRuleTableRec table{};
    for (const char* name : {"web", "mail", "dns"}) {
        std::snprintf(table.name, sizeof table.name, "%s", name);
        const int32_t line = name[0] == 'w' ? 3 : name[0] == 'm' ? 5 : 7;
        cfgfake::Next().ruleTables.push_back({CfgOrigin{0, line}, table});
        // The rules are queued under the name of their table. Each table gets one, so a count of 1
        // or 0 tells below whether the table kept its rules.
        cfgfake::Next().rules[name].push_back({CfgOrigin{0, line + 1}, ruletest::LanToWanRule(name, "Allow", "All")});
    }
    // The table is called mail, and the test expects this entry to hit it, so the fake has to
    // match the names without regard to case.
    cfgfake::Next().failingRuleTables = {"MAIL"};
    // This test needs the return value of Load and so does without LoadText; the interfaces its
    // rules name have to be queued here.
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 0}, ifacetest::Iface("lan", "BUILTIN", "10.0.0.1", "10.0.0.255")});
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 0}, ifacetest::Iface("wan", "BUILTIN", "192.0.2.1", "192.0.2.255")});
    auto doc = fltest::NewDocument();
    EXPECT_EQ(0, doc->Load("RULES\r\nEND\r\nRULES\r\n  RULESET web\r\n  x\r\n  RULESET mail\r\n  x\r\n"
                           "  RULESET dns\r\n  x\r\nEND\r\n"));
    CFWCfgSect* tables = doc->FindSection("RULE_TABLES");
    // The failing table still exists, but without items. The table dns stands after it and has its
    // rule, which shows that the failure did not cut the parsing short.
    ASSERT_EQ(3, tables->GetSubSectCount());
    EXPECT_EQ(1, tables->FindSubSect("web")->GetItemCount());
    EXPECT_EQ(0, tables->FindSubSect("mail")->GetItemCount());
    EXPECT_EQ(1, tables->FindSubSect("dns")->GetItemCount());
    EXPECT_NE(std::string::npos, doc->GetParserOutput().Str().find("RULE_TABLES")) << doc->GetParserOutput().Str();
}

// The name and the action are copied into the record, cut to their fields, so a temporary string
// may be passed for the name. Nothing is checked here: an unknown action or an empty name is
// stored as it is. The severity is set because a zeroed record would hold an empty word.
CfgAccessRec Access(const char* name, const char* action, const char* iface, const char* network)
{
    CfgAccessRec r{};
    std::snprintf(r.name, sizeof r.name, "%s", name);
    std::snprintf(r.action, sizeof r.action, "%s", action);
    r.iface = iface;
    r.network = network;
    std::snprintf(r.logOptions.severity, sizeof r.logOptions.severity, "default");
    return r;
}

// A name that fills the record's field without an end.
CfgAccessRec Access32(const char* action, const char* iface, const char* network)
{
    CfgAccessRec r = Access("", action, iface, network);
    // The 26 letters and 6 digits make 32 characters. memcpy takes them without the literal's
    // terminator, where snprintf would have stored 31 characters and a zero.
    std::memcpy(r.name, "abcdefghijklmnopqrstuvwxyz012345", sizeof r.name);
    return r;
}

// Shows how the parts of an access row differ when they cannot be resolved: an unknown action
// falls back to Drop, an unknown network leaves an empty place, an unknown interface keeps its
// text. A name one character too long is written in full and fails in Validate.
TEST_F(RuleSetsRecords, AccessRowsTheModelCannotHoldWholeAreNamed)
{
    const struct {
        CfgAccessRec row;
        const char* text;      // the 8.x line
        const char* message;   // the XML's WARNING ("" none)
        const char* error;     // Validate's message
        bool unbound = false;  // an interface text that binds to nothing (its line marked)
    } cases[] = {
        {Access("a", "ACCEPT", "lan", "10.0.0.0/24"), "NAME a Accept    lan  10.0.0.0/24\r\n", "", ""},
        {Access("u", "UNKNOWN?", "lan", "10.0.0.0/24"), "NAME u Drop    lan  10.0.0.0/24\r\n",
         "WARNING: u: action UNKNOWN? is not known; written as Drop.", ""},
        {Access("n", "Expect", "lan", "nonet"), "NAME n Expect    lan  \r\n",
         "WARNING: n: network nonet is not known and is left out.",
         "No valid network is specified for this access rule."},
        // The text is kept for the 8.x line (the document's XML pass writes the rule disabled).
        {Access("i", "Drop", "noif", "10.0.0.0/24"), "NAME i Drop    noif  10.0.0.0/24\r\n", "",
         "No valid interface is specified for this access rule.", true},
        {Access32("Drop", "lan", "10.0.0.0/24"), "NAME abcdefghijklmnopqrstuvwxyz012345 Drop    lan  10.0.0.0/24\r\n", "",
         "The name of a access rule can not exceed 31 characters in length."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        cfgfake::Reset();
        cfgfake::Next().access.push_back({CfgOrigin{0, 2}, c.row});
        auto doc = Load("ACCESS", 1);
        CFWCfgItem* entry = doc->FindSection("ACCESS")->GetItem(0);
        ASSERT_NE(nullptr, entry);
        // The whole line is compared, so the blanks count: the row without a network still has the
        // two blanks that follow lan.
        EXPECT_EQ(c.text, entry->GetCfgText().Str());
        std::string messages;
        // The element itself is not compared here; the write is made for the messages it files.
        Xml(entry, messages);
        // An empty message is found in whatever text there is, so this line tells something for
        // the rows that expect a WARNING. For the others the missing mark is checked next.
        EXPECT_NE(std::string::npos, messages.find(c.message)) << messages;
        EXPECT_EQ(c.message[0] != 0 || c.unbound, Marked(*doc, 2));
        EXPECT_EQ(c.error[0] == 0, entry->Validate());
        EXPECT_EQ(c.error, entry->GetErrorText().Str());
    }
}

// A row from lan with the fixed name g, which the WARNINGs below begin with. The multicast groups
// and sources, the destination interface and the translations are left unset; a case adds what it
// needs.
CfgRuleRec Igmp(const char* action, int32_t type, const char* relay)
{
    CfgRuleRec r{};
    std::snprintf(r.name, sizeof r.name, "g");
    std::snprintf(r.action, sizeof r.action, "%s", action);
    r.srcIface = "lan";
    r.srcNet = "10.0.0.0/24";
    r.dstNet = "0.0.0.0/0";
    // Type 1 is written as Report and type 2 as Query, and the checks of the relay interface
    // depend on it.
    r.igmp.type = type;
    r.igmp.relayIface = relay;
    return r;
}

TEST_F(RuleSetsRecords, IgmpRowsLoadAsThe8xRowSaysAndFailTheirChecks)
{
    const struct {
        const char* what;
        CfgRuleRec row;
        std::function<void(CfgRuleRec&)> fill;
        const char* text;      // a piece of the 8.x line
        const char* xml;       // a piece of the element
        bool hasRelay;         // RelayInterface written
        const char* message;   // the XML's WARNING ("" none)
        const char* error;     // Validate's message
        bool unbound = false;  // an interface text that binds to nothing (its line marked)
    } cases[] = {
        {"no group and no source", Igmp("Snoop", 1, "wan"), [](CfgRuleRec&) {},
         " 0.0.0.0/0 0.0.0.0/0 wan \r\n", "MulticastGroup=\"0.0.0.0/0\" MulticastSource=\"0.0.0.0/0\"", true, "",
         "No valid Multicast Group Net is specified for this rule."},
        {"an unknown action", Igmp("Flood", 1, "wan"), [](CfgRuleRec& r) { r.igmp.groups = "239.0.0.0/8"; },
         "g Report Snoop ", "Action=\"Snoop\"", true, "WARNING: g: action Flood is not known; written as Snoop.",
         "No valid Multicast Source Net is specified for this rule."},
        {"a query without relay", Igmp("Proxy", 2, "nosuch"),
         [](CfgRuleRec& r) { r.igmp.groups = r.igmp.sources = "0.0.0.0/0"; }, " 0.0.0.0/0 nosuch \r\n",
         "RelayInterface=\"nosuch\" Filter", true, "", "No valid output interface is specified for this rule.", true},
        {"a report with an interface group as relay", Igmp("Proxy", 1, "inside"),
         [](CfgRuleRec& r) { r.igmp.groups = r.igmp.sources = "0.0.0.0/0"; }, " inside \r\n", "RelayInterface=\"inside\"",
         true, "", "Interface groups are not allowed for Report rules."},
        {"a query with an interface group as relay", Igmp("Proxy", 2, "inside"),
         [](CfgRuleRec& r) {
             // The same relay as in the case before, which fails as a report, passes here because
             // the rule is a query.
             r.igmp.groups = r.igmp.sources = "0.0.0.0/0";
             r.igmp.filter = 1;
         },
         " inside FILTER \r\n", "RelayInterface=\"inside\"", true, "", ""},
        {"a group translation without address", Igmp("Snoop", 1, "wan"),
         [](CfgRuleRec& r) {
             // The translation is switched on but no address is given. The line leaves the
             // translation out, and as there is no text that could be unknown, no WARNING is
             // filed; Validate reports the missing address.
             r.igmp.groups = r.igmp.sources = "0.0.0.0/0";
             r.igmp.groupTranslation = 1;
         },
         " 0.0.0.0/0 0.0.0.0/0 wan \r\n", "RelayInterface=\"wan\" Filter", true, "",
         "No valid Multicast Group SAT IP is specified for this rule."},
        {"a source translation to no address", Igmp("Snoop", 1, "wan"),
         [](CfgRuleRec& r) {
             r.igmp.groups = r.igmp.sources = "0.0.0.0/0";
             r.igmp.sourceTranslation = 1;
             std::snprintf(r.igmp.sourceAddress, sizeof r.igmp.sourceAddress, "10.9.0.0/16");
         },
         " 0.0.0.0/0 0.0.0.0/0 wan \r\n", "RelayInterface=\"wan\" Filter", true,
         "WARNING: g: source address 10.9.0.0/16 is not known and is left out.",
         "No valid Multicast Source SAT IP is specified for this rule."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cfgfake::Reset();
        // The cases are const and fill changes its argument, so the row is copied first.
        CfgRuleRec row = c.row;
        c.fill(row);
        cfgfake::Next().igmpRules.push_back({CfgOrigin{0, 2}, row});
        auto doc = Load("IGMPRULES", 1);
        CFWCfgItem* entry = doc->FindSection("IGMPRULES")->GetItem(0);
        ASSERT_NE(nullptr, entry);
        const std::string text = entry->GetCfgText().Str();
        EXPECT_NE(std::string::npos, text.find(c.text)) << text;
        std::string messages;
        const std::string xml = Xml(entry, messages);
        EXPECT_NE(std::string::npos, xml.find(c.xml)) << xml;
        EXPECT_EQ(c.hasRelay, xml.find("RelayInterface=") != std::string::npos) << xml;
        EXPECT_NE(std::string::npos, messages.find(c.message)) << messages;
        // An interface that binds to nothing files no WARNING in the element's write, so the case
        // has to say by unbound that the mark is expected all the same.
        EXPECT_EQ(c.message[0] != 0 || c.unbound, Marked(*doc, 2));
        EXPECT_EQ(c.error[0] == 0, entry->Validate());
        EXPECT_EQ(c.error, entry->GetErrorText().Str());
    }
}

// The shared hostile texts as the names of access, pipe and IGMP rules, of rule tables and the
// Goto targets naming them, with the hostile comments before every row (the fake hands out any
// bytes as a name; the real parser's name rules let none through); checked in
// HostileNamesTest.cpp.
class RuleSetsRecordsHostile : public RuleSetsRecords {
public:
    // The empty body makes the class concrete, so that hostilesections::RuleSets can create it as
    // a plain object outside the test runner.
    void TestBody() override {}
    // Builds the text and the records side by side: Row() adds a row to the text and returns the
    // line that goes into the record's origin. The order of the calls is therefore the order of
    // the lines. Neither SetUp nor a reset is run here, so the caller has to start with an empty
    // fake, and HostileTexts must hold at least one text because the first rule jumps to table 0.
    hostilesections::Written Hostile(bool useHostile)
    {
        const std::vector<std::string>& hostile = fltest::HostileTexts();
        const size_t count = hostile.size();
        // The plain names take the place of the hostile ones one for one, so both runs give
        // documents of the same shape that differ in their names.
        auto name = [&](size_t k) { return useHostile ? hostile[k] : fltest::PlainText(k); };
        fltest::HostileRecordText rows("  x");
        std::string& text = rows.text;
        auto header = [&](const char* lines) { rows.Header(lines); };
        auto row = [&]() { return rows.Row(); };
        header("ACCESS\r\n");
        for (size_t k = 0; k < count; ++k) {
            cfgfake::Next().access.push_back({CfgOrigin{0, row()}, Access(name(k).c_str(), "Accept", "lan", "10.0.0.0/24")});
        }
        // Closes the section before and opens the next in one call, so that the line count kept by
        // rows stays right.
        header("END\r\nPIPERULES\r\n");
        for (size_t k = 0; k < count; ++k) {
            CfgRuleRec rule = PipeRule(name(k).c_str());
            // One known pipe gives each rule a chain that can be written without a WARNING.
            Chain(rule.fwdChain, rule.fwdChainCount, {"a"}, 1);
            cfgfake::Next().pipeRules.push_back({CfgOrigin{0, row()}, rule});
        }
        header("END\r\nIGMPRULES\r\n");
        for (size_t k = 0; k < count; ++k) {
            CfgRuleRec rule = Igmp("Snoop", 1, "wan");
            std::snprintf(rule.name, sizeof rule.name, "%s", name(k).c_str());
            rule.igmp.groups = "239.0.0.0/8";
            rule.igmp.sources = "0.0.0.0/0";
            cfgfake::Next().igmpRules.push_back({CfgOrigin{0, row()}, rule});
        }
        header("END\r\nRULES\r\n");
        CfgRuleRec jump = ruletest::LanToWanRule("into", "Goto", "All");
        std::snprintf(jump.gotoTable, sizeof jump.gotoTable, "%s", name(0).c_str());
        // The empty key holds the rules of the main set; the rules of a table are queued under the
        // table's name.
        cfgfake::Next().rules[""].push_back({CfgOrigin{0, row()}, jump});
        for (size_t k = 0; k < count; ++k) {
            CfgRuleTableRec table{};
            std::snprintf(table.name, sizeof table.name, "%s", name(k).c_str());
            cfgfake::Next().ruleTables.push_back({CfgOrigin{0, row()}, table});
            CfgRuleRec rule = ruletest::LanToWanRule(name(k).c_str(), "Goto", "All");
            // The tables form a ring: with three of them, 0 goes to 1, 1 to 2 and 2 back to 0. So
            // each hostile name is used as a table's name and as a target, and no target is
            // without its table.
            std::snprintf(rule.gotoTable, sizeof rule.gotoTable, "%s", name((k + 1) % count).c_str());
            cfgfake::Next().rules[name(k)].push_back({CfgOrigin{0, row()}, rule});
        }
        text += "END\r\n";
        auto doc = LoadText(text);
        // An unresolved name would mark its line, so an empty list shows that the interfaces,
        // pipes and tables were found.
        EXPECT_TRUE(doc->GetErrorLines().empty());
        CString out;
        EXPECT_EQ(1, doc->Write(out, 0x102, 3, "2024-05-06 07:08", nullptr));
        return {out.Str(), ""};
    }
};

// The objects of the goldens' head (rulesets::kHead, lines 1 to 22) as the parser hands them out.
void PushGoldenHead(std::vector<std::unique_ptr<CfgServiceDef>>& defs)
{
    // The lines have to agree with the places of these objects in rulesets::kHead; a line added
    // there moves the numbers here.
    for (const auto& [name, address, line] : {std::tuple{"lannet", "10.0.0.0/24", 2}, std::tuple{"host1", "10.0.0.5", 3}}) {
        CfgNetObjectRec object{};
        std::snprintf(object.name, sizeof object.name, "%s", name);
        object.address = address;
        cfgfake::Next().netObjects.push_back({CfgOrigin{0, line}, object});
    }
    // The service record holds a pointer to its definition, so the definition must live as long as
    // the record is in use. The caller owns it through defs, and the unique_ptr keeps its address
    // when a later push_back moves the vector's contents.
    defs.push_back(std::make_unique<CfgServiceDef>());
    CfgServiceDef& http = *defs.back();
    std::memset(&http, 0, sizeof http);
    http.type = CfgService_Ports;
    http.tcp = 1;
    // The source range covers the whole span of ports, and the destination is the single port 80.
    http.src = {0, 65535};
    http.dest = {80, 80};
    CfgServiceRec service{};
    std::snprintf(service.name, sizeof service.name, "http");
    service.definition = &http;
    cfgfake::Next().services.push_back({CfgOrigin{0, 6}, service});
    for (const auto& [name, kbps, line] : {std::tuple{"a", 1000u, 9}, std::tuple{"b", 2000u, 10}}) {
        CfgPipeRec pipe{};
        std::snprintf(pipe.name, sizeof pipe.name, "%s", name);
        std::snprintf(pipe.grouping, sizeof pipe.grouping, "None");
        for (CfgPipeLimitsRec* limits : {&pipe.limits, &pipe.userLimits})
            for (int i = 0; i < 9; ++i) {
                limits->bitRates[i] = kCfgPipeNoLimit;
                limits->packetRates[i] = 0xFFFFFFFFu;
            }
        // Set after the loop, which would overwrite it. The other eight bit rates and the user
        // limits stay without a limit: pipe a gets 1000 here and pipe b 2000.
        pipe.limits.bitRates[0] = kbps;
        pipe.dynamicBalancing = -1;
        cfgfake::Next().pipes.push_back({CfgOrigin{0, line}, pipe});
    }
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 13}, ifacetest::Iface("lan", "BUILTIN", "10.0.0.1", "10.0.0.255")});
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 14}, ifacetest::Iface("wan", "BUILTIN", "192.0.2.1", "192.0.2.255")});
    cfgfake::Next().ifaces.push_back({CfgOrigin{0, 15}, ifacetest::Iface("dmz", "BUILTIN", "10.1.0.1", "10.1.0.255")});
    cfgfake::Next().ifaceGroups.push_back({CfgOrigin{0, 18}, ifacetest::Group("inside", "lan, dmz")});
    CfgScheduleRec office{};
    std::snprintf(office.name, sizeof office.name, "office");
    // The record carries its line a second time beside the origin, and the two have to agree.
    office.line = 21;
    office.days[0] = {{{480, 1020}}, 1};
    cfgfake::Next().schedules.push_back({CfgOrigin{0, 21}, office});
}

// A rule row as the parser makes it: names, interfaces and networks, the service word, a log
// severity name.
CfgRuleRec Row(const char* name, const char* action, const char* srcIface, const char* srcNet, const char* dstIface,
               const char* dstNet, const char* service)
{
    CfgRuleRec r{};
    std::snprintf(r.name, sizeof r.name, "%s", name);
    std::snprintf(r.action, sizeof r.action, "%s", action);
    r.srcIface = srcIface;
    r.srcNet = srcNet;
    r.dstIface = dstIface;
    r.dstNet = dstNet;
    std::snprintf(r.service, sizeof r.service, "%s", service);
    // The rows for pipe rules and rule tables keep this value; SectionGoldens sets it back to 0
    // for the IGMP rows.
    r.translationSide = 1;
    std::snprintf(r.logOptions.severity, sizeof r.logOptions.severity, "default");
    return r;
}

// The rows the parser makes of the goldens' texts (checked by RuleSets.TheParserGivesTheGoldens
// and RuleTables.TheParserGivesTheGoldens over the real parser), handed out by the fake: the
// same goldens.
TEST_F(RuleSetsRecords, SectionGoldens)
{
    // Declared first so that the service definitions outlive both documents and the records that
    // point to them.
    std::vector<std::unique_ptr<CfgServiceDef>> defs;
    PushGoldenHead(defs);
    CfgAccessRec office = Access("office", "Accept", "lan", "lannet");
    CfgAccessRec expect = Access("", "Expect", "inside", "10.0.0.0/8");
    std::snprintf(expect.logOptions.severity, sizeof expect.logOptions.severity, "notice");
    std::snprintf(expect.logOptions.receiver, sizeof expect.logOptions.receiver, "all");
    CfgAccessRec drop = Access("", "Drop", "wan", "10.0.0.1, 10.0.0.2");
    std::snprintf(drop.logOptions.severity, sizeof drop.logOptions.severity, "err");
    std::snprintf(drop.logOptions.receiver, sizeof drop.logOptions.receiver, "all");
    // The drop row's origin begins with 1 where the others have 0; the same row in
    // RuleSetsTest.cpp is written with REM and comes out disabled.
    cfgfake::Next().access = {{CfgOrigin{0, 25}, office}, {CfgOrigin{0, 26}, expect}, {CfgOrigin{1, 27}, drop}};

    CfgRuleRec web = Row("web", "Pipe", "lan", "lannet", "any", "0.0.0.0/0", "http");
    // The two chains hold the same pipes in opposite order, so the goldens would show it if they
    // were exchanged or sorted.
    Chain(web.fwdChain, web.fwdChainCount, {"a", "b"}, 2);
    Chain(web.retChain, web.retChainCount, {"b", "a"}, 2);
    CfgRuleRec fixed = Row("", "Pipe", "lan", "lannet", "wan", "0.0.0.0/0", "TCP");
    // The low source port stays 0 from the zeroed record, so the source range is 0 to 65535, and
    // the destination is port 80 alone.
    fixed.srcPortHigh = 65535;
    fixed.dstPortLow = fixed.dstPortHigh = 80;
    Chain(fixed.fwdChain, fixed.fwdChainCount, {"b"}, 1);
    // Mode 1 comes with a precedence value, here 5; the icmp row below uses mode 2 and sets none.
    fixed.precedenceMode = 1;
    fixed.precedence = 5;
    std::snprintf(fixed.scheduleName, sizeof fixed.scheduleName, "sched1_");
    std::snprintf(fixed.schedule.name, sizeof fixed.schedule.name, "sched1_");
    fixed.schedule.isInline = 1;
    fixed.schedule.line = 33;
    fixed.schedule.days[0] = {{{480, 1020}}, 1};
    cfgfake::Next().schedules.push_back({CfgOrigin{0, 33}, fixed.schedule});
    CfgRuleRec icmp = Row("", "Pipe", "dmz", "10.1.0.0/24", nullptr, "0.0.0.0/0", "ICMP");
    icmp.icmpEchoRequest = 1;
    Chain(icmp.retChain, icmp.retChainCount, {"a"}, 1);
    icmp.precedenceMode = 2;
    std::snprintf(icmp.scheduleName, sizeof icmp.scheduleName, "office");
    // Takes office, which PushGoldenHead queued before sched1_. It has to stay the first schedule
    // in the queue, or the name set above and the schedule copied here would not belong together.
    icmp.schedule = cfgfake::Next().schedules.front().second;
    cfgfake::Next().pipeRules = {{CfgOrigin{0, 31}, web}, {CfgOrigin{0, 33}, fixed}, {CfgOrigin{1, 34}, icmp}};

    CfgIgmpSettingRec lan{};
    lan.interfaces = "lan";
    lan.lowestCompatibleVersion = 1;
    lan.routerVersion = 3;
    lan.maxRequestsPerSecond = 100;
    lan.robustnessVariable = 3;
    lan.queryInterval = 200000;
    lan.queryResponseInterval = 10000;
    lan.startupQueryInterval = 30000;
    lan.startupQueryCount = 2;
    lan.lastMemberQueryInterval = 5000;
    lan.unsolicitedReportInterval = 1000;
    cfgfake::Next().igmpSettings = {{CfgOrigin{0, 37}, lan}};

    // IGMP rows have no service word, so it is left empty. The destination network is a field of
    // its own beside the multicast groups.
    CfgRuleRec m1 = Row("m1", "Snoop", "lan", "10.0.0.0/24", "dmz", "10.1.0.0/24", "");
    m1.translationSide = 0;
    m1.igmp.type = 1;
    m1.igmp.groups = "239.0.0.0/8";
    m1.igmp.sources = "host1";
    CfgRuleRec query = Row("", "Proxy", "lan", "0.0.0.0/0", nullptr, "224.0.0.1", "");
    query.translationSide = 0;
    std::snprintf(query.logOptions.severity, sizeof query.logOptions.severity, "err");
    std::snprintf(query.logOptions.receiver, sizeof query.logOptions.receiver, "all");
    query.igmp.type = 2;
    query.igmp.groups = "239.1.0.0/16";
    query.igmp.sources = "0.0.0.0/0";
    query.igmp.relayIface = "wan";
    query.igmp.filter = 1;
    // Both translations are on, but only the group's is set to map everything to one address; the
    // source's flag stays 0, so the goldens show the two methods apart.
    query.igmp.groupTranslation = 1;
    std::snprintf(query.igmp.groupAddress, sizeof query.igmp.groupAddress, "239.2.2.2");
    query.igmp.groupAllToOne = 1;
    query.igmp.sourceTranslation = 1;
    std::snprintf(query.igmp.sourceAddress, sizeof query.igmp.sourceAddress, "10.0.0.7");
    CfgRuleRec dropped = Row("", "Drop", "lan", "0.0.0.0/0", "core", "0.0.0.0/0", "");
    dropped.translationSide = 0;
    dropped.igmp.type = 1;
    dropped.igmp.groups = dropped.igmp.sources = "0.0.0.0/0";
    dropped.igmp.filter = 1;
    cfgfake::Next().igmpRules = {{CfgOrigin{0, 40}, m1}, {CfgOrigin{0, 41}, query}, {CfgOrigin{1, 42}, dropped}};

    auto doc = fltest::NewDocument({.capabilities = 0x2001});
    ASSERT_EQ(1, doc->Load((rulesets::kHead + rulesets::kText).c_str())) << doc->GetParserOutput().Str();
    // The same document is written twice, as 8.x text with flags 0 and then as XML.
    for (int flags : {0, 0x102}) {
        const char* name = flags ? "rule-sets.xml" : "rule-sets.cfg";
        EXPECT_TRUE(fltest::Golden(std::string("tests/cfgmodel/golden/") + name, rulesets::Write(*doc, flags)));
    }
    EXPECT_EQ("", FlushCfgMessages().Str());
    EXPECT_FALSE(doc->IsTextModeOnly());

    // The main set and the two tables with Goto rules between them.
    cfgfake::Reset();
    // The first document still exists, so a new service definition is added to defs and the
    // earlier one stays where it is.
    PushGoldenHead(defs);
    auto go = [](const char* name, const char* srcIface, const char* srcNet, const char* service, const char* table) {
        CfgRuleRec rule = Row(name, "Goto", srcIface, srcNet, "any", "0.0.0.0/0", service);
        std::snprintf(rule.gotoTable, sizeof rule.gotoTable, "%s", table);
        return rule;
    };
    const CfgRuleRec dropAll = Row("", "Drop", "any", "0.0.0.0/0", "any", "0.0.0.0/0", "All");
    // The targets WEB here and Mail below differ in case from the tables web and mail.
    cfgfake::Next().rules[""] = {{CfgOrigin{0, 25}, go("toweb", "lan", "lannet", "http", "WEB")},
                                 {CfgOrigin{0, 26}, go("tomail", "any", "0.0.0.0/0", "All", "mail")},
                                 {CfgOrigin{0, 27}, dropAll}};
    CfgRuleTableRec table{};
    std::snprintf(table.name, sizeof table.name, "web");
    cfgfake::Next().ruleTables.push_back({CfgOrigin{0, 29}, table});
    std::snprintf(table.name, sizeof table.name, "mail");
    cfgfake::Next().ruleTables.push_back({CfgOrigin{0, 33}, table});
    // The tables call each other: onward leads from web to mail, and back leads from mail to web.
    // Such a cycle has to load and be written without a message.
    cfgfake::Next().rules["web"] = {{CfgOrigin{0, 30}, Row("web1", "Allow", "lan", "lannet", "dmz", "10.1.0.0/24", "http")},
                                    {CfgOrigin{0, 31}, go("onward", "lan", "lannet", "All", "Mail")},
                                    {CfgOrigin{1, 32}, dropAll}};
    cfgfake::Next().rules["mail"] = {{CfgOrigin{0, 34}, go("back", "any", "0.0.0.0/0", "http", "web")},
                                     {CfgOrigin{0, 35}, Row("", "Return", "any", "0.0.0.0/0", "any", "0.0.0.0/0", "All")}};
    auto tables = fltest::NewDocument();
    ASSERT_EQ(1, tables->Load((rulesets::kHead + rulesets::kTablesText).c_str())) << tables->GetParserOutput().Str();
    for (int flags : {0, 0x102}) {
        const char* name = flags ? "rule-tables.xml" : "rule-tables.cfg";
        EXPECT_TRUE(fltest::Golden(std::string("tests/cfgmodel/golden/") + name, rulesets::WriteTables(*tables, flags)));
    }
    EXPECT_EQ("", FlushCfgMessages().Str());
}

}  // namespace

// Runs outside the fixture's SetUp and TearDown; the temporary object lives until the texts have
// been returned.
hostilesections::Written hostilesections::RuleSets(bool hostile) { return RuleSetsRecordsHostile().Hostile(hostile); }
