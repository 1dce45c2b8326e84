// The node reader: elements of a configuration become nodes below the root.
#include <string>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeCollection.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/NodeClass.h"
#include "tests/schemaengine/schema/SchemaFixture.h"

using namespace enginetest;

namespace {

// Feeds short XML elements to Node::ReadElement under the root of an in-memory document, then
// checks the returned node, the refusal error and the collected messages. SetUp registers the
// schema text, loads it into a fresh NodeSet and takes its root; Read turns a string into a
// parser, runs the element through the engine and hands back the node, and Value turns one
// property instance into text for comparison. Successive reads in a test share the document and
// the message collection, so later elements meet the nodes that earlier ones left. The duplicate,
// merge and deleted-sibling cases depend on this order.
const char* kHostSchema = R"xml(<configSchema name="Hosts" version="1">
  <context>
    <child class="Host"/>
    <child class="Box"/>
    <child class="Rule"/>
    <child class="Item"/>
  </context>
  <schema>
    <class name="Host" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <ip4 name="Address" instances="3" allowNull="1"/>
      <integer name="Port" instances="3" allowNull="1"/>
      <integer name="MTU" max="9000" default="1500"/>
      <string name="Note" allowNull="1"/>
    </class>
    <class name="Box" singular="1"><child class="Host"/></class>
    <class name="Rule" indexed="1"><integer name="Port" allowNull="1"/></class>
    <class name="Item" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <integer name="Port" instances="3" allowNull="1"/>
      <string name="Note" allowNull="1"/>
      <string name="disabled" allowNull="1"/>
    </class>
  </schema>
</configSchema>)xml";

class NodeReaderTest : public SchemaTest {
protected:
    // The steps depend on each other: SetSchemas has to supply the schema text before LoadSchema
    // asks for "Hosts" version "1", and the classes must be loaded before a test can read an
    // element. A fresh collection per test keeps message counts and indexes independent of other
    // tests.
    void SetUp() override {
        SchemaTest::SetUp();
        SetSchemas({{"Hosts", kHostSchema}});
        document = new NodeSet();
        ASSERT_NE(document->get_Schemas()->LoadSchema(S("Hosts"), S("1")), nullptr);
        root = document->get_Root();
        messages = new ErrorCollection();
    }
    // Takes the children off the root while the document is still alive. The inner block ends the
    // life of the list, and of the references it holds, before the document is dropped. The loop
    // counts upwards while removing, so it relies on the list not shrinking with each RemoveChild.
    void TearDown() override {
        {
            RefPtr<ArrayList> children = root->GetChildren(2);
            for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
                root->RemoveChild(static_cast<Node*>(children->get_Item(i)));
            }
        }
        messages = nullptr;
        document = nullptr;
        SchemaTest::TearDown();
    }
    // `xml` is checked with xmllint unless it is not meant to be XML (`wellFormed` false).
    RefPtr<Node> Read(const std::string& xml, std::string* error = nullptr, bool merge = false,
                      bool wellFormed = true) {
        // Text that is not well-formed XML has to bypass ReadDocument and go straight to the
        // engine's own parser, which accepts more than XML allows.
        RefPtr<NodeParser> parser =
            wellFormed ? ReadDocument(xml) : NodeParser::FromText(S("config"), S(xml.c_str()));
        RefPtr<Error> cell;
        // The error cell is new for each call and reports why this one element was refused, while
        // messages gathers complaints over all reads of a test. A node can therefore come back
        // together with new messages.
        RefPtr<Node> node = Node::ReadElement(root, parser, messages, merge, false, true, &cell);
        if (error != nullptr) {
            *error = Render(cell);
        }
        return node;
    }
    static std::string Value(Node* node, const char* name, int index) {
        RefPtr<Object> value = node->GetNodeProperty(S(name))->GetValueAt(index);
        return value == nullptr ? "<none>" : value.Get() == DBNull::Value ? "<null>" : Text(value->ToString());
    }

    RefPtr<NodeSet> document;
    // A plain pointer into the tree that document keeps alive; it must not be used once document
    // is cleared.
    RootNode* root = nullptr;
    RefPtr<ErrorCollection> messages;
};

