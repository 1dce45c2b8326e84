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

#include "IfaceFixture.h"
#include "RuleFixture.h"
#include "cfgmodel/CFWCfg.h"
#include "cfgmodel/CFWCfgItem.h"
#include "cfgmodel/CFWCfgSect.h"
#include "cfgmodel/CfgMessages.h"
#include "cfgmodel/CfgText.h"
#include "tests/support/CfgParserFake.h"
#include "tests/support/TestSupport.h"

namespace {

class RuleSetsRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfgfake::Reset();
        FlushCfgMessages();
    }
    void TearDown() override
    {
        cfgfake::Reset();
        FlushCfgMessages();
    }
    // Interfaces lan, wan and the group inside, pipes a and b, then the rows given to the fake;
    // rows stand on lines 2 on of the text.
    std::unique_ptr<CFWCfg> Load(const char* section, int rows)
    {
        cfgfake::Next().ifaces.push_back({CfgOrigin{0, 0}, ifacetest::Iface("lan", "BUILTIN", "10.0.0.1", "10.0.0.255")});
        cfgfake::Next().ifaces.push_back({CfgOrigin{0, 0}, ifacetest::Iface("wan", "BUILTIN", "192.0.2.1", "192.0.2.255")});
        cfgfake::Next().ifaceGroups.push_back({CfgOrigin{0, 0}, ifacetest::Group("inside", "lan, wan")});
        for (const char* name : {"a", "b"}) {
            CfgPipeRec pipe{};
            std::snprintf(pipe.name, sizeof pipe.name, "%s", name);
            std::snprintf(pipe.grouping, sizeof pipe.grouping, "None");
            for (CfgPipeLimitsRec* limits : {&pipe.limits, &pipe.userLimits})
                for (int i = 0; i < 9; ++i)
                    limits->bitRates[i] = limits->packetRates[i] = kCfgPipeNoLimit;
            pipe.dynamicBalancing = -1;
            cfgfake::Next().pipes.push_back({CfgOrigin{0, 0}, pipe});
        }
        std::string text = std::string(section) + "\r\n";
        for (int i = 0; i < rows; ++i)
            text += "x\r\n";
        auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 3, "2024-05-06 07:08", 0, 0x2001, 8700000, nullptr, "",
                                            nullptr);
        doc->CreateDefaultSections();
        EXPECT_EQ(1, doc->Load((text + "END\r\n").c_str())) << doc->GetParserOutput().Str();
        return doc;
    }
    static bool Marked(CFWCfg& doc, uint32_t line)
    {
        const auto& lines = doc.GetErrorLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The element's text and the messages its write filed.
    static std::string Xml(CFWCfgItem* entry, std::string& messages)
    {
        ResetAutoObjectNumber();
        FlushCfgMessages();
        const std::string xml = entry->GetXml(0x102).Str();
        messages = FlushCfgMessages().Str();
        return xml;
    }
};

