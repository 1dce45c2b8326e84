// Attribute quoting with the converter's entity table, text for XML comments, and both
// checked against xmllint.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ModelFixture.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(XmlText, QuoteUsesTheEntityTable)
{
    const struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"", "\"\""},
        {"lan", "\"lan\""},
        {"a&b<c>d'e\"f", "\"a&amp;b&lt;c&gt;d&apos;e&quot;f\""},
        {"#1\n", "\"&num;1&#10;\""},
        {"x\r\ny", "\"x&#13;&#10;y\""},
        {"tab\there", "\"tab\there\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.quoted, XmlQuote(c.text)) << c.text;
    EXPECT_STREQ("\"-5\"", XmlQuoteInt(-5));
    EXPECT_STREQ("\"2147483647\"", XmlQuoteInt(2147483647));
}

TEST(XmlText, AttributesAppendedToAnEntry)
{
    const std::string longPlain(300, 'a');
    const std::string longEscaped = std::string(250, 'b') + "<";
    const struct {
        const char* name;
        std::string value;
        std::string appended;
    } cases[] = {
        {"Name", "lan", "Name=\"lan\" "},
        {"Comments", "", "Comments=\"\" "},
        {"A", "x&y #1", "A=\"x&amp;y &num;1\" "},
        {"A", longPlain, "A=\"" + longPlain + "\" "},
        {"A", longEscaped, "A=\"" + std::string(250, 'b') + "&lt;\" "},
        {"A", "caf\xE9", "A=\"caf\xC3\xA9\" "},
    };
    for (const auto& c : cases) {
        CString out = "<e ";
        AppendXmlAttr(out, c.name, CString(c.value));
        AppendXmlAttr(out, c.name, c.value.c_str());
        EXPECT_EQ("<e " + c.appended + c.appended, out.Str()) << c.value;
        EXPECT_EQ(c.appended, XmlAttr(c.name, CString(c.value)).Str());
        std::string element = "<e ";
        AppendXmlAttr(element, c.name, CString(c.value));
        AppendXmlAttr(element, c.name, c.value.c_str());
        EXPECT_EQ(out.Str(), element);
    }
    for (int32_t value : {0, -5, 2147483647, -2147483647 - 1}) {
        CString out;
        AppendXmlIntAttr(out, "N", value);
        EXPECT_EQ("N=\"" + std::to_string(value) + "\" ", out.Str());
        EXPECT_EQ(out.Str(), XmlIntAttr("N", value).Str());
        std::string element;
        AppendXmlIntAttr(element, "N", value);
        EXPECT_EQ(out.Str(), element);
    }
}

// The short path of an attribute (a plain value copied whole) looks at values in blocks of
// several bytes: every byte that needs the entity table or the UTF-8 step, at every place of
// values of every length up to three blocks, comes out as the escape writes it.
TEST(XmlText, EveryByteThatNeedsEscapingIsFoundAtEveryPlace)
{
    const char bytes[] = {'&', '<', '>', '\'', '"', '#', '\t', '\x01', '\x1F', '\x7F', '\x80', '\xC3', '\xFF',
                          ' ', '!', '$', '%', '=', '?', '~', '-'};
    for (size_t length = 1; length <= 48; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (char byte : bytes) {
                std::string value(length, 'v');
                value[at] = byte;
                std::string element;
                AppendXmlAttr(element, "Attr", value.c_str());
                CString out;
                AppendXmlAttr(out, "Attr", CString(value));
                const std::string escaped = XmlAttr("Attr", CString(value)).Str();
                ASSERT_EQ(escaped, element) << "length " << length << " at " << at << " byte " << int(byte);
                ASSERT_EQ(escaped, out.Str()) << "length " << length << " at " << at << " byte " << int(byte);
            }
        }
    }
}

// The closing attributes of an entry, appended to the section's text or to an element put
// together in a string of its own.
TEST(XmlText, EntryStateOnBothKindsOfText)
{
    CFWCfg doc;
    TestSect* sect = new TestSect(&doc, "NETOBJECTS");
    TestItem* comment = sect->Add("");
    comment->SetComment("note");
    comment->SetCommentFlag(1);
    TestItem* grouped = sect->Add("g");
    TestItem* plain = sect->Add("p");
    ResetCommentGroupId();
    for (int i = 0; i < 11; ++i)
        NextCommentGroupId();  // a group number of two digits
    comment->MergeComment(nullptr);
    grouped->MergeComment(comment);
    const struct {
        TestItem* entry;
        int disabled;
        const char* state;
    } cases[] = {
        {plain, 0, ""},
        {plain, 1, " disabled=\"1\" "},
        {grouped, 0, "CommentGroup=\"12\" "},
        {grouped, 1, " disabled=\"1\" CommentGroup=\"12\" "},
    };
    for (const auto& c : cases) {
        c.entry->SetDisabled(c.disabled);
        CString onText = "<e ";
        AppendXmlEntryState(onText, c.entry);
        std::string onElement = "<e ";
        AppendXmlEntryState(onElement, c.entry);
        EXPECT_EQ(std::string("<e ") + c.state, onText.Str());
        EXPECT_EQ(onText.Str(), onElement);
    }
    grouped->ClearComment();
    comment->ClearComment();
}