TEST_F(NodeReaderTest, AttributesBecomeValues) {
    // An instance number follows the name after a dot or a colon and counts from 0: Address is
    // instance 0, Address.1 instance 1 and Port:2 instance 2. The bad attributes are mixed in
    // between the good ones to show that they cost neither the element nor its other values.
    RefPtr<Node> host = Read(
        R"(<Host Name="web" Address="10.0.0.1" Address.1="10.0.0.2" Port:2="80" Address.x="1.1.1.1"
                .1="x" Address.="y" readOnly="maybe" Colour="red" MTU="1400"/>)",
        nullptr, false, false);  // ".1" is a name only the engine's reader takes
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(Value(host, "Address", 0), "10.0.0.1");
    EXPECT_EQ(Value(host, "Address", 1), "10.0.0.2");
    EXPECT_EQ(Value(host, "Port", 2), "80");
    EXPECT_EQ(Value(host, "MTU", 0), "1400") << "the good values are kept";
    EXPECT_FALSE(host->HasFlag(kNodeReadOnly));
    EXPECT_EQ(host->get_Parent(), root);
    EXPECT_FALSE(host->HasFlag(kNodeEditing));
    // One message for each bad attribute, in the order they stand in the element. "x" fails as an
    // instance number of the known property Address, whereas "Address." with nothing after the dot
    // is looked up as a whole name. readOnly="maybe" is no flag value, so it is tried as a
    // property, which Host does not have.
    ASSERT_EQ(messages->get_Count(), 5);
    EXPECT_EQ(Render(messages->get_Item(0)),
              "InNode(Host web): InvalidInstanceNr(x, Address).\r\n");
    EXPECT_EQ(Render(messages->get_Item(1)), "InNode(Host web): PropertyNotFound(.1, Host).\r\n");
    EXPECT_EQ(Render(messages->get_Item(2)),
              "InNode(Host web): PropertyNotFound(Address., Host).\r\n");
    EXPECT_EQ(Render(messages->get_Item(3)),
              "InNode(Host web): PropertyNotFound(readOnly, Host).\r\n");
    EXPECT_EQ(Render(messages->get_Item(4)), "InNode(Host web): PropertyNotFound(Colour, Host).\r\n");
}