CfgRuleRec PipeRule(const char* name) { return ruletest::LanToWanRule(name, "Pipe", "All"); }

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
        std::function<void(CfgRuleRec&)> fill;
        const char* text;      // a piece of the 8.x line
        const char* xml;       // a piece of the element
        const char* messages;  // pieces of the XML's WARNINGs, in order ("" none)
        const char* error;     // Validate's message ("" passes)
    };
    const Case cases[] = {
        {"ten forward names, two unknown", [](CfgRuleRec& r) {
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
        {"an unknown destination interface", [](CfgRuleRec& r) { r.dstIface = "nosuch"; }, " lan 10.0.0.0/24 ANY 0.0.0.0/0 ",
         "DestinationInterface=\"any\"", "WARNING: r: interface nosuch is not known and is left out.", ""},
        {"no destination interface", [](CfgRuleRec& r) { r.dstIface = nullptr; }, " lan 10.0.0.0/24 any 0.0.0.0/0 ",
         "DestinationInterface=\"any\"", "", ""},
        {"an unknown service word", [](CfgRuleRec& r) { std::snprintf(r.service, sizeof r.service, "nosvc"); },
         " 0.0.0.0/0  \r\n", "Service=\"\"", "WARNING: r: service nosvc is not known and is left out.",
         "No valid service is specified for this rule."},
        {"an unknown schedule", [](CfgRuleRec& r) { std::snprintf(r.scheduleName, sizeof r.scheduleName, "never"); },
         "PIPE { } ", "Service=\"all_services\"", "WARNING: r: schedule never is not known and is left out.", ""},
        {"a destination range that ends below its start",
         [](CfgRuleRec& r) {
             std::snprintf(r.service, sizeof r.service, "TCP");
             r.dstPortLow = 90;
             r.dstPortHigh = 80;
         },
         "TCP 90 80 ", "Service=\"AutoRuleService_0\"", "", "The destination port numbers are illegal."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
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
        for (size_t start = 0; start < expected.size(); start = expected.find('|', start) + 1) {
            const std::string piece = expected.substr(start, expected.find('|', start) - start);
            at = messages.find(piece, at);
            EXPECT_NE(std::string::npos, at) << piece << " in\n" << messages;
            if (expected.find('|', start) == std::string::npos)
                break;
        }
        if (expected.empty()) {
            EXPECT_EQ(std::string::npos, messages.find("WARNING")) << messages;
        }
        EXPECT_EQ(!expected.empty(), Marked(*doc, 2));
        EXPECT_EQ(c.error[0] == 0, entry->Validate());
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
    EXPECT_EQ("last", rules->GetItem(1)->GetName().Str());
    EXPECT_TRUE(Marked(*doc, 3));
    EXPECT_FALSE(Marked(*doc, 2));
    CString xml;
    ASSERT_EQ(1, doc->Write(xml, 0x102, 3, "2024-05-06 07:08", nullptr));
    EXPECT_NE(std::string::npos,
              xml.Str().find("WARNING: PIPERULES: the rule at line 3 has the action Allow, not Pipe; it is left out."))
        << xml.Str();
}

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
    std::memcpy(r.name, "abcdefghijklmnopqrstuvwxyz012345", sizeof r.name);
    return r;
}

TEST_F(RuleSetsRecords, AccessRowsTheModelCannotHoldWholeAreNamed)
{
    const struct {
        CfgAccessRec row;
        const char* text;      // the 8.x line
        const char* message;   // the XML's WARNING ("" none)
        const char* error;     // Validate's message
    } cases[] = {
        {Access("a", "ACCEPT", "lan", "10.0.0.0/24"), "NAME a Accept    lan  10.0.0.0/24\r\n", "", ""},
        {Access("u", "UNKNOWN?", "lan", "10.0.0.0/24"), "NAME u Drop    lan  10.0.0.0/24\r\n",
         "WARNING: u: action UNKNOWN? is not known; written as Drop.", ""},
        {Access("n", "Expect", "lan", "nonet"), "NAME n Expect    lan  \r\n",
         "WARNING: n: network nonet is not known and is left out.",
         "No valid network is specified for this access rule."},
        {Access("i", "Drop", "noif", "10.0.0.0/24"), "NAME i Drop      10.0.0.0/24\r\n",
         "WARNING: i: interface noif is not known and is left out.",
         "No valid interface is specified for this access rule."},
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
        EXPECT_EQ(c.text, entry->GetCfgText().Str());
        std::string messages;
        Xml(entry, messages);
        EXPECT_NE(std::string::npos, messages.find(c.message)) << messages;
        EXPECT_EQ(c.message[0] != 0, Marked(*doc, 2));
        EXPECT_EQ(c.error[0] == 0, entry->Validate());
        EXPECT_EQ(c.error, entry->GetErrorText().Str());
    }
}

CfgRuleRec Igmp(const char* action, int32_t type, const char* relay)
{
    CfgRuleRec r{};
    std::snprintf(r.name, sizeof r.name, "g");
    std::snprintf(r.action, sizeof r.action, "%s", action);
    r.srcIface = "lan";
    r.srcNet = "10.0.0.0/24";
    r.dstNet = "0.0.0.0/0";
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
    } cases[] = {
        {"no group and no source", Igmp("Snoop", 1, "wan"), [](CfgRuleRec&) {},
         " 0.0.0.0/0 0.0.0.0/0 wan \r\n", "MulticastGroup=\"0.0.0.0/0\" MulticastSource=\"0.0.0.0/0\"", true, "",
         "No valid Multicast Group Net is specified for this rule."},
        {"an unknown action", Igmp("Flood", 1, "wan"), [](CfgRuleRec& r) { r.igmp.groups = "239.0.0.0/8"; },
         "g Report Snoop ", "Action=\"Snoop\"", true, "WARNING: g: action Flood is not known; written as Snoop.",
         "No valid Multicast Source Net is specified for this rule."},
        {"a query without relay", Igmp("Proxy", 2, "nosuch"),
         [](CfgRuleRec& r) { r.igmp.groups = r.igmp.sources = "0.0.0.0/0"; }, " 0.0.0.0/0 any \r\n",
         "MulticastSource=\"0.0.0.0/0\" Filter", false,
         "WARNING: g: relay interface nosuch is not known and is left out.",
         "No valid output interface is specified for this rule."},
        {"a report with an interface group as relay", Igmp("Proxy", 1, "inside"),
         [](CfgRuleRec& r) { r.igmp.groups = r.igmp.sources = "0.0.0.0/0"; }, " inside \r\n", "RelayInterface=\"inside\"",
         true, "", "Interface groups are not allowed for Report rules."},
        {"a query with an interface group as relay", Igmp("Proxy", 2, "inside"),
         [](CfgRuleRec& r) {
             r.igmp.groups = r.igmp.sources = "0.0.0.0/0";
             r.igmp.filter = 1;
         },
         " inside FILTER \r\n", "RelayInterface=\"inside\"", true, "", ""},
        {"a group translation without address", Igmp("Snoop", 1, "wan"),
         [](CfgRuleRec& r) {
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
        EXPECT_EQ(c.message[0] != 0, Marked(*doc, 2));
        EXPECT_EQ(c.error[0] == 0, entry->Validate());
        EXPECT_EQ(c.error, entry->GetErrorText().Str());
    }
}

}  // namespace
