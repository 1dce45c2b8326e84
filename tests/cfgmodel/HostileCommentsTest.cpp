// Hostile comment lines through the real parser, section by section: comments with quotes,
// '<', '&', '#', "--", a tab and bytes above 127 before and after every row come back in the
// 8.x text where they stood (which re-parses and reads back to itself), and the XML, where
// they become Comments attributes, stays well-formed and strict UTF-8. The names the fake
// hands out with the same texts are checked in HostileNamesTest.cpp.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "tests/cfgmodel/RuleSetsGolden.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

// A comment line beside the shared ones: every character at once, on one line.
const std::string kOneLine = "  # a \"q\" <b> & 'c' #d -- e\tf \xE9t\xE9 \xC3\xA9 -\r\n";

struct HostileComments {
    const char* name;
    uint32_t capabilities;
    std::string comment;             // the comment lines placed in the text
    std::string text;                // the 8.x text, with @ where the comment lines stand
    std::vector<std::string> holds;  // texts of the XML (the comments as attributes)
    size_t indent = 0;               // the 8.x text may indent the lines otherwise: counted without
};

// Access, pipe and IGMP rules, the lines before and after each row.
std::string RuleSetsText()
{
    std::string text = rulesets::kHead;
    text += "ACCESS\r\n@  NAME a1 ACCEPT lan lannet\r\n@END\r\n";
    text += "PIPERULES\r\n@  PIPE { fwdchain { a } } lan lannet any 0.0.0.0/0 http\r\n@END\r\n";
    text += "IGMPRULES\r\n@  REPORT SNOOP lan 0.0.0.0/0 0.0.0.0/0 224.0.0.0/4 0.0.0.0/0\r\n@END\r\n";
    return text;
}

const std::string kEscaped = "\"a &quot;q&quot; &lt;b&gt; &amp; &apos;c&apos; &num;d -- e";

const HostileComments kSections[] = {
    {"RuleSets", 0x2001, fltest::HostileCommentLines(), RuleSetsText(), {}},
    {"ServicesSchedulesPipes", 0x1, fltest::HostileCommentLines() + kOneLine,
     "SERVICES\r\n@  web TCP DEST 80\r\n@  grp GROUP SERVICES { web }\r\n@END\r\nSCHEDULES\r\n@"
     "  office TIMESPEC { MON 08-17 }\r\nEND\r\nPIPES\r\n@  NAME p LIMITS { total kbps 10 }\r\n@END\r\n",
     {"Comments=" + kEscaped}},
    // Main routes, a policy-based routing table and its routes, and a monitor URL with
    // characters the XML escapes.
    {"Routes", 0x1, kOneLine,
     "IFACES\r\n  lan BUILTIN { } 10.0.0.1 10.0.0.255\r\n  wan BUILTIN { } 192.0.2.1 192.0.2.255\r\nEND\r\n"
     "ROUTES\r\n@  lan 10.0.0.0/24\r\n@"
     "  wan 198.51.100.0/24 192.0.2.254 MONITOR { HOST { PROTO HTTP URL http://198.51.100.7/a?b=1&c=\"2\" } }\r\n"
     "@END\r\nROUTES\r\n@  PBRTABLE t1 ORDERING FIRST\r\n@  wan 0.0.0.0/0 192.0.2.253\r\n@END\r\n",
     {"<RoutingTable Name=\"t1\" Ordering=\"First\" Comments=" + kEscaped,
      "<Route Network=\"10.0.0.0/24\" Interface=\"lan\" Comments=" + kEscaped,
      "RequestURL=\"http://198.51.100.7/a?b=1&amp;c=&quot;2&quot;\""},
     4},
    // Every place of an OSPF section.
    {"Ospf", 0x400, fltest::HostileCommentLines(),
     "IFACES\r\nlan BUILTIN { } 192.168.0.1 192.168.0.255\r\nwan BUILTIN { } 10.0.0.2 10.0.0.255\r\nEND\r\n"
     "OSPFROUTER\r\n@  NAME p1\r\n@  AREA bb ID 0.0.0.0\r\n@  IFACE lan AREA bb\r\n@  IFACE wan AREA bb\r\n@END\r\n",
     {}},
};

// The document of a row's text, loaded as the gateway of its capabilities.
std::unique_ptr<CFWCfg> Load(const HostileComments& row, const std::string& text)
{
    FlushCfgMessages();
    return fltest::LoadDocument(text, {.capabilities = row.capabilities});
}

std::string Write(CFWCfg& doc, int flags)
{
    CString out;
    EXPECT_EQ(1, doc.Write(out, flags, 3, "2024-05-06 07:08", nullptr));
    return out.Str();
}

// A row is named by its section in the test's messages.
void PrintTo(const HostileComments& row, std::ostream* out) { *out << row.name; }

class HostileCommentLines : public testing::TestWithParam<HostileComments> {
protected:
    void TearDown() override { FlushCfgMessages(); }
};

TEST_P(HostileCommentLines, ComeBackInTheTextAndKeepTheXmlWellFormed)
{
    const HostileComments& row = GetParam();
    std::string text;
    size_t placed = 0;
    for (char c : row.text) {
        if (c == '@') {
            text += row.comment;
            ++placed;
        } else {
            text += c;
        }
    }
    auto doc = Load(row, text);
    EXPECT_TRUE(doc->GetErrorLines().empty());
    const std::string cfg = Write(*doc, 0);
    EXPECT_EQ(placed, fltest::CountOf(cfg, row.comment.substr(row.indent))) << cfg;
    EXPECT_EQ(cfg, Write(*Load(row, cfg), 0));
    const std::string xml = Write(*doc, 0x102);
    for (const std::string& part : row.holds)
        EXPECT_NE(std::string::npos, xml.find(part)) << part << " in\n" << xml;
    if (!fltest::RequirePeerTool("xmllint") || !fltest::RequirePeerTool("python3")) return;
    EXPECT_EQ("", fltest::XmlProblems(xml));
}

INSTANTIATE_TEST_SUITE_P(Sections, HostileCommentLines, testing::ValuesIn(kSections),
                         [](const testing::TestParamInfo<HostileComments>& info) { return info.param.name; });

}  // namespace
