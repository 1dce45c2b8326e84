// RULES over the parser fake: the multiplex targets through their accessor pair (the interface
// from its named field, the pairs reversed into the text's order), an empty destination
// interface, names the model cannot resolve, each named and its line marked, and hostile names (the
// writer's side of HostileNamesTest.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "IfaceFixture.h"
#include "cfgmodel/rules/CFWCfgIPRule.h"
#include "tests/cfgmodel/HostileSections.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TestDocument.h"

namespace {

using namespace ifacetest;

CfgRuleRec Rule(const char* name, const char* action)
{
    CfgRuleRec r{};
    Put(r.name, name);
    Put(r.action, action);
    r.srcIface = "lan";
    r.srcNet = "10.0.0.0/24";
    r.dstIface = "lan";
    r.dstNet = "0.0.0.0/0";
    Put(r.service, "All");
    r.translationSide = 1;
    return r;
}

class IPRulesFake : public SectionsFixture {
protected:
    // The text gives the lines the rows' comments refer to.
    int Load(const char* text = "RULES\r\nEND\r\n")
    {
        cfgfake::Next().ifaces.push_back({CfgOrigin{0, 2}, Iface("lan", "e100", "10.0.0.1", "10.0.0.255")});
        cfgfake::Next().ifaces.push_back({CfgOrigin{0, 3}, Iface("dmz", "e100", "10.1.0.1", "10.1.0.255")});
        m_doc = fltest::NewDocument({.capabilities = 0, .configVersion = 0, .address = "", .lastModified = ""});
        return m_doc->Load(text);
    }
    CFWCfgIPRuleBase* At(int index) { return dynamic_cast<CFWCfgIPRuleBase*>(m_doc->FindSection("RULES")->GetItem(index)); }
    bool Marked(int32_t line)
    {
        const auto& lines = m_doc->GetErrorLines();
        return std::find(lines.begin(), lines.end(), uint32_t(line)) != lines.end();
    }
    std::string Xml()
    {
        CString xml;
        EXPECT_EQ(1, m_doc->Write(xml, 0x102, 3, "2024-05-06 07:08", nullptr));
        return xml.Str();
    }
};

TEST_F(IPRulesFake, MultiplexTargetsComeFromTheirAccessorInTheTextsOrder)
{
    CfgRuleRec rule = Rule("m", "SAT");
    rule.satMethod = 4;
    rule.igmpMethod = 1;
    // The parser's order: last written first.
    CfgMultiplexTarget targets{{{"nosuch", "10.0.0.9"}, {nullptr, "10.0.0.2"}, {"dmz", "0.0.0.0"}, {"lan", "10.0.0.1"}}};
    rule.multiplexTargets = &targets;
    cfgfake::Next().rules[""].push_back({CfgOrigin{0, 10}, rule});
    CfgRuleRec plain = Rule("p", "Allow");
    plain.dstIface = "";
    cfgfake::Next().rules[""].push_back({CfgOrigin{0, 11}, plain});
    ASSERT_EQ(1, Load());
    CFWCfgIPRuleBase* multiplex = At(0);
    ASSERT_NE(nullptr, multiplex);
    EXPECT_EQ(CFGIPRULE_MULTIPLEX_SAT, multiplex->GetAction());
    ASSERT_EQ(4, multiplex->GetMultiplexCount());
    EXPECT_EQ("SAT     lan 10.0.0.0/24 lan 0.0.0.0/0 All MULTIPLEX { SATMETHOD TRANSPOSE SATMETHOD IGMP_PIM } "
              "{ IFACE lan IPADDR 10.0.0.1 }, { IFACE dmz }, { IPADDR 10.0.0.2 }, { IPADDR 10.0.0.9 }\r\n",
              std::string(multiplex->GetCfgText().Str()).substr(7));
    EXPECT_TRUE(Marked(10));
    EXPECT_FALSE(Marked(11));
    // An empty destination interface is "any".
    ASSERT_NE(nullptr, At(1)->GetDestinationInterface());
    EXPECT_EQ("any", At(1)->GetDestinationInterface()->GetName().Str());
    const std::string xml = Xml();
    EXPECT_NE(std::string::npos,
              xml.find("RequireIGMP=\"True\" MultiplexArgument=\"{lan;10.0.0.1},{dmz;},{;10.0.0.2},{;10.0.0.9}\""));
    EXPECT_NE(std::string::npos, xml.find("WARNING: m: multiplex interface \"nosuch\" is not known; left out."));
}

// A rule made load-balancing holds the load-balancing SAT method from then on: its writers
// read the method and leave it as they found it.
TEST_F(IPRulesFake, TheLoadBalancingActionSettlesTheSatMethodBeforeAnyWrite)
{
    CfgRuleRec rule = Rule("s", "SAT");
    Put(rule.newAddress, "10.0.0.5");
    cfgfake::Next().rules[""].push_back({CfgOrigin{0, 10}, rule});
    ASSERT_EQ(1, Load());
    CFWCfgIPRuleBase* sat = At(0);
    ASSERT_NE(nullptr, sat);
    EXPECT_EQ(CFGSAT_TRANSPOSE, sat->GetSATMethod());
    sat->SetAction(CFGIPRULE_SLB_SAT);
    EXPECT_EQ(CFGSAT_LOAD_BALANCE, sat->GetSATMethod());
    EXPECT_NE(std::string::npos, std::string(sat->GetCfgText().Str()).find("SETDEST { SATMETHOD LOADBALANCE "));
    EXPECT_NE(std::string::npos, Xml().find("SLBAddresses="));
    EXPECT_EQ(CFGSAT_LOAD_BALANCE, sat->GetSATMethod());
    // Another action keeps the method it was given.
    sat->SetAction(CFGIPRULE_SAT);
    EXPECT_EQ(CFGSAT_LOAD_BALANCE, sat->GetSATMethod());
}

TEST_F(IPRulesFake, NamesNothingAnswersAreNamedAndTheirLinesMarked)
{
    CfgRuleRec logged = Rule("logged", "Allow");
    Put(logged.logOptions.receiver, "nolog");
    Put(logged.logOptions.severity, "notice");
    cfgfake::Next().rules[""].push_back({CfgOrigin{0, 20}, logged});
    CfgRuleRec pooled = Rule("pooled", "NAT");
    Put(pooled.natPool, "nopool");
    cfgfake::Next().rules[""].push_back({CfgOrigin{0, 21}, pooled});
    ASSERT_EQ(1, Load());
    EXPECT_TRUE(Marked(20));
    EXPECT_TRUE(Marked(21));
    EXPECT_FALSE(At(0)->Logs());
    EXPECT_EQ(nullptr, At(1)->GetNATPool());
    const std::string xml = Xml();
    EXPECT_NE(std::string::npos, xml.find("WARNING: logged: log receiver \"nolog\" is not known; the rule logs nothing."));
    EXPECT_NE(std::string::npos, xml.find("WARNING: pooled: NAT pool \"nopool\" is not known; left out."));
}

// Hostile texts as the rules' names, as the names that resolve nothing (receiver, NAT pool,
// multiplex interface; each named in a WARNING) and as a Goto's rule set, with the hostile
// comment lines before every row (checked in HostileNamesTest.cpp).
class IPRulesHostile : public IPRulesFake {
public:
    void TestBody() override {}
    hostilesections::Written Hostile(bool useHostile)
    {
        const std::vector<std::string>& hostile = fltest::HostileTexts();
        std::vector<CfgMultiplexTarget> targets(hostile.size());
        // Lines 2 and 3 are the interfaces' (see Load), the rules start at line 6.
        std::string text = "IFACES\r\nx\r\nx\r\nEND\r\nRULES\r\n";
        int32_t line = 5;
        for (size_t k = 0; k < hostile.size(); ++k) {
            const std::string name = useHostile ? hostile[k] : fltest::PlainText(k);
            text += fltest::HostileCommentLines() + "x\r\n";
            line += static_cast<int32_t>(hostile.size()) + 1;
            CfgRuleRec rule = Rule(name.c_str(), "Allow");
            switch (k % 4) {
            case 0:
                Put(rule.logOptions.receiver, name.c_str());
                break;
            case 1:
                Put(rule.action, "NAT");
                Put(rule.natPool, name.c_str());
                break;
            case 2:
                Put(rule.action, "SAT");
                rule.satMethod = 3;
                targets[k].targets = {{cfgfake::Text(name), "10.0.0.9"}, {"dmz", "0.0.0.0"}};
                rule.multiplexTargets = &targets[k];
                break;
            default:
                Put(rule.action, "Goto");
                Put(rule.gotoTable, name.c_str());
                break;
            }
            cfgfake::Next().rules[""].push_back({CfgOrigin{0, line}, rule});
        }
        text += "END\r\n";
        EXPECT_EQ(1, Load(text.c_str())) << m_doc->GetParserOutput().Str();
        CString cfg;
        EXPECT_EQ(1, m_doc->Write(cfg, 0, 3, "2024-05-06 07:08", nullptr));
        return {Xml(), cfg.Str()};
    }
};

}  // namespace

hostilesections::Written hostilesections::IPRules(bool hostile) { return IPRulesHostile().Hostile(hostile); }
