// The document reader against libxml2: generated documents of the subset both read give the
// same elements, attributes and texts; documents outside it are refused or accepted as the
// reader's subset says.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <random>
#include <string>

#include "schemaengine/runtime/XmlDoc.h"
#include "tests/schemaengine/runtime/RuntimeFixture.h"
#include "tests/schemaengine/runtime/XmlDocWalk.h"

namespace {

// Only the four characters that XML counts as white space are blank here, so a text of a no-break
// space is kept. An empty string is blank too, because the loop ends before its first test.
bool IsBlank(const char* text) {
    for (; *text != '\0'; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') {
            return false;
        }
    }
    return true;
}

// The same line as xmlwalk::Walk, from libxml2's tree. White space alone between markup makes
// no entry in the engine's reader, and comments make none in either.
void WalkLibxml(xmlNode* node, std::string* out) {
    *out += reinterpret_cast<const char*>(node->name);
    // An element without attributes writes no braces, as in the engine's walk; an empty "{}" would
    // make the two lines differ.
    if (node->properties != nullptr) {
        *out += "{";
        for (xmlAttr* a = node->properties; a != nullptr; a = a->next) {
            // The 1 asks for entity references to be replaced by their text, so "&amp;" arrives as
            // "&". The string is a new allocation that the caller frees. An attribute with an
            // empty value can have no child node and give null, which is written as an empty
            // value.
            xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
            *out += (a != node->properties ? " " : "");
            *out += reinterpret_cast<const char*>(a->name);
            *out += "=";
            *out += value != nullptr ? reinterpret_cast<const char*>(value) : "";
            xmlFree(value);
        }
        *out += "}";
    }
    for (xmlNode* c = node->children; c != nullptr; c = c->next) {
        // The content is fetched for every node type but used only for text and CDATA, since an
        // element has none. The type test before IsBlank matters: swapped, IsBlank would read
        // through a null pointer.
        const char* content = reinterpret_cast<const char*>(c->content);
        if (c->type == XML_ELEMENT_NODE) {
            *out += "(";
            WalkLibxml(c, out);
            *out += ")";
        } else if (c->type == XML_TEXT_NODE && !IsBlank(content)) {
            *out += std::string("(#text[") + content + "])";
        } else if (c->type == XML_CDATA_SECTION_NODE) {
            *out += std::string("(#cdata[") + content + "])";
        }
    }
}

// Null when libxml2 refuses the text.
bool LibxmlWalk(const std::string& text, std::string* out) {
    // No encoding is passed, so libxml2 takes it from the byte-order mark or the declaration.
    // Recovery mode is not asked for, so malformed text gives null and not a partial tree. The two
    // NO flags for errors and warnings keep documents that are meant to be refused from filling
    // the test log.
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "gen.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) {
        return false;
    }
    // The output is cleared only once the text has parsed, so a refusal leaves the caller's string
    // as it was.
    out->clear();
    WalkLibxml(xmlDocGetRootElement(doc), out);
    xmlFreeDoc(doc);
    return true;
}

class XmlDocLibxml2Test : public RuntimeTest {
protected:
    // Walks with the engine's reader; false when it reports an error.
    static bool EngineWalk(const std::string& text, std::string* out) {
        // The document is given a pointer into the caller's string, which lives until after the
        // document is freed below.
        XmlDoc* doc = XmlDoc_FromText("gen.xml", text.c_str());
        XmlDoc_SetQuiet(doc, true);
        *out = xmlwalk::WalkDocument(doc);
        // Errors turn up while the walk reads, so they can be asked for only after it, and before
        // the document is freed. The second test turns a text without a root into a refusal: the
        // engine reads such a text without an error, while libxml2 rejects it.
        const bool ok = !XmlDoc_HasError(doc) && !out->empty();
        XmlDoc_Free(doc);
        return ok;
    }
};

// Documents of the subset both readers share: ASCII names without ':' or a leading '.', the
// entities XML predefines and the character references the engine knows, UTF-8 letters beyond
// ASCII in values and texts, no raw '<' or white space other than the blank in values (XML
// normalises it), no CR, comments and CDATA with '&' and '<' in it, sometimes a byte-order mark.
class Generator {
public:
    // One random sequence runs through all documents of a generator, so a later document depends
    // on those drawn before it and cannot be produced alone from the seed.
    explicit Generator(uint32_t seed) : m_random(seed) {}

