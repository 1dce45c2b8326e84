// Uniqueness rules of property definitions: "class" across the whole document, "local" among
// the objects below one parent; empty values, deleted objects and edit copies.
#include <string>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "tests/schemaengine/nodes/DocumentFixture.h"
#include "tests/schemaengine/schema/SchemaFixture.h"

using namespace enginetest;

namespace {

// Checks that duplicate values are found where a uniqueness rule applies and accepted where it
// does not, both while a document loads and while a node is edited. UniquenessTest loads XML text,
// reads the load messages, and then uses EditAndCheck to try single values on a document that
// stays as it was. One test counts comparisons to hold the cost of loading to linear growth.
// LocalNameTest builds its nodes in code and asks the definition about names directly, because a
// colliding name could not be added at all.
const char* kUniqueSchema = R"xml(<configSchema name="Uniq" version="1">
  <context><child class="Zone"/></context>
  <schema>
    <class name="Zone" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <child class="Host"/>
      <child class="Group"/>
    </class>
    <class name="Group" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <child class="Host"/>
    </class>
    <class name="Host" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <string name="Addr" unique="class" allowNull="1"/>
      <string name="Tag" unique="local" allowNull="1"/>
      <string name="Key" password="1" unique="class" allowNull="1"/>
    </class>
  </schema>
</configSchema>)xml";

class UniquenessTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        SetSchemas({{"Uniq", kUniqueSchema}});
        document = new NodeSet();
    }
    void TearDown() override {
        document = nullptr;
        SchemaTest::TearDown();
    }
    bool Load(const std::string& body) {
        std::string xml = "<configData><include schema=\"Uniq\" version=\"1\"/>" + body + "</configData>";
        RefPtr<NodeParser> parser = ReadDocument(xml);
        return document->LoadXml(parser);
    }
    // Joins the messages in the order of the load, so a comparison with the result also fixes
    // their number and order.
    std::string Messages() {
        std::string text;
        ErrorCollection* messages = document->get_LoadMessages();
        for (int i = 0; i < messages->get_Count(); ++i) {
            text += Render(messages->get_Item(i));
        }
        return text;
    }
public:
    // A public way in for ComparisonsToLoad, which is a free function and cannot call the
    // protected Load.
    bool LoadForCount(const std::string& body) { return Load(body); }

protected:
    Node* Find(const char* path) { return document->FindNode(path).Get(); }
    // Edits one value of a host and answers the check of that property.
    std::string EditAndCheck(const char* path, const char* property, const char* value) {
        Node* node = Find(path);
        if (node == nullptr) {
            return "<no node> " + Render(document->get_LastError());
        }
        // The value goes into an edit that is always cancelled below, so one call leaves nothing
        // behind for the next.
        if (!node->BeginEdit()) {
            return "<no edit>";
        }
        NodeProperty* changed = node->GetNodeProperty(S(property));
        changed->SetValue(S(value));
        const bool ok = changed->Validate(true);
        // The error is turned into text before the cancel, while the edit it came from is still
        // open.
        std::string result = ok ? "ok" : Render(changed->get_Error());
        node->CancelEdit();
        return result;
    }

    RefPtr<NodeSet> document;
};

