// Children of a node: adding with its refusals, the name table and indexes, accepting and
// rejecting, marks, moves, occurrence checks and the root's document checks.
#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string>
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
#include "schemaengine/schema/IndexableHashtable.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/SchemaHelper.h"
#include "tests/schemaengine/nodes/ShippedMessages.h"
#include "tests/schemaengine/schema/SchemaFixture.h"

using namespace enginetest;

namespace {

// Each class stands for one rule of adding. A and B share the names of Base, Rule is found by
// number, Single and MaxOne limit their count in different ways. Hidden is excluded in Holder's
// child definition, Gone in the class itself. Req is allowed under Holder but not under the root.
const char* kTreeSchema = R"xml(<configSchema name="Tree" version="1">
  <context>
    <child class="Iface"/>
    <child class="Base"/>
    <child class="Rule"/>
    <child class="Single"/>
    <child class="MaxOne" maxOccurs="1"/>
    <child class="Holder"/>
  </context>
  <schema>
    <class name="Iface" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <integer name="MTU" max="9000" default="1500"/>
    </class>
    <class name="Base" virtual="1"><string name="Name" restrictChars="identifier" maxLength="64"/></class>
    <class name="A" extends="Base" dnProperty="Name"/>
    <class name="B" extends="Base" dnProperty="Name"/>
    <class name="Rule" indexed="1">
      <string name="Name" restrictChars="identifier" maxLength="64" allowNull="1"/>
    </class>
    <class name="Single" singular="1"/>
    <class name="MaxOne" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
    </class>
    <class name="Holder" singular="1">
      <child class="Hidden" includeIf="no" minOccurs="1"/>
      <child class="Req" minOccurs="1"/>
      <child class="Gone"/>
    </class>
    <class name="Hidden" singular="1"/>
    <class name="Req" singular="1"/>
    <class name="Gone" singular="1" includeIf="no"/>
  </schema>
</configSchema>)xml";

// Refuses every add it is asked about and counts the questions and the moves. It acts on the class
// it is set on until set_ClassHelper(nullptr) takes it off, so a test has to remove it before it
// adds further nodes of that class.
class CountingHelper : public NodeClassHelper {
public:
    bool CanAdd(NodeBase*, NodeClass*, RefPtr<Error>* error) override {
        ++asked;
        *error = ErrorCustom(S("vetoed"));
        return false;
    }
    void OnMoved(Node*) override { ++moved; }
    int asked = 0;
    int moved = 0;
};

// Gives a fixed answer and notes its id in a vector that belongs to the test.
class DocumentHelper : public SchemaHelper {
public:
    explicit DocumentHelper(bool answer, std::vector<int>* log, int id)
        : m_answer(answer), m_log(log), m_id(id) {}
    bool ValidateDocument(NodeBase*) override {
        // The id is logged before the answer is given, so a helper that refuses appears in the log
        // as well.
        m_log->push_back(m_id);
        return m_answer;
    }

private:
    bool m_answer;
    std::vector<int>* m_log;
    int m_id;
};

class NodeCollectionTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        SetSchemas({{"Tree", kTreeSchema}});
        document = new NodeSet();
        RefPtr<Schema> schema = document->get_Schemas()->LoadSchema(S("Tree"), S("1"));
        ASSERT_NE(schema, nullptr) << Render(document->get_Schemas()->get_LastError());
        tree = schema;
        root = document->get_Root();
    }
    // The null check covers a SetUp that stopped at its assertion, where root was not set yet. The
    // index only goes up while children are removed, so the loop depends on GetChildren(2) handing
    // out a list that RemoveChild does not shrink.
    void TearDown() override {
        if (root != nullptr) {
            RefPtr<ArrayList> children = root->GetChildren(2);
            for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
                root->RemoveChild(static_cast<Node*>(children->get_Item(i)));
            }
        }
        // root is a plain pointer into the document, so it is cleared before the document is
        // released.
        root = nullptr;
        tree = nullptr;
        document = nullptr;
        SchemaTest::TearDown();
    }

    NodeClass* C(const char* name) { return tree->FindClass(S(name), false); }
    RefPtr<Node> Named(const char* className, const char* name) {
        RefPtr<Node> node = Node::CreateWithName(S(name), C(className));
        EXPECT_NE(node, nullptr) << className << " " << name;
        return node;
    }
    // The error text is rendered only if the caller passes a string. It is then overwritten
    // whatever the result, so a test can use one string for several adds.
    bool Add(NodeBase* parent, Node* node, std::string* error = nullptr) {
        RefPtr<Error> cell;
        const bool added = parent->AddChild(node, &cell, false);
        if (error != nullptr) {
            *error = Render(cell);
        }
        return added;
    }
    static std::string Names(const RefPtr<ArrayList>& list) {
        std::string text;
        for (int i = 0; list != nullptr && i < list->get_Count(); ++i) {
            text += Text(static_cast<Node*>(list->get_Item(i))->GetName(0)) + " ";
        }
        return text;
    }

    RefPtr<NodeSet> document;
    RefPtr<Schema> tree;
    // Borrowed from the document and not counted as a reference; it is valid only while the
    // document lives.
    RootNode* root = nullptr;
};

