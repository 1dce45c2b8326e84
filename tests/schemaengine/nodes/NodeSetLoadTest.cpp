// Loading a configuration document: schemas named by the document, elements read with checks
// off, then references resolved, everything checked, objects with errors disabled with their
// dependants, and the values accepted.
#include <string>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/SchemaHelper.h"
#include "tests/schemaengine/schema/SchemaFixture.h"

using namespace enginetest;

namespace {

// The limits here drive the cases below: an MTU above 9000 is refused, an absent one becomes 1500,
// and Rule's Source is a reference without allowNull. Device is singular and has no dnProperty, so
// the tests find it by its class name alone, while an Iface or Rule is found as name.Class, such
// as lan.Iface.
const char* kLoadSchema = R"xml(<configSchema name="Gate" version="1.06.00">
  <context topLevel="Device">
    <child class="Device" maxOccurs="1"/>
    <child class="Iface"/>
    <child class="Rule"/>
  </context>
  <schema>
    <class name="Device" singular="1"><string name="Model" allowNull="1"/></class>
    <class name="Iface" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <integer name="MTU" max="9000" default="1500"/>
    </class>
    <class name="Rule" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <reference name="Source" class="Iface"/>
    </class>
  </schema>
</configSchema>)xml";

// A host whose whole-document rule refuses every document, reporting on the root.
int g_documentChecks = 0;

class RefusingDocumentHelper : public SchemaHelper {
public:
    bool ValidateDocument(NodeBase* root) override {
        // The count is a global because the helper is made through the factory and the test holds
        // no pointer to it.
        ++g_documentChecks;
        // The error goes on the root itself and not on a child, so the refusal gives the load no
        // single object to disable.
        root->SetErrors(ErrorCustom(S("document refused")));
        return false;
    }
};

RefPtr<SchemaHelper> MakeRefusingHelper(Object*, const String*, const String*) {
    return new RefusingDocumentHelper();
}

// Each test gets a fresh document with the Gate schema already registered. Tests that need other
// rules call SetSchemas again before loading.
class NodeSetLoadTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        SetSchemas({{"Gate", kLoadSchema}});
        document = new NodeSet();
    }
    void TearDown() override {
        // The document is released before the base fixture tears down, the reverse of the order in
        // SetUp.
        document = nullptr;
        SchemaTest::TearDown();
    }
    // The result only says whether the load as a whole went through. A true result can still leave
    // disabled objects behind, so tests also read Messages() for what was refused and
    // get_LastError() for why a load failed.
    bool Load(const std::string& xml) {
        RefPtr<NodeParser> parser = ReadDocument(xml);
        return document->LoadXml(parser);
    }
    // The pointer returned does not own the node: the temporary reference ends with this
    // statement, so the node must be kept alive by the document. Don't use it after document is
    // replaced.
    Node* Find(const char* path) { return document->FindNode(path).Get(); }
    // Joins the load messages in the order they were recorded, so comparing the text checks their
    // order as well as their content.
    std::string Messages() {
        std::string text;
        ErrorCollection* messages = document->get_LoadMessages();
        for (int i = 0; i < messages->get_Count(); ++i) {
            text += Render(messages->get_Item(i));
        }
        return text;
    }

    RefPtr<NodeSet> document;
};

