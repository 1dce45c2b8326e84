// PIPERULES, ACCESS and IGMPRULES loaded from 8.x text through the real parser: each row's 8.x
// line and 9.x element, the line read back as the same row, the checks, the generated names,
// the goldens and hostile comments.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/rules/CFWCfgAccess.h"
#include "cfgmodel/rules/CFWCfgIGMPRule.h"
#include "cfgmodel/logs/CfgLogSeverity.h"
#include "cfgparser/CfgParser.h"
#include "tests/cfgmodel/RuleSetsGolden.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

// The flags of an XML write; 0 in their place gives the 8.x text.
constexpr int kXml = 0x102;

// Messages left by an earlier load are dropped first, so that a later call of Messages() returns
// what this document has filed.
std::unique_ptr<CFWCfg> LoadText(const std::string& text, uint32_t firmware = 8700000)
{
    FlushCfgMessages();
    return fltest::LoadDocument(text, {.capabilities = 0x2001, .firmware = firmware});
}

// Takes the messages and empties the store. A second call right after returns nothing, and a call
// without using the result serves to clear up at the end of a case.
std::string Messages() { return FlushCfgMessages().Str(); }

// The element of an entry as a write makes it (numbers of generated objects from 0).
std::string Xml(CFWCfgItem* entry)
{
    ResetAutoObjectNumber();
    return GetCfgItemXml(entry, kXml).Str();
}

struct RowCase {
    const char* section;
    const char* row;   // one row of the section
    const char* line;  // its 8.x line as written
    const char* xml;   // its element
};

