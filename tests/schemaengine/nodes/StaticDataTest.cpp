// Static data of schemas: data sections become static objects that are merged into every
// loaded document.
#include <string>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/NodeClass.h"
#include "tests/schemaengine/schema/SchemaFixture.h"

using namespace enginetest;

namespace {

// Loads documents against schemas that carry data sections and looks at what the merge leaves
// behind. The fixture registers three schemas, and a document picks one through its include
// element or, in one test, through LoadSchema. The tests then find nodes by path and compare
// values, flags and messages. Between them they cover which side wins when text and static data
// name the same object, what a bad element or a refused value does to the rest, and when two
// static objects may share a name.
const char* kDataSchema = R"xml(<configSchema name="Data" version="1">
  <context>
    <child class="Service"/>
    <child class="Settings" instantiate="static"/>
  </context>
  <schema>
    <class name="Service" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <integer name="Port" instances="2" allowNull="1" max="65535"/>
    </class>
    <class name="Settings" singular="1"><integer name="Level" default="1"/></class>
  </schema>
  <data>
    <Service Name="http" Port="80" Port.1="8080" readOnly="1"/>
    <Service Name="ssh" Port="22"/>
  </data>
  <data includeIf="no"><Service Name="never"/></data>
</configSchema>)xml";

// The unknown element stands between two good ones, so finding b shows that reading went on after
// the failure.
const char* kBrokenData = R"xml(<configSchema name="Broken" version="1">
  <context><child class="Service"/></context>
  <schema>
    <class name="Service" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
    </class>
  </schema>
  <data><Service Name="a"/><Unknown/><Service Name="b"/></data>
</configSchema>)xml";

// Two pairs of classes, each pair under one virtual indexed base and so in one child slot. The
// page classes each declare their own "Name"; the shared classes inherit the base's.
const char* kSlotData = R"xml(<configSchema name="Slots" version="1">
  <context>
    <child class="Pages"/>
    <child class="Shared"/>
  </context>
  <schema>
    <class name="Pages" virtual="1" indexed="1"/>
    <class name="ALGPages" dnProperty="Name" extends="Pages">
      <string name="Name" restrictChars="identifier" maxLength="64" unique="class"/>
    </class>
    <class name="AuthPages" dnProperty="Name" extends="Pages">
      <string name="Name" restrictChars="identifier" maxLength="64" unique="class"/>
    </class>
    <class name="Shared" virtual="1" indexed="1">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
    </class>
    <class name="SharedA" dnProperty="Name" extends="Shared"/>
    <class name="SharedB" dnProperty="Name" extends="Shared"/>
  </schema>
  <data>
    <ALGPages Name="Default" readOnly="1"/>
    <AuthPages Name="Default" readOnly="1"/>
    <SharedA Name="Default"/>
    <SharedB Name="Default"/>
  </data>
</configSchema>)xml";

class StaticDataTest : public SchemaTest {
protected:
    // The schemas are registered before the document is made; all three are available to each
    // test.
    void SetUp() override {
        SchemaTest::SetUp();
        SetSchemas({{"Data", kDataSchema}, {"Broken", kBrokenData}, {"Slots", kSlotData}});
        document = new NodeSet();
    }
    // The document is let go before the base fixture tears down, the reverse of the order in
    // SetUp.
    void TearDown() override {
        document = nullptr;
        SchemaTest::TearDown();
    }
    bool Load(const std::string& xml) {
        RefPtr<NodeParser> parser = ReadDocument(xml);
        return document->LoadXml(parser);
    }
    // Instances count from zero: the attribute Port is instance 0 and Port.1 is instance 1. The
    // two markers keep a missing node apart from a node whose instance holds nothing, so a failed
    // comparison tells which it was.
    std::string Port(const char* path, int instance) {
        Node* node = document->FindNode(path).Get();
        if (node == nullptr) {
            return "<no node>";
        }
        RefPtr<Object> value = node->GetNodeProperty(S("Port"))->GetValueAt(instance);
        return value == nullptr ? "<none>" : Text(value->ToString());
    }

    RefPtr<NodeSet> document;
};

