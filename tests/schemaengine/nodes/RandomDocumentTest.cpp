// Large random documents written by a python3 generator that keeps its own count of what it
// wrote: the objects the load must make, the values they must hold and the messages it must
// give. The load's own figures must match them.
#include <map>
#include <sstream>
#include <string>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "tests/schemaengine/schema/SchemaFixture.h"

using namespace enginetest;

namespace {

// No definition has a default, so a value is held exactly when an attribute gave it.
const char* kRandSchema = R"xml(<configSchema name="Rand" version="1">
  <context>
    <child class="IP4Address"/>
    <child class="IP4Group"/>
    <child class="ServiceTCPUDP"/>
    <child class="IPRuleSet"/>
  </context>
  <schema>
    <class name="IP4" virtual="1">
      <string name="Name" restrictChars="identifier" maxLength="31" unique="class"/>
      <string name="Comments" allowNull="1" maxLength="1000"/>
    </class>
    <class name="IP4Address" dnProperty="Name" extends="IP4"><ip4 name="Address"/></class>
    <class name="IP4Group" dnProperty="Name" extends="IP4">
      <reference name="Members" class="IP4" maxOccurs="256"/>
    </class>
    <class name="ServiceTCPUDP" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="31" unique="class"/>
      <string name="Type"><enum name="TCP"/><enum name="UDP"/><enum name="TCPUDP"/></string>
      <integerRange name="DestinationPorts" min="0" max="65535" maxOccurs="unbounded"/>
    </class>
    <class name="IPRuleSet" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="31"/>
      <child class="IPRule" ordered="1"/>
    </class>
    <class name="IPRule" indexed="1">
      <string name="Name" restrictChars="identifier" maxLength="31" allowNull="1"/>
      <string name="Action"><enum name="Drop"/><enum name="Reject"/><enum name="Allow"/></string>
      <reference name="SourceNetwork" class="IP4"/>
      <reference name="DestinationNetwork" class="IP4"/>
      <reference name="Service" class="ServiceTCPUDP" allowNull="1"/>
    </class>
  </schema>
</configSchema>)xml";

// One instance is passed down the whole recursion of Count, so both figures are totals over the
// tree and must start at zero.
struct Tally {
    int nodes = 0;
    int values = 0;
};

// Walks the tree depth first and adds every descendant of the parent, but not the parent itself,
// so the document's root is not in the figure. GetValue is asked once per property, so a property
// adds at most one to the values, however many entries a property such as Members holds.
void Count(const NodeBase* parent, Tally* tally) {
    RefPtr<ArrayList> children = parent->GetChildren(2);
    // A null list is taken as no children; that ends the recursion at a leaf.
    for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
        const Node* node = static_cast<const Node*>(children->get_Item(i));
        ++tally->nodes;
        for (int p = 0; p < node->get_PropertyCount(); ++p) {
            RefPtr<Object> value = node->GetNodePropertyAt(p)->GetValue();
            // A property without a value can answer with a null pointer or with the DBNull object,
            // and neither counts as held.
            if (value != nullptr && value != DBNull::Value) {
                ++tally->values;
            }
        }
        Count(node, tally);
    }
}

class RandomDocumentTest : public SchemaTest {};

TEST_F(RandomDocumentTest, TheLoadMakesWhatTheGeneratorCounted) {
    // Without the tool the test ends here and compares nothing.
    if (!fltest::RequirePeerTool("python3")) {
        return;
    }
    SetSchemas({{"Rand", kRandSchema}});
    // Each seed gets its own generator run and its own document. A failed ASSERT leaves the whole
    // test, so the seeds after it are not tried.
    for (const char* seed : {"1", "2", "3"}) {
        SCOPED_TRACE(seed);
        const fltest::CommandResult generated = fltest::RunCommand(
            {fltest::Python(), fltest::SourceDir() + "/tests/schemaengine/nodes/random_document.py", seed,
             "5000"});
        ASSERT_EQ(generated.exitCode, 0) << generated.err;
        std::map<std::string, int> expected;
        std::istringstream lines(generated.err);
        std::string key;
        int number = 0;
        // The counts come on the error stream as pairs of a word and a number, apart from the
        // document on the output stream. A pair "nodes 12" sets expected["nodes"] to 12; text that
        // does not fit ends the loop.
        while (lines >> key >> number) {
            expected[key] = number;
        }
        // Must come before the lookups below: operator[] would quietly insert a zero for a missing
        // key.
        ASSERT_EQ(expected.size(), 3u) << generated.err;

        RefPtr<NodeSet> document = new NodeSet();
        const bool loaded = document->LoadXml(ReadDocument(generated.out));
        ASSERT_TRUE(loaded) << Render(document->get_LastError());
        Tally tally;
        Count(document->get_Root(), &tally);
        // These are EXPECTs, so one wrong figure does not hide the other two.
        EXPECT_EQ(tally.nodes, expected["nodes"]);
        EXPECT_EQ(tally.values, expected["values"]);
        ErrorCollection* messages = document->get_LoadMessages();
        EXPECT_EQ(messages->get_Count(), expected["messages"]);
        // A bare difference in number says little, so the first twenty messages are printed too;
        // the limit keeps a badly failing load readable.
        if (messages->get_Count() != expected["messages"]) {
            for (int i = 0; i < messages->get_Count() && i < 20; ++i) {
                ADD_FAILURE() << Render(messages->get_Item(i));
            }
        }
    }
}

}  // namespace