// Each row alone after the shared head: its line and element, no message, nothing marked, and
// the line read back gives the same line.
TEST(RuleSets, RowsWriteTheirLineAndElementAndReadBackAsTheSameRow)
{
    // The generated objects and names share one running number, given out in the order they are
    // made. The second row shows it: the service gets 0, the schedule 1, the rule's name 2 and the
    // network 3, although the element names them in another order. A single network of an access
    // rule is written as it is, while a list of two addresses becomes an object.
    const RowCase cases[] = {
        {"PIPERULES", "NAME web PIPE { fwdchain { a b } } lan lannet any 0.0.0.0/0 http",
         "NAME web  PIPE { FWDCHAIN { a b }  PREC { PIPEDEF } }  lan lannet any 0.0.0.0/0 http \r\n",
         "<PipeRule Name=\"web\" SourceInterface=\"lan\" SourceNetwork=\"lannet\" DestinationInterface=\"any\" "
         "DestinationNetwork=\"AutoNetobject_0\" Service=\"http\" ForwardChain=\"a, b\" Precedence=\"FromPipe\" />\r\n"},
        // An own time specification and an inline service become auto-created objects.
        {"PIPERULES",
         "PIPE { retchain { b } prec { fixed 5 } } SCHEDULE { TIMESPEC { MON 8-17 } } lan lannet wan 0.0.0.0/0 TCP 80 80",
         " PIPE { RETCHAIN { b }  PREC { FIXED 5 } }  SCHEDULE { TIMESPEC { MON 08-17  }  }  lan lannet wan 0.0.0.0/0 "
         "TCP 80 80  \r\n",
         "<PipeRule Name=\"PipeRule_2\" SourceInterface=\"lan\" SourceNetwork=\"lannet\" DestinationInterface=\"wan\" "
         "DestinationNetwork=\"AutoNetobject_3\" Schedule=\"AutoRuleSchedule_1\" Service=\"AutoRuleService_0\" "
         "ReturnChain=\"b\" Precedence=\"Fixed\" FixedPrecedence=\"5\" />\r\n"},
        // No chains: an empty PIPE block; no destination interface: any.
        {"PIPERULES", "PIPE { prec { mapdscp } } SCHEDULE { NAME office } lan 10.0.0.0/24 0.0.0.0/0 ALL",
         "PIPE { } SCHEDULE { NAME office }  lan 10.0.0.0/24 any 0.0.0.0/0 All \r\n",
         "<PipeRule Name=\"PipeRule_0\" SourceInterface=\"lan\" SourceNetwork=\"AutoNetobject_1\" "
         "DestinationInterface=\"any\" DestinationNetwork=\"AutoNetobject_2\" Schedule=\"office\" "
         "Service=\"all_services\" />\r\n"},
        {"ACCESS", "NAME a1 ACCEPT lan lannet", "NAME a1 Accept    lan  lannet\r\n",
         "<Access Name=\"a1\" Action=\"Accept\" LogEnabled=\"False\" Interface=\"lan\" Network=\"lannet\" />\r\n"},
        {"ACCESS", "EXPECT LOG inside 10.0.0.0/8", " Expect   XLOG { Dest All notice }   inside  10.0.0.0/8\r\n",
         "<Access Name=\"Access_0\" Action=\"Expect\" LogEnabled=\"True\" LogSeverity=\"Notice\" Interface=\"inside\" "
         "Network=\"10.0.0.0/8\" />\r\n"},
        {"ACCESS", "REM DROP XLOG { DEST All err } wan 10.0.0.1, 10.0.0.2",
         " Drop   XLOG { Dest All err }   wan  10.0.0.1,10.0.0.2\r\n",
         "<Access Name=\"Access_0\" Action=\"Drop\" LogEnabled=\"True\" LogSeverity=\"Error\" Interface=\"wan\" "
         "Network=\"AutoNetobject_1\"  disabled=\"1\" />\r\n"},
        {"IGMPRULES", "NAME m1 REPORT SNOOP lan 10.0.0.0/24 dmz 10.1.0.0/24 239.0.0.0/8 host1",
         "NAME m1 Report Snoop lan 10.0.0.0/24 dmz 10.1.0.0/24 239.0.0.0/8 host1 any \r\n",
         "<IGMPRule Name=\"m1\" Type=\"Report\" Action=\"Snoop\" SourceInterface=\"lan\" SourceNetwork=\"10.0.0.0/24\" "
         "DestinationInterface=\"dmz\" LogEnabled=\"False\" MulticastGroup=\"239.0.0.0/8\" MulticastSource=\"host1\" "
         "RelayInterface=\"any\" Filter=\"False\" />\r\n"},
        {"IGMPRULES",
         "XLOG { DEST All err } QUERY PROXY lan 0.0.0.0/0 224.0.0.1 239.1.0.0/16 0.0.0.0/0 "
         "SETMGROUP { SATMETHOD ALLTOONE } 239.2.2.2 SETMSRC 10.0.0.7 wan",
         "XLOG { Dest All err } Query Proxy lan 0.0.0.0/0 any 224.0.0.1 239.1.0.0/16 0.0.0.0/0 "
         "SETMGROUP { SATMETHOD ALLTOONE } 239.2.2.2 SETMSRC { SATMETHOD TRANSPOSE } 10.0.0.7 wan FILTER \r\n",
         "<IGMPRule Name=\"IGMPRule_0\" Type=\"Query\" Action=\"Proxy\" SourceInterface=\"lan\" SourceNetwork=\"0.0.0.0/0\" "
         "DestinationInterface=\"any\" LogEnabled=\"True\" LogSeverity=\"Error\" MulticastGroup=\"239.1.0.0/16\" "
         "MulticastSource=\"0.0.0.0/0\" RelayInterface=\"wan\" TranslateMGroup=\"True\" GrpAllToOne=\"True\" "
         "NewGrpIP=\"239.2.2.2\" TranslateMSource=\"True\" SrcAllToOne=\"False\" NewSrcIP=\"10.0.0.7\" Filter=\"True\" />\r\n"},
        {"IGMPRULES", "REM REPORT DROP lan 0.0.0.0/0 core 0.0.0.0/0 0.0.0.0/0 0.0.0.0/0 FILTER",
         "Report Drop lan 0.0.0.0/0 core 0.0.0.0/0 0.0.0.0/0 0.0.0.0/0 FILTER \r\n",
         "<IGMPRule Name=\"IGMPRule_0\" Type=\"Report\" Action=\"Drop\" SourceInterface=\"lan\" SourceNetwork=\"0.0.0.0/0\" "
         "DestinationInterface=\"core\" LogEnabled=\"False\" MulticastGroup=\"0.0.0.0/0\" MulticastSource=\"0.0.0.0/0\" "
         "RelayInterface=\"any\" Filter=\"True\"  disabled=\"1\" />\r\n"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.row);
        // The head defines the objects that the rows name, such as lannet, host1, office and the
        // pipes, so a row can be loaded without other sections.
        auto doc = LoadText(rulesets::kHead + std::string(c.section) + "\r\n  " + c.row + "\r\nEND\r\n");
        CFWCfgSect* sect = doc->FindSection(c.section);
        ASSERT_EQ(1, sect->GetItemCount());
        CFWCfgItem* entry = sect->GetItem(0);
        EXPECT_EQ(c.line, entry->GetCfgText().Str());
        EXPECT_EQ(c.xml, Xml(entry));
        EXPECT_TRUE(entry->Validate()) << entry->GetErrorText().Str();
        // Covers the load, the line, the element and Validate together, since nothing has emptied
        // the messages since LoadText.
        EXPECT_EQ("", Messages());
        EXPECT_FALSE(doc->IsTextModeOnly());
        // The line does not carry REM, so a disabled row needs the word put back before it is read
        // again; without it the row would come back enabled.
        const std::string rem = entry->IsDisabled() ? "REM " : "";
        // The expected line already ends with a line break, so END follows it directly.
        auto again = LoadText(rulesets::kHead + std::string(c.section) + "\r\n  " + rem + c.line + "END\r\n");
        ASSERT_EQ(1, again->FindSection(c.section)->GetItemCount());
        // The second line is compared with the same expectation, so a row that changes a little
        // with each reading would fail here.
        EXPECT_EQ(c.line, again->FindSection(c.section)->GetItem(0)->GetCfgText().Str());
        EXPECT_EQ(entry->IsDisabled(), again->FindSection(c.section)->GetItem(0)->IsDisabled());
        Messages();
    }
}