    // The order is fixed by XML: a byte-order mark comes first, and the declaration may have only
    // that mark before it, so the comment follows both.
    std::string Document() {
        std::string out;
        if (Chance(5)) {
            out += "\xEF\xBB\xBF";
        }
        if (Chance(3)) {
            out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        }
        if (Chance(4)) {
            out += "<!-- head -->\n";
        }
        Element(0, &out);
        out += Chance(2) ? "\n" : "";
        return out;
    }

private:
    // Chance(5) is true about once in five, and Pick(n) gives 0 to n - 1. Both need a positive
    // argument, since Pick takes a remainder by it.
    bool Chance(int oneIn) { return Pick(oneIn) == 0; }
    int Pick(int n) { return static_cast<int>(m_random() % static_cast<uint32_t>(n)); }

    std::string Name() {
        static const char kFirst[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
        static const char kRest[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789.-";
        std::string name(1, kFirst[Pick(sizeof kFirst - 1)]);
        // The sizeof less one keeps the terminating zero out of the draw. A drawn '-' is dropped,
        // so a name has 1 to 12 characters but may be shorter than planned: the draws 'b', '-',
        // '7' add only "b7".
        for (int n = Pick(12); n > 0; --n) {
            const char c = kRest[Pick(sizeof kRest - 1)];
            if (c != '-') {
                name += c;
            }
        }
        return name;
    }

    // The length counts pieces, not bytes: one piece may be a reference of six characters or a
    // UTF-8 sequence of four bytes. With inValue set, raw quotes, line ends and tabs are kept out.
    std::string Chars(int length, bool inValue) {
        static const char* const kEntities[] = {"&amp;", "&lt;",  "&gt;",  "&apos;", "&quot;",
                                                "&#39;", "&#13;", "&#xD;", "&#10;",  "&#xA;"};
        // Two-, three- and four-byte UTF-8 sequences.
        static const char* const kWide[] = {"\xC3\xA9", "\xC3\x9F", "\xE2\x82\xAC",
                                            "\xE6\x97\xA5", "\xF0\x9F\x94\x91"};
        std::string out;
        for (int i = 0; i < length; ++i) {
            // One piece in twenty is a reference and one a wide character. Kind 1 is raw white
            // space in a text, but in a value it falls through to a plain character.
            const int kind = Pick(20);
            if (kind == 0) {
                out += kEntities[Pick(10)];
            } else if (kind == 2) {
                out += kWide[Pick(5)];
            } else if (kind == 1 && !inValue) {
                out += Chance(2) ? "\n" : "\t";
            } else {
                // The sum runs from 32 to 126, the printable ASCII characters. Those that would
                // open markup, or close a value, become 'x'.
                char c = static_cast<char>(' ' + Pick(95));
                if (c == '<' || c == '&' || (inValue && (c == '"' || c == '\''))) {
                    c = 'x';
                }
                // XML forbids "]]>" in a text. Looking back within this call is enough, because a
                // following text starts with 't' and so cannot supply the '>' itself.
                if (!inValue && c == '>' && out.size() >= 2 &&
                    out.compare(out.size() - 2, 2, "]]") == 0) {
                    c = 'y';
                }
                out += c;
            }
        }
        return out;
    }

    // The root has depth 0 and an element at depth 31 is closed at once, so nesting reaches at
    // most 32, the deepest the engine reads.
    void Element(int depth, std::string* out) {
        const std::string name = Name();
        *out += "<" + name;
        // One element in twenty gets 40 to 239 attributes, the others 0 to 5, which stays below
        // the engine's limit of 256. Numbering them a0, a1 and so on keeps names unique, as
        // libxml2 refuses a repeated one.
        const int attributes = Chance(20) ? 40 + Pick(200) : Pick(6);
        for (int i = 0; i < attributes; ++i) {
            const char quote = Chance(2) ? '"' : '\'';
            *out += std::string(Chance(3) ? "\n  " : " ") + "a" + std::to_string(i) +
                    (Chance(4) ? " = " : "=") + quote + Chars(Pick(Chance(30) ? 5000 : 30), true) +
                    quote;
        }
        if (depth >= 31 || Chance(3)) {
            *out += Chance(2) ? "/>" : " />";
            return;
        }
        *out += ">";
        // From depth 4 on there are 0 to 2 children, one on average, and about half of these are
        // elements, so the tree thins out with depth.
        const int children = Pick(depth < 4 ? 6 : 3);
        int last = -1;
        for (int i = 0; i < children; ++i) {
            int kind = Pick(8);
            // libxml2 joins adjacent CDATA sections into one node.
            kind = kind == 1 && last == 1 ? 4 : kind;
            last = kind;
            switch (kind) {
                case 0:
                    // A text starts with a letter: a text of white space and references alone
                    // is an entry for the engine but blank for the comparison.
                    *out += "t" + Chars(Pick(40), false);
                    break;
                case 1:
                    // Markup and references inside CDATA are plain text.
                    *out += "<![CDATA[" + std::string("cdata ") + std::to_string(Pick(100)) +
                            (Chance(2) ? " <x> & &amp; &#65; ] ]]>" : " <x> \xE2\x82\xAC ]]>");
                    break;
                case 2:
                    *out += "<!-- c " + std::to_string(Pick(100)) + " -->";
                    break;
                // Standing between markup this is dropped by both walks; next to a text it becomes
                // part of that text.
                case 3:
                    *out += "\n    ";
                    break;
                // Kinds 4 to 7 all nest an element, as does a second CDATA section in a row.
                default:
                    Element(depth + 1, out);
            }
        }
        *out += "</" + name + (Chance(5) ? " >" : ">");
    }

    std::mt19937 m_random;
};

TEST_F(XmlDocLibxml2Test, GeneratedDocumentsOfTheCommonSubsetReadTheSame) {
    Generator generator(20261214);
    for (int i = 0; i < 400; ++i) {
        const std::string text = generator.Document();
        std::string ours, theirs;
        // libxml2 is asked first, so that a text which is not XML is blamed on the generator and
        // not on the engine's reader.
        ASSERT_TRUE(LibxmlWalk(text, &theirs)) << "generated outside XML:\n" << text;
        ASSERT_TRUE(EngineWalk(text, &ours)) << text;
        ASSERT_EQ(ours, theirs) << text;
    }
}

// Nested(2) gives "<a><a></a></a>", and 0 gives an empty text.
std::string Nested(int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<a>";
        close += "</a>";
    }
    return open + close;
}

TEST_F(XmlDocLibxml2Test, DocumentsOutsideTheSubset) {
    const struct {
        const char* what;
        std::string text;
        bool engineReads;
        bool libxmlReads;
    } cases[] = {
        {"mismatched end tag", "<a><b></a></b>", false, false},
        {"unterminated element", "<a><b/>", false, false},
        {"attribute without quotes", "<a x=1/>", false, false},
        {"attributes without white space between", "<a x='1'y='2'/>", false, false},
        {"unknown entity in a value", "<a x='&foo;'/>", false, false},
        {"bare ampersand in a value", "<a x='a & b'/>", false, false},
        {"unterminated comment", "<a><!-- x</a>", false, false},
        {"nesting beyond 32", Nested(33), false, true},
        {"nesting of 32", Nested(32), true, true},
        {"document type", "<!DOCTYPE a><a/>", false, true},
        {"processing instruction", "<?pi data?><a/>", false, true},
        {"declaration without blank", "<?xml?><a/>", false, false},
        {"other character reference", "<a x='&#65;'/>", false, true},
        {"other character reference in a text", "<a>x&#65;y</a>", false, true},
        {"bare ampersand in a text", "<a>a & b</a>", false, false},
        {"unknown entity in a text", "<a>&foo;</a>", false, false},
        {"'&' and '<' in CDATA", "<a><![CDATA[a & b <c>]]></a>", true, true},
        {"byte-order mark", "\xEF\xBB\xBF<a/>", true, true},
        {"byte-order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF<a/>", true, false},
        {"name beyond ASCII", "<caf\xC3\xA9/>", false, true},
        {"attribute name beyond ASCII", "<a \xC3\xA9t\xC3\xA9='1'/>", false, true},
        {"the converter's &num;", "<a x='&num;1'/>", true, false},
        {"blank after '<'", "< a/>", true, false},
        {"name starting with '.'", "<.a/>", true, false},
        {"raw '<' in a value", "<a x='<'/>", true, false},
        {"repeated attribute", "<a x='1' x='2'/>", true, false},
        {"leading '#' word", "#converted\n<a/>", true, false},
    };
    // Only acceptance is compared here, not the walks. The expectations do not stop the loop, so
    // one run shows each row that differs.
    for (const auto& c : cases) {
        std::string ours, theirs;
        EXPECT_EQ(EngineWalk(c.text, &ours), c.engineReads) << c.what;
        EXPECT_EQ(LibxmlWalk(c.text, &theirs), c.libxmlReads) << c.what;
    }
}

}  // namespace
