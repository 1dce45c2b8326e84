// Node names, display texts and comparison; the edit cycle with its checks, error queries and
// the change handler's guard.
#include <string>
#include <utility>
#include <vector>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeCollection.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/SchemaHelper.h"
#include "tests/schemaengine/nodes/ShippedMessages.h"
#include "tests/schemaengine/schema/SchemaFixture.h"

using namespace enginetest;

namespace {

// Named takes its name from the Ethernet it refers to, and Alias from a Named, which makes a chain
// of two names. In Gate the Tag is enabled only for a Level above 5, and Note is not among the
// default properties. Ethernet has two asserts that a low MTU breaks together.
const char* kNetSchema = R"xml(<configSchema name="Net" version="1">
  <context>
    <child class="Ethernet"/>
    <child class="RoutingTable"/>
    <child class="Box"/>
    <child class="Pair"/>
    <child class="Solo"/>
    <child class="Named"/>
    <child class="Alias"/>
  </context>
  <schema>
    <class name="Ethernet" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <integer name="MTU" max="9000" default="1500"/>
      <assert condition="MTU > 100"/>
      <assert condition="MTU > 200"/>
    </class>
    <class name="RoutingTable" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <child class="Route"/>
    </class>
    <class name="Route" indexed="1"><string name="Name" allowNull="1"/></class>
    <class name="Box" singular="1"><child class="Ethernet"/></class>
    <class name="Pair" noDNProperty="1" defaultProperty="A,B">
      <string name="A" allowNull="1"/><string name="B" allowNull="1"/>
    </class>
    <class name="Solo" noDNProperty="1" defaultProperty="A"><string name="A" allowNull="1"/></class>
    <class name="Named" dnProperty="Ref"><reference name="Ref" class="Ethernet"/></class>
    <class name="Alias" dnProperty="Of"><reference name="Of" class="Named"/></class>
    <class name="Gate" noDNProperty="1" defaultProperty="Level,Tag">
      <integer name="Level" allowNull="1"/>
      <string name="Tag" allowNull="1" enabledIf="Level > 5"/>
      <string name="Note" allowNull="1"/>
    </class>
  </schema>
</configSchema>)xml";

// Counts the helper calls; OnChanged may edit its own node again.
class EditingHelper : public NodeClassHelper {
public:
    void OnChanged(Node* node) override {
        ++changed;
        // With rewrite set, the handler starts a new edit of the node that just changed. The value
        // follows the counter, 1001, then 1002 and so on, so each edit is a real change and asks
        // for another run; the end has to come from the engine's limit.
        if (rewrite) {
            node->BeginEdit();
            node->GetNodeProperty(S("MTU"))->SetValue(new Int32(1000 + changed));
            node->EndEdit();
        }
    }
    // Accepts the node and just counts, so a test can tell whether EndEdit got as far as asking
    // the helper.
    bool Validate(Node*) override {
        ++validated;
        return true;
    }
    int changed = 0;
    int validated = 0;
    bool rewrite = false;
};

class NodeEditTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        SetSchemas({{"Net", kNetSchema}});
        document = new NodeSet();
        RefPtr<Schema> schema = document->get_Schemas()->LoadSchema(S("Net"), S("1"));
        ASSERT_NE(schema, nullptr) << Render(document->get_Schemas()->get_LastError());
        net = schema;
        root = document->get_Root();
    }
    // The helpers come off first, so that removing the children does not run a test's helper, and
    // the class lookup still needs net at that point. The inner block releases the list of
    // children before schema and document go.
    void TearDown() override {
        for (const char* name : {"Ethernet", "Route"}) {
            C(name)->set_ClassHelper(nullptr);
        }
        {
            RefPtr<ArrayList> children = root->GetChildren(2);
            for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
                root->RemoveChild(static_cast<Node*>(children->get_Item(i)));
            }
        }
        net = nullptr;
        document = nullptr;
        SchemaTest::TearDown();
    }
    NodeClass* C(const char* name) { return net->FindClass(S(name), false); }
    // A null name creates a node without one, as the indexed Route and the singular Box need.
    RefPtr<Node> Attached(NodeBase* parent, const char* className, const char* name) {
        RefPtr<Node> node = name != nullptr ? Node::CreateWithName(S(name), C(className))
                                            : Node::Create(C(className));
        RefPtr<Error> error;
        EXPECT_TRUE(parent->AddChild(node, &error, true)) << Render(error);
        return node;
    }

    RefPtr<NodeSet> document;
    RefPtr<Schema> net;
    RootNode* root = nullptr;
};

