// Hostile names and comments keep both outputs sound, section by section: the shared hostile
// texts (quotes, '<', '&', '#', "--", CR, LF, a tab, bytes above 127) as every name and free
// text a section's records carry, through the fake parser, which hands out any bytes (the real
// parser's name rules let few of them through). The XML stays well-formed and strict UTF-8
// (xmllint and python3) with the elements and attributes the same rows give with plain names,
// the messages naming these entries stay inside their comments, and the 8.x text gives the
// comment lines back as read.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgText.h"
#include "tests/cfgmodel/HostileSections.h"
#include "tests/support/CfgParserFake.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TestSupport.h"

namespace {

// How often a text stands in the XML; kPerText: once for each hostile text.
constexpr size_t kPerText = SIZE_MAX;

struct HostileSection {
    const char* name;
    hostilesections::Written (*write)(bool hostile);
    std::vector<const char*> elements = {};                 // shape lines the XML shows
    std::vector<std::string> holds = {};                    // texts of the hostile XML (messages naming them)
    std::vector<std::string> lacks = {};                    // texts it never holds
    std::vector<std::pair<std::string, size_t>> counts = {};  // texts and how often
    bool commentsBack = false;                         // the 8.x text gives the comment lines back
};

const HostileSection kSections[] = {
    {.name = "IPRules",
     .write = hostilesections::IPRules,
     .elements = {"\nIPRule "},
     .holds = {"WARNING: q\"<b>&'c'#d: log receiver"},
     .commentsBack = true},
    {.name = "LogReceivers",
     .write = hostilesections::LogReceivers,
     .elements = {"\nEventReceiverSNMP2c "},
     .holds = {"WARNING: g: member \"q\"<b>&'c'#d?\" names no log receiver"},
     .commentsBack = true},
    // The key stands in its PSK element only; the comments of the tunnels' AUTH lines mask it.
    {.name = "IPsecTunnels",
     .write = hostilesections::IPsecTunnels,
     .counts = {{"<IPsecTunnel ", kPerText},
                {hostilesections::kTunnelKey, 1},
                {std::string("XAuthPassword=\"") + hostilesections::kTunnelXauthPassword + "\"", kPerText}}},
    {.name = "IgmpSettings", .write = hostilesections::IgmpSettings, .elements = {"\nIGMPSetting Name Interface "}},
    {.name = "Monitors",
     .write = hostilesections::Monitors,
     .elements = {"\nDynamicRoutingRule Name From RoutingTable\n", "\nRealTimeMonitorAlert Monitor HighThreshold ",
                  "\nRemoteMgmtSNMP Name SNMPGetCommunity "}},
    {.name = "Ospf",
     .write = hostilesections::Ospf,
     .elements = {"\nOSPFVLink Name UseDefaultAuth"},
     .holds = {"AuthMD5ID 300 cannot be held"}},
    // Each table's Goto finds the next table: no ERROR of a missing rule set.
    {.name = "RuleSets",
     .write = hostilesections::RuleSets,
     .elements = {"\nAccess ", "\nPipeRule ", "\nIGMPRule ", "\nIPRuleSet ", "\nIPRule "},
     .holds = {"RuleSet=\"q&quot;&lt;b&gt;&amp;&apos;c&apos;&num;d\""},
     .lacks = {"does not exist"}},
    // The messages naming the pipes and the group's member that names nothing.
    {.name = "Services",
     .write = hostilesections::Services,
     .elements = {"\nServiceTCPUDP ", "\nServiceGroup ", "\nScheduleProfile ", "\nPipe "},
     .holds = {"WARNING: q\"<b>&'c'#d: ", "names no service"}},
    {.name = "UserAuth",
     .write = hostilesections::UserAuth,
     .elements = {"\nRadiusServer Name IPAddress SharedSecret ", "\nRadiusAccounting Name ", "\nLocalUserDatabase Name",
                  "\nUser Name Password Groups", "\nUserAuthRule Name "}},
};

// A row is named by its section in the test's messages.
void PrintTo(const HostileSection& row, std::ostream* out) { *out << row.name; }

class HostileNames : public testing::TestWithParam<HostileSection> {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    static void Clean()
    {
        cfgfake::Reset();
        FlushCfgMessages();
        ResetAutoObjectNumber();
    }
    static hostilesections::Written Write(const HostileSection& section, bool hostile)
    {
        Clean();
        hostilesections::Written written = section.write(hostile);
        Clean();
        return written;
    }
};

TEST_P(HostileNames, KeepBothOutputsSound)
{
    if (!fltest::RequirePeerTool("xmllint") || !fltest::RequirePeerTool("python3")) return;
    const HostileSection& section = GetParam();
    const hostilesections::Written plain = Write(section, false);
    const hostilesections::Written written = Write(section, true);
    std::string problems;
    const std::string shape = fltest::HostileXmlShape(plain.xml, written.xml, problems);
    EXPECT_EQ("", problems) << written.xml;
    for (const char* element : section.elements)
        EXPECT_NE(std::string::npos, shape.find(element)) << element << " in\n" << shape;
    for (const std::string& text : section.holds)
        EXPECT_NE(std::string::npos, written.xml.find(text)) << text << " in\n" << written.xml;
    for (const std::string& text : section.lacks)
        EXPECT_EQ(std::string::npos, written.xml.find(text)) << text << " in\n" << written.xml;
    for (const auto& [text, count] : section.counts)
        EXPECT_EQ(count == kPerText ? fltest::HostileTexts().size() : count, fltest::CountOf(written.xml, text)) << text;
    if (section.commentsBack) {
        for (const hostilesections::Written* text : {&plain, &written})
            EXPECT_NE(std::string::npos, text->text.find(fltest::HostileCommentLines())) << text->text;
    }
}

INSTANTIATE_TEST_SUITE_P(Sections, HostileNames, testing::ValuesIn(kSections),
                         [](const testing::TestParamInfo<HostileSection>& info) { return info.param.name; });

}  // namespace