TEST_F(NodeSetLoadTest, LoadsChecksDisablesAndAccepts) {
    // The attributes of the top element, apart from SchemaVersion, are values of the Device, which
    // is how Model arrives there. The load succeeds although wan breaks the MTU limit (99999 >
    // 9000) and Bogus has no class: such faults cost single objects, not the document.
    ASSERT_TRUE(Load(R"(<Gate SchemaVersion="1.06.00" Model="W100">
  <Iface Name="lan" MTU="1400"/>
  <Iface Name="wan" MTU="99999"/>
  <Rule Name="r1" Source="lan"/>
  <Rule Name="r2" Source="wan"/>
  <Bogus/>
</Gate>)")) << Render(document->get_LastError());
    EXPECT_EQ(document->get_LastError(), nullptr);
    Node* device = Find("Device");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Text(device->GetNodeProperty(S("Model"))->GetValue()->ToString()), "W100");
    Node* lan = Find("lan.Iface");
    Node* wan = Find("wan.Iface");
    Node* r1 = Find("r1.Rule");
    Node* r2 = Find("r2.Rule");
    // These are fatal checks because the pointers are dereferenced below.
    ASSERT_NE(lan, nullptr);
    ASSERT_NE(wan, nullptr);
    ASSERT_NE(r1, nullptr);
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(r1->GetNodeProperty(S("Source"))->GetValue().Get(), lan) << "resolved";
    EXPECT_EQ(lan->get_State(), kStateUnchanged) << "accepted";
    EXPECT_TRUE(wan->HasFlag(kNodeDisabled));
    EXPECT_TRUE(r2->HasFlag(kNodeDisabled)) << "its dependant goes with it";
    EXPECT_FALSE(r1->HasFlag(kNodeDisabled));
    // Bogus is reported first, as it is met while reading, and sits on the sixth line of the text.
    // The disabling follows once everything has been checked. r2 has no entry of its own: it
    // appears under wan, whose disabling caused it.
    EXPECT_EQ(Messages(),
              "Line(6): NoNodeClass(Bogus).\r\n"
              "DisabledBecauseOfErrors(Iface wan):\r\n"
              "  InProperty(MTU): MustBeLesserThanOrEqual(99999, 9000).\r\n"
              "  Custom(Disabling depending objects): ReferenceTargetDisabled(Rule r2).\r\n");
}