// Elements of one class read one after another, their attributes in changing orders, with
// instances, in other letter cases, and with a name that is a flag or a property by its value:
// each element gets the values its own attributes name, whatever the elements before gave.
TEST_F(NodeReaderTest, EveryElementOfAClassReadsItsOwnAttributes) {
    struct Case {
        const char* xml;
        const char* ports;  // instances 0, 1, 2
        const char* note;
        const char* disabledValue;
        bool disabledFlag;
    };
    // All ten elements stay under the same root and are read without merge, so their names must
    // differ. Port and Note change places from one element to the next, and Port.2 comes twice in
    // a row before Port:1, so a position or instance carried over from the previous element would
    // show up. The disabled values alternate too: "off-duty" and "later" become property text,
    // while "1" sets the flag and leaves the property null.
    const Case cases[] = {
        {R"(<Item Name="a" Port="1" Note="n1"/>)", "1 <null> <null>", "n1", "<null>", false},
        {R"(<Item Name="b" Note="n2" Port="2"/>)", "2 <null> <null>", "n2", "<null>", false},
        {R"(<Item Name="c" Note="n3" Port.2="3"/>)", "<null> <null> 3", "n3", "<null>", false},
        {R"(<Item Name="j" Note="n10" Port.2="10"/>)", "<null> <null> 10", "n10", "<null>", false},
        {R"(<Item Name="d" Note="n4" Port:1="4"/>)", "<null> 4 <null>", "n4", "<null>", false},
        {R"(<Item Name="e" Note="n5" port="5"/>)", "5 <null> <null>", "n5", "<null>", false},
        {R"(<Item Name="f" disabled="off-duty" Port="6"/>)", "6 <null> <null>", "<null>", "off-duty", false},
        {R"(<Item Name="g" disabled="1" Port="7"/>)", "7 <null> <null>", "<null>", "<null>", true},
        {R"(<Item Name="h" disabled="later" Port="8"/>)", "8 <null> <null>", "<null>", "later", false},
        {R"(<Item Name="i" Port="9" Note="n9"/>)", "9 <null> <null>", "n9", "<null>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        RefPtr<Node> item = Read(c.xml);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(Value(item, "Port", 0) + " " + Value(item, "Port", 1) + " " + Value(item, "Port", 2), c.ports);
        EXPECT_EQ(Value(item, "Note", 0), c.note);
        EXPECT_EQ(Value(item, "disabled", 0), c.disabledValue);
        EXPECT_EQ(item->HasFlag(kNodeDisabled), c.disabledFlag);
    }
    // Even port in lower case and disabled with a free text are accepted without a complaint.
    EXPECT_EQ(messages->get_Count(), 0);
}

TEST_F(NodeReaderTest, RefusedElements) {
    std::string error;
    EXPECT_EQ(Read("<Router Name=\"r\"><Host Name=\"x\"/></Router>", &error), nullptr);
    EXPECT_EQ(error, "Line(1): NoNodeClass(Router).\r\n");
    // This read has to succeed, because the node it leaves under the root is what makes the same
    // element a duplicate in the next read, which does not merge.
    ASSERT_NE(Read(R"(<Host Name="web"/>)"), nullptr);
    EXPECT_EQ(Read(R"(<Host Name="web"/>)", &error), nullptr);
    EXPECT_EQ(error, "DuplicateDN(web).\r\n");
    // An empty name and a missing name are different refusals: the first fails when the node is
    // created, the second names the attribute that the element lacks.
    EXPECT_EQ(Read(R"(<Host Name=""/>)", &error), nullptr);
    EXPECT_EQ(error, "CannotCreateNode(Host).\r\n");
    EXPECT_EQ(Read(R"(<Host Address="1.2.3.4"/>)", &error), nullptr);
    EXPECT_EQ(error, "XmlAttrMissingInElem(Name, Host).\r\n");
}

TEST_F(NodeReaderTest, FlagsMergesAndInvalidValues) {
    // "yes" counts as a flag value for readOnly, unlike "maybe" in AttributesBecomeValues. Being
    // disabled in its first reading also gives the node kNodeDisabledOriginally.
    RefPtr<Node> off = Read(R"(<Host Name="off" disabled="1" readOnly="yes"/>)");
    ASSERT_NE(off, nullptr);
    EXPECT_TRUE(off->HasFlag(kNodeDisabled));
    EXPECT_TRUE(off->HasFlag(kNodeDisabledOriginally));
    EXPECT_TRUE(off->HasFlag(kNodeReadOnly));
    EXPECT_EQ(root->CountOfClass(off->get_NodeClass()), 0) << "a disabled child does not count";

    RefPtr<Node> web = Read(R"(<Host Name="web" Note="first" MTU="1400"/>)");
    ASSERT_NE(web, nullptr);
    // With merge, the name finds the existing node and the same object is returned instead of a
    // DuplicateDN refusal. The element then stands for the whole node: MTU goes from 1400 to 1300,
    // and Note, which it leaves out, loses "first".
    RefPtr<Node> merged = Read(R"(<Host Name="web" MTU="1300"/>)", nullptr, true);
    EXPECT_EQ(merged.Get(), web.Get());
    EXPECT_EQ(Value(web, "MTU", 0), "1300");
    EXPECT_EQ(Value(web, "Note", 0), "<null>") << "not read: back to the default";

    // 9999 exceeds the schema's maximum of 9000. The node is still added to the root, but it stays
    // in editing with the error held by the property, so a non-null result does not mean that the
    // values are valid.
    RefPtr<Node> big = Read(R"(<Host Name="big" MTU="9999"/>)");
    ASSERT_NE(big, nullptr) << "kept although its value fails";
    EXPECT_EQ(big->get_Parent(), root);
    EXPECT_TRUE(big->HasFlag(kNodeEditing));
    EXPECT_EQ(Render(big->GetNodeProperty(S("MTU"))->get_Error()),
              "MustBeLesserThanOrEqual(9999, 9000).\r\n");

    RefPtr<Node> box = Read(R"(<Box><Host Name="inner" MTU="100"/><Nothing/><Host Name="two"/></Box>)");
    ASSERT_EQ(box, nullptr) << "a child element that names no class ends the element";
}

TEST_F(NodeReaderTest, MergesTakeThePlacesOfDeletedSiblings) {
    NodeClass* host = document->get_Schemas()->FindNodeClass(S("Host"), nullptr, false);
    NodeClass* rule = document->get_Schemas()->FindNodeClass(S("Rule"), nullptr, false);
    // Lists the children of a class in sibling order, with "-" after deleted ones. Rule has no
    // dnProperty, so its entries are shown by their Port value instead of a name.
    auto order = [&](NodeClass* nodeClass) {
        std::string out;
        RefPtr<ArrayList> children = root->get_Children()->GetChildrenOfClass(nodeClass);
        for (int i = 0; i < children->get_Count(); ++i) {
            Node* node = static_cast<Node*>(children->get_Item(i));
            out += (node->get_NodeClass() == rule ? Value(node, "Port", 0)
                                                  : Text(node->GetName(0))) +
                   (node->get_State() == kStateDeleted ? "- " : " ");
        }
        return out;
    };
    RefPtr<Node> a = Read(R"(<Host Name="a"/>)");
    RefPtr<Node> b = Read(R"(<Host Name="b" MTU="1400"/>)");
    RefPtr<Node> c = Read(R"(<Host Name="c"/>)");
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    // Deleted nodes keep their places among the siblings, which is what the following merges work
    // on.
    ASSERT_TRUE(b->Delete(false, nullptr));
    ASSERT_TRUE(a->Delete(false, nullptr));
    ASSERT_EQ(order(host), "a- b- c ");

    // A deleted node read again comes back with the element's values.
    EXPECT_EQ(Read(R"(<Host Name="b" MTU="1300"/>)", nullptr, true), b);
    EXPECT_NE(b->get_State(), kStateDeleted);
    EXPECT_EQ(Value(b, "MTU", 0), "1300");
    EXPECT_EQ(order(host), "b a- c ") << "and takes the place of the deleted sibling before it";
    // c was never deleted, yet the merge moves it as well: a- is the deleted sibling before it, so
    // "b a- c" becomes "b c a-".
    EXPECT_EQ(Read(R"(<Host Name="c"/>)", nullptr, true), c);
    EXPECT_EQ(order(host), "b c a- ");
    EXPECT_EQ(Read(R"(<Host Name="b"/>)", nullptr, true), b);
    EXPECT_EQ(order(host), "b c a- ") << "no deleted sibling before it: it stays";

    // Rules have no name to be found by, so a merge can recognise an earlier entry only by its
    // values.
    RefPtr<Node> first = Read(R"(<Rule Port="1"/>)");
    RefPtr<Node> second = Read(R"(<Rule Port="2"/>)");
    RefPtr<Node> third = Read(R"(<Rule Port="3"/>)");
    ASSERT_TRUE(first != nullptr && second != nullptr && third != nullptr);
    ASSERT_TRUE(first->Delete(false, nullptr));
    ASSERT_TRUE(third->Delete(false, nullptr));
    ASSERT_EQ(order(rule), "1- 2 3- ");
    // An equal deleted entry comes back instead of a new one, at the first deleted place.
    EXPECT_EQ(Read(R"(<Rule Port="3"/>)", nullptr, true), third);
    EXPECT_EQ(order(rule), "3 1- 2 ");
    // A new entry goes where the first deleted one stands.
    RefPtr<Node> fourth = Read(R"(<Rule Port="4"/>)", nullptr, true);
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(order(rule), "3 4 1- 2 ");
    ASSERT_NE(Read(R"(<Rule Port="5"/>)"), nullptr);
    EXPECT_EQ(order(rule), "3 4 1- 2 5 ") << "without merge a new entry is appended";
}

TEST_F(NodeReaderTest, DisabledAttributeSwitchesMergedNodes) {
    NodeClass* host = document->get_Schemas()->FindNodeClass(S("Host"), nullptr, false);
    RefPtr<Node> web = Read(R"(<Host Name="web"/>)");
    ASSERT_NE(web, nullptr);
    ASSERT_EQ(root->CountOfClass(host), 1);
    struct Step {
        const char* xml;
        bool disabled;
        int counted;
    };
    // The steps run on one node and build on each other. Repeating "true" must not lower the count
    // a second time, and leaving the attribute out enables the node just as "0" does.
    const Step steps[] = {
        {R"(<Host Name="web" disabled="true"/>)", true, 0},
        {R"(<Host Name="web" disabled="true"/>)", true, 0},
        {R"(<Host Name="web"/>)", false, 1},
        {R"(<Host Name="web" disabled="0"/>)", false, 1},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(Read(step.xml, nullptr, true), web) << step.xml;
        EXPECT_EQ(web->HasFlag(kNodeDisabled), step.disabled) << step.xml;
        EXPECT_EQ(root->CountOfClass(host), step.counted) << step.xml;
        EXPECT_FALSE(web->HasFlag(kNodeDisabledOriginally)) << "kept from the first reading";
    }
}

}  // namespace

