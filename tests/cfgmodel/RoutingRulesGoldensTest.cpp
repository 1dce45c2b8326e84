// The goldens of ROUTES with the policy-based routing tables and rules, of LOGHOSTS and of RULES,
// written from the real parser's rows; the fake's rows give the same goldens
// (RoutingRulesRecords). Each load converts without a message the goldens do not show, and
// its 8.x text reads back to the same text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cfgmodel/CFWCfg.h"
#include "cfgmodel/CfgMessages.h"
#include "tests/cfgmodel/IPRulesGolden.h"
#include "tests/cfgmodel/RoutingGolden.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kXml = 0x102;

std::unique_ptr<CFWCfg> LoadText(const std::string& text, uint32_t firmware)
{
    FlushCfgMessages();
    auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 3, "2024-05-06 07:08", 0, 0x1, firmware, nullptr, "", nullptr);
    doc->CreateDefaultSections();
    EXPECT_EQ(1, doc->Load(text.c_str())) << doc->GetParserOutput().Str();
    return doc;
}

// The goldens of the sections the writer names, checked against the loaded document (each
// write with only its own messages); the XML is well-formed, and the document's whole 8.x text
// passes the re-parse check and loads again to the same sections.
void ExpectGoldens(const std::string& text, uint32_t firmware, const char* base,
                   std::string (*write)(CFWCfg&, int))
{
    auto doc = LoadText(text, firmware);
    EXPECT_FALSE(doc->IsTextModeOnly()) << base;
    for (int flags : {0, kXml}) {
        const std::string name = std::string(base) + (flags ? ".xml" : ".cfg");
        FlushCfgMessages();
        const std::string written = write(*doc, flags);
        EXPECT_EQ(rulesgolden::Golden(name.c_str(), written), written) << name;
        if (flags) {
            EXPECT_EQ("", fltest::XmlProblems(written)) << name;
        }
    }
    CString whole;
    int recheck = -1;
    ASSERT_EQ(1, doc->Write(whole, 0, 3, "2024-05-06 07:08", &recheck)) << base;
    EXPECT_EQ(1, recheck) << base << ": " << doc->GetParserOutput().Str();
    auto again = LoadText(whole.Str(), firmware);
    EXPECT_EQ(write(*doc, 0), write(*again, 0)) << base;
    FlushCfgMessages();
}

TEST(RoutingGoldens, TheParserGivesTheGoldensOfRoutesTablesAndRules)
{
    ExpectGoldens(routinggolden::kHead + routinggolden::kText, 8700000, "routes-pbr", routinggolden::Write);
}

TEST(IPRulesGoldens, TheParserGivesTheGoldensOfReceiversAndRules)
{
    const std::string text = iprulesgolden::kHead + iprulesgolden::kText;
    ExpectGoldens(text, 8660000, "log-receivers-8.66", iprulesgolden::WriteReceivers);
    ExpectGoldens(text, 8700000, "log-receivers-8.70", iprulesgolden::WriteReceivers);
    ExpectGoldens(text, 8660000, "ip-rules", iprulesgolden::WriteRules);
}

}  // namespace
