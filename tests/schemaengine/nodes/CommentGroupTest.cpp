// Comment groups: moving members, plain nodes and whole blocks keeps groups together.
#include <string>
#include <vector>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeCollection.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/NodeClass.h"
#include "tests/schemaengine/schema/SchemaFixture.h"

using namespace enginetest;

namespace {

// Checks that moving rules and comment groups keeps the members of a group next to each other. A
// test builds its rules with MakeRules from a string of tags and a string of group digits, moves
// them through the root's child collection, and compares the text Order reads back. The groups are
// nodes under the same root, and their place in the groups vector ties digit 1 to g1 and digit 2
// to g2. SetUp must load the schema first, because the nodes are made from classes looked up in
// it.
const char* kGroupSchema = R"xml(<configSchema name="Groups" version="1">
  <context>
    <child class="CommentGroup"/>
    <child class="Rule"/>
  </context>
  <schema>
    <class name="CommentGroup" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
    </class>
    <class name="Rule" indexed="1">
      <string name="Tag" allowNull="1"/>
      <reference name="CommentGroup" class="CommentGroup" allowNull="1"/>
    </class>
  </schema>
</configSchema>)xml";

class CommentGroupTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        SetSchemas({{"Groups", kGroupSchema}});
        document = new NodeSet();
        ASSERT_NE(document->get_Schemas()->LoadSchema(S("Groups"), S("1")), nullptr);
        root = document->get_Root();
        NodeClass* groupClass = document->get_Schemas()->FindNodeClass(S("CommentGroup"), nullptr, false);
        for (const char* name : {"g1", "g2"}) {
            RefPtr<Node> group = Node::CreateWithName(S(name), groupClass);
            ASSERT_TRUE(root->AddChild(group, nullptr, false));
            groups.push_back(group);
        }
    }
    void TearDown() override {
        for (RefPtr<Node>& rule : rules) {
            // The rules let go of their groups first, so that none still refers to a group when it
            // leaves the root below.
            rule->GetNodeProperty(S("CommentGroup"))->UnresolveReferences();
        }
        {
            // The inner scope drops this list before the vectors and the document are released, so
            // it holds no node past them.
            RefPtr<ArrayList> children = root->GetChildren(2);
            for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
                root->RemoveChild(static_cast<Node*>(children->get_Item(i)));
            }
        }
        rules.clear();
        groups.clear();
        document = nullptr;
        SchemaTest::TearDown();
    }

    // Rules tagged by their letters, each in the group of the same position ('-' none, '1' g1,
    // '2' g2).
    void MakeRules(const std::string& tags, const std::string& membership) {
        NodeClass* ruleClass = document->get_Schemas()->FindNodeClass(S("Rule"), nullptr, false);
        // membership is read at the same index as tags and must be at least as long: "abc" with
        // "-1-" leaves a and c without a group and puts b in groups[0], since '1' - '1' is 0.
        for (size_t i = 0; i < tags.size(); ++i) {
            RefPtr<Node> rule = Node::Create(ruleClass);
            rule->GetNodeProperty(S("Tag"))->SetValue(S(tags.substr(i, 1).c_str()));
            ASSERT_TRUE(root->AddChild(rule, nullptr, false));
            rules.push_back(rule);
            if (membership[i] != '-') {
                ASSERT_TRUE(rule->BeginEdit());
                ASSERT_TRUE(rule->GetNodeProperty(S("CommentGroup"))
                                ->SetValue(groups[membership[i] - '1']));
                ASSERT_TRUE(rule->EndEdit());
            }
        }
    }
    // Gives a borrowed pointer that the rules vector keeps alive, or null for a tag no rule has.
    Node* Rule(char tag) {
        for (RefPtr<Node>& rule : rules) {
            if (Text(rule->GetNodeProperty(S("Tag"))->GetValue()->ToString())[0] == tag) {
                return rule;
            }
        }
        return nullptr;
    }
    // The order of the rules as tags, each followed by its group digit ('-' for none).
    std::string Order() {
        RefPtr<ArrayList> children = root->GetChildren(2);
        std::string text;
        for (int i = 0; i < children->get_Count(); ++i) {
            Node* node = static_cast<Node*>(children->get_Item(i));
            // The group nodes are children of the root too but have no Tag, so they are left out
            // of the text.
            const NodeProperty* tag = node->GetNodeProperty(S("Tag"));
            if (tag == nullptr) {
                continue;
            }
            text += Text(tag->GetValue()->ToString());
            // A rule without a group can answer with null or DBNull, and both print as '-'. Groups
            // are told apart by identity, and whatever is not groups[0] prints as 2.
            RefPtr<Object> group = node->GetNodeProperty(S("CommentGroup"))->GetValue();
            text += group == nullptr || group.Get() == DBNull::Value
                        ? "-"
                        : (group.Get() == groups[0].Get() ? "1" : "2");
        }
        return text;
    }
    NodeCollection* Children() { return root->get_Children(); }

    RefPtr<NodeSet> document;
    RootNode* root = nullptr;
    std::vector<RefPtr<Node>> groups;
    std::vector<RefPtr<Node>> rules;
};

