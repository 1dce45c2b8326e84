/*
 * Drives NodeParser over short XML texts and files. The parser stands on one node at a time:
 * FirstChild and NextSibling move it and answer a node number, or 0 when there is none, and the
 * getters read the node it stands on. Failures do not come back as results but stay pending in the
 * parser, so the tests compare Describe's short text of the pending error. Attribute checks depend
 * on order: load, read, then ask for what was left unread.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/ErrorCode.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "tests/schemaengine/runtime/RuntimeFixture.h"
#include "tests/support/TestSupport.h"

namespace {

std::string Text(const String* s) {
    return s == nullptr ? "<none>" : std::string(s->get_Text(), s->get_Length());
}

RefPtr<String> S(const char* text) { return String::New(text); }

// Code number and argument texts of an error: "0x10005(a,e)".
std::string Describe(const Error* error) {
    if (error == nullptr) {
        return "<none>";
    }
    char number[16];
    // The longest number, 0x and 8 hex digits with the terminator, takes 11 of the 16 bytes.
    snprintf(number, sizeof number, "0x%x", error->get_Code()->get_Number());
    std::string out = number;
    out += "(";
    for (int i = 0; i < error->get_ArgumentCount(); ++i) {
        out += (i > 0 ? "," : "") + Text(error->GetArgument(i));
    }
    out += ")";
    // Causes follow their error after " > ", each described by the same function, so a refused
    // value reads "0x10008(m) > 0x66(-1)".
    for (int i = 0; i < error->get_InnerCount(); ++i) {
        out += " > " + Describe(error->get_InnerErrors()->get_Item(i));
    }
    return out;
}

class NodeParserTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Errors are reported through codes from this table, so it must stand before a parser is
        // opened.
        ASSERT_TRUE(ErrorTable::Build());
    }
    void TearDown() override {
        // A pending error refers to its code, so the parser goes before the error categories are
        // released.
        m_parser.Reset();
        m_text.Reset();
        ErrorCategory::ReleaseAll();
        RuntimeTest::TearDown();
    }

    // The pointer is borrowed from m_parser: the next Open replaces that parser, and pointers from
    // earlier calls must not be used again.
    NodeParser* Open(const char* text) {
        m_text = S(text);
        m_parser = NodeParser::FromText(S("doc"), m_text);
        return m_parser.Get();
    }
    std::string Pending() { return Describe(m_parser->GetPendingError()); }

    RefPtr<String> m_text;
    RefPtr<NodeParser> m_parser;
};

TEST_F(NodeParserTest, StandsOnTheRootAndWalksChildrenAndTexts) {
    NodeParser* p = Open("<?xml version='1.0'?>\n<a x='1'><b/>hi<![CDATA[c]]></a>");
    EXPECT_EQ(Pending(), "<none>");
    EXPECT_EQ(Text(p->get_ElementName()), "a");
    EXPECT_EQ(p->get_AttributeCount(), 1);
    EXPECT_EQ(Text(p->GetAttributeNameAt(0)), "x");
    EXPECT_EQ(Text(p->GetAttributeValueAt(0)), "1");
    RefPtr<IndexItem> item = p->GetAttributeAt(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Text(item->get_Name()) + "=" + Text(item->get_Value()), "x=1");
    EXPECT_EQ(item->get_Index(), 0);
    EXPECT_EQ(p->get_Text(), nullptr) << "an element has no text";
    std::vector<std::string> children;
    // 0 as the parent means the root. Inside the loop the parser already stands on the child, so
    // no number is passed to the getters.
    for (int32_t c = p->FirstChild(0); c != 0; c = p->NextSibling(c)) {
        // An element answers null here, which keeps "b" apart from "#text=hi".
        RefPtr<String> text = p->get_Text();
        children.push_back(Text(p->get_ElementName()) + (text ? "=" + Text(text) : ""));
    }
    EXPECT_EQ(children, (std::vector<std::string>{"b", "#text=hi", "#cdata=c"}));
    EXPECT_TRUE(p->get_AtEnd());
    EXPECT_EQ(p->get_LineNumber(), 2);
    EXPECT_TRUE(p->ClearError());
}

TEST_F(NodeParserTest, AttributeBookkeeping) {
    // Which unread attribute is reported depends on where the read one stood: reading a from y, a,
    // z reports y, but from a, y, z it reports z. A duplicate fails the check although a was read.
    const struct {
        const char* what;
        const char* xml;
        std::vector<const char*> read;  // attributes read before the check
        bool checked;
        const char* pending;
    } cases[] = {
        {"all read", "<e a='1' b='2'/>", {"a", "b"}, true, "<none>"},
        {"duplicated", "<e a='1' a='2'/>", {"a"}, false, "0x10005(a,e)"},
        {"one unknown", "<e a='1' z='2'/>", {"a"}, false, "0x10003(z,e)"},
        {"two unknown, the first reported", "<e y='0' a='1' z='2'/>", {"a"}, false, "0x10003(y,e)"},
        {"first read, the last loaded reported",
         "<e a='0' y='1' z='2'/>",
         {"a"},
         false,
         "0x10003(z,e)"},
        {"missing optional", "<e a='1'/>", {"a", "b"}, true, "<none>"},
        {"case counts", "<e A='1'/>", {"a"}, false, "0x10003(A,e)"},
    };
    for (const auto& c : cases) {
        NodeParser* p = Open(c.xml);
        // Loading notes the attributes as unread; each FindAttribute that meets one strikes it
        // off. A name the element lacks, such as b, changes nothing as long as it is optional.
        p->LoadAttributes();
        for (const char* name : c.read) {
            p->FindAttribute(S(name), false, nullptr);
        }
        EXPECT_EQ(p->CheckUnreadAttributes(), c.checked) << c.what;
        EXPECT_EQ(Pending(), c.pending) << c.what;
    }
}

TEST_F(NodeParserTest, DuplicatedAttributeKeepsTheLaterValue) {
    NodeParser* p = Open("<e a='1' a='2'/>");
    p->LoadAttributes();
    EXPECT_EQ(Pending(), "0x10005(a,e)");
    // The pending error does not block reading, so the value can still be fetched.
    EXPECT_EQ(Text(p->GetAttribute(S("a"), true, nullptr, nullptr)), "2");
}

TEST_F(NodeParserTest, CheckWithoutLoadingAnswersTrue) {
    NodeParser* p = Open("<e z='1'/>");
    // Nothing has been noted as unread yet, so z goes unreported until LoadAttributes has run.
    EXPECT_TRUE(p->CheckUnreadAttributes());
    p->LoadAttributes();
    EXPECT_FALSE(p->CheckUnreadAttributes());
}

TEST_F(NodeParserTest, MissingRequiredAttributeIsPending) {
    NodeParser* p = Open("<e/>");
    // Starts as true so that the false below must have been written by the call.
    bool found = true;
    EXPECT_EQ(p->FindAttribute(S("name"), false, &found), nullptr);
    EXPECT_FALSE(found);
    EXPECT_EQ(Pending(), "<none>") << "optional";
    // A required attribute that is missing still yields the default; the failure shows in found
    // and in the pending error.
    EXPECT_EQ(Text(p->GetAttribute(S("name"), true, S("dflt"), &found)), "dflt");
    EXPECT_FALSE(found);
    EXPECT_EQ(Pending(), "0x10002(name,e)");
}

TEST_F(NodeParserTest, TypedGettersParseOrKeepTheDefault) {
    Open(
        "<e u='unbounded' m='-1' n='42' big='3000000000' b='yes' bad='maybe' i='-7' "
        "f='1.5' d='2020-01-02' dx='2020-13-01' s='' t=' 5'/>");
    NodeParser* p = m_parser.Get();
    bool found = false;
    struct Row {
        const char* what;
        std::string got;
        bool found;
        const char* pending;
    };
    auto uint = [&](const char* name) {
        // Drops the error of the previous row, so each check sees what its own call left behind.
        p->ClearError();
        const uint32_t v = p->GetAttributeUInt(S(name), false, 9, &found);
        return Row{name, std::to_string(v), found, ""};
    };
    auto check = [&](Row row, const char* got, bool wasFound, const char* pending) {
        EXPECT_EQ(row.got, got) << row.what;
        EXPECT_EQ(row.found, wasFound) << row.what;
        EXPECT_EQ(Pending(), pending) << row.what;
    };
    // The word unbounded reads as the largest 32-bit value. A refused value gives the default 9
    // with found false and an error, while an absent one gives the same answer without an error.
    check(uint("u"), "4294967295", true, "<none>");
    check(uint("m"), "9", false, "0x10008(m) > 0x66(-1)");
    check(uint("n"), "42", true, "<none>");
    // 3000000000 would fit 32 unsigned bits but is above the signed limit of 2147483647, and it is
    // refused.
    check(uint("big"), "9", false, "0x10008(big) > 0x66(3000000000)");
    check(uint("s"), "9", false, "0x10008(s) > 0x66()");
    check(uint("absent"), "9", false, "<none>");

    p->ClearError();
    EXPECT_TRUE(p->GetAttributeBool(S("b"), true, false, &found));
    EXPECT_TRUE(found);
    // The default is true here, so the result alone looks like success; found and the pending
    // error tell that "maybe" was refused.
    EXPECT_TRUE(p->GetAttributeBool(S("bad"), true, true, &found));
    EXPECT_FALSE(found);
    EXPECT_EQ(Pending(), "0x10008(bad) > 0x64(maybe)");

    p->ClearError();
    EXPECT_EQ(p->GetAttributeInt(S("i"), true, 0, &found), -7);
    EXPECT_EQ(p->GetAttributeInt(S("t"), true, 0, &found), 5) << "leading blanks";
    EXPECT_EQ(p->GetAttributeInt(S("b"), true, 3, &found), 3);
    EXPECT_EQ(Pending(), "0x10008(b) > 0x65(yes)");

    p->ClearError();
    EXPECT_EQ(p->GetAttributeFloat(S("f"), true, 2.0f, &found), 2.0f);
    EXPECT_EQ(Pending(), "0x10008(f) > 0x67(1.5)");

    p->ClearError();
    EXPECT_NE(p->GetAttributeDateTime(S("d"), true, 0, &found), 0u);
    EXPECT_TRUE(found);
    // Month 13 has the right form but no valid value, so the default 5 comes back.
    EXPECT_EQ(p->GetAttributeDateTime(S("dx"), true, 5, &found), 5u);
    EXPECT_EQ(Pending(), "0x10008(dx) > 0x68(2020-13-01)");
}

TEST_F(NodeParserTest, SkipElementReadsPastTheSubtree) {
    NodeParser* p = Open("<r><a><b><c/>t</b><d/></a><e/></r>");
    const int32_t a = p->FirstChild(0);
    // Reads on past b, c, the text and d up to the end of a, so that NextSibling of a lands on e
    // and not on something inside a.
    p->SkipElement(a);
    const int32_t e = p->NextSibling(a);
    EXPECT_EQ(Text(p->get_ElementName()), "e");
    EXPECT_EQ(p->NextSibling(e), 0);
    EXPECT_TRUE(p->get_AtEnd());
    EXPECT_EQ(Pending(), "<none>");
}

TEST_F(NodeParserTest, SyntaxErrorBecomesTheDocumentsReport) {
    NodeParser* p = Open("<r>\n  <a secret='pw'x='1'/>\n</r>");
    // The root opened without trouble; the fault lies in the first child and shows when the parser
    // moves there.
    EXPECT_EQ(p->FirstChild(0), 0);
    EXPECT_TRUE(p->get_AtEnd());
    EXPECT_EQ(p->get_ElementName(), nullptr);
    const Error* error = p->GetPendingError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->get_Code()->get_Number(), ErrorNumber::Custom);
    const std::string report = Text(error->GetArgument(0));
    // The caret stands under the x where a blank was expected: 2 blanks of indentation and the 14
    // characters of <a secret='pw' put it 16 places after the colon.
    EXPECT_EQ(report,
              "XML parser error. File:doc line:2. Expected whitespace.\r\n"
              "Stack: r a\r\n"
              "Context    :  <a secret='pw'x='1'/>\r\n"
              "Failed here:                ^\r\n");
    EXPECT_FALSE(p->ClearError()) << "a broken document keeps its error";
    EXPECT_EQ(Messages(), "") << "the reader's documents are quiet";

    // The same failure now reads without its two context lines, so the setting takes effect when
    // the error is asked for, not when parsing fails.
    p->set_ReportContext(false);
    EXPECT_EQ(Text(p->GetPendingError()->GetArgument(0)),
              "XML parser error. File:doc line:2. Expected whitespace.\r\nStack: r a\r\n");
}

TEST_F(NodeParserTest, OpeningFailures) {
    NodeParser* p = Open("");
    EXPECT_EQ(Pending(), "0x3()");
    EXPECT_TRUE(p->get_AtEnd());

    p = Open("<r><a>");
    EXPECT_EQ(Pending(), "<none>") << "the error comes with reading on";
    // The start tag of a is complete, so the move succeeds; the missing end tags are met when the
    // parser looks for children of a.
    const int32_t a = p->FirstChild(0);
    EXPECT_NE(a, 0);
    EXPECT_EQ(p->FirstChild(a), 0);
    EXPECT_NE(Pending().find("Unexpected EOF, No end tag for element 'a'"), std::string::npos);

    p = Open("<!DOCTYPE r><r/>");
    EXPECT_NE(Pending().find("Expected comment or CDATA"), std::string::npos);

    fltest::TempDir dir;
    const std::string missing = dir.file("none.xml");
    // A file that cannot be read still yields a parser, already at its end and with the error
    // pending, so callers need not test for null.
    m_parser = NodeParser::FromFile(S(missing.c_str()));
    EXPECT_EQ(Pending(), "0x3(Error reading XML:\"" + missing + "\"\n)");
    EXPECT_TRUE(m_parser->get_AtEnd());
    EXPECT_EQ(Text(m_parser->get_ElementName()), "");
    EXPECT_EQ(m_parser->FirstChild(0), 0);
    // Unlike a syntax error, this one can be cleared.
    EXPECT_TRUE(m_parser->ClearError());
    EXPECT_EQ(Pending(), "<none>");
    ClearMessages();

    fltest::WriteFile(dir.file("c.xml"), "<c v='1'/>");
    m_parser = NodeParser::FromFile(S(dir.file("c.xml").c_str()));
    EXPECT_EQ(Text(m_parser->GetAttribute(S("v"), true, nullptr, nullptr)), "1");
}

}  // namespace