TEST(XmlText, NestedElementTextsAreApartAndFlushedWhole)
{
    CString out = "[";
    {
        XmlElementText outer;
        outer.Text() += "<a ";
        {
            // An element put together while another is gets a string of its own.
            XmlElementText inner;
            EXPECT_NE(&inner.Text(), &outer.Text());
            inner.Text() += "<b />";
            inner.Flush(out);
        }
        outer.Text() += "/>";
        outer.Flush(out);
        EXPECT_TRUE(outer.Text().empty());
    }
    EXPECT_EQ("[<b /><a />", out.Str());
}

TEST(XmlText, LongTextsAreAlwaysEscaped)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "&#";
    CString quoted = XmlQuote(CString(text));
    std::string expected = "\"";
    for (int i = 0; i < 300; ++i)
        expected += "&amp;&num;";
    expected += "\"";
    EXPECT_EQ(expected, quoted.Str());
}

TEST(XmlText, EscapeIntoAFixedBuffer)
{
    char out[16];
    // Room for "ab" and three more characters: "&amp;" is not started.
    EXPECT_EQ(1, XmlEscape(out, 6, "ab&c", 4));
    EXPECT_STREQ("ab", out);
    EXPECT_EQ(0, XmlEscape(out, sizeof out, "a<b", 3));
    EXPECT_STREQ("a&lt;b", out);
    EXPECT_EQ(0, XmlEscape(out, 7, "a<b", 3));
    EXPECT_EQ(1, XmlEscape(out, 6, "a<b", 3));
    EXPECT_STREQ("a&lt;", out);
    EXPECT_EQ(1, XmlEscape(out, 0, "a", 1));
    EXPECT_EQ(2, XmlEscape(nullptr, 4, "a", 1));
    EXPECT_EQ(2, XmlEscape(out, 4, nullptr, 1));
}

TEST(XmlText, ControlCharactersAreLeftOutWithAWarningNamingTheEntry)
{
    FlushCfgMessages();
    CFWCfg doc;
    TestSect* sect = new TestSect(&doc, "NETOBJECTS");
    TestItem* entry = sect->Add("lan");
    {
        CfgWritingItemScope writing(entry);
        EXPECT_STREQ("\"a\tbc&#10;\"", XmlQuote(CString("a\x01\tb\x1f" "c\n", 7)));
        XmlQuote(CString("\x7", 1));
    }
    EXPECT_EQ(nullptr, GetCfgWritingItem());
    const CStringArray& warnings = GetCfgMessages(CFGMSG_WARNING);
    ASSERT_EQ(1, warnings.GetSize());
    EXPECT_STREQ("lan: control characters were left out of the XML output", warnings[0]);
    FlushCfgMessages();
}