TEST_F(NodeEditTest, NamesAndDisplayTexts) {
    RefPtr<Node> lan = Attached(root, "Ethernet", "lan");
    EXPECT_EQ(Text(lan->GetDisplayText()), "lan.Ethernet");
    EXPECT_EQ(Text(lan->GetReferenceText()), "lan");
    EXPECT_EQ(Render(ErrorInNode(lan)), "InNode(Ethernet lan).\r\n")
        << "the stored path prints class first";

    RefPtr<Node> table = Attached(root, "RoutingTable", "main");
    RefPtr<Node> first = Attached(table, "Route", nullptr);
    RefPtr<Node> second = Attached(table, "Route", nullptr);
    ASSERT_TRUE(second->BeginEdit());
    ASSERT_TRUE(second->GetNodeProperty(S("Name"))->SetValue(S("r1")));
    ASSERT_TRUE(second->EndEdit());
    // The text gives the path from the outermost node down. An indexed node shows its number with
    // its own name in brackets; the reference text has the same parts without the class names.
    EXPECT_EQ(Text(second->GetDisplayText()), "main.RoutingTable/2(r1).Route");
    EXPECT_EQ(Text(second->GetReferenceText()), "main/2(r1)");
    EXPECT_EQ(Text(first->GetName(0)), "1");
    // The number is the node's place among its siblings and is not stored with it, so removing the
    // first route turns the second into 1.
    table->RemoveChild(first);
    EXPECT_EQ(Text(second->GetName(0)), "1") << "renumbered";

    RefPtr<Node> box = Attached(root, "Box", nullptr);
    EXPECT_EQ(Text(box->GetDisplayText()), "Box") << "singular classes are never qualified";
    RefPtr<Node> inBox = Attached(box, "Ethernet", "dmz");
    EXPECT_EQ(Text(inBox->GetDisplayText()), "Box/dmz.Ethernet");

    RefPtr<Node> solo = Node::Create(C("Solo"));
    // A semicolon separates the values of an inline object's text, so one inside a value is
    // escaped with a backslash. A single default property stands alone; two are put in braces, as
    // the Pair below shows.
    solo->GetNodeProperty(S("A"))->SetValue(S("x;y"));
    solo->SetFlag(kNodeInlineNamed, true);
    EXPECT_EQ(Text(solo->GetDisplayText()), "x\\;y");
    RefPtr<Node> pair = Node::Create(C("Pair"));
    pair->GetNodeProperty(S("A"))->SetValue(S("a"));
    pair->GetNodeProperty(S("B"))->SetValue(S("b"));
    pair->SetFlag(kNodeInlineNamed, true);
    EXPECT_EQ(Text(pair->GetDisplayText()), "{a; b}");

    // The text is cut at the slash, which leaves "b.c", and then the suffix after the dot is
    // dropped.
    RefPtr<Node> named = Node::CreateWithName(S("a/b.c"), C("Named"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(Text(named->GetName(0)), "b") << "the last part without its class suffix";

    // A DN name comes from the committed value, else from the edit copy.
    RefPtr<Node> fresh = Node::CreateWithName(S("wan"), C("Ethernet"));
    EXPECT_EQ(Text(fresh->GetName(0)), "wan");
    EXPECT_EQ(lan->CompareTo(lan, 0), 0);
    EXPECT_LT(lan->CompareTo(table, 0), 0) << "class names first";
    EXPECT_GT(inBox->CompareTo(lan, 0), 0) << "then the names";
}

TEST_F(NodeEditTest, NodesNamedAfterARenamedNodeFollowIt) {
    RefPtr<Node> lan = Attached(root, "Ethernet", "lan");
    RefPtr<Node> named = Node::CreateWithName(S("lan"), C("Named"));
    ASSERT_NE(named, nullptr);
    // Sets the reference to the node itself, so that the name of this node depends on lan and not
    // on a text that merely reads the same.
    ASSERT_TRUE(named->GetNodeProperty(S("Ref"))->SetValue(lan.Get()));
    ASSERT_TRUE(root->AddChild(named, nullptr, false));
    RefPtr<Node> alias = Node::CreateWithName(S("lan"), C("Alias"));
    ASSERT_NE(alias, nullptr);
    // Alias refers to the Named node, not to lan, so a rename of lan reaches it only through the
    // node in between.
    ASSERT_TRUE(alias->GetNodeProperty(S("Of"))->SetValue(named.Get()));
    ASSERT_TRUE(root->AddChild(alias, nullptr, false));
    ASSERT_EQ(root->FindChild(C("Named"), S("lan")), named.Get());
    ASSERT_EQ(root->FindChild(C("Alias"), S("lan")), alias.Get());

    ASSERT_TRUE(lan->BeginEdit());
    ASSERT_TRUE(lan->GetNodeProperty(S("Name"))->SetValue(S("wan")));
    ASSERT_TRUE(lan->EndEdit());
    EXPECT_EQ(root->FindChild(C("Ethernet"), S("wan")), lan.Get());
    const std::pair<const char*, Node*> followers[] = {{"Named", named.Get()},
                                                       {"Alias", alias.Get()}};
    for (const auto& [className, node] : followers) {
        // Both followers have to be entered anew in the root's name table though neither was
        // edited. If just their displayed names changed, the search for "wan" would fail and "lan"
        // would still find them.
        EXPECT_EQ(root->FindChild(C(className), S("wan")), node) << className;
        EXPECT_EQ(root->FindChild(C(className), S("lan")), nullptr) << className;
    }
    EXPECT_EQ(Text(named->GetName(0)), "wan");
    EXPECT_EQ(Text(alias->GetName(0)), "wan");
}

TEST_F(NodeEditTest, InlineObjectsCompareByTheirEnabledDefaultProperties) {
    // Builds an unattached inline node. The two nodes of a pair get different notes, so a result
    // of 0 also shows that a property outside the default ones is not compared.
    auto gate = [&](int level, const char* tag, const char* note) {
        RefPtr<Node> node = Node::Create(C("Gate"));
        node->GetNodeProperty(S("Level"))->SetValue(new Int32(level));
        node->GetNodeProperty(S("Tag"))->SetValue(S(tag));
        node->GetNodeProperty(S("Note"))->SetValue(S(note));
        node->SetFlag(kNodeInlineNamed, true);
        return node;
    };
    struct Case {
        int level1;
        const char* tag1;
        int level2;
        const char* tag2;
        int sign;
    };
    // In the fourth row the Level is 1, so "Level > 5" is false, both tags are left out and x
    // against y makes no difference. The last row is decided by the level, 1 before 9.
    const Case cases[] = {
        {9, "x", 9, "x", 0},
        {9, "x", 9, "y", -1},
        {9, "y", 9, "x", 1},
        {1, "x", 1, "y", 0},   // the tag is off in both
        {1, "x", 9, "x", -1},
    };
    for (const Case& c : cases) {
        RefPtr<Node> first = gate(c.level1, c.tag1, "one");
        RefPtr<Node> second = gate(c.level2, c.tag2, "two");
        const int32_t result = first->CompareTo(second, 0);
        // Reduces the result to -1, 0 or 1, because the size of the number carries no promise: 7
        // gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign)
            << c.level1 << c.tag1 << " vs " << c.level2 << c.tag2 << " (other values never count)";
    }
}

TEST_F(NodeEditTest, TheEditCycle) {
    RefPtr<EditingHelper> helper = new EditingHelper();
    C("Ethernet")->set_ClassHelper(helper);
    RefPtr<Node> fresh = Node::CreateWithName(S("lan"), C("Ethernet"));
    EXPECT_FALSE(fresh->EndEdit()) << "a new node stays in edit until it is attached";
    EXPECT_TRUE(fresh->HasFlag(kNodeEditing));
    EXPECT_FALSE(fresh->BeginEdit()) << "no nesting";
    ASSERT_TRUE(root->AddChild(fresh, nullptr, false));
    EXPECT_FALSE(fresh->HasFlag(kNodeEditing));
    EXPECT_EQ(fresh->get_State(), kStateAdded);

    // Attaching the node may already have called the helper, so the counters start again from
    // here.
    helper->changed = 0;
    helper->validated = 0;
    ASSERT_TRUE(fresh->BeginEdit());
    EXPECT_TRUE(fresh->EndEdit());
    EXPECT_EQ(helper->changed, 0) << "nothing modified: no check, no handler";
    EXPECT_EQ(helper->validated, 0);

    ASSERT_TRUE(fresh->BeginEdit());
    ASSERT_TRUE(fresh->GetNodeProperty(S("MTU"))->SetValue(S("1400")));
    EXPECT_TRUE(fresh->EndEdit());
    EXPECT_EQ(helper->validated, 1);
    EXPECT_EQ(helper->changed, 1);

    // From here the handler edits the node again whenever it runs. One EndEdit therefore leads to
    // ten runs one after another, and still returns true.
    helper->rewrite = true;
    helper->changed = 0;
    ASSERT_TRUE(fresh->BeginEdit());
    ASSERT_TRUE(fresh->GetNodeProperty(S("MTU"))->SetValue(S("1300")));
    EXPECT_TRUE(fresh->EndEdit());
    EXPECT_EQ(helper->changed, 10) << "re-run, never re-entered, ten runs in all";
    helper->rewrite = false;

    RefPtr<Node> never = Node::CreateWithName(S("never"), C("Ethernet"));
    // Document and state are set by hand to make the node look attached without AddChild, which
    // would have committed its edit. CancelEdit then has no committed values to go back to and
    // must refuse.
    never->set_Document(document);
    never->set_State(kStateAdded);
    EXPECT_FALSE(never->CancelEdit()) << "a node never committed keeps its edit";
    EXPECT_TRUE(never->HasFlag(kNodeEditing));
    // Undoes the setting by hand in reverse order, so the node is released as a detached one.
    never->set_State(kStateDetached);
    never->set_Document(nullptr);
}

TEST_F(NodeEditTest, ChecksAndErrors) {
    ASSERT_TRUE(LoadShippedMessages());

    RefPtr<Node> lan = Attached(root, "Ethernet", "lan");
    ASSERT_TRUE(lan->BeginEdit());
    // 50 fails both "MTU > 100" and "MTU > 200", yet the assert error reads as a single line.
    ASSERT_TRUE(lan->GetNodeProperty(S("MTU"))->SetValue(S("50")));
    EXPECT_FALSE(lan->EndEdit()) << "both asserts fail";
    ASSERT_NE(lan->get_AssertError(), nullptr);
    EXPECT_EQ(Render(lan->get_AssertError()), "Condition false.\r\n");
    // The failed EndEdit left the node in edit, so the next value can be set without another
    // BeginEdit. 9500 meets both asserts but exceeds the maximum of 9000, so exactly one error is
    // left, and it is the property's own.
    ASSERT_TRUE(lan->GetNodeProperty(S("MTU"))->SetValue(new Int32(9500)));
    EXPECT_FALSE(lan->EndEdit());
    RefPtr<ErrorCollection> errors = lan->GetErrorList(true, false);
    ASSERT_EQ(errors->get_Count(), 1);
    EXPECT_EQ(Render(errors->get_Item(0)),
              "In Ethernet lan: In property MTU: Value \"9500\" is invalid, must be less than or "
              "equal to 9000.\r\n");
    EXPECT_TRUE(lan->HasErrors(false, false, false));
    EXPECT_FALSE(lan->AcceptChanges()) << "a node with errors accepts nothing";
    EXPECT_EQ(lan->get_State(), kStateAdded);

    // The faulty MTU is still there; the flag alone makes the queries report nothing.
    lan->SetFlag(kNodeDisabled, true);
    EXPECT_FALSE(lan->HasErrors(true, false, false)) << "a disabled node has no errors";
    EXPECT_EQ(lan->GetErrorList(true, true)->get_Count(), 0);
    lan->SetFlag(kNodeReading, true);
    // 9700 is above the maximum as well, but the disabled node commits it without a check. The
    // commit also ends the reading state set just before.
    EXPECT_TRUE(lan->GetNodeProperty(S("MTU"))->SetValue(new Int32(9700)));
    EXPECT_TRUE(lan->EndEdit()) << "a disabled node commits without validation";
    EXPECT_FALSE(lan->HasFlag(kNodeReading));
}

}  // namespace
