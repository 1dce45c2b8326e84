/*
 * Runs short texts through the document reader and checks the walk it gives, the reports it
 * writes, its limits and the order in which its calls may come. The reader moves forward only:
 * Begin, then NextSibling with 0 for the root, then FirstChild to go down and NextSibling to go
 * on, skipping whatever was left unread. Errors therefore come up during a walk, and a test walks
 * first and asks for the report afterwards. The fixture holds one document at a time; its helpers
 * replace that document and leave it in place, so that a test can question it after the walk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/File.h"
#include "schemaengine/runtime/Memory.h"
#include "schemaengine/runtime/XmlDoc.h"
#include "tests/schemaengine/runtime/RuntimeFixture.h"
#include "tests/schemaengine/runtime/XmlDocWalk.h"
#include "tests/support/TestSupport.h"

namespace {

// The fixture owns m_doc, whether a helper or a test sets it. A test that assigns it directly must
// free the earlier document first.
class XmlDocTest : public RuntimeTest {
protected:
    // The document may be null here, when a test made none; freeing null is allowed.
    void TearDown() override {
        XmlDoc_Free(m_doc);
        RuntimeTest::TearDown();
    }

    // The old document goes before m_text changes, because it was made from a pointer into that
    // string. The new one is not quiet, so an error in it is printed.
    XmlDoc* Open(const std::string& text) {
        XmlDoc_Free(m_doc);
        m_text = text;
        m_doc = XmlDoc_FromText("t.xml", m_text.c_str());
        return m_doc;
    }
    // Quiet is set after Open, since it belongs to the document just made, and before the walk,
    // which is when an error would be printed.
    std::string WalkText(const std::string& text) {
        Open(text);
        XmlDoc_SetQuiet(m_doc, true);
        return xmlwalk::WalkDocument(m_doc);
    }
    // Walks the text and answers the report's first line, empty when none.
    std::string FirstReportLine(const std::string& text) {
        // The walk's result is dropped; the call is there to make the reader run into the error.
        WalkText(text);
        std::string report = XmlDoc_GetErrorText(m_doc);
        // Without a line end find gives npos, and substr then returns the whole text, so an empty
        // report stays empty.
        return report.substr(0, report.find("\r\n"));
    }

    // Kept as a member so that the characters live as long as the document made from them.
    std::string m_text;
    XmlDoc* m_doc = nullptr;
};

TEST_F(XmlDocTest, WalksElementsAttributesAndTextsInDocumentOrder) {
    // Blanks between markup make no entry, but a text keeps its own leading and trailing ones, as
    // the third row shows. A text without a root, empty or blank, ends without an error and walks
    // to an empty string.
    const struct {
        const char* text;
        const char* walk;
    } cases[] = {
        {"<a><b/></a>", "a(b)"},
        {"<?xml version=\"1.0\" encoding='UTF-8'?>\n<a x=\"1\" y='2'>hi</a>",
         "a{x=1 y=2}(#text[hi])"},
        {"<r>\n  <a>\n  text &amp; more\n</a>\n  <b/>\n</r>", "r(a(#text[\n  text & more\n]))(b)"},
        {"<!----><b/>", "b"},
        {"<a><!-- note --><b/><!--x--></a>", "a(b)"},
        {"<a v='&amp;&lt;&gt;&apos;&quot;&#39;&#13;&#xD;&#10;&#xA;&num;'/>",
         "a{v=&<>'\"'\r\r\n\n#}"},
        {"<a v=\"it's\" w='say \"x\"'/>", "a{v=it's w=say \"x\"}"},
        {"<a><![CDATA[x<y &amp;]]></a>", "a(#cdata[x<y &amp;])"},
        {"<a><![CDATA[a & b]]><![CDATA[&#65;]]></a>", "a(#cdata[a & b])(#cdata[&#65;])"},
        {"#converted\n<a/>", "a"},
        {"#1 <a/>", "a"},
        {"<a>x&#10;y&num;</a>", "a(#text[x\ny#])"},
        {"\xEF\xBB\xBF<config/>", "config"},
        {"\xEF\xBB\xBF<?xml version='1.0'?>\n<config/>", "config"},
        {"< a ></a >", "a"},
        {"<_x:y.z a.b:c_d = 'v' />", "_x:y.z{a.b:c_d=v}"},
        {"<a v=''/>", "a{v=}"},
        {"<a>1<b/>2</a>", "a(#text[1])(b)(#text[2])"},
        {"", ""},
        {"   \n", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WalkText(c.text), c.walk) << c.text;
        // The walk alone is not proof: after an error it returns what was read up to there, which
        // could still look right.
        EXPECT_FALSE(XmlDoc_HasError(m_doc)) << c.text << "\n" << XmlDoc_GetErrorText(m_doc);
        EXPECT_TRUE(XmlDoc_AtEnd(m_doc)) << c.text;
    }
}

TEST_F(XmlDocTest, RefusesInputOutsideItsSubsetWithTheMessage) {
    // One level more than the 32 that are allowed.
    const std::string deep = [] {
        std::string open, close;
        for (int i = 0; i < 33; ++i) {
            open += "<e>";
            close += "</e>";
        }
        return open + close;
    }();
    // The names run from a0 to a256, one attribute more than the 256 allowed.
    const std::string attributes257 = [] {
        std::string tag = "<a";
        for (int i = 0; i < 257; ++i) {
            tag += " a" + std::to_string(i) + "='v'";
        }
        return tag + "/>";
    }();
    const struct {
        std::string text;
        std::string line;
    } cases[] = {
        {"<a x='1'y='2'/>", "line:1. Expected whitespace."},
        {"<a x='&#65;'/>", "line:1. Unknown escape sequence."},
        {"<a x='&foo;'/>", "line:1. Unknown escape sequence."},
        // Texts refuse what attribute values refuse, on the line of the reference.
        {"<a>x&#65;y</a>", "line:1. Unknown escape sequence."},
        {"<a>\nx\n & y\n</a>", "line:3. Unknown escape sequence."},
        {"<a>x&amp</a>", "line:1. Unknown escape sequence."},
        {"<a></b>", "line:1. End tag does not match begin tag, expected '</a>', got '</b>'."},
        {"<a>\n<b>\n", "line:3. Unexpected EOF, No end tag for element 'b'."},
        {deep, "line:1. Maximum nesting depth exceeded!."},
        {attributes257, "line:1. Too many attributes. Maximum is 256."},
        {"<!DOCTYPE a><a/>", "line:1. Expected comment or CDATA."},
        {"<?pi x?><a/>", "line:1. Expected '/', '!' or identifier, got '?'."},
        {"<?xml version='1.0'><a/>", "line:1. expected [a-zA-Z], got '>'."},
        {"<?xml version='1.0'?<a/>", "line:1. Expected '>', got '<'."},
        {"<a x=1/>", "line:1. Expected ''' or '\"'."},
        {"<a x/>", "line:1. Expected '=', got '/'."},
        {"<a x='1/>", "line:1. Expected ''', got '."},
        {"<a/ >", "line:1. Expected '>', got ' '."},
        {"<!- x --><a/>", "line:1. Expected '-', got ' '."},
        {"\n<!-- x\n\n", "line:4. Unterminated comment, starting at line 2."},
        {"<a><![CDAT[x]]></a>", "line:1. Expected 'CDATA['."},
        {"<" + std::string(128, 'n') + "/>", "line:1. Identifier too long!."},
        {"<1a/>", "line:1. Expected '/', '!' or identifier, got '1'."},
        {"<a></ a>", "line:1. expected [a-zA-Z], got ' '."},
        {"<a></a b>", "line:1. Expected '>', got 'b'."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirstReportLine(c.text), "XML parser error. File:t.xml " + c.line) << c.text;
        // After an error the document also counts as ended and hands out no more entries. A caller
        // that loops until 0 therefore stops by itself, but has to ask for the error to tell a
        // failure from a normal end.
        EXPECT_TRUE(XmlDoc_HasError(m_doc));
        EXPECT_TRUE(XmlDoc_AtEnd(m_doc));
        EXPECT_EQ(XmlDoc_NextSibling(m_doc, 0), 0) << "an error stops the document for good";
        EXPECT_EQ(XmlDoc_GetElement(m_doc, 0), nullptr);
    }
    EXPECT_EQ(Messages(), "") << "quiet documents print nothing";
}

TEST_F(XmlDocTest, AcceptsTheLimitsThemselves) {
    std::string open, close;
    for (int i = 0; i < 32; ++i) {
        open += "<e>";
        close += "</e>";
    }
    // Each of the 32 elements writes its letter and the 31 inner ones add a pair of parentheses:
    // 32 + 62 = 94, which is 32 * 3 - 2. A walk cut short would be smaller.
    EXPECT_EQ(WalkText(open + close).size(), 32 * 3 - 2u);
    std::string tag = "<a";
    for (int i = 0; i < 256; ++i) {
        tag += " a" + std::to_string(i) + "='v'";
    }
    std::string walk = WalkText(tag + "/>");
    EXPECT_FALSE(XmlDoc_HasError(m_doc)) << XmlDoc_GetErrorText(m_doc);
    // The closing brace after the last name shows that a255 was read and that nothing followed it.
    EXPECT_NE(walk.find("a255=v}"), std::string::npos);
    // 127 characters are the longest name; the refusal test uses 128.
    EXPECT_EQ(WalkText("<" + std::string(127, 'n') + "/>"), std::string(127, 'n'));
}

TEST_F(XmlDocTest, LargeValuesOfConvertedBannerPagesAreRead) {
    // Far beyond the 32,768 characters a fixed buffer would hold; several in one tag.
    const std::string page(200000, 'p');
    // The reference at the end of the first value shows that decoding still works after 200,000
    // characters. The second value must leave the first intact, since both are read back once the
    // tag is complete.
    const std::string text = "<banner a='" + page + "&lt;' b='" + page + "'>" + page + "</banner>";
    EXPECT_EQ(WalkText(text), "banner{a=" + page + "< b=" + page + "}(#text[" + page + "])");
    EXPECT_FALSE(XmlDoc_HasError(m_doc)) << XmlDoc_GetErrorText(m_doc);
}

TEST_F(XmlDocTest, RefusesValuesAndTextsBeyondTheCap) {
    // The constant is the first length refused: the last check of this test reads a text one
    // character shorter. The message quotes just the first 20 characters of the value.
    const std::string huge(kXmlMaxValueLength, 'h');
    EXPECT_EQ(FirstReportLine("<a v='" + huge + "'/>"),
              "XML parser error. File:t.xml line:1. Attribute value \"hhhhhhhhhhhhhhhhhhhh ... too "
              "long, was truncated.");
    EXPECT_EQ(FirstReportLine("<a>" + huge + "</a>"),
              "XML parser error. File:t.xml line:1. XML tag was too big!.");
    // The two values together use up kXmlMaxTagBytes, so the tag as a whole has no room left. The
    // failure is reported on the value being read, not with the "too big" message that a text
    // gets.
    const std::string half(kXmlMaxTagBytes / 2, 'h');
    EXPECT_EQ(FirstReportLine("<a v='" + half + "' w='" + half + "'/>"),
              "XML parser error. File:t.xml line:1. Attribute value \"hhhhhhhhhhhhhhhhhhhh ... too "
              "long, was truncated.");
    const std::string justBelow(kXmlMaxValueLength - 1, 'h');
    // The 10 are the eight characters of "a(#text[" and the two of "])".
    EXPECT_EQ(WalkText("<a>" + justBelow + "</a>").size(), justBelow.size() + 10);
}

TEST_F(XmlDocTest, ReportShowsStackAndContextWithTheCaretUnderTheFailingCharacter) {
    // Open is used without the quiet switch, because the printed message is checked as well.
    Open("<config>\n  <item name='x'>\n    <sub a='1'b='2'/>\n  </item>\n</config>\n");
    // The tag of sub fails before it becomes an entry, so the walk has no trace of it, while the
    // stack in the report does name it.
    EXPECT_EQ(xmlwalk::WalkDocument(m_doc), "config(item{name=x})");
    // Both labels are 12 characters wide, so the blanks after the second one count columns of the
    // context. There are 14: four of indentation and ten for "<sub a='1'", which puts the caret
    // under the 'b'.
    const std::string expected =
        "XML parser error. File:t.xml line:3. Expected whitespace.\r\n"
        "Stack: config item sub\r\n"
        "Context    :    <sub a='1'b='2'/>\r\n"
        "Failed here:              ^\r\n";
    EXPECT_EQ(XmlDoc_GetErrorText(m_doc), expected);
    EXPECT_EQ(Messages(), expected + "\r\n") << "printed once, not quiet";
    // The summary is the report's first two lines, without the context and the caret.
    EXPECT_STREQ(XmlDoc_GetErrorSummary(m_doc),
                 "XML parser error. File:t.xml line:3. Expected whitespace.\r\n"
                 "Stack: config item sub\r\n");
}

TEST_F(XmlDocTest, ContextReachesTwentyNineCharactersEachWay) {
    // Forty on each side is more than the report shows, so both ends of the context are cut.
    const std::string before(40, 'b');
    const std::string after(40, 'a');
    EXPECT_NE(FirstReportLine("<r>" + before + "<!x" + after + "</r>"), "");
    const std::string report = XmlDoc_GetErrorText(m_doc);
    // The failing place is the 'x' after "<!".
    const std::string context = std::string(27, 'b') + "<!" + "x" + std::string(28, 'a');
    EXPECT_NE(
        report.find("Context    :" + context + "\r\nFailed here:" + std::string(29, ' ') + "^\r\n"),
        std::string::npos)
        << report;
    EXPECT_NE(report.find("Stack: r\r\n"), std::string::npos) << "a text entry was popped";
}

TEST_F(XmlDocTest, StackShowsAClosedInnermostEntryWithASlash) {
    EXPECT_EQ(FirstReportLine("<a><b></c></a>"),
              "XML parser error. File:t.xml line:1. End tag does not match begin tag, expected "
              "'</b>', got '</c>'.");
    // The slash stands on b although the end tag named c: the entry counts as closed once an end
    // tag is met, before the names are compared.
    EXPECT_NE(std::string(XmlDoc_GetErrorText(m_doc)).find("Stack: a b/\r\n"), std::string::npos);
}

TEST_F(XmlDocTest, LongReportsAreCutTo1023Characters) {
    std::string open;
    for (int i = 0; i < 32; ++i) {
        // 32 names of 120 characters need 3,840 characters in the stack line alone, so both the
        // report and the summary overflow. The nesting is within the limit; the error is the
        // missing end tags.
        open += "<" + std::string(120, static_cast<char>('a' + i % 26)) + ">";
    }
    WalkText(open);
    EXPECT_TRUE(XmlDoc_HasError(m_doc));
    EXPECT_EQ(strlen(XmlDoc_GetErrorText(m_doc)), 1023u);
    EXPECT_EQ(strlen(XmlDoc_GetErrorSummary(m_doc)), 1023u);
}

TEST_F(XmlDocTest, NextSiblingReadsPastWhatWasNotRead) {
    Open("<r><a x='1'><b><c/>t</b>u</a><d/><e>v</e></r>");
    ASSERT_NE(XmlDoc_Begin(m_doc), 0);
    // Id 0 stands for the document itself when passed in, and for "no entry" when returned.
    const int32_t root = XmlDoc_NextSibling(m_doc, 0);
    const int32_t a = XmlDoc_FirstChild(m_doc, root);
    ASSERT_STREQ(XmlDoc_GetElement(m_doc, a)->name, "a");
    const int32_t b = XmlDoc_FirstChild(m_doc, a);
    ASSERT_STREQ(XmlDoc_GetElement(m_doc, b)->name, "b");
    // Asking for a's sibling while standing inside b skips the rest of a.
    const int32_t d = XmlDoc_NextSibling(m_doc, a);
    ASSERT_STREQ(XmlDoc_GetElement(m_doc, d)->name, "d");
    // The attribute x of a must not linger on the next entry.
    EXPECT_EQ(XmlDoc_GetAttributeCount(m_doc, d), 0u);
    const int32_t e = XmlDoc_NextSibling(m_doc, d);
    ASSERT_STREQ(XmlDoc_GetElement(m_doc, e)->name, "e");
    EXPECT_LT(a, b);
    EXPECT_LT(b, d) << "ids follow reading order";
    // The text of e was never asked for and is skipped on the way to the end of r.
    EXPECT_EQ(XmlDoc_NextSibling(m_doc, e), 0);
    // At a regular end id 0 still has an entry, of the kind "ended"; after an error it would be
    // null.
    EXPECT_EQ(XmlDoc_GetElement(m_doc, 0)->kind, kXmlKindEnded);
    EXPECT_TRUE(XmlDoc_AtEnd(m_doc));
    EXPECT_FALSE(XmlDoc_HasError(m_doc)) << XmlDoc_GetErrorText(m_doc);
}

TEST_F(XmlDocTest, UsageErrorsStopTheDocument) {
    const struct {
        // The lambdas capture nothing, so they convert to plain function pointers. Adding 7 gives
        // an id not handed out yet, subtracting 1 one that is no longer current, and index 1 is
        // just past the single attribute.
        const char* what;
        std::string message;
        void (*call)(XmlDoc*, int32_t current);
    } cases[] = {
        {"first child of another entry", "Unsupported calling sequence!",
         [](XmlDoc* doc, int32_t current) { XmlDoc_FirstChild(doc, current + 7); }},
        {"sibling of an unknown entry", "Tag was deleted",
         [](XmlDoc* doc, int32_t current) { XmlDoc_NextSibling(doc, current + 7); }},
        {"element of another entry", "Unsupported calling sequence. Node was deleted",
         [](XmlDoc* doc, int32_t current) { XmlDoc_GetElement(doc, current - 1); }},
        {"attribute of another entry", "Unsupported call sequence. Node was deleted",
         [](XmlDoc* doc, int32_t current) { XmlDoc_FindAttribute(doc, current - 1, "x"); }},
        {"attribute index", "Attribute index out of range",
         [](XmlDoc* doc, int32_t current) { XmlDoc_GetAttributeAt(doc, current, 1); }},
    };
    for (const auto& c : cases) {
        // An error is final, so every row needs a document of its own.
        Open("<r><a x='1'/></r>");
        XmlDoc_SetQuiet(m_doc, true);
        XmlDoc_Begin(m_doc);
        XmlDoc_NextSibling(m_doc, 0);
        // With 0 FirstChild goes down from the entry just read, here the root.
        const int32_t a = XmlDoc_FirstChild(m_doc, 0);
        // Finding x first shows that the document is in order, so the error below comes from the
        // call under test.
        ASSERT_NE(XmlDoc_FindAttribute(m_doc, a, "x"), nullptr);
        EXPECT_EQ(XmlDoc_FindAttribute(m_doc, a, "X"), nullptr) << "names compare exactly";
        c.call(m_doc, a);
        EXPECT_TRUE(XmlDoc_HasError(m_doc)) << c.what;
        EXPECT_NE(std::string(XmlDoc_GetErrorText(m_doc)).find(". " + c.message + ".\r\n"),
                  std::string::npos)
            << c.what << ": " << XmlDoc_GetErrorText(m_doc);
        EXPECT_EQ(XmlDoc_GetKind(m_doc), kXmlKindNone);
    }
}

TEST_F(XmlDocTest, MissingDocumentAnswersNothing) {
    EXPECT_EQ(XmlDoc_Begin(nullptr), 0);
    EXPECT_EQ(XmlDoc_FirstChild(nullptr, 0), 0);
    EXPECT_EQ(XmlDoc_NextSibling(nullptr, 0), 0);
    // A missing document counts as ended and as failed, so a caller's loop stops and its error
    // check reports it.
    EXPECT_TRUE(XmlDoc_AtEnd(nullptr));
    EXPECT_TRUE(XmlDoc_HasError(nullptr));
    EXPECT_EQ(XmlDoc_GetElement(nullptr, 0), nullptr);
    EXPECT_EQ(XmlDoc_GetLine(nullptr), 0);
    EXPECT_STREQ(XmlDoc_GetErrorText(nullptr), "Invalid document");
    XmlDoc_Free(nullptr);
}

TEST_F(XmlDocTest, ReadsFilesWholeAndReportsThoseItCannotOpen) {
    fltest::TempDir dir;
    const std::string path = dir.file("c.xml");
    fltest::WriteFile(path, "<a>\n<b v='1'/>\n</a>\n");
    m_doc = XmlDoc_FromFile(path.c_str());
    ASSERT_NE(m_doc, nullptr);
    EXPECT_EQ(xmlwalk::WalkDocument(m_doc), "a(b{v=1})");
    // The count stays on the line of "</a>"; the line end after it is not counted.
    EXPECT_EQ(XmlDoc_GetLine(m_doc), 3);

    // m_doc is about to be overwritten, and TearDown frees only the last one.
    XmlDoc_Free(m_doc);
    m_doc = XmlDoc_FromHandle("handle", File_OpenMode(path.c_str(), "rb"));
    ASSERT_NE(m_doc, nullptr);
    EXPECT_EQ(xmlwalk::WalkDocument(m_doc), "a(b{v=1})");

    const std::string missing = dir.file("none.xml");
    EXPECT_EQ(XmlDoc_FromFile(missing.c_str()), nullptr);
    // An exact comparison, so it also shows that the two successful reads printed nothing.
    EXPECT_EQ(Messages(), "XML parser error: Could not open file " + missing + " for reading\r\n");
}

TEST_F(XmlDocTest, ShortMemoryGivesNoDocument) {
    Mem_InjectHeapFailures(1);
    EXPECT_EQ(XmlDoc_FromText("t", "<a/>"), nullptr);
    // The message is searched for, not compared whole, so other lines may stand beside it.
    EXPECT_NE(Messages().find("XML parser error: Out of memory!\r\n"), std::string::npos)
        << Messages();
}

}  // namespace