TEST_F(NodeCollectionTest, NamesIgnoreCaseForTheKeyButMatchExactly) {
    RefPtr<Node> upper = Named("Iface", "LAN");
    RefPtr<Node> lower = Named("Iface", "lan");
    ASSERT_TRUE(Add(root, upper));
    // LAN and lan fall under the same key of the name table, but a collision needs the same
    // spelling too, so both may be children at once.
    ASSERT_TRUE(Add(root, lower));
    EXPECT_EQ(upper->get_State(), kStateAdded);
    EXPECT_EQ(upper->get_Document(), document.Get());
    EXPECT_FALSE(upper->HasFlag(kNodeEditing)) << "attaching ends the edit";
    EXPECT_EQ(root->FindChild(C("Iface"), S("LAN")), upper.Get());
    EXPECT_EQ(root->FindChild(C("Iface"), S("lan")), lower.Get());
    // The key of "Lan" leads to two nodes, but neither is spelled that way, so the search finds
    // nothing.
    EXPECT_EQ(root->FindChild(C("Iface"), S("Lan")), nullptr);
    EXPECT_FALSE(root->HasNameCollision(upper, 2));
    std::string error;
    EXPECT_FALSE(Add(root, Named("Iface", "lan"), &error));
    EXPECT_EQ(error, "NameCollision(lan).\r\n");
    // The refused duplicate must not have been counted or listed.
    EXPECT_EQ(root->GetChildCount(), 2);
}

TEST_F(NodeCollectionTest, DeletedChildrenBlockTheirNameForTheirOwnClassOnly) {
    RefPtr<Node> a = Named("A", "x");
    ASSERT_TRUE(Add(root, a));
    // The state is set directly, so the node stays among the children and keeps its name there, as
    // a deletion that has not been accepted yet.
    a->set_State(kStateDeleted);
    EXPECT_FALSE(Add(root, Named("A", "x")));
    EXPECT_TRUE(Add(root, Named("B", "x"))) << "another class of the same naming domain";
    RefPtr<Node> a2 = Named("A", "y");
    // The same pair of classes as before, but now the A node is live. Its name counts for the
    // whole domain of Base, so a B of that name is refused.
    ASSERT_TRUE(Add(root, a2));
    std::string error;
    EXPECT_FALSE(Add(root, Named("B", "y"), &error)) << "a live sibling of the domain blocks it";
}

TEST_F(NodeCollectionTest, IndexedChildrenAreFoundByNumber) {
    std::vector<RefPtr<Node>> rules;
    for (int i = 0; i < 3; ++i) {
        rules.push_back(Node::Create(C("Rule")));
        ASSERT_TRUE(Add(root, rules.back()));
    }
    // Names of indexed children count from 1, while IndexOf counts from 0: rules[1] has index 1
    // and the name "2". The text is read as a number, so "01" finds the same node as "1".
    EXPECT_EQ(root->FindChild(C("Rule"), S("1")), rules[0].Get());
    EXPECT_EQ(root->FindChild(C("Rule"), S("3")), rules[2].Get());
    EXPECT_EQ(root->FindChild(C("Rule"), S("01")), rules[0].Get());
    // These are the misses around the valid range 1 to 3: below it, negative, not a number, one
    // past the end, and empty. Each gives null and not the nearest child.
    for (const char* name : {"0", "-1", "x", "4", ""}) {
        EXPECT_EQ(root->FindChild(C("Rule"), S(name)), nullptr) << name;
    }
    EXPECT_EQ(root->IndexOf(rules[1]), 1);
    EXPECT_EQ(Text(rules[1]->GetName(0)), "2");
}

