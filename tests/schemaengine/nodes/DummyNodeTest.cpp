// Schema-free element copies and the reader that walks them.
#include <gtest/gtest.h>

#include <string>

#include "schemaengine/nodes/DummyNode.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/ErrorCode.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/IndexableHashtable.h"
#include "tests/schemaengine/runtime/RuntimeFixture.h"

namespace {

// Checks a tree copied from XML without a schema, and the reader that walks such a copy with the
// same calls as a parser over the text. A typical test reads a short document into nodes, opens a
// reader on the root and follows it by ids, where 0 is the starting element and also the answer
// when a step finds nothing. The reader is a cursor, so names, texts and attributes come from the
// element the last step reached. Results are compared as text, with a marker for null strings to
// tell them from empty ones.
std::string Text(const String* s) {
    return s == nullptr ? "<none>" : std::string(s->get_Text(), s->get_Length());
}

RefPtr<String> S(const char* text) { return String::New(text); }

// Entries in reading order: "name[a=1,b=2]{children}", a text entry as "#text'content'".
void Walk(NodeParser* parser, int32_t id, std::string* out) {
    // The name belongs to wherever the cursor stands, not to id, so the caller has to be on id
    // already. The loop below sees to that, as each step moves the cursor to the child it returns.
    RefPtr<String> name = parser->get_ElementName();
    if (name == nullptr) {
        return;
    }
    *out += Text(name.Get());
    if (RefPtr<String> text = parser->get_Text()) {
        *out += "'" + Text(text.Get()) + "'";
    }
    *out += "[";
    for (int32_t i = 0; i < parser->get_AttributeCount(); ++i) {
        RefPtr<IndexItem> item = parser->GetAttributeAt(i);
        *out += (i > 0 ? "," : "") + Text(item->get_Name()) + "=" + Text(item->get_Value());
    }
    *out += "]{";
    for (int32_t child = parser->FirstChild(id); child != 0; child = parser->NextSibling(child)) {
        Walk(parser, child, out);
    }
    *out += "}";
}

// Ids handed out while walking the whole tree, in order.
std::string Ids(NodeParser* parser, int32_t id) {
    std::string out;
    for (int32_t child = parser->FirstChild(id); child != 0; child = parser->NextSibling(child)) {
        out += std::to_string(child) + " " + Ids(parser, child);
    }
    return out;
}

const char* kDocument =
    "<a x=\"1\" y=\"two\">\n"
    "  <b/>\n"
    "  <c z=\"3\">text<d k=\"&amp;\"/></c>\n"
    "  <!-- note -->\n"
    "  <e/>\n"
    "</a>\n";

class DummyNodeTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ASSERT_TRUE(ErrorTable::Build());
    }
    void TearDown() override {
        ErrorCategory::ReleaseAll();
        RuntimeTest::TearDown();
    }

    // Hands back only the tree; the parser is a local reference that ends here. EXPECT is used
    // because the function returns a value, so callers check the root for null themselves.
    RefPtr<DummyNode> Copy(const char* xml) {
        RefPtr<NodeParser> parser = NodeParser::FromText(S("t"), S(xml));
        RefPtr<Error> error;
        RefPtr<DummyNode> root = parser->CreateNode(&error);
        EXPECT_EQ(error, nullptr);
        return root;
    }
};

TEST_F(DummyNodeTest, CopyReadsBackLikeTheDocument) {
    RefPtr<NodeParser> parser = NodeParser::FromText(S("t"), S(kDocument));
    std::string direct;
    Walk(parser.Get(), 0, &direct);
    // The indentation and the XML comment leave no entry, while the text inside c counts as a
    // child and the escaped ampersand arrives decoded.
    EXPECT_EQ(direct, "a[x=1,y=two]{b[]{}c[z=3]{#text'text'[]{}d[k=&]{}}e[]{}}");

    RefPtr<DummyNode> root = Copy(kDocument);
    ASSERT_NE(root, nullptr);
    RefPtr<NPDummy> reader = root->CreateParser();
    std::string copied;
    Walk(reader.Get(), 0, &copied);
    EXPECT_EQ(copied, direct);
    // Walk asks for the siblings of children but not of the start, so the reader has not ended
    // yet.
    EXPECT_FALSE(reader->get_AtEnd());
    EXPECT_EQ(reader->NextSibling(0), 0);
    EXPECT_TRUE(reader->get_AtEnd()) << "the starting element's sibling step ends the reader";

    // An element without attributes or children has an empty table and no child list.
    DummyNode* b = static_cast<DummyNode*>(root->get_Children()->get_Item(0));
    EXPECT_EQ(b->get_Attributes()->get_Count(), 0);
    EXPECT_EQ(b->get_Children(), nullptr);
    EXPECT_EQ(b->get_Text(), nullptr);
    EXPECT_EQ(b->GetRoot(), root.Get());
    EXPECT_GT(b->get_LineNumber(), 0);
    EXPECT_EQ(root->get_Parent(), nullptr);
}

