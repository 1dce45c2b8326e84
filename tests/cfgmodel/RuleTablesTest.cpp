// RULE_TABLES through the real parser: each table as a RULES block opened by its RULESET line
// and as an IPRuleSet of its own, Goto targets in the table's own spelling (or an ERROR when no
// table bears the name), renames that follow every Goto, and disabled rules.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/rules/CFWCfgRuleTables.h"
#include "tests/cfgmodel/RuleSetsGolden.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kXml = 0x102;
const char kAny[] = " any 0.0.0.0/0 any 0.0.0.0/0 ";

std::unique_ptr<CFWCfg> LoadRules(const std::string& rules)
{
    FlushCfgMessages();
    return fltest::LoadDocument(rulesets::kHead + rules);
}

std::string Write(CFWCfg& doc, int flags, std::initializer_list<const char*> sections = {"RULES", "RULE_TABLES"})
{
    return WriteSections(doc, flags, sections);
}

TEST(RuleTables, WithoutTablesNothingIsWritten)
{
    auto doc = LoadRules("RULES\r\n  ALLOW lan lannet any 0.0.0.0/0 http\r\nEND\r\n");
    for (int flags : {0, kXml})
        EXPECT_EQ("", Write(*doc, flags, {"RULE_TABLES"})) << flags;
    FlushCfgMessages();
}

// A table's comment line, its RULESET line and an empty line, its rows (a disabled one with
// REM), END; in XML an IPRuleSet named after the table with the rules inside.
TEST(RuleTables, TablesWriteTheirBlockAndTheirRuleSet)
{
    auto doc = LoadRules(std::string("RULES\r\n  GOTO { TABLE WEB }") + kAny + "ALL\r\n" +
                         "  # the web \"servers\"\r\n  RULESET web\r\n  ALLOW" + kAny + "http\r\n" +
                         "REM DROP" + kAny + "ALL\r\nEND\r\n");
    EXPECT_EQ(
        "RULES\r\n"
        "  #the web \"servers\"\r\n"
        "  RULESET web \r\n\r\n"
        "  Allow     any 0.0.0.0/0 any 0.0.0.0/0 http \r\n"
        "  REM Drop     any 0.0.0.0/0 any 0.0.0.0/0 All \r\n"
        "END\r\n\r\n",
        Write(*doc, 0, {"RULE_TABLES"}));
    const std::string xml = Write(*doc, kXml);
    EXPECT_NE(std::string::npos, xml.find("<IPRule Action=\"Goto\" RuleSet=\"web\" ")) << xml;
    EXPECT_NE(std::string::npos,
              xml.find("<!-- RULES -->\r\n  <IPRuleSet Name=\"web\" Comments=\"the web &quot;servers&quot;\" >\r\n"
                       "  <IPRule Action=\"Allow\" "))
        << xml;
    EXPECT_NE(std::string::npos, xml.find("Service=\"all_services\"  disabled=\"1\" />\r\n  </IPRuleSet>\r\n<!-- END -->"))
        << xml;
    EXPECT_EQ("", fltest::XmlProblems("<r>" + xml + "</r>"));
    EXPECT_EQ("", FlushCfgMessages().Str());
    // The 8.x text reads back as the same tables.
    CString text;
    ASSERT_EQ(1, doc->Write(text, 0, 3, "2024-05-06 07:08", nullptr));
    FlushCfgMessages();
    auto again = fltest::NewDocument();
    ASSERT_EQ(1, again->Load(text.Str().c_str())) << again->GetParserOutput().Str();
    EXPECT_EQ(Write(*doc, 0), Write(*again, 0));
    FlushCfgMessages();
}

// Each comment line comes back once in either form. Before, the comment line before a RULESET
// line was both the table's comment and a trailing comment of the set before it (written twice
// in 8.x and in XML), and the merged comment after a table's last rule was doubled in its
// CommentGroup (the XML pass ran twice over the tables).
TEST(RuleTables, EveryCommentLineComesBackOnce)
{
    const std::string text = std::string("RULES\r\n  DROP") + kAny + "ALL\r\n" +
                             "  # the main set ends here\r\n  # the web table\r\n  RULESET web\r\n" +
                             "  ALLOW" + kAny + "http\r\n  # after web\r\n  # about mail\r\n  RULESET mail\r\n" +
                             "  RETURN" + kAny + "ALL\r\n  # after the last rule\r\n  # and one more\r\nEND\r\n";
    auto doc = LoadRules(text);
    auto count = [](const std::string& in, const std::string& what) {
        size_t n = 0;
        for (size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1))
            ++n;
        return n;
    };
    const std::string cfg = Write(*doc, 0);
    const std::string xml = Write(*doc, kXml, {"RULES", "RULE_TABLES", "AUTOCREATED_XMLOBJECTS"});
    for (const char* comment : {"the main set ends here", "the web table", "after web", "about mail",
                                "after the last rule", "and one more"}) {
        SCOPED_TRACE(comment);
        EXPECT_EQ(1u, count(cfg, comment)) << cfg;
        EXPECT_EQ(1u, count(xml, comment)) << xml;
    }
    // The line before RULESET is the table's comment.
    EXPECT_NE(std::string::npos, cfg.find("RULES\r\n  #the web table\r\n  RULESET web \r\n")) << cfg;
    EXPECT_NE(std::string::npos, xml.find("<IPRuleSet Name=\"mail\" Comments=\"about mail\" >")) << xml;
    FlushCfgMessages();
    // The 8.x text reads back to itself.
    CString again;
    ASSERT_EQ(1, doc->Write(again, 0, 3, "2024-05-06 07:08", nullptr));
    auto reread = fltest::NewDocument();
    ASSERT_EQ(1, reread->Load(again.Str().c_str())) << reread->GetParserOutput().Str();
    EXPECT_EQ(cfg, Write(*reread, 0));
    FlushCfgMessages();
}