// 9.x integers are signed 32-bit: an unsigned value is never written wrapped. A counter or
// limit above the maximum is written as the maximum with a WARNING; a key or identifier that
// cannot be held is left out with an ERROR; each names the entry, the attribute and the value.
TEST(XmlText, UnsignedValuesAreNeverWrittenWrapped)
{
    FlushCfgMessages();
    CFWCfg doc;
    TestSect* sect = new TestSect(&doc, "IPPOOL");
    TestItem* entry = sect->Add("pool1");
    const struct {
        uint64_t value;
        int32_t maximum;
        const char* limit;    // the attribute written as a limit
        const char* warning;  // the WARNING filed, or none
        const char* error;    // the ERROR of the same value as a key (left out), or none
    } cases[] = {
        {0, kXmlIntMax, "V=\"0\" ", nullptr, nullptr},
        {2147483647u, kXmlIntMax, "V=\"2147483647\" ", nullptr, nullptr},
        {2147483648u, kXmlIntMax, "V=\"2147483647\" ", "pool1: V 2147483648 is above the 9.x maximum; written as 2147483647.",
         "pool1: V 2147483648 cannot be held by the 9.x configuration; left out."},
        {3000000000u, kXmlIntMax, "V=\"2147483647\" ", "pool1: V 3000000000 is above the 9.x maximum; written as 2147483647.",
         "pool1: V 3000000000 cannot be held by the 9.x configuration; left out."},
        {4294967295u, kXmlIntMax, "V=\"2147483647\" ", "pool1: V 4294967295 is above the 9.x maximum; written as 2147483647.",
         "pool1: V 4294967295 cannot be held by the 9.x configuration; left out."},
        {1440, 1440, "V=\"1440\" ", nullptr, nullptr},
        {1441, 1440, "V=\"1440\" ", "pool1: V 1441 is above the 9.x maximum; written as 1440.",
         "pool1: V 1441 cannot be held by the 9.x configuration; left out."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::string element = "<E ";
        AppendXmlLimitAttr(element, "V", c.value, entry, c.maximum);
        EXPECT_EQ(std::string("<E ") + c.limit, element);
        CString text;
        AppendXmlLimitAttr(text, "V", c.value, entry, c.maximum);
        EXPECT_EQ(c.limit, text.Str());
        const CStringArray& warnings = GetCfgMessages(CFGMSG_WARNING);
        ASSERT_EQ(c.warning ? 2 : 0, warnings.GetSize());
        if (c.warning) {
            EXPECT_STREQ(c.warning, warnings[0]);
        }
        std::string keyed = "<E ";
        EXPECT_EQ(c.error == nullptr, AppendXmlKeyAttr(keyed, "V", c.value, entry, c.maximum));
        EXPECT_EQ(c.error ? std::string("<E ") : std::string("<E ") + c.limit, keyed);
        const CStringArray& errors = GetCfgMessages(CFGMSG_ERROR);
        ASSERT_EQ(c.error ? 1 : 0, errors.GetSize());
        if (c.error) {
            EXPECT_STREQ(c.error, errors[0]);
        }
        FlushCfgMessages();
    }
}

TEST(XmlText, CommentTextNeverHoldsADoubleHyphen)
{
    const struct {
        const char* text;
        const char* comment;
    } cases[] = {
        {"plain", "plain"},   {"a--b", "a- -b"}, {"---", "- - - "}, {"ends-", "ends- "},
        {"-", "- "},          {"a\x02z", "az"},  {"<&>", "<&>"},    {"", ""},
        {"caf\xE9", "caf\xC3\xA9"}, {"tab\there", "tab\there"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.comment, XmlCommentText(c.text)) << c.text;
}

std::string RandomText(std::mt19937& rng, size_t maxLength)
{
    static const char* const pool[] = {"a", "b", "#", "&", "<", ">", "'", "\"", "\r", "\n", "\t", " ",
                                       "-", ";", "\x01", "\x1f", "\x7f", "\xc3\xa9", "%", "]]>"};
    std::uniform_int_distribution<size_t> length(0, maxLength);
    std::uniform_int_distribution<size_t> pick(0, std::size(pool) - 1);
    std::string s;
    for (size_t n = length(rng); n > 0; --n)
        s += pool[pick(rng)];
    return s;
}

TEST(XmlText, QuotedValuesAndCommentsAreWellFormedForXmllint)
{
    if (!fltest::RequirePeerTool("xmllint")) return;
    FlushCfgMessages();
    std::mt19937 rng(15);
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE cfg [ <!ENTITY num \"#\"> ]>\n<cfg>\n";
    std::vector<std::string> texts = {"", "--", "-", "a--->b", "#\r\n", std::string(400, '&')};
    for (int i = 0; i < 300; ++i)
        texts.push_back(RandomText(rng, i < 250 ? 20 : 600));
    for (const std::string& text : texts) {
        CString value(text.data(), static_cast<int>(text.size()));
        doc += "<e v=" + XmlQuote(value).Str() + "/>\n";
        doc += "<!-- " + XmlCommentText(value).Str() + " -->\n";
    }
    doc += "</cfg>\n";
    FlushCfgMessages();
    fltest::TempDir dir;
    fltest::WriteFile(dir.file("q.xml"), doc);
    auto result = fltest::RunCommand({"xmllint", "--noout", "--noent", dir.file("q.xml")});
    EXPECT_EQ(0, result.exitCode) << result.err;

    // What the parser reads back is the text without its control characters.
    auto echoed = fltest::RunCommand({"xmllint", "--noent", "--xpath", "string(/cfg/e[5]/@v)", dir.file("q.xml")});
    EXPECT_EQ("#\r\n\n", echoed.out);  // xmllint ends its answer with a line feed
}

}  // namespace

namespace {

TEST(XmlText, OutsideBytesBecomeUtf8)
{
    EXPECT_STREQ("\"caf\xC3\xA9 &amp; \xE2\x82\xAC\"", XmlQuote("caf\xE9 & \x80"));
    EXPECT_STREQ("\"caf\xC3\xA9\"", XmlQuote("caf\xC3\xA9"));
    // One byte that is no UTF-8 makes the whole text Windows-1252, also a valid sequence before it.
    EXPECT_STREQ("\"ab \xC3\x83\xC2\xA9 \xC3\xA9\"", XmlQuote("ab \xC3\xA9 \xE9"));
    EXPECT_STREQ("caf\xC3\xA9 &lt;x&gt;", XmlEscapeText("caf\xE9 <x>"));
    EXPECT_STREQ("plain text", XmlEscapeText("plain text"));
    char buffer[8];
    EXPECT_EQ(1, XmlEscape(buffer, sizeof buffer, "abcde\x80", 6));
    EXPECT_STREQ("abcde", buffer);  // a character is written whole or not at all
}

}  // namespace