TEST_F(NodeCollectionTest, SingularChildrenAndOccurrences) {
    RefPtr<Node> one = Node::Create(C("Single"));
    ASSERT_TRUE(Add(root, one));
    std::string error;
    EXPECT_FALSE(Add(root, Node::Create(C("Single")), &error));
    // Removing has to clear both the state and the parent. It also frees the single place of the
    // class, so another node can take it.
    root->RemoveChild(one);
    EXPECT_EQ(one->get_State(), kStateDetached);
    EXPECT_EQ(one->get_Parent(), nullptr);
    RefPtr<Node> again = Node::Create(C("Single"));
    EXPECT_TRUE(Add(root, again)) << "the slot is free again";

    ASSERT_TRUE(Add(root, Named("MaxOne", "first")));
    EXPECT_FALSE(Add(root, Named("MaxOne", "second"), &error));
    EXPECT_EQ(error, "TooManyChildrenOfClass(MaxOne, 1).\r\n");

    for (int i = 0; i < 50; ++i) {
        // Iface has no maxOccurs in the context, so fifty children pass where MaxOne already
        // refused its second.
        ASSERT_TRUE(Add(root, Named("Iface", ("if" + std::to_string(i)).c_str())))
            << "unbounded never refuses";
    }
    EXPECT_EQ(root->CountOfClass(C("Iface")), 50);

    RefPtr<Node> attached = Named("Iface", "already");
    // The state is forced to Added although the node has no parent. AddChild refuses such a node
    // before it writes an error, which the text already in the cell proves by surviving the call.
    attached->set_State(kStateAdded);
    RefPtr<Error> cell = ErrorCustom(S("untouched"));
    EXPECT_FALSE(root->AddChild(attached, &cell, false));
    EXPECT_EQ(Render(cell), "Custom(untouched).\r\n");
    // Puts the state back to match a node without a parent before it is released.
    attached->set_State(kStateDetached);

    cell = nullptr;
    // Req is a known class but not among the children of the context. The message names the root
    // as Global Context.
    EXPECT_FALSE(root->AddChild(Node::Create(C("Req")), &cell, false));
    EXPECT_EQ(Render(cell), "IllegalChildClass(Global Context, Req).\r\n");
}

TEST_F(NodeCollectionTest, ErrorsReadAsTheTemplatesSay) {
    // With the shipped messages loaded, the same refusal reads as a sentence instead of the
    // error's name with its arguments in brackets.
    ASSERT_TRUE(LoadShippedMessages());
    ASSERT_TRUE(Add(root, Named("MaxOne", "first")));
    std::string error;
    EXPECT_FALSE(Add(root, Named("MaxOne", "second"), &error));
    EXPECT_EQ(error, "Maximum number of children of type MaxOne is 1.\r\n");
}

TEST_F(NodeCollectionTest, ExcludedHelperVetoesAndInvalidChildren) {
    RefPtr<Node> holder = Node::Create(C("Holder"));
    ASSERT_TRUE(Add(root, holder));
    RefPtr<Error> cell;
    // Holder does list Gone as a child, so the refusal comes from the class's own includeIf and is
    // reported as ClassNotIncluded, not as an illegal child.
    EXPECT_FALSE(holder->AddChild(Node::Create(C("Gone")), &cell, false));
    EXPECT_EQ(Render(cell), "ClassNotIncluded(Gone).\r\n");

    RefPtr<CountingHelper> helper = new CountingHelper();
    C("Iface")->set_ClassHelper(helper);
    std::string error;
    // The helper's own error reaches the caller unchanged, without a further wrapper.
    EXPECT_FALSE(Add(root, Named("Iface", "vetoed"), &error));
    EXPECT_EQ(error, "Custom(vetoed).\r\n");
    EXPECT_EQ(helper->asked, 1);
    // The switch belongs to the document, not to the class: the helper stays set but AddChild
    // passes it by, so the count of questions stays at 1.
    document->set_HelperVetoesEnabled(false);
    EXPECT_TRUE(Add(root, Named("Iface", "loaded")));
    EXPECT_EQ(helper->asked, 1) << "not asked while vetoes are off";
    document->set_HelperVetoesEnabled(true);
    // The adds below use Iface again and would be vetoed if the helper stayed.
    C("Iface")->set_ClassHelper(nullptr);

    RefPtr<Node> invalid = Named("Iface", "bad");
    // 99999 is above the MTU maximum of 9000. The edit copy takes the value all the same, and the
    // fault shows when the property is validated.
    invalid->GetNodeProperty(S("MTU"))->SetValueAt(0, new Int32(99999));
    EXPECT_FALSE(invalid->GetNodeProperty(S("MTU"))->Validate(false));
    // Attaching ends the node's edit, which fails on the MTU. The whole add must then be undone:
    // the node is still in edit, detached, without a parent, keeps its name, and is missing from
    // both the child list and the name table.
    EXPECT_FALSE(Add(root, invalid)) << "its edit cannot be committed";
    EXPECT_TRUE(invalid->HasFlag(kNodeEditing));
    EXPECT_EQ(root->GetChildCount(), 2) << "holder and loaded";
    EXPECT_EQ(Text(invalid->GetName(4)), "bad");
    EXPECT_EQ(Text(invalid->GetName(2)), "bad");
    EXPECT_EQ(invalid->get_State(), kStateDetached);
    EXPECT_EQ(invalid->get_Parent(), nullptr);
    EXPECT_EQ(root->FindChild(C("Iface"), S("bad")), nullptr);
    // A rename after commit moves the key.
    RefPtr<Node> renamed = Named("Iface", "before");
    ASSERT_TRUE(Add(root, renamed));
    // A committed rename has to take the node out from under its old key and enter it under the
    // new one; otherwise "before" would still find it.
    ASSERT_TRUE(renamed->BeginEdit());
    ASSERT_TRUE(renamed->GetDNNodeProperty()->SetValue(S("after")));
    ASSERT_TRUE(renamed->EndEdit());
    EXPECT_EQ(root->FindChild(C("Iface"), S("before")), nullptr);
    EXPECT_EQ(root->FindChild(C("Iface"), S("after")), renamed.Get());
}