// A repeated attribute name fails a named element; another element takes every repeat in
// order and leaves the report pending on the reader (the last repeat is named).
TEST_F(NodeReaderTest, RepeatedAttributesAreReported) {
    struct Case {
        const char* xml;
        bool made;
        const char* error;    // the element's refusal ("<none>": none)
        const char* pending;  // the reader's pending error afterwards
        const char* port;     // a made node's first Port value
    };
    // In the second case both Port and Note are repeated and the report names Note, the later one.
    // In the last case Port and port are different names to the reader, so nothing is reported,
    // but both reach the property Port and the later value 4 stays.
    const Case cases[] = {
        {R"(<Host Name="a" Name="b"/>)", false, "XmlAttrDup(Name, Host).\r\n", "XmlAttrDup(Name, Host).\r\n", ""},
        {R"(<Host Name="c" Port="1" Note="x" Port="2" Note="y"/>)", false, "XmlAttrDup(Note, Host).\r\n",
         "XmlAttrDup(Note, Host).\r\n", ""},
        {R"(<Rule Port="1" Port="2"/>)", true, "<none>", "XmlAttrDup(Port, Rule).\r\n", "2"},
        {R"(<Rule Port="3" port="4"/>)", true, "<none>", "<none>", "4"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.xml);
        // The parser is created here instead of through Read, because its pending error is
        // examined after the element has been read. A repeated attribute is also not well-formed
        // XML, so the checked route would not do.
        RefPtr<NodeParser> parser = NodeParser::FromText(S("config"), S(test.xml));
        RefPtr<Error> cell;
        RefPtr<Node> node = Node::ReadElement(root, parser, messages, false, false, true, &cell);
        EXPECT_EQ(node != nullptr, test.made);
        EXPECT_EQ(Render(cell), test.error);
        EXPECT_EQ(Render(parser->GetPendingError()), test.pending);
        if (node != nullptr) {
            EXPECT_EQ(Value(node, "Port", 0), test.port);
        }
    }
}