// A Goto to a name no table bears is written as given, with an ERROR naming the rule and the
// target (the engine would take it without a word).
TEST(RuleTables, AGotoToNoTableIsAnError)
{
    auto doc = LoadRules(std::string("RULES\r\n  NAME jump GOTO { TABLE nosuch }") + kAny + "ALL\r\n" +
                         "  RULESET web\r\n  RETURN" + kAny + "ALL\r\nEND\r\n");
    const std::string xml = Write(*doc, kXml);
    EXPECT_NE(std::string::npos, xml.find("RuleSet=\"nosuch\"")) << xml;
    EXPECT_NE(std::string::npos, xml.find("ERROR: jump: rule set nosuch does not exist")) << xml;
    FlushCfgMessages();
}

// Renaming web to www changes the Goto target of every rule that named web in any case, in
// RULES and in every table, and no other rule.
TEST(RuleTables, RenamingATableFollowsEveryGoto)
{
    auto doc = LoadRules(std::string("RULES\r\n  NAME a GOTO { TABLE web }") + kAny + "ALL\r\n" +
                         "  NAME b GOTO { TABLE mail }" + kAny + "ALL\r\n" +
                         "  RULESET web\r\n  RETURN" + kAny + "ALL\r\n" +
                         "  RULESET mail\r\n  NAME c GOTO { TABLE WEB }" + kAny + "ALL\r\n" +
                         "  NAME d GOTO { TABLE mail }" + kAny + "ALL\r\nEND\r\n");
    CFWCfgSect* tables = doc->FindSection("RULE_TABLES");
    ASSERT_NE(nullptr, tables);
    ASSERT_EQ(2, tables->GetSubSectCount());
    tables->FindSubSect("web")->RenameSubSect("www");
    auto target = [&](CFWCfgSect* section, int index) {
        return static_cast<CFWCfgIPRuleBase*>(section->GetItem(index))->GetGotoRuleSet().Str();
    };
    CFWCfgSect* rules = doc->FindSection("RULES");
    CFWCfgSect* mail = tables->FindSubSect("mail");
    EXPECT_EQ("www", target(rules, 0));
    EXPECT_EQ("mail", target(rules, 1));
    EXPECT_EQ("www", target(mail, 0));
    EXPECT_EQ("mail", target(mail, 1));
    const std::string xml = Write(*doc, kXml);
    EXPECT_NE(std::string::npos, xml.find("<IPRuleSet Name=\"www\" ")) << xml;
    EXPECT_EQ(std::string::npos, xml.find("ERROR")) << xml;
    FlushCfgMessages();
}

// A line the model cannot hold is told with the 8.x section it stands in: a table's rules stand
// in a RULES block (opened by its RULESET line) as the main rules do; before the mend they were
// told as "section RULE_TABLES", which the 8.x text has nowhere.
TEST(RuleTables, AnUnconvertedLineIsToldWithTheSectionItStandsIn)
{
    // Lines 23 on.
    auto doc = LoadRules("RULES\r\n  NAME main-bad ALLOW gre* 0.0.0.0/0 any 0.0.0.0/0 http\r\n"
                         "  RULESET web\r\n  NAME web-bad ALLOW tun* 0.0.0.0/0 any 0.0.0.0/0 http\r\nEND\r\n");
    CString xml;
    ASSERT_EQ(1, doc->Write(xml, kXml, 4, "2024-05-06 07:08", nullptr));
    for (const char* name : {"main-bad", "web-bad"})
        EXPECT_NE(std::string::npos, xml.Str().find(std::string("ERROR: ") + name + ": source interface")) << xml.Str();
    EXPECT_EQ("RULES", std::string(doc->GetErrorLineSection(24).Str()));
    EXPECT_EQ("RULES", std::string(doc->GetErrorLineSection(26).Str()));
    FlushCfgMessages();
}

// The goldens (golden/rule-tables.cfg and .xml) of the main set and two tables with Goto rules
// between them; the fake's rows give the same (RuleSetsRecords.SectionGoldens).
TEST(RuleTables, TheParserGivesTheGoldens)
{
    auto doc = LoadRules(rulesets::kTablesText);
    for (int flags : {0, kXml}) {
        const char* name = flags ? "rule-tables.xml" : "rule-tables.cfg";
        const std::string written = rulesets::WriteTables(*doc, flags);
        EXPECT_TRUE(fltest::Golden(std::string("tests/cfgmodel/golden/") + name, written));
        if (flags) {
            EXPECT_EQ("", fltest::XmlProblems("<r>" + written + "</r>"));
        }
    }
    EXPECT_EQ("", FlushCfgMessages().Str());
    EXPECT_FALSE(doc->IsTextModeOnly());
}

}  // namespace
