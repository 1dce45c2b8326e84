// Finding nodes by path, with the name first and the class after it ("lan.Ethernet").
#include <string>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeCollection.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassPropertyRef.h"
#include "tests/schemaengine/schema/SchemaFixture.h"

using namespace enginetest;

namespace {

// Ethernet and Vlan both take their name from Name, so two nodes can share a name and differ only
// in class. Route is addressed by its position under a RoutingTable, with Name as optional extra
// text, and Box, being singular, by its class name alone. Rule holds the one reference.
const char* kPathSchema = R"xml(<configSchema name="Paths" version="1">
  <context>
    <child class="Ethernet"/>
    <child class="Vlan"/>
    <child class="RoutingTable"/>
    <child class="Box"/>
    <child class="Rule"/>
  </context>
  <schema>
    <class name="Ethernet" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
    </class>
    <class name="Vlan" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
    </class>
    <class name="RoutingTable" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <child class="Route"/>
    </class>
    <class name="Route" indexed="1"><string name="Name" allowNull="1"/></class>
    <class name="Box" singular="1"/>
    <class name="Rule" indexed="1">
      <reference name="Iface" class="Ethernet" allowNull="1"/>
    </class>
  </schema>
</configSchema>)xml";

class NodePathTest : public SchemaTest {
protected:
    // The base class sets up first, and the schema text must be registered before LoadSchema can
    // find "Paths". root is a plain pointer obtained from document, so it must not be used once
    // document is released.
    void SetUp() override {
        SchemaTest::SetUp();
        SetSchemas({{"Paths", kPathSchema}});
        document = new NodeSet();
        ASSERT_NE(document->get_Schemas()->LoadSchema(S("Paths"), S("1")), nullptr);
        root = document->get_Root();
    }
    // Two passes are needed: every reference is dropped before the first node is removed, so that
    // no node leaves while another child still refers to it. Only direct children of root are
    // visited, which is enough here because Route has no reference property. The inner block
    // releases the list before document goes.
    void TearDown() override {
        {
            RefPtr<ArrayList> children = root->GetChildren(2);
            for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
                Node* node = static_cast<Node*>(children->get_Item(i));
                for (int p = 0; p < node->get_PropertyCount(); ++p) {
                    node->GetNodePropertyAt(p)->UnresolveReferences();
                }
            }
            for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
                root->RemoveChild(static_cast<Node*>(children->get_Item(i)));
            }
        }
        document = nullptr;
        SchemaTest::TearDown();
    }
    NodeClass* C(const char* name) {
        return document->get_Schemas()->FindNodeClass(S(name), nullptr, false);
    }
    // A null name selects Node::Create, which suits the classes without a dnProperty. Ethernet,
    // Vlan and RoutingTable need a name.
    RefPtr<Node> Add(NodeBase* parent, const char* className, const char* name) {
        RefPtr<Node> node = name != nullptr ? Node::CreateWithName(S(name), C(className))
                                            : Node::Create(C(className));
        EXPECT_TRUE(parent->AddChild(node, nullptr, true));
        return node;
    }
    // The found node's display text, or the rendered error.
    std::string Find(const char* path, bool strict = false, bool loose = false,
                     const NodeClass* filter = nullptr) {
        // Hits and misses both become one string, so a table row can expect either "Lan.Ethernet"
        // or "InvalidPath(lan).\r\n". The error is read from the document straight after the call
        // that set it.
        RefPtr<Node> node =
            document->ResolvePath(nullptr, S(path), filter, true, nullptr, strict, loose);
        return node != nullptr ? Text(node->GetDisplayText()) : Render(document->get_LastError());
    }

    RefPtr<NodeSet> document;
    RootNode* root = nullptr;
};