TEST_F(NodeCollectionTest, OccurrenceChecks) {
    RefPtr<Node> holder = Node::Create(C("Holder"));
    ASSERT_TRUE(Add(root, holder));
    // Both Hidden and Req ask for at least one child, but the definition of Hidden has
    // includeIf="no", so an empty Holder reports Req alone.
    EXPECT_FALSE(holder->ValidateStructure(false));
    EXPECT_EQ(Render(holder->GetErrors()), "TooFewChildrenOfClass(Req, 1).\r\n")
        << "the excluded Hidden definition is skipped";
    // A failed check stays pending so that it is made again later. The passing check after Req is
    // added clears the flag and the error.
    EXPECT_TRUE(holder->IsStructureCheckPending());
    RefPtr<Node> req = Node::Create(C("Req"));
    ASSERT_TRUE(Add(holder, req));
    EXPECT_TRUE(holder->ValidateStructure(false));
    EXPECT_EQ(holder->GetErrors(), nullptr);
    EXPECT_FALSE(holder->IsStructureCheckPending());

    // Disabled and deleted children do not count.
    RefPtr<Node> disabled = Named("MaxOne", "off");
    // Disabled before it is attached, so it does not use up the one place that maxOccurs allows.
    // The root then holds two MaxOne children but counts one.
    disabled->SetFlag(kNodeDisabled, true);
    ASSERT_TRUE(Add(root, disabled));
    EXPECT_EQ(root->CountOfClass(C("MaxOne")), 0);
    EXPECT_TRUE(Add(root, Named("MaxOne", "on")));
    EXPECT_EQ(root->CountOfClass(C("MaxOne")), 1);
}

TEST_F(NodeCollectionTest, TheRootRunsItsHelpersInOrder) {
    std::vector<int> log;
    // This is the root's own list and not a copy, so helpers added to it take part in the checks
    // of the root.
    RefPtr<ArrayList> helpers = root->get_Helpers();
    ASSERT_NE(helpers, nullptr);
    EXPECT_EQ(helpers->get_Count(), 0) << "the schema has no helper";
    helpers->Add(RefPtr<SchemaHelper>(new DocumentHelper(true, &log, 1)));
    helpers->Add(RefPtr<SchemaHelper>(new DocumentHelper(false, &log, 2)));
    helpers->Add(RefPtr<SchemaHelper>(new DocumentHelper(true, &log, 3)));
    ASSERT_TRUE(Add(root, Named("Iface", "lan")));
    // Drops whatever the add above may have logged, so that the log shows just the check started
    // here.
    log.clear();
    EXPECT_FALSE(root->ValidateStructure(true));
    // The second helper refuses and ends the round, so the third is not asked. The check stays
    // pending after the refusal.
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_TRUE(root->IsStructureCheckPending());
}