TEST_F(DummyNodeTest, IdsCountUpInReadingOrderAndGrowAfterReset) {
    RefPtr<DummyNode> root = Copy(kDocument);
    ASSERT_NE(root, nullptr);
    RefPtr<NPDummy> reader = root->CreateParser();
    // b is 1, c is 2, its text 3, d 4 and e 5: a child is numbered before its parent's next
    // sibling.
    EXPECT_EQ(Ids(reader.Get(), 0), "1 2 3 4 5 ");
    EXPECT_EQ(Text(reader->get_ElementName().Get()), "a") << "back on the starting element";
    // Reset starts the walk over but not the count, so ids from before it are not given out a
    // second time.
    reader->Reset();
    EXPECT_EQ(Ids(reader.Get(), 0), "6 7 8 9 10 ");
    EXPECT_EQ(root->get_Id(), 0);
}

TEST_F(DummyNodeTest, CursorMoves) {
    RefPtr<DummyNode> root = Copy("<a><b><c/><d/></b><e/></a>");
    ASSERT_NE(root, nullptr);
    RefPtr<NPDummy> reader = root->CreateParser();
    int32_t b = reader->FirstChild(0);
    int32_t c = reader->FirstChild(b);
    ASSERT_EQ(Text(reader->get_ElementName().Get()), "c");
    int32_t d = reader->NextSibling(c);
    EXPECT_EQ(Text(reader->get_ElementName().Get()), "d");
    // Last child: 0, and the reader stands on the parent again.
    EXPECT_EQ(reader->NextSibling(d), 0);
    EXPECT_EQ(Text(reader->get_ElementName().Get()), "b");

    // Entering b again from deep below: back up to b, then into its first child.
    c = reader->FirstChild(b);
    reader->FirstChild(c);
    // The new visit gets a new id, larger than d's, though it reaches the same element c as
    // before.
    int32_t again = reader->FirstChild(b);
    EXPECT_GT(again, d);
    EXPECT_EQ(Text(reader->get_ElementName().Get()), "c");

    // From c, the sibling step of b moves on to e.
    int32_t e = reader->NextSibling(b);
    EXPECT_EQ(Text(reader->get_ElementName().Get()), "e");
    EXPECT_EQ(reader->NextSibling(e), 0);
    EXPECT_EQ(Text(reader->get_ElementName().Get()), "a");
    EXPECT_EQ(reader->NextSibling(0), 0);
    EXPECT_TRUE(reader->get_AtEnd());
    // After the end, steps from the starting id keep answering 0, and Reset does not bring the
    // reader back; in the id test above it could, because that reader still stood on its start.
    EXPECT_EQ(reader->FirstChild(0), 0);
    EXPECT_EQ(reader->NextSibling(0), 0);
    EXPECT_EQ(reader->CreateNode(nullptr), nullptr);
    reader->Reset();
    EXPECT_TRUE(reader->get_AtEnd()) << "the path no longer holds the starting element";
}