TEST_F(CommentGroupTest, SingleNodesKeepGroupsTogether) {
    MakeRules("abcdef", "-11-22");
    ASSERT_EQ(Order(), "a-b1c1d-e2f2");
    EXPECT_FALSE(Children()->CanMoveUp(Rule('b'))) << "the sibling above is in no group";
    Children()->MoveUp(Rule('b'));
    EXPECT_EQ(Order(), "a-b1c1d-e2f2");
    EXPECT_TRUE(Children()->CanMoveUp(Rule('c')));
    // d stands below b and c, so one step up takes it over both; stopping between them would split
    // g1.
    Children()->MoveUp(Rule('d'));
    EXPECT_EQ(Order(), "a-d-b1c1e2f2") << "a plain node passes the whole block above it";
    Children()->MoveDown(Rule('a'));
    EXPECT_EQ(Order(), "d-a-b1c1e2f2");
    Children()->MoveDown(Rule('a'));
    EXPECT_EQ(Order(), "d-b1c1a-e2f2");
    Children()->MoveLast(Rule('e'));
    EXPECT_EQ(Order(), "d-b1c1a-f2e2") << "a member goes to the end of its block";
    Children()->MoveFirst(Rule('a'));
    EXPECT_EQ(Order(), "a-d-b1c1f2e2");
    // Below c stands f, a member of the other group, and c may not leave its own block.
    EXPECT_FALSE(Children()->CanMoveDown(Rule('c')));
}

TEST_F(CommentGroupTest, MovingIntoAndOutOfGroupsFitsTheMembership) {
    MakeRules("abcdef", "-11-22");
    // Positions count the rules from 0 as Order lists them and name the place after the move: a
    // ends up at index 1, between b and c.
    Children()->MoveToInGroup(Rule('a'), 1);
    EXPECT_EQ(Order(), "b1a1c1d-e2f2") << "between two members it joins their group";
    Children()->MoveToInGroup(Rule('a'), 4);
    EXPECT_EQ(Order(), "b1c1d-e2a2f2");
    // A position past the end means the last place. The neighbour there is f, whose group a
    // already has, so a stays a member.
    Children()->MoveToInGroup(Rule('a'), 99);
    EXPECT_EQ(Order(), "b1c1d-e2f2a2") << "its group is still its neighbour's";
    Children()->MoveToInGroup(Rule('a'), 5);
    EXPECT_EQ(Order(), "b1c1d-e2f2a2") << "its own place";
    // Index 2 lies between c of g1 and d, which has no group, so nothing there holds a to g2.
    Children()->MoveToInGroup(Rule('a'), 2);
    EXPECT_EQ(Order(), "b1c1a-d-e2f2") << "between other groups it leaves its own";
}

TEST_F(CommentGroupTest, BlocksMoveWhole) {
    MakeRules("abcdefg", "-11-22-");
    Node* g1 = groups[0];
    Node* g2 = groups[1];
    EXPECT_TRUE(Children()->CanMoveUp(g1));
    Children()->MoveDown(g1);
    EXPECT_EQ(Order(), "a-d-b1c1e2f2g-");
    Children()->MoveDown(g1);
    EXPECT_EQ(Order(), "a-d-e2f2b1c1g-") << "past the whole block below";
    Children()->MoveFirst(g1);
    EXPECT_EQ(Order(), "b1c1a-d-e2f2g-");
    EXPECT_FALSE(Children()->CanMoveUp(g1));
    Children()->MoveLast(g2);
    EXPECT_EQ(Order(), "b1c1a-d-g-e2f2");
    // Position 0 belongs to b, inside g1's block, so g2 is put behind that block and not into it.
    Children()->MoveBlockTo(g2, 0);
    EXPECT_EQ(Order(), "b1c1e2f2a-d-g-") << "after the other group's block";
    // Before the move index 5 is d, and g1 is set down just below it. That leaves b at 4 and c at
    // 5, which is why the same call below changes nothing.
    Children()->MoveBlockTo(g1, 5);
    EXPECT_EQ(Order(), "e2f2a-d-b1c1g-");
    Children()->MoveBlockTo(g1, 5);
    EXPECT_EQ(Order(), "e2f2a-d-b1c1g-") << "the place is in its own block";
}

}  // namespace