TEST_F(NodePathTest, FindsByNameClassAndPosition) {
    Add(root, "Ethernet", "Lan");
    RefPtr<Node> table = Add(root, "RoutingTable", "main");
    Add(table, "Route", nullptr);
    RefPtr<Node> second = Add(table, "Route", nullptr);
    // Only the second route gets a Name, and this needs an open edit. It then prints as
    // 2(r1).Route, while the first prints as 1.Route.
    ASSERT_TRUE(second->BeginEdit());
    ASSERT_TRUE(second->GetNodeProperty(S("Name"))->SetValue(S("r1")));
    ASSERT_TRUE(second->EndEdit());
    Add(root, "Box", nullptr);

    struct Case {
        const char* path;
        bool strict;
        bool loose;
        std::string expected;
    };
    // Positions count from 1, so main/3 misses with two routes present. Text in brackets must
    // match the route's Name but ignores case: main/2(R1) finds r1, while 2() and an unclosed
    // bracket fail. Strict paths must carry the class, except for Box, whose name already is its
    // class.
    const Case cases[] = {
        {"Lan", false, false, "Lan.Ethernet"},
        {"Lan.Ethernet", false, false, "Lan.Ethernet"},
        {"lan", false, true, "Lan.Ethernet"},
        {"lan", false, false, "InvalidPath(lan).\r\n"},
        {"Lan.Nothing", false, false, "InvalidPath(Lan.Nothing).\r\n"},
        {"Lan.Vlan", false, false, "InvalidPath(Lan.Vlan).\r\n"},
        {"main.RoutingTable/2(r1).Route", false, false, "main.RoutingTable/2(r1).Route"},
        {"main/2(R1)", false, false, "main.RoutingTable/2(r1).Route"},
        {"main/2", false, false, "main.RoutingTable/2(r1).Route"},
        {"main/2()", false, false, "InvalidPath(main/2()).\r\n"},
        {"main/2(r1", false, false, "InvalidPath(main/2(r1).\r\n"},
        {"main/3", false, false, "InvalidPath(main/3).\r\n"},
        {"main/2/1", false, false, "InvalidPath(main/2/1).\r\n"},
        {"main/2(r1).Nothing", false, false, "InvalidPath(main/2(r1).Nothing).\r\n"},
        {"10.0.0.1", false, false, "InvalidPath(10.0.0.1).\r\n"},
        {"main/1.Route", false, false, "main.RoutingTable/1.Route"},
        {"Box", true, false, "Box"},
        {"Lan", true, false, "InvalidPath(Lan).\r\n"},
        {"Lan.Ethernet", true, false, "Lan.Ethernet"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Find(c.path, c.strict, c.loose), c.expected) << c.path;
    }
    // The class given acts as a filter: main is found as a RoutingTable and not as an Ethernet.
    EXPECT_EQ(Text(document->FindNodeFrom(C("RoutingTable"), "main")->GetDisplayText()),
              "main.RoutingTable");
    EXPECT_EQ(document->FindNodeFrom(C("Ethernet"), "main"), nullptr);
    EXPECT_NE(document->FindNode("Box"), nullptr);
}

TEST_F(NodePathTest, AmbiguityAndDeletedNodes) {
    RefPtr<Node> ethernet = Add(root, "Ethernet", "x");
    RefPtr<Node> vlan = Add(root, "Vlan", "x");
    // The message gives the path first and then each match as class and name.
    EXPECT_EQ(Find("x"), "AmbiguousPath(x, Ethernet x, Vlan x).\r\n");
    EXPECT_EQ(Find("x", false, false, C("Vlan")), "x.Vlan") << "a class filter decides";
    // Setting the state leaves the node in the tree, so path lookup still meets it and has to rank
    // it.
    ethernet->set_State(kStateDeleted);
    EXPECT_EQ(Find("x"), "x.Vlan") << "an active match wins over a deleted one";
    vlan->set_State(kStateDeleted);
    EXPECT_EQ(Find("x.Vlan"), "x.Vlan") << "a deleted node is found when nothing else is";
    ethernet->set_State(kStateAdded);
    vlan->set_State(kStateAdded);
}

TEST_F(NodePathTest, ReferencesResolveThroughPaths) {
    RefPtr<Node> lan = Add(root, "Ethernet", "lan");
    RefPtr<Node> rule = Add(root, "Rule", nullptr);
    ASSERT_TRUE(rule->BeginEdit());
    NodeProperty* iface = rule->GetNodeProperty(S("Iface"));
    EXPECT_TRUE(iface->SetValue(S("lan")));
    // The text is resolved during the write: the property then holds the node itself, and the node
    // lists the property as a referrer.
    EXPECT_EQ(iface->GetValue().Get(), lan.Get());
    EXPECT_TRUE(lan->HasReferrer(iface));
    EXPECT_TRUE(iface->SetValue(S("lan.Ethernet")));
    EXPECT_FALSE(iface->SetValue(S("wan")));
    EXPECT_EQ(Render(iface->get_Error()), "InvalidPath(wan).\r\n");
    EXPECT_FALSE(iface->SetValue(S("LAN"))) << "references resolve by exact name";
    // Two refused writes do not stop the edit from committing.
    ASSERT_TRUE(rule->EndEdit());
}

}  // namespace
