// The goldens of ROUTES with the policy-based routing tables and rules, of LOGHOSTS and of RULES,
// written from the real parser's rows; the fake's rows give the same goldens
// (RoutingRulesRecords). Each load converts without a message the goldens do not show, and
// its 8.x text reads back to the same text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "tests/cfgmodel/IPRulesGolden.h"
#include "tests/cfgmodel/RoutingGolden.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kXml = 0x102;

std::unique_ptr<CFWCfg> LoadText(const std::string& text, uint32_t firmware)
{
    FlushCfgMessages();
    return fltest::LoadDocument(text, {.firmware = firmware});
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
        EXPECT_TRUE(fltest::Golden("tests/cfgmodel/golden/" + name, written));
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

// Comment lines inside a table of its own become comment groups in XML as in the main table:
// the lines before a route its comment and a group, the line after the last route a group,
// each merged once (merged twice, a group read "a&#13;&#10;a").
TEST(RoutingGoldens, CommentsOfATableOfItsOwnAreMergedOnce)
{
    auto doc = LoadText(routinggolden::kHead +
                            "ROUTES\r\n  lan lannet\r\n  # m1\r\n  # m2\r\n  wan 0.0.0.0/0 192.0.2.9\r\n  # m3\r\nEND\r\n"
                            "ROUTES\r\n  PBRTABLE t1 ORDERING FIRST\r\n  # a\r\n  # b\r\n  wan 0.0.0.0/0 192.0.2.250\r\n"
                            "  # c\r\nEND\r\n",
                        8700000);
    CString out;
    ASSERT_EQ(1, doc->Write(out, kXml, 3, "2024-05-06 07:08", nullptr));
    const std::string xml = out.Str();
    for (const char* piece : {"Gateway=\"192.0.2.9\" Comments=\"m2\" CommentGroup=\"1\" >",
                              "Gateway=\"192.0.2.250\" Comments=\"b\" CommentGroup=\"3\" >",
                              "<CommentGroup Description=\"m1\"  />\r\n  <CommentGroup Description=\"m3\" Color=\"B3B3B3\" />\r\n"
                              "  <CommentGroup Description=\"a\"  />\r\n  <CommentGroup Description=\"c\" Color=\"B3B3B3\" />\r\n"})
        EXPECT_NE(std::string::npos, xml.find(piece)) << piece << "\n" << xml;
    EXPECT_EQ(std::string::npos, xml.find("&#13;&#10;")) << xml;
    // The 8.x text keeps each comment line once.
    CString text;
    ASSERT_EQ(1, doc->Write(text, 0, 3, "2024-05-06 07:08", nullptr));
    EXPECT_NE(std::string::npos, std::string(text.Str()).find("  # a\r\n  # b\r\n  wan  0.0.0.0/0  192.0.2.250\r\n  # c\r\nEND"))
        << text.Str();
    FlushCfgMessages();
}

}  // namespace