// A reference that names nothing is reported by its text, whether or not a default takes its
// place afterwards.
TEST_F(NodeSetLoadTest, AnUnresolvedReferenceIsReportedByItsText) {
    SetSchemas({{"Via", R"xml(<configSchema name="Via" version="1">
  <context><child class="Iface"/><child class="Route"/></context>
  <schema>
    <class name="Iface" dnProperty="Name"><string name="Name" restrictChars="identifier" maxLength="64"/></class>
    <class name="Route" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <reference name="Via" class="Iface" default="lan"/>
      <reference name="Gateway" class="Iface" allowNull="1"/>
    </class>
  </schema>
</configSchema>)xml"}});
    // The schema is named by an include here, not by the top element. Via has lan as its default
    // and Gateway may be null, so r1 and r2 could each end up with an acceptable value, yet both
    // must be disabled for the text nosuch.
    ASSERT_TRUE(Load(R"(<configData><include schema="Via" version="1"/>
  <Iface Name="lan"/>
  <Route Name="r1" Via="nosuch"/>
  <Route Name="r2" Gateway="nosuch"/>
</configData>)")) << Render(document->get_LastError());
    // An object with a single error is rendered on one line, unlike wan in the first test, whose
    // two errors make an indented block.
    EXPECT_EQ(Messages(),
              "DisabledBecauseOfErrors(Route r1): InProperty(Via): InvalidPath(nosuch).\r\n"
              "DisabledBecauseOfErrors(Route r2): InProperty(Gateway): InvalidPath(nosuch).\r\n");
}

// A host helper that edits an interface once its load's check has passed, as the gateway's
// interface helper sets an Ethernet's broadcast: the edit checks every referrer again.
class EditingIfaceHelper : public NodeClassHelper {
public:
    void OnChanged(Node* node) override {
        // The test on 1500, the schema's default, picks an interface loaded without an MTU and
        // also ends the recursion: should EndEdit bring another OnChanged, the value is 1400 by
        // then and nothing more is edited.
        if (Text(node->GetValueAtByName("MTU", 2, 0)->ToString()) == "1500" && node->BeginEdit()) {
            node->SetValueAtByName("MTU", 0, S("1400"));
            node->EndEdit();
        }
    }
};

class EditingSchemaHelper : public SchemaHelper {
public:
    RefPtr<NodeClassHelper> CreateClassHelper(NodeClass* nodeClass) override {
        // Only Iface gets a class helper. Rule and Neighbour get null, so any recheck of them
        // comes from the edit of an interface they name.
        return Text(nodeClass->ToString()) == "Iface" ? RefPtr<NodeClassHelper>(new EditingIfaceHelper()) : nullptr;
    }
};

RefPtr<SchemaHelper> MakeEditingHelper(Object*, const String*, const String*) { return new EditingSchemaHelper(); }

// A reference whose text names nothing stays refused by that text when its owner is checked
// again: the none (or the shorter list) left in its place passes a nullable reference's check,
// and the recheck an edit of another object the owner names runs had cleared the error, so the
// rule went through with an interface the document lacks. An object named by such a reference,
// whose none its name check refuses without a cause, is named by the text too.
TEST_F(NodeSetLoadTest, AReferenceThatNamedNothingStaysRefusedWhenItsOwnerIsCheckedAgain) {
    SetSchemas({{"Edit", R"xml(<configSchema name="Edit" version="1">
  <context><child class="Iface"/><child class="Rule"/><child class="Neighbour"/></context>
  <schema>
    <class name="Iface" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <integer name="MTU" max="9000" default="1500"/>
    </class>
    <class name="Rule" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <reference name="Source" class="Iface" allowNull="1"/>
      <reference name="Destination" class="Iface" allowNull="1"/>
      <reference name="Relays" class="Iface" minOccurs="0" maxOccurs="9" allowNull="1"/>
    </class>
    <class name="Neighbour" dnProperty="Iface">
      <reference name="Iface" class="Iface" allowNull="1"/>
    </class>
  </schema>
</configSchema>)xml"}});
    // The factory is shared by the whole process, so it is saved here and put back right after the
    // load. The result is kept in a variable because a failing ASSERT_TRUE leaves the test at once
    // and would skip the restore.
    const SchemaHelperFactory before = NodeEngine::GetSchemaHelperFactory();
    NodeEngine::SetSchemaHelperFactory(&MakeEditingHelper);
    // Lan has no MTU, so it loads with 1500 and the helper edits it. r1 names lan as Destination
    // and r2 names it in Relays, so both are checked again with the unresolved text already gone
    // from their values. r3 names only lan and shows that the recheck alone disables nothing.
    const bool loaded = Load(R"(<configData><include schema="Edit" version="1"/>
  <Iface Name="lan"/>
  <Rule Name="r1" Source="nosuch" Destination="lan"/>
  <Rule Name="r2" Source="lan" Relays="lan, nosuch"/>
  <Rule Name="r3" Source="lan" Destination="lan"/>
  <Neighbour Iface="nowhere"/>
</configData>)");
    NodeEngine::SetSchemaHelperFactory(before);
    ASSERT_TRUE(loaded) << Render(document->get_LastError());
    EXPECT_EQ(Text(Find("lan.Iface")->GetValueAtByName("MTU", 2, 0)->ToString()), "1400") << "the helper's edit ran";
    EXPECT_FALSE(Find("r3.Rule")->HasFlag(kNodeDisabled));
    // For r2 the error sits inside the collection, since only one of the two entries in "lan,
    // nosuch" failed. Neighbour takes its name from the reference itself, so the message can only
    // call it nowhere by using the text.
    EXPECT_EQ(Messages(),
              "DisabledBecauseOfErrors(Rule r1): InProperty(Source): InvalidPath(nosuch).\r\n"
              "DisabledBecauseOfErrors(Rule r2): InProperty(Relays): InCollection(): InvalidPath(nosuch).\r\n"
              "DisabledBecauseOfErrors(Neighbour nowhere): InProperty(Iface): InvalidPath(nowhere).\r\n");
}

TEST_F(NodeSetLoadTest, OnlyTheDocumentRuleFailing) {
    // The counter outlives a test, so it is reset before the load.
    g_documentChecks = 0;
    const SchemaHelperFactory before = NodeEngine::GetSchemaHelperFactory();
    NodeEngine::SetSchemaHelperFactory(&MakeRefusingHelper);
    const bool loaded = Load(R"(<Gate SchemaVersion="1.06.00"><Iface Name="lan"/></Gate>)");
    NodeEngine::SetSchemaHelperFactory(before);
    // Shows that the refusal came from the helper. The check asks for at least one call and does
    // not fix how many a load makes.
    EXPECT_GT(g_documentChecks, 0);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(document->get_LastError(), nullptr) << "nothing could be disabled, and no error is named";
    EXPECT_EQ(Messages(), "");
    EXPECT_FALSE(Find("lan.Iface")->HasFlag(kNodeDisabled));
}

TEST_F(NodeSetLoadTest, FailedLoads) {
    // With no include and no schema named by the top element, the load has nothing to read
    // against.
    EXPECT_FALSE(Load("<configData/>"));
    EXPECT_EQ(Render(document->get_LastError()), "Custom(No schema was loaded).\r\n");

    // Each failing case starts with a new document so that no errors or messages carry over from
    // the one before.
    document = new NodeSet();
    EXPECT_FALSE(Load("<Unknown/>"));
    EXPECT_EQ(Render(document->get_LastError()),
              "Custom(Unable to find XML for schema Unknown.1.00.00).\r\n")
        << "a top element without SchemaVersion asks for 1.00.00";

    document = new NodeSet();
    // The first include has an unknown attribute and yields one message. The second is well formed
    // and names the schema the load needs to go on.
    std::string many = "<configData><include schema=\"Gate\" version=\"1.06.00\" x=\"1\"/>"
                       "<include schema=\"Gate\" version=\"1.06.00\"/>";
    for (int i = 0; i < 51; ++i) {
        many += "<Bogus/>";
    }
    many += "</configData>";
    EXPECT_FALSE(Load(many));
    EXPECT_EQ(Render(document->get_LastError()), "Custom(Warning limit exceeded, aborting...).\r\n");
    EXPECT_EQ(Render(document->get_LoadMessages()->get_Item(0)),
              "UnknownXmlAttrInElem(x, include).\r\n")
        << "a bad include is a message and the load goes on";
    // One message comes from the include and 50 from Bogus elements, so the load stops at the 50th
    // of the 51.
    EXPECT_EQ(document->get_LoadMessages()->get_Count(), 51) << "the 51st message ends the load";
}

// Reference texts name the same path when their parts' names (before a part's first '.')
// match; a part of the first text with two dots compares the whole texts.
TEST(PathsEqualTest, NamesOfEveryPartDecide) {
    // The order of the two texts matters, because only dots in the first one switch to comparing
    // whole texts.
    struct Case {
        const char* first;
        const char* second;
        bool equal;
    };
    // For "a.X/b" and "a/b.Y" the names are a and b on both sides, so they match. "a/b/" has an
    // extra empty part and differs from "a/b". "a.X.Y/b" has two dots in its first part, so the
    // whole texts are compared and "a/b" fails, while "a/b" against "a/b.Y.Z" passes because the
    // dots are in the second text. In "a/2(r.1).Route" the dot inside the parentheses counts too,
    // making two.
    const Case cases[] = {
        {"a.X/b", "a/b.Y", true},
        {"a/b", "a/c", false},
        {"a", "a/b", false},
        {"a/b", "a/b/", false},
        {"", "", true},
        {"", "/", false},
        {"/", "/", true},
        {"a.", "a", true},
        {".X", ".Y", true},
        {"A", "a", false},
        {"ab.X", "a.X", false},
        {"a.X.Y/b", "a/b", false},
        {"a.X.Y/b", "a.X.Y/b", true},
        {"a/b", "a/b.Y.Z", true},
        {"a/2(r1).Route", "a/2(r1)", true},
        {"a/2(r.1).Route", "a/2(r.1)", false},
        {"a/b.X", "a/b.Y.Z", true},
        {"a/b.X.Y", "a/b.X.Y", true},
        {"x/a.X.Y", "y/a.X.Y", false},
    };
    for (const Case& c : cases) {
        // A failing row does not stop the loop, so both texts are printed to tell which row it
        // was.
        EXPECT_EQ(NodeSet::PathsEqual(S(c.first), S(c.second)), c.equal)
            << c.first << " | " << c.second;
    }
    // Null is accepted on either side: two nulls are equal, and a null differs from a text.
    EXPECT_TRUE(NodeSet::PathsEqual(nullptr, nullptr));
    EXPECT_FALSE(NodeSet::PathsEqual(S("a"), nullptr));
}

}  // namespace