TEST_F(DummyNodeTest, AnswersAtTheEnd) {
    RefPtr<DummyNode> root = Copy("<a x=\"1\"/>");
    ASSERT_NE(root, nullptr);
    RefPtr<NPDummy> reader = root->CreateParser();
    // Asked at the start, the reader hands out the very node it walks instead of another copy.
    EXPECT_EQ(reader->CreateNode(nullptr), root);
    EXPECT_EQ(reader->NextSibling(0), 0);
    ASSERT_TRUE(reader->get_AtEnd());

    struct Case {
        const char* what;
        RefPtr<String> answer;
        const char* expected;
    };
    // The answers are taken while the table is built, so the reader must have ended before this
    // line. Names and attribute values come back empty, the text alone as null.
    const Case cases[] = {
        {"name", reader->get_ElementName(), ""},
        {"value at 0", reader->GetAttributeValueAt(0), ""},
        {"value by name", reader->GetAttributeByName(S("x").Get()), ""},
        {"name at 0", reader->GetAttributeNameAt(0), ""},
        {"text", reader->get_Text(), "<none>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.answer.Get()), c.expected) << c.what;
    }
    EXPECT_EQ(reader->GetAttributeAt(0), nullptr);
    EXPECT_EQ(reader->get_AttributeCount(), 0);
    EXPECT_EQ(reader->get_LineNumber(), 0);
    EXPECT_EQ(reader->GetPendingError(), nullptr);
}

TEST_F(DummyNodeTest, AttributePositionsAndRange) {
    RefPtr<DummyNode> root = Copy("<a x=\"1\" y=\"2\"/>");
    ASSERT_NE(root, nullptr);
    RefPtr<NPDummy> reader = root->CreateParser();
    struct Case {
        int32_t index;
        const char* name;
        const char* value;
    };
    // On a reader that has not ended, an index out of range gives null, unlike the empty strings
    // of the test before.
    const Case cases[] = {{0, "x", "1"}, {1, "y", "2"}, {2, "<none>", "<none>"},
                          {-1, "<none>", "<none>"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Text(reader->GetAttributeNameAt(c.index).Get()), c.name) << c.index;
        EXPECT_EQ(Text(reader->GetAttributeValueAt(c.index).Get()), c.value) << c.index;
        EXPECT_EQ(reader->GetAttributeAt(c.index) == nullptr, c.value[0] == '<') << c.index;
    }
    EXPECT_EQ(Text(reader->GetAttributeByName(S("y").Get()).Get()), "2");
    EXPECT_EQ(reader->GetAttributeByName(S("Y").Get()), nullptr) << "names are exact";

    // The engine's attribute bookkeeping works over the copy as over a document.
    reader->LoadAttributes();
    // Only x is read here, so y is left for the check below, and its failure stays pending until
    // ClearError.
    EXPECT_EQ(Text(reader->GetAttribute(S("x").Get(), true, nullptr, nullptr).Get()), "1");
    EXPECT_FALSE(reader->CheckUnreadAttributes()) << "y was never read";
    ASSERT_NE(reader->GetPendingError(), nullptr);
    EXPECT_TRUE(reader->ClearError());
    EXPECT_EQ(reader->GetPendingError(), nullptr);
}

TEST_F(DummyNodeTest, PendingErrorFailsTheCopy) {
    RefPtr<NodeParser> parser = NodeParser::FromText(S("t"), S("<a x=\"1\"/>"));
    parser->LoadAttributes();
    // Nothing has read x, so this check leaves the pending error that the copies below run into.
    parser->CheckUnreadAttributes();
    ASSERT_NE(parser->GetPendingError(), nullptr);

    RefPtr<Error> error;
    EXPECT_EQ(parser->CreateNode(&error), nullptr);
    EXPECT_EQ(error.Get(), parser->GetPendingError());

    // A caller that passes NoMessage in gets it back untouched and learns of the failure from the
    // null result alone.
    RefPtr<Error> silent = Error::NoMessage;
    EXPECT_EQ(parser->CreateNode(&silent), nullptr);
    EXPECT_EQ(silent.Get(), Error::NoMessage);
    EXPECT_NE(parser->GetPendingError(), nullptr) << "the parser keeps its error";
}

TEST_F(DummyNodeTest, RepeatedAttributeKeepsTheLaterValue) {
    RefPtr<NodeParser> parser = NodeParser::FromText(S("t"), S("<a k=\"1\" j=\"x\" k=\"2\"/>"));
    RefPtr<Error> error;
    RefPtr<DummyNode> root = parser->CreateNode(&error);
    ASSERT_NE(root, nullptr) << (error != nullptr ? "copy refused" : "");
    EXPECT_EQ(Text(root->GetAttribute("k").Get()), "2");
    // The two are k and j: the second k replaced the value of the first instead of adding an
    // entry.
    EXPECT_EQ(root->get_Attributes()->get_Count(), 2);
}

TEST_F(DummyNodeTest, ChildrenMoveBetweenParents) {
    RefPtr<DummyNode> first = new DummyNode(S("first").Get());
    RefPtr<DummyNode> second = new DummyNode(S("second").Get());
    RefPtr<DummyNode> child = new DummyNode(S("child").Get());
    first->AddChild(child.Get());
    second->AddChild(child.Get());
    // The second AddChild took the child out of first, which keeps an empty list, whereas an
    // element read without children has no list at all.
    EXPECT_EQ(first->get_Children()->get_Count(), 0);
    EXPECT_EQ(second->get_Children()->get_Count(), 1);
    EXPECT_EQ(child->get_Parent(), second.Get());

    // A node without a name and a null pointer are both passed over: the count stays 1 and no
    // parent is set.
    RefPtr<DummyNode> unnamed = new DummyNode(nullptr);
    second->AddChild(unnamed.Get());
    second->AddChild(nullptr);
    EXPECT_EQ(second->get_Children()->get_Count(), 1);
    EXPECT_EQ(unnamed->get_Parent(), nullptr);

    child->Detach();
    EXPECT_EQ(child->get_Parent(), nullptr);
    EXPECT_EQ(second->get_Children()->get_Count(), 0);

    child->SetAttribute("k", "one");
    child->SetAttribute("k", "two");
    EXPECT_EQ(child->get_Attributes()->get_Count(), 1);
    EXPECT_EQ(Text(child->GetAttribute("k").Get()), "two");
    EXPECT_EQ(child->GetAttribute("K"), nullptr);
}

}  // namespace