// The first failing check of each rule wins.
TEST(RuleSets, ValidateReportsTheFirstFailingCheck)
{
    // The schedule of the first row has a start date but no times, so the rule could not apply at
    // any hour. The last two rows differ in one word: a group as relay interface passes for a
    // query and fails for a report.
    const struct {
        const char* section;
        const char* row;
        const char* error;  // empty: passes
    } cases[] = {
        {"PIPERULES", "PIPE { fwdchain { a } } SCHEDULE { TIMESPEC { START 2024-01-01 } } lan lannet any 0.0.0.0/0 http",
         "Custom schedule is empty. This policy will never trigger."},
        {"ACCESS", "NAME a1 ACCEPT inside lannet", ""},
        {"IGMPRULES", "QUERY SNOOP lan 0.0.0.0/0 0.0.0.0/0 224.0.0.0/4 0.0.0.0/0 inside", ""},
        {"IGMPRULES", "REPORT SNOOP lan 0.0.0.0/0 0.0.0.0/0 224.0.0.0/4 0.0.0.0/0 inside",
         "Interface groups are not allowed for Report rules."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto doc = LoadText(rulesets::kHead + std::string(c.section) + "\r\n  " + c.row + "\r\nEND\r\n");
        CFWCfgItem* entry = doc->FindSection(c.section)->GetItem(0);
        ASSERT_NE(nullptr, entry);
        // An empty error stands for a passing check, so the same field gives the expected result
        // and the expected text.
        EXPECT_EQ(c.error[0] == 0, entry->Validate());
        EXPECT_EQ(c.error, entry->GetErrorText().Str());
        Messages();
    }
}

// Unnamed rules get generated names that differ; two rules of one name are both written with
// a number added, each its own.
TEST(RuleSets, GeneratedNamesNeverRepeatAndSharedNamesAreMadeUnique)
{
    // Each of ACCESS and IGMPRULES has two unnamed rules followed by two of one name; PIPERULES
    // has two unnamed ones. The whole document is written because the names have to differ between
    // the rules of a section, which single elements would not show.
    auto doc = LoadText(rulesets::kHead +
                        "ACCESS\r\n  ACCEPT lan lannet\r\n  ACCEPT wan 0.0.0.0/0\r\n  NAME a ACCEPT lan lannet\r\n"
                        "  NAME a DROP wan lannet\r\nEND\r\n"
                        "PIPERULES\r\n  PIPE { fwdchain { a } } lan lannet any 0.0.0.0/0 http\r\n"
                        "  PIPE { fwdchain { b } } lan lannet any 0.0.0.0/0 http\r\nEND\r\n"
                        "IGMPRULES\r\n  REPORT SNOOP lan 0.0.0.0/0 0.0.0.0/0 224.0.0.0/4 0.0.0.0/0\r\n"
                        "  REPORT SNOOP dmz 0.0.0.0/0 0.0.0.0/0 224.0.0.0/4 0.0.0.0/0\r\n"
                        "  NAME m1 REPORT SNOOP lan 0.0.0.0/0 0.0.0.0/0 224.0.0.0/4 0.0.0.0/0\r\n"
                        "  NAME m1 QUERY SNOOP lan 0.0.0.0/0 0.0.0.0/0 224.0.0.0/4 0.0.0.0/0 wan\r\nEND\r\n");
    CString xml;
    ASSERT_EQ(1, doc->Write(xml, kXml, 3, "2024-05-06 07:08", nullptr));
    const std::string text = xml.Str();
    // Collects the names of one kind of element in document order. The blank before Name keeps a
    // search for Access from stopping at a longer element name that begins the same way.
    auto names = [&](const std::string& element) {
        std::vector<std::string> found;
        for (size_t at = text.find("<" + element + " Name=\""); at != std::string::npos;
             at = text.find("<" + element + " Name=\"", at + 1)) {
            // The 8 stands for the opening bracket and the seven characters from the blank to the
            // quote. For Access that is 6 + 8 = 14, the length of <Access Name=", so start is the
            // first character of the name.
            const size_t start = at + element.size() + 8;
            found.push_back(text.substr(start, text.find('"', start) - start));
        }
        return found;
    };
    const struct {
        const char* element;
        // One prefix for each expected element, in document order; nullptr fills the places of a
        // kind with fewer than four. Neither of the two rules called a keeps the plain name, so
        // both are expected to begin with a_.
        const char* prefixes[4];
    } cases[] = {
        {"Access", {"Access_", "Access_", "a_", "a_"}},
        {"PipeRule", {"PipeRule_", "PipeRule_", nullptr, nullptr}},
        {"IGMPRule", {"IGMPRule_", "IGMPRule_", "m1_", "m1_"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        const std::vector<std::string> found = names(c.element);
        size_t expected = 0;
        for (const char* prefix : c.prefixes) {
            if (!prefix)
                continue;
            // Stops the test before the index below could run past the names found.
            ASSERT_LT(expected, found.size());
            // rfind with position 0 can match only at the start of the name, so a result of 0
            // means that the name begins with the prefix.
            EXPECT_EQ(0u, found[expected].rfind(prefix, 0)) << found[expected];
            // Something has to follow the underscore, so a prefix without its number does not
            // pass.
            EXPECT_GT(found[expected].size(), std::string(prefix).size()) << found[expected];
            ++expected;
        }
        // After the loop expected is the number of prefixes, so an additional element fails here.
        // It is at least 2 for the three kinds, which allows the indices 0 and 1 below.
        ASSERT_EQ(expected, found.size());
        EXPECT_NE(found[0], found[1]);
        if (expected == 4) {
            EXPECT_NE(found[2], found[3]);
        }
    }
    EXPECT_EQ("", fltest::XmlProblems(text));
    Messages();
}

// A rule without log receiver logs with the severity of the firmware's rule
// (SeverityWithoutReceiver); neither logs in 9.x.
TEST(RuleSets, SeverityWithoutReceiverFollowsTheFirmware)
{
    // The two firmwares are compared with the result of SeverityWithoutReceiver for the same
    // document and not with fixed numbers, so the test checks that the rules follow that function.
    for (uint32_t firmware : {8600000u, 8700000u}) {
        auto doc = LoadText(rulesets::kHead + "ACCESS\r\n  ACCEPT lan lannet\r\nEND\r\n"
                            "IGMPRULES\r\n  REPORT SNOOP lan 0.0.0.0/0 0.0.0.0/0 224.0.0.0/4 0.0.0.0/0\r\nEND\r\n",
                            firmware);
        for (const char* section : {"ACCESS", "IGMPRULES"}) {
            SCOPED_TRACE(section);
            CFWCfgItem* entry = doc->FindSection(section)->GetItem(0);
            const std::string xml = Xml(entry);
            EXPECT_NE(std::string::npos, xml.find("LogEnabled=\"False\"")) << xml;
            EXPECT_EQ(std::string::npos, xml.find("LogSeverity")) << xml;
            // The two rule classes are reached by their own casts, so the type has to be chosen by
            // the section the entry came from; A stands for ACCESS.
            const int32_t severity = section[0] == 'A' ? static_cast<CFWCfgAccessRule*>(entry)->GetLogSeverity()
                                                       : static_cast<CFWCfgIGMPRule*>(entry)->GetLogSeverity();
            EXPECT_EQ(SeverityWithoutReceiver(doc.get()), severity) << firmware;
        }
        Messages();
    }
}

// The goldens (golden/rule-sets.cfg and .xml) of the three sections with comments, disabled
// rows and generated names; the fake's rows give the same (RuleSetsRecords.SectionGoldens).
TEST(RuleSets, TheParserGivesTheGoldens)
{
    auto doc = LoadText(rulesets::kHead + rulesets::kText);
    for (int flags : {0, kXml}) {
        const char* name = flags ? "rule-sets.xml" : "rule-sets.cfg";
        // The text and the XML come from one loaded document, so the XML also shows that writing
        // the text before has not changed it.
        const std::string written = rulesets::Write(*doc, flags);
        EXPECT_TRUE(fltest::Golden(std::string("tests/cfgmodel/golden/") + name, written));
        // The check for well-formed XML makes no sense for the 8.x text.
        if (flags) {
            EXPECT_EQ("", fltest::XmlProblems(written));
        }
    }
    // Neither the load nor the two writes may file a message, which includes the disabled rows.
    EXPECT_EQ("", Messages());
    EXPECT_FALSE(doc->IsTextModeOnly());
}

// Names with the characters hostile to XML and to the 8.x text, as access, pipe and IGMP rule
// names and as a rule table's name with a Goto naming it: the names the parser's grammar takes
// are written so that the 8.x text reads back to the same rows and the XML stays well-formed
// (xmllint and python3); the parser refuses the others before the model sees them (the fake's
// tests take those through the writers).
TEST(RuleSets, HostileNamesTheGrammarTakesComeBackAndKeepTheXmlWellFormed)
{
    std::vector<std::string> names = fltest::HostileTexts();
    // The list has the letter é both as UTF-8 (C3 A9) and as the single byte E9, and two control
    // characters. The literal with \x01 is split because a hex escape takes in the hex digits that
    // follow, and b is one of them.
    for (const char* name : {"a\"b", "a<b>", "a&b", "a--b", "a#b", "a'b", "caf\xC3\xA9", "\xE9t\xE9", "a\x01" "b", "a\x7F"})
        names.push_back(name);
    std::vector<std::string> taken;
    std::vector<std::string> xmls;
    for (const std::string& name : names) {
        // The name stands in five places of one document: three rule names, a Goto target and the
        // table it leads to. If the parser refuses it in one of them, the load fails and the name
        // is skipped as a whole.
        const std::string text = rulesets::kHead + "ACCESS\r\n  NAME " + name + " ACCEPT lan lannet\r\nEND\r\n" +
                                 "PIPERULES\r\n  NAME " + name + " PIPE { fwdchain { a } } lan lannet any 0.0.0.0/0 http\r\nEND\r\n" +
                                 "IGMPRULES\r\n  NAME " + name +
                                 " REPORT SNOOP lan 0.0.0.0/0 0.0.0.0/0 224.0.0.0/4 0.0.0.0/0\r\nEND\r\n" +
                                 "RULES\r\n  GOTO { TABLE " + name + " } lan lannet any 0.0.0.0/0 http\r\n  RULESET " + name +
                                 "\r\n  RETURN any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\nEND\r\n";
        FlushCfgMessages();
        // A refused name is an expected outcome here, so the document is loaded by hand and the
        // return value decides.
        auto doc = fltest::NewDocument({.capabilities = 0x2001});
        if (doc->Load(text.c_str()) != 1)
            continue;  // the grammar refuses the name
        SCOPED_TRACE(name);
        taken.push_back(name);
        const std::initializer_list<const char*> sections = {"ACCESS", "PIPERULES", "IGMPRULES", "RULES", "RULE_TABLES"};
        const std::string cfg = WriteSections(*doc, 0, sections);
        const std::string xml = WriteSections(*doc, kXml, sections);
        // The Goto and its table are written from the same name, and the target must still be
        // found.
        EXPECT_EQ(std::string::npos, xml.find("does not exist")) << xml;
        // The sections give several elements side by side, and an XML document needs a single
        // root.
        xmls.push_back("<r>" + xml + "</r>");
        CString whole;
        // Starts at 0, so the check below passes only if Write has set it to 1.
        int recheck = 0;
        ASSERT_EQ(1, doc->Write(whole, 0, 3, "2024-05-06 07:08", &recheck));
        EXPECT_EQ(1, recheck) << doc->GetParserOutput().Str();
        // The whole document is read back, not just the five sections, because the rows need the
        // objects of the head.
        auto again = LoadText(whole.Str());
        // Compares the text of the sections before and after the round trip, so a name that came
        // back changed in one place shows up.
        EXPECT_EQ(cfg, WriteSections(*again, 0, sections));
        Messages();
    }
    std::string list;
    for (const std::string& name : taken)
        list += "[" + name + "] ";
    // Puts the names the grammar took into the test's report, since a skipped name leaves no other
    // trace.
    RecordProperty("names_taken", list);
    if (!fltest::RequirePeerTool("xmllint")) return;
    // The documents are checked in one call after the loop. The expected value is one empty string
    // for each of them, so a difference shows which document has the problem.
    EXPECT_EQ(std::vector<std::string>(xmls.size()), fltest::XmlProblems(xmls));
}

}  // namespace