TEST_F(UniquenessTest, ClassRuleSpansTheDocumentAndLocalRuleOneParent) {
    ASSERT_TRUE(Load(R"(<Zone Name="z1"><Host Name="h1" Addr="a" Tag="t"/><Host Name="h2"/></Zone>
      <Zone Name="z2"><Host Name="h3" Addr="a" Tag="t"/><Host Name="h4"/><Host Name="h5" Tag="u"/>
        <Host Name="h6" Tag="u"/></Zone>)"))
        << Render(document->get_LastError());
    EXPECT_EQ(Messages(),
              "DisabledBecauseOfErrors(Host z2/h3): InProperty(Addr): NotUnique(a, Host z1/h1).\r\n"
              "DisabledBecauseOfErrors(Host z2/h6): InProperty(Tag): NotUnique(u, Host z2/h5).\r\n")
        << "the later duplicate is reported (the earlier value was checked before it was read); "
           "the same Tag under two zones is allowed; two hosts without Addr are not duplicates";
    // h1 is given the value it already has. Its own value is no conflict, so the node reported is
    // the other holder, h3.
    EXPECT_EQ(EditAndCheck("z1.Zone/h1.Host", "Addr", "a"), "NotUnique(a, Host z2/h3).\r\n")
        << "a disabled object still holds its value";
    EXPECT_FALSE(Find("z1.Zone/h2.Host")->HasFlag(kNodeDisabled));

    EXPECT_FALSE(Find("z2.Zone/h4.Host")->HasFlag(kNodeDisabled));
}

TEST_F(UniquenessTest, EditCopiesCountAndDeletedObjectsDoNot) {
    ASSERT_TRUE(Load(R"(<Zone Name="z1"><Host Name="h1" Addr="a" Key="secret"/></Zone>
      <Zone Name="z2"><Host Name="h2" Addr="b" Tag="t"/><Host Name="h3" Tag="s"/></Zone>)"))
        << Render(document->get_LastError());
    // The load must be clean, so that the refusals below come from the edits alone.
    ASSERT_EQ(Messages(), "");
    // The two hosts are in different zones, which the class rule ignores; the Tag check after it
    // needs two hosts of one zone.
    EXPECT_EQ(EditAndCheck("z2.Zone/h2.Host", "Addr", "a"), "NotUnique(a, Host z1/h1).\r\n");
    EXPECT_EQ(EditAndCheck("z2.Zone/h3.Host", "Tag", "t"), "NotUnique(t, Host z2/h2).\r\n");
    EXPECT_EQ(EditAndCheck("z2.Zone/h3.Host", "Key", "secret"), "NotUnique(********, Host z1/h1).\r\n")
        << "a password never reaches a message";

    Node* h1 = Find("z1.Zone/h1.Host");
    // This edit stays open on purpose while other hosts are checked. EditAndCheck must not be
    // called for h1 until it is cancelled, since that would cancel it too.
    ASSERT_TRUE(h1->BeginEdit());
    h1->GetNodeProperty(S("Addr"))->SetValue(S("c"));
    EXPECT_EQ(EditAndCheck("z2.Zone/h2.Host", "Addr", "a"), "ok") << "h1's value is its edit copy now";
    EXPECT_EQ(EditAndCheck("z2.Zone/h2.Host", "Addr", "c"), "NotUnique(c, Host z1/h1).\r\n");
    // The cancel gives h1 its "a" back. Without it the last check would pass because of the edit
    // and prove nothing about the deletion.
    h1->CancelEdit();

    RefPtr<Error> error;
    ASSERT_TRUE(h1->Delete(false, &error)) << Render(error);
    EXPECT_EQ(EditAndCheck("z2.Zone/h2.Host", "Addr", "a"), "ok") << "a deleted object holds no value";
}

// The rule is not symmetric: the search covers everything below the parent of the checked node.
// For "top" that is the zone, which includes the group; for "deep" it is the group alone.
TEST_F(UniquenessTest, LocalRuleCoversTheWholeSubtreeOfTheParent) {
    ASSERT_TRUE(Load(R"(<Zone Name="z1"><Host Name="top" Tag="t"/>
      <Group Name="g"><Host Name="deep" Tag="t"/></Group></Zone>)"))
        << Render(document->get_LastError());
    ASSERT_EQ(Messages(), "") << "the group's host is checked within the group only";
    EXPECT_EQ(EditAndCheck("z1.Zone/top.Host", "Tag", "t"), "NotUnique(t, Host z1/g/deep).\r\n")
        << "the walk starts at the zone and reaches into the group";
    EXPECT_EQ(EditAndCheck("z1.Zone/g.Group/deep.Host", "Tag", "t"), "ok")
        << "the nested host's walk starts at its group and does not see the top one";
}

// The comparisons that the uniqueness checks of one load make with other objects.
uint64_t ComparisonsToLoad(UniquenessTest* test, int hosts) {
    // All hosts go into one zone, so the local rule for Tag has to deal with the full number of
    // them as well. The tags all differ; only addresses repeat.
    std::string body = "<Zone Name=\"z\">";
    for (int i = 0; i < hosts; ++i) {
        const std::string n = std::to_string(i);
        // Every hundredth object repeats the address of the one before it.
        const std::string address = std::to_string(i % 100 == 1 ? i - 1 : i);
        body += "<Host Name=\"h" + n + "\" Addr=\"10.0." + address + "\" Tag=\"t" + n + "\"/>";
    }
    body += "</Zone>";
    // The counter is a running total that is not reset here, so the cost of this load is the
    // difference of two readings.
    const uint64_t before = NodeClassProperty::GetUniqueComparisonCount();
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(test->LoadForCount(body));
    return NodeClassProperty::GetUniqueComparisonCount() - before;
}

TEST_F(UniquenessTest, LoadingTwiceAsManyObjectsComparesAtMostTwiceAsOften) {
    const uint64_t small = ComparisonsToLoad(this, 2000);
    // Hosts 1, 101, 201 and so on up to 1901 repeat an address, which makes twenty.
    EXPECT_EQ(document->get_LoadMessages()->get_Count(), 20) << "the twenty repeated addresses";
    // Item 1 is the second message. Host 101 has remainder 1, so it gets the address of host 100.
    EXPECT_EQ(Render(document->get_LoadMessages()->get_Item(1)),
              "DisabledBecauseOfErrors(Host z/h101): InProperty(Addr): NotUnique(10.0.100, Host z/h100).\r\n");
    // A new document, so that the first load's objects cannot add comparisons or collisions to the
    // second.
    document = new NodeSet();
    const uint64_t large = ComparisonsToLoad(this, 4000);
    // Comparing every pair would take 1,999,000 comparisons for 2,000 objects and 7,998,000 for
    // 4,000, far above the limit of 3,998,200 that follows. The extra 200 leaves room for small
    // costs that do not double exactly.
    EXPECT_LE(large, 2 * small + 200) << small << " comparisons for 2,000 objects";
}

}  // namespace

namespace {

// "local" uniqueness of a DN: the name table of the parent, shared by the classes derived from
// the one that defines the name. A collision on adding is refused before any check, so the
// check is reached with a value that a node of a sibling class would take.
const char* kNamesSchema = R"xml(<configSchema name="Names" version="1">
  <context><child class="Zone"/></context>
  <schema>
    <class name="Zone" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <child class="Addr"/>
      <child class="Other"/>
    </class>
    <class name="Addr" virtual="1">
      <string name="Name" restrictChars="identifier" maxLength="64" unique="local"/>
    </class>
    <class name="Host" dnProperty="Name" extends="Addr"/>
    <class name="Net" dnProperty="Name" extends="Addr"/>
    <class name="Other" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
    </class>
  </schema>
</configSchema>)xml";

class LocalNameTest : public DocumentTest {
protected:
    LocalNameTest() : DocumentTest("Names", kNamesSchema) {}

    // The check of `text` as the name of `node`: "ok" or the rendered error.
    static std::string CheckName(Node* node, const char* text) {
        NodeProperty* name = node->GetNodeProperty(S("Name"));
        RefPtr<Error> error;
        // The property is passed along with the value, so the check knows whose name it is and can
        // accept a node's own. Nothing is stored, and the node keeps its name.
        const bool ok = name->get_Definition()->CheckValue(S(text), node->get_Document(), name, &error);
        return ok ? "ok" : Render(error);
    }
};

TEST_F(LocalNameTest, DerivedClassesShareTheParentsNameTable) {
    RefPtr<Node> z1 = Add(root, "Zone", "z1");
    RefPtr<Node> z2 = Add(root, "Zone", "z2");
    RefPtr<Node> host = Add(z1, "Host", "web");
    RefPtr<Node> net = Add(z1, "Net", "lan");
    // One Host and one Net are deleted, so that a Net can be checked against a deleted node of
    // another class and of its own.
    RefPtr<Node> gone = Add(z1, "Host", "old");
    RefPtr<Node> goneNet = Add(z1, "Net", "was");
    Add(z1, "Other", "misc");
    RefPtr<Node> far = Add(z2, "Net", "dmz");
    RefPtr<Error> error;
    ASSERT_TRUE(gone->Delete(false, &error)) << Render(error);
    ASSERT_TRUE(goneNet->Delete(false, &error)) << Render(error);

    // The node pointers are borrowed from the RefPtr variables above, which outlive the table and
    // keep the deleted nodes alive too.
    struct Case {
        Node* node;
        const char* value;
        std::string expected;
        const char* why;
    } cases[] = {
        {net, "web", "NotUnique(web, Host z1/web).\r\n", "a host's name under the same parent"},
        {host, "lan", "NotUnique(lan, Net z1/lan).\r\n", "and a net's"},
        {host, "web", "ok", "the node itself"},
        {net, "dmz", "ok", "a name under another parent"},
        {far, "web", "ok", "seen from the other parent"},
        {net, "misc", "ok", "a class with a name definition of its own"},
        {net, "old", "ok", "a deleted node of another class"},
        {net, "was", "NotUnique(was, Net z1/was).\r\n", "a deleted node of the same class still counts"},
        {net, "WEB", "ok", "names differ in letter case"},
    };
    // No case changes a name, so the cases do not depend on their order.
    for (const Case& c : cases) {
        EXPECT_EQ(CheckName(c.node, c.value), c.expected) << c.why;
    }
}

}  // namespace