// The text names both static services with other ports than the schema's, ssh with 2222 against 22
// and http with 81 against 80, so each result shows which side won. The service "own" exists in
// the text only.
TEST_F(StaticDataTest, DataSectionsMergeIntoTheDocument) {
    ASSERT_TRUE(Load(R"(<configData><include schema="Data" version="1"/>
        <Service Name="ssh" Port="2222"/>
        <Service Name="http" Port="81"/>
        <Service Name="own" Port="1"/>
      </configData>)"))
        << Render(document->get_LastError());
    EXPECT_EQ(Port("ssh.Service", 0), "2222") << "a static object that is not read-only keeps the user's values";
    EXPECT_EQ(Port("http.Service", 0), "80") << "a read-only one overwrites them";
    EXPECT_EQ(Port("http.Service", 1), "8080") << "every instance";
    Node* http = document->FindNode("http.Service").Get();
    EXPECT_TRUE(http->HasFlag(kNodeReadOnly));
    EXPECT_TRUE(http->HasFlag(kNodeStatic));
    EXPECT_FALSE(document->FindNode("own.Service")->HasFlag(kNodeStatic));
    EXPECT_EQ(document->FindNode("never.Service"), nullptr) << "a section whose includeIf is false";
    // The text never mentions Settings, so the node can only come from the schema. Being singular
    // it has no name, and the class alone is its path.
    Node* settings = document->FindNode("Settings").Get();
    ASSERT_NE(settings, nullptr) << "a singular class with a static child entry gets one node";
    EXPECT_TRUE(settings->HasFlag(kNodeStatic));
}

TEST_F(StaticDataTest, UnknownElementsAreReportedAndTheOthersRead) {
    // Loading the schema first puts it at index 0 of the document's schemas, where it is fetched
    // below.
    ASSERT_NE(document->LoadSchema(S("Broken"), S("1")), nullptr);
    RefPtr<ArrayList> list = new ArrayList();
    RefPtr<Error> error;
    Schema* broken = document->get_Schemas()->get_Item(0);
    // ReadData is called directly to see its answer, its error and its list together: a false
    // result does not mean an empty list.
    EXPECT_FALSE(broken->ReadData(list, document, &error));
    EXPECT_EQ(Render(error),
              "Custom(In data section): Custom(Custom(Nodeclass \"Unknown\" not found).\r\n).\r\n");
    EXPECT_EQ(list->get_Count(), 2) << "a and b are still read";
}

// An object of the text that merges into a static one is the document's own: refused, it is
// disabled and reported like any other, and the load goes on.
TEST_F(StaticDataTest, ARefusedObjectThatIsAlsoStaticIsDisabledNotFatal) {
    // The port is above the maximum of 65535 that the schema sets, yet the load itself still
    // answers true.
    EXPECT_TRUE(Load(R"(<configData><include schema="Data" version="1"/><Service Name="ssh" Port="70000"/></configData>)"))
        << Render(document->get_LastError());
    Node* ssh = document->FindNode("ssh.Service").Get();
    ASSERT_NE(ssh, nullptr);
    EXPECT_TRUE(ssh->HasFlag(kNodeStatic));
    EXPECT_TRUE(ssh->HasFlag(kNodeDisabled));
    ErrorCollection* messages = document->get_LoadMessages();
    ASSERT_NE(messages, nullptr);
    ASSERT_EQ(messages->get_Count(), 1);
    // rfind with position 0 can match only at the start, so this tests the beginning of the
    // message and leaves the reason after it open.
    EXPECT_EQ(Render(messages->get_Item(0)).rfind("DisabledBecauseOfErrors(Service ssh)", 0), 0u)
        << Render(messages->get_Item(0));
}

// Names are unique per naming domain (the DN property definition), not per child slot: two
// classes that share a slot but each declare their own name property both keep a static object
// of one name, while two classes that inherit one name property can hold the name only once.
TEST_F(StaticDataTest, ClassesSharingASlotKeepOneNameApartUnlessTheyShareTheNameProperty) {
    // The one object in the text has a name of its own, so the collision tested below is between
    // static objects alone.
    ASSERT_TRUE(Load(R"(<configData><include schema="Slots" version="1"/>
        <SharedA Name="mine"/></configData>)"))
        << Render(document->get_LastError());
    EXPECT_NE(document->FindNode("Default.ALGPages"), nullptr);
    EXPECT_NE(document->FindNode("Default.AuthPages"), nullptr);
    // SharedA comes before SharedB in the data section, so it takes the name first.
    EXPECT_NE(document->FindNode("Default.SharedA"), nullptr);
    EXPECT_EQ(document->FindNode("Default.SharedB"), nullptr) << "one naming domain: the second is dropped";
    EXPECT_EQ(document->get_LoadMessages()->get_Count(), 0) << "a name collision of static data is silent";
    RefPtr<ErrorCollection> errors = document->GetErrors();
    // The message after the macro is evaluated only on failure, and then the list is neither null
    // nor empty, so taking item 0 is valid.
    EXPECT_TRUE(errors == nullptr || errors->get_Count() == 0) << Render(errors->get_Item(0));
}

}  // namespace