TEST_F(NodeCollectionTest, AcceptRejectMarksAndMoves) {
    std::vector<RefPtr<Node>> rules;
    for (int i = 0; i < 3; ++i) {
        rules.push_back(Node::Create(C("Rule")));
        ASSERT_TRUE(Add(root, rules.back()));
    }
    NodeCollection* children = root->get_Children();
    // Makes the three rules in their present order the accepted state, against which the later
    // changes are measured and to which the reject returns.
    root->AcceptChildChanges();
    EXPECT_FALSE(children->get_Modified());

    // Out and back in at the same place: nothing changed.
    root->RemoveChild(rules[2]);
    EXPECT_TRUE(children->get_Modified());
    // The wanted position has to be set before the node is added, so that it returns to its
    // accepted place.
    rules[2]->set_Position(2);
    ASSERT_TRUE(Add(root, rules[2]));
    children->RefreshModified();
    EXPECT_FALSE(children->get_Modified());

    // A swap stays modified until the order is back and checked.
    RefPtr<CountingHelper> helper = new CountingHelper();
    C("Rule")->set_ClassHelper(helper);
    // Moves the first rule one place down, which swaps it with the second. The set of children is
    // the same as accepted, so the order alone keeps the collection modified.
    children->MoveTo(rules[0], 1);
    EXPECT_EQ(helper->moved, 1);
    EXPECT_EQ(root->IndexOf(rules[0]), 1);
    children->RefreshModified();
    EXPECT_TRUE(children->get_Modified());
    children->MoveTo(rules[0], -5);
    EXPECT_EQ(root->IndexOf(rules[0]), 0) << "clamped to the first position";
    // The order has to be checked before RefreshModified; the refresh then finds children and
    // order as accepted and clears the mark.
    children->CheckOrder();
    children->RefreshModified();
    EXPECT_FALSE(children->get_Modified());
    // The count stays at 2 from the moves to 1 and back to 0, so the helper is not told about a
    // move that changes nothing.
    children->MoveTo(rules[0], 0);
    EXPECT_EQ(helper->moved, 2) << "a move to its own place does nothing";
    // Leaves the order as rules[1], rules[2], rules[0], so the reject below has a real order to
    // restore.
    children->MoveTo(rules[0], 99);
    EXPECT_EQ(root->IndexOf(rules[0]), 2) << "clamped to the last position";
    C("Rule")->set_ClassHelper(nullptr);

    // Reject restores children, order and count, and drops the structure error.
    ASSERT_TRUE(Add(root, Named("Iface", "extra")));
    root->SetErrors(ErrorCustom(S("structure")));
    // Returns to the state accepted at the start: three rules in their old order, so "1" is
    // rules[0] again. The extra Iface must vanish from the name table as well as from the list.
    root->RejectChildChanges();
    EXPECT_EQ(root->GetChildCount(), 3);
    EXPECT_EQ(root->GetErrors(), nullptr);
    EXPECT_EQ(root->FindChild(C("Iface"), S("extra")), nullptr);
    EXPECT_EQ(root->FindChild(C("Rule"), S("1")), rules[0].Get());
    EXPECT_EQ(root->IndexOf(rules[2]), 2);
    // The extra node is still attached though no longer listed; let it go.
    RefPtr<ArrayList> accepted = root->GetChildren(1);
    EXPECT_EQ(accepted->get_Count(), 3);
}

// Runs the name table against a simple model and compares them after each of 600 random steps.
TEST_F(NodeCollectionTest, NameTableFollowsAModel) {
    RefPtr<NodeHashtable> table = new NodeHashtable();
    // Keeps a reference to each node created, because the model holds plain pointers and the nodes
    // have to outlive their removal from the table.
    std::vector<RefPtr<Node>> nodes;
    std::map<std::string, std::vector<Node*>> model;
    const char* names[] = {"lan", "LAN", "Lan", "wan", "WAN", "dmz"};
    // The fixed seed gives the same sequence in each run, so a failing step number can be
    // reproduced.
    std::mt19937 random(3);
    for (int step = 0; step < 600; ++step) {
        const std::string name = names[random() % 6];
        std::string key = name;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        auto& entry = model[key];
        // Adds in about two steps out of three, and also whenever the key has no nodes, so the
        // removing branch has a victim to choose.
        if (random() % 3 != 0 || entry.empty()) {
            nodes.push_back(Named("Iface", name.c_str()));
            table->Add(S(name.c_str()), nodes.back());
            entry.push_back(nodes.back());
        } else {
            // The victim shares the key but may be spelled differently from the name, for example
            // "lan" removed under "LAN". Remove must therefore go by the lower-case key and the
            // node itself.
            Node* victim = entry[random() % entry.size()];
            EXPECT_EQ(table->Remove(S(name.c_str()), victim), victim);
            entry.erase(std::find(entry.begin(), entry.end(), victim));
        }
        for (const char* probe : names) {
            std::string folded = probe;
            std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
            // Looking up a key the model has not seen creates an empty list, so it expects a count
            // of 0. The table may answer that case with null, which is counted as 0 below.
            const std::vector<Node*>& expected = model[folded];
            RefPtr<ArrayList> all = table->GetAll(S(probe));
            ASSERT_EQ(all == nullptr ? 0 : all->get_Count(), static_cast<int>(expected.size())) << step;
            // Find must return the oldest node with exactly this spelling. With lan, LAN, LAN
            // added in that order, "LAN" gives the second one, and "Lan" gives null.
            Node* exact = nullptr;
            for (Node* node : expected) {
                if (Text(node->GetName(0)) == probe) {
                    exact = node;
                    break;
                }
            }
            ASSERT_EQ(table->Find(C("Iface"), S(probe), 0), exact) << step << " " << probe;
        }
    }
}

// Counts steps of work instead of measuring time, so the result does not depend on the speed of
// the machine.
TEST_F(NodeCollectionTest, AddingChildrenCostsLinearWork) {
    auto work = [&](int count) {
        RefPtr<NodeSet> fresh = new NodeSet();
        EXPECT_NE(fresh->get_Schemas()->LoadSchema(S("Tree"), S("1")), nullptr);
        RootNode* top = fresh->get_Root();
        NodeClass* iface = fresh->get_Schemas()->FindNodeClass(S("Iface"), nullptr, false);
        NodeClass* rule = fresh->get_Schemas()->FindNodeClass(S("Rule"), nullptr, false);
        // The counter is static and shared by all collections, so it is cleared after the schema
        // is loaded and read before the children are removed. What it holds then is the adding and
        // the lookups of the loop.
        NodeCollection::s_work = 0;
        for (int i = 0; i < count; ++i) {
            RefPtr<Node> named = Node::CreateWithName(S(("if" + std::to_string(i)).c_str()), iface);
            RefPtr<Error> cell;
            EXPECT_TRUE(top->AddChild(named, &cell, false));
            RefPtr<Node> indexed = Node::Create(rule);
            EXPECT_TRUE(top->AddChild(indexed, &cell, false));
            // The lookups belong to the measurement: a search that walked through all children
            // would make the loop quadratic even if adding were cheap.
            top->IndexOf(indexed);
            top->FindChild(iface, S(("if" + std::to_string(i)).c_str()));
        }
        const uint64_t spent = NodeCollection::s_work;
        RefPtr<ArrayList> children = top->GetChildren(2);
        for (int i = 0; i < children->get_Count(); ++i) {
            top->RemoveChild(static_cast<Node*>(children->get_Item(i)));
        }
        return spent;
    };
    const uint64_t small = work(2000);
    const uint64_t large = work(4000);
    // Guards against a counter that stays at zero, since 0 would also satisfy the comparison
    // below.
    EXPECT_GT(small, 0u);
    // Twice the children may cost twice the work plus a tenth of the small run: 10000 steps allow
    // 21000. Quadratic work would come to about four times as much, 40000, and fail.
    EXPECT_LE(large, small * 2 + small / 10) << small << " then " << large;
}

TEST_F(NodeCollectionTest, ReleasingADocumentCostsLinearWork) {
    auto work = [&](int count) {
        RefPtr<NodeSet> fresh = new NodeSet();
        EXPECT_NE(fresh->get_Schemas()->LoadSchema(S("Tree"), S("1")), nullptr);
        NodeClass* iface = fresh->get_Schemas()->FindNodeClass(S("Iface"), nullptr, false);
        for (int i = 0; i < count; ++i) {
            RefPtr<Node> named = Node::CreateWithName(S(("if" + std::to_string(i)).c_str()), iface);
            EXPECT_TRUE(fresh->get_Root()->AddChild(named, nullptr, false));
        }
        // Cleared after the children are in place, so the count covers the release of the document
        // and not the filling.
        NodeCollection::s_work = 0;
        fresh = nullptr;  // every top-level object leaves the root
        return NodeCollection::s_work;
    };
    const uint64_t small = work(2000);
    const uint64_t large = work(4000);
    EXPECT_GT(small, 0u);
    EXPECT_LE(large, small * 2 + small / 10) << small << " then " << large;
}

}  // namespace
