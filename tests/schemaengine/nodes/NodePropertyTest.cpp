// Nodes and their properties: construction, the three versions of a value and the edit cycle,
// write protection, checks, reference bookkeeping (referrers, resolution, dropping) and
// circular references.
#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodePropertyValueCollection.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/ResParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/IndexableHashtable.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassPropertyRef.h"
#include "schemaengine/schema/SchemaHelper.h"
#include "tests/schemaengine/nodes/ShippedMessages.h"
#include "tests/schemaengine/schema/SchemaFixture.h"

using namespace enginetest;

namespace {

// A class helper that selects instance 1 and supplies dynamic values.
class SelectingHelper : public NodeClassHelper {
public:
    int32_t GetInstanceIndex(NodeSet*, NodeClassProperty*) override { return 1; }
    // Live, the one dynamic property of the schema, reads this text while the helper is set and
    // null once it is removed.
    RefPtr<Object> GetDynamicValue(NodeProperty*) override { return String::New("computed"); }
};

// A node that records the DN hook.
class HookNode : public Node {
public:
    explicit HookNode(NodeClass* nodeClass) : Node(nodeClass) {}
    // Each call is kept as "old>new", so a change from version 2 to version 1 reads "2>1".
    void OnDNChanged(uint32_t oldVersion, uint32_t newVersion) override {
        calls.push_back(std::to_string(oldVersion) + ">" + std::to_string(newVersion));
    }
    std::vector<std::string> calls;
};

// These are plain pointers that Make fills in; the fixture's holders own the nodes. The table has
// to be global because the resolver is a plain function that receives no fixture.
std::map<std::string, Node*> g_targets;

// Lookup is by exact text and ignores both the class and the document. A text that is not in the
// table gives null, which the property reports as InvalidPath.
RefPtr<Node> ResolveFromTable(const NodeClassPropertyRef*, const String* text, NodeSet*) {
    auto found = g_targets.find(Text(text));
    return found != g_targets.end() ? RefPtr<Node>(found->second) : nullptr;
}

// MTU is the switch for most conditions: its default of 1500 leaves "MTU > 2000" false, and 3000
// makes it true. Mode and Plain differ only in defaultDisabled. Item refers to itself and can
// therefore form cycles, while Plainer has no references and cannot.
const char* kNodeSchema = R"xml(<configSchema name="Nodes" version="1">
  <schema>
    <class name="Item" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <integer name="MTU" default="1500" max="9000"/>
      <integer name="Pair" instances="2" allowNull="1"/>
      <string name="Mode" allowNull="1" enabledIf="MTU > 2000" defaultDisabled="off"/>
      <string name="Plain" allowNull="1" enabledIf="MTU > 2000"/>
      <string name="Tags" maxOccurs="9" minOccurs="0" allowNull="1"/>
      <string name="Live" dynamic="1"/>
      <reference name="Peers" class="Item" maxOccurs="9" minOccurs="0" allowNull="1"/>
      <reference name="Next" class="Item" allowNull="1"/>
      <reference name="Loose" class="Item" allowNull="1" allowCircularReference="1"/>
      <reference name="Far" class="Plainer" allowNull="1"/>
      <reference name="CondPeers" class="Item" maxOccurs="9" minOccurs="0" allowNull="1"
                 enabledIf="MTU > 2000"/>
      <reference name="Ports" class="Item" instances="2" validateCurInstOnly="1" allowNull="1"/>
      <reference name="Gated" class="Item" allowNull="1" enabledIf="MTU > 2000"/>
      <reference name="SelfGated" class="Item" allowNull="1" enabledIf="SelfGated != NULL"/>
    </class>
    <class name="Plainer" singular="1"><string name="Text" allowNull="1"/></class>
    <class name="Row" indexed="1"><string name="Text" allowNull="1"/></class>
    <class name="Abstract" virtual="1"/>
  </schema>
</configSchema>)xml";

class NodePropertyTest : public SchemaTest {
protected:
    // The resolver is static and outlives a test, so it is installed here and removed in TearDown.
    // item is a plain pointer into schema and is valid only as long as schema is.
    void SetUp() override {
        SchemaTest::SetUp();
        g_targets.clear();
        NodeClassPropertyRef::SetResolver(&ResolveFromTable);
        SetSchemas({{"Nodes", kNodeSchema}});
        schema = Load("Nodes", "");
        ASSERT_NE(schema, nullptr) << LastError();
        item = schema->FindClass(S("Item"), false);
        document = new NodeSet();
    }
    void TearDown() override {
        // References hold nodes and nodes hold their referrers: let go of both first.
        for (Node* node : made) {
            for (int i = 0; i < node->get_PropertyCount(); ++i) {
                node->GetNodePropertyAt(i)->UnresolveReferences();
            }
        }
        // made holds plain pointers into holders, so it is emptied before the nodes can be freed.
        made.clear();
        holders.clear();
        item->set_ClassHelper(nullptr);
        NodeClassPropertyRef::SetResolver(nullptr);
        g_targets.clear();
        document = nullptr;
        schema = nullptr;
        SchemaTest::TearDown();
    }

    // A named item of the test document, in edit.
    Node* Make(const char* name) {
        // The node comes back with an edit open, so a test can write to it at once and must call
        // EndEdit to commit. It is never added to a tree, so the document is set by hand. A second
        // node of the same name takes over the table entry, while holders keeps both alive.
        RefPtr<Node> node = Node::CreateWithName(S(name), item);
        EXPECT_NE(node, nullptr) << name;
        node->set_Document(document);
        node->set_State(kStateAdded);
        holders.push_back(node);
        made.push_back(node);
        g_targets[name] = node;
        return node;
    }
    static NodeProperty* P(Node* node, const char* name) {
        NodeProperty* property = node->GetNodeProperty(S(name));
        EXPECT_NE(property, nullptr) << name;
        return property;
    }
    static std::string Value(const RefPtr<Object>& value) {
        if (value == nullptr) {
            return "<none>";
        }
        if (value.Get() == DBNull::Value) {
            return "<null>";
        }
        return Text(value->ToString());
    }

    RefPtr<Schema> schema;
    NodeClass* item = nullptr;
    RefPtr<NodeSet> document;
    std::vector<RefPtr<Node>> holders;
    std::vector<Node*> made;
};

TEST_F(NodePropertyTest, ConstructionAndPropertyAccess) {
    EXPECT_EQ(Node::Create(item), nullptr) << "a DN class is made by name";
    EXPECT_EQ(Node::Create(schema->FindClass(S("Abstract"), false)), nullptr);
    NodeClass* row = schema->FindClass(S("Row"), false);
    // For an indexed class the name is the position, so "12" gives position 12 and "12x", which is
    // not a whole number, gives no node.
    RefPtr<Node> twelve = Node::CreateWithName(S("12"), row);
    ASSERT_NE(twelve, nullptr);
    EXPECT_EQ(twelve->get_Position(), 12);
    EXPECT_EQ(Node::CreateWithName(S("12x"), row), nullptr);
    EXPECT_EQ(Node::CreateWithName(S(""), item), nullptr);
    EXPECT_NE(Node::Create(schema->FindClass(S("Plainer"), false)), nullptr);

    Node* lan = Make("lan");
    EXPECT_EQ(lan->get_State(), kStateAdded);
    EXPECT_EQ(lan->get_PropertyCount(), item->get_PropertyCount());
    EXPECT_EQ(P(lan, "name"), lan->GetNodePropertyAt(0)) << "names ignore case; DN first";
    EXPECT_EQ(lan->GetDNNodeProperty(), lan->GetNodePropertyAt(0));
    EXPECT_EQ(Value(lan->GetPropertyValue(S("Name"), 0)), "lan");
    EXPECT_EQ(Value(lan->GetPropertyValue(S("MTU"), 0)), "1500");
    EXPECT_EQ(lan->GetNodeProperty(S("Nothing")), nullptr);
    NodeProperty* found = nullptr;
    EXPECT_TRUE(lan->TryGetNodeProperty(S("mtu"), &found));
    EXPECT_EQ(found, P(lan, "MTU"));
    // Closes the edit that Make left open; the checks below depend on there being none.
    EXPECT_TRUE(lan->EndEdit());
    // Versions go by number: 1 is the accepted value, 2 the committed one and 4 the edit copy,
    // which can be read here only during an edit.
    EXPECT_EQ(lan->GetPropertyValue(S("MTU"), 4), nullptr) << "no edit copy outside an edit";
    EXPECT_EQ(Value(lan->GetPropertyValue(S("MTU"), 2)), "1500");
    EXPECT_FALSE(lan->SetPropertyValue(S("MTU"), 0, S("9000"))) << "not in edit";
    EXPECT_FALSE(lan->SetPropertyValue(S("Nothing"), 0, S("1")));
    EXPECT_EQ(Render(ErrorInProperty(P(lan, "MTU"))), "InProperty(MTU).\r\n");
}

TEST_F(NodePropertyTest, InstancesFollowTheClassHelpersChoice) {
    RefPtr<SelectingHelper> helper = new SelectingHelper();
    item->set_ClassHelper(helper);
    Node* lan = Make("lan");
    NodeProperty* pair = P(lan, "Pair");
    // Without an index the write goes to the instance the helper selects, which is 1, so instance
    // 0 keeps its null.
    EXPECT_TRUE(pair->SetValue(S("7")));
    EXPECT_EQ(Value(pair->GetValue()), "7");
    EXPECT_EQ(Value(pair->GetValueAt(1)), "7");
    EXPECT_EQ(Value(pair->GetValueAt(0)), "<null>") << "instance 0 untouched";
    // With instances="2" the valid indexes are 0 and 1. Reads outside that range give null and
    // writes give false. Version 3 is refused too, as it is none of 1, 2 and 4.
    EXPECT_EQ(pair->GetValueAt(5), nullptr);
    EXPECT_EQ(pair->GetValueAt(-2), nullptr);
    EXPECT_FALSE(pair->SetValueAt(2, S("1")));
    EXPECT_EQ(pair->GetValueAtVersion(0, 3), nullptr);
    EXPECT_TRUE(lan->EndEdit());
    EXPECT_TRUE(lan->BeginEdit());
    EXPECT_NE(pair->GetValueOfVersion(2).Get(), nullptr);
    // The edit works on its own list of instances. If it shared the committed one, this write
    // would turn the committed 7 into 8 and CancelEdit would have nothing to go back to.
    EXPECT_TRUE(pair->SetValue(S("8")));
    EXPECT_EQ(Value(pair->GetValueOfVersion(2)), "7") << "the committed list is another list";
    EXPECT_EQ(Value(pair->GetValueOfVersion(4)), "8");

    NodeProperty* live = P(lan, "Live");
    EXPECT_EQ(Value(live->GetValue()), "computed");
    EXPECT_FALSE(live->SetValue(S("x"))) << "a dynamic property takes no writes";
    item->set_ClassHelper(nullptr);
    EXPECT_EQ(Value(live->GetValue()), "<null>");
}

TEST_F(NodePropertyTest, WritesAreProtectedAndEqualWritesChangeNothing) {
    Node* lan = Make("lan");
    NodeProperty* mtu = P(lan, "MTU");
    EXPECT_TRUE(lan->EndEdit());
    EXPECT_FALSE(mtu->HasFlag(kPropertyModified));
    EXPECT_TRUE(lan->BeginEdit());
    // The text is converted to an integer before it is compared, so "1500" equals the default
    // already stored and the modified flag stays clear.
    EXPECT_TRUE(mtu->SetValue(S("1500")));
    EXPECT_FALSE(mtu->HasFlag(kPropertyModified)) << "an equal value is no change";
    EXPECT_TRUE(mtu->SetValue(S("9000")));
    EXPECT_TRUE(mtu->HasFlag(kPropertyModified));
    EXPECT_TRUE(mtu->SetValue(S("9000")));
    EXPECT_TRUE(mtu->HasFlag(kPropertyModified));
    EXPECT_FALSE(mtu->SetValue(S("x")));
    EXPECT_EQ(Render(mtu->get_Error()), "InvalidValueInteger(x).\r\n");
    EXPECT_TRUE(mtu->SetValue(S("100")));
    EXPECT_EQ(mtu->get_Error(), nullptr) << "an accepted write clears the error";

    // An excluded property refuses writes unless its node is being read in. Each flag below is
    // cleared again before the next is set, so that each refusal has a single cause.
    mtu->SetExcluded(true);
    EXPECT_FALSE(mtu->SetValue(S("200")));
    lan->SetFlag(kNodeReading, true);
    EXPECT_TRUE(mtu->SetValue(S("200"))) << "the reader may write it";
    lan->SetFlag(kNodeReading, false);
    mtu->SetExcluded(false);
    lan->SetFlag(kNodeReadOnly, true);
    EXPECT_FALSE(mtu->SetValue(S("300")));
    lan->SetFlag(kNodeReadOnly, false);
    lan->SetFlag(kNodeDisabled, true);
    EXPECT_FALSE(mtu->SetValue(S("300")));
    lan->SetFlag(kNodeDisabled, false);
    // A null pointer is not a way to write null and is refused; DBNull::Value is the object that
    // stands for it.
    EXPECT_FALSE(mtu->SetValue(nullptr));
    EXPECT_FALSE(mtu->SetValue(Boolean::True)) << "a value of another type";
    EXPECT_EQ(Render(mtu->get_Error()), "PropertyBadDataType().\r\n");

    NodeProperty* tags = P(lan, "Tags");
    // A list property turns DBNull into an empty collection, so callers get a list with a count of
    // 0.
    EXPECT_TRUE(tags->SetValue(DBNull::Value));
    auto* list = NodePropertyValueCollection::Cast(tags->GetValue());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->get_Count(), 0);
    // The text is split into a collection, and what the property stores is frozen.
    EXPECT_TRUE(tags->SetValue(S("a, b")));
    EXPECT_TRUE(NodePropertyValueCollection::Cast(tags->GetValue())->get_Frozen());
}

TEST_F(NodePropertyTest, ValidationFollowsEnabledIfAndTheEditCycle) {
    Node* lan = Make("lan");
    NodeProperty* mode = P(lan, "Mode");
    NodeProperty* plain = P(lan, "Plain");
    NodeProperty* mtu = P(lan, "MTU");
    EXPECT_TRUE(mode->SetValue(S("fast")));
    EXPECT_TRUE(plain->SetValue(S("kept")));
    // MTU is 1500, so "MTU > 2000" is false and both properties are disabled. Validate then
    // succeeds and clears the enabled flag. Mode reads as its defaultDisabled, "off", but the
    // stored "fast" is kept and shows again once MTU is 3000.
    EXPECT_TRUE(mode->Validate(false)) << "not enabled: no error";
    EXPECT_TRUE(plain->Validate(false));
    EXPECT_FALSE(mode->HasFlag(kPropertyEnabled));
    EXPECT_EQ(Value(mode->GetValue()), "off") << "the value of a disabled property";
    EXPECT_EQ(Value(plain->GetValue()), "kept") << "no defaultDisabled: the stored value";
    EXPECT_TRUE(mtu->SetValue(S("3000")));
    // The condition is evaluated again here: after MTU changes, Mode is validated before its flag
    // and value are read.
    EXPECT_TRUE(mode->Validate(false));
    EXPECT_TRUE(mode->HasFlag(kPropertyEnabled));
    EXPECT_EQ(Value(mode->GetValue()), "fast");

    ASSERT_TRUE(lan->EndEdit());
    ASSERT_TRUE(lan->BeginEdit());
    // The result of this write is not checked, because the verdict comes from Validate: 9500 is
    // above the maximum of 9000.
    mtu->SetValueAt(0, new Int32(9500));
    EXPECT_FALSE(mtu->Validate(false));
    EXPECT_EQ(Render(mtu->get_Error()), "MustBeLesserThanOrEqual(9500, 9000).\r\n");
    EXPECT_FALSE(lan->EndEdit()) << "an error blocks the commit";
    EXPECT_TRUE(lan->CancelEdit());
    // Once the edit is cancelled the committed 3000 is back, yet an unforced check outside an edit
    // answers false and leaves the old error standing. Forcing it checks 3000 against 9000 and
    // passes. A deleted node fails even when forced.
    EXPECT_FALSE(mtu->Validate(false)) << "outside an edit without force";
    EXPECT_NE(mtu->get_Error(), nullptr) << "the error is kept";
    EXPECT_TRUE(mtu->Validate(true));
    lan->set_State(kStateDeleted);
    EXPECT_FALSE(mtu->Validate(true));
}

TEST_F(NodePropertyTest, ReferenceListsResolveAndDropWhatTheyCannot) {
    Node* owner = Make("owner");
    Node* a = Make("a");
    Node* c = Make("c");
    // With checks on, the write would try to resolve the names itself. Turning them off stores the
    // text as it is, so that ResolveReferences is what meets the unknown b.
    document->set_ChecksEnabled(false);
    NodeProperty* peers = P(owner, "Peers");
    ASSERT_TRUE(peers->SetValue(S("a, b, c")));
    document->set_ChecksEnabled(true);
    // No node b was made. The call reports it and returns false, but still resolves the others: a
    // and c move together into slots 0 and 1, and each gets the property as a referrer.
    EXPECT_FALSE(peers->ResolveReferences());
    EXPECT_EQ(Render(peers->get_Error()), "InCollection(): InvalidPath(b).\r\n");
    auto* list = NodePropertyValueCollection::Cast(peers->GetValue());
    ASSERT_EQ(list->get_Count(), 2);
    EXPECT_EQ(list->get_Item(0), a);
    EXPECT_EQ(list->get_Item(1), c);
    EXPECT_TRUE(a->HasReferrer(peers));
    EXPECT_TRUE(c->HasReferrer(peers));

    // Not enabled: the same list, no error.
    NodeProperty* conditional = P(owner, "CondPeers");
    document->set_ChecksEnabled(false);
    // MTU is still 1500 here, so CondPeers is disabled. The name b is dropped all the same,
    // leaving two entries, but without an error.
    ASSERT_TRUE(conditional->SetValue(S("a, b, c")));
    document->set_ChecksEnabled(true);
    EXPECT_TRUE(conditional->ResolveReferences());
    EXPECT_EQ(conditional->get_Error(), nullptr);
    EXPECT_EQ(NodePropertyValueCollection::Cast(conditional->GetValue())->get_Count(), 2);
}

// A text that names nothing is refused only while the reference is enabled. Its condition
// answers for the values as they were before resolving: one that reads the reference itself
// sees the text, not the none the failed resolution leaves.
TEST_F(NodePropertyTest, AnUnresolvedTextIsRefusedWhileItsConditionHolds) {
    struct Case {
        const char* property;
        const char* mtu;
        const char* error;
    };
    // Gated is off at 1500 and on at 3000, which decides whether the error appears. SelfGated does
    // not depend on MTU: its value is the text "nowhere" when the condition is read, so "SelfGated
    // != NULL" holds and the error is reported.
    const Case cases[] = {
        {"Gated", "1500", "<none>"},
        {"Gated", "3000", "InvalidPath(nowhere).\r\n"},
        {"SelfGated", "1500", "InvalidPath(nowhere).\r\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.property) + " at MTU " + test.mtu);
        // Each case gets an owner with a name of its own, such as ownerGated1500, so no state
        // carries over between cases.
        Node* owner = Make((std::string("owner") + test.property + test.mtu).c_str());
        document->set_ChecksEnabled(false);
        ASSERT_TRUE(P(owner, "MTU")->SetValue(S(test.mtu)));
        NodeProperty* reference = P(owner, test.property);
        ASSERT_TRUE(reference->SetValue(S("nowhere")));
        document->set_ChecksEnabled(true);
        const bool resolved = reference->ResolveReferences();
        EXPECT_EQ(resolved, reference->get_Error() == nullptr);
        EXPECT_EQ(Render(reference->get_Error()), test.error);
        // The text is replaced by null in each of the three cases, also where no error is
        // reported.
        EXPECT_EQ(Value(reference->GetValue()), "<null>");
    }
}

// Of a reference that validates its selected instance only, the other instance keeps its text
// through resolving, checking and rechecking: it names an object of the other selection.
TEST_F(NodePropertyTest, AnInstanceTheHelperDoesNotSelectKeepsItsText) {
    RefPtr<SelectingHelper> helper = new SelectingHelper();
    item->set_ClassHelper(helper);
    Node* owner = Make("owner");
    Node* a = Make("a");
    document->set_ChecksEnabled(false);
    // No node is called "elsewhere". Instance 0 can keep that text only because the helper selects
    // instance 1 and Ports is marked validateCurInstOnly.
    ASSERT_TRUE(owner->SetValueAtByName("Ports", 0, S("elsewhere")));
    ASSERT_TRUE(owner->SetValueAtByName("Ports", 1, S("a")));
    // Committed while checks are off, so both instances are still plain text in version 2 when
    // resolving starts.
    ASSERT_TRUE(owner->EndEdit());
    document->set_ChecksEnabled(true);
    NodeProperty* ports = P(owner, "Ports");
    EXPECT_TRUE(ports->ResolveReferences()) << Render(ports->get_Error());
    ports->RecheckReferences();
    // The edit is closed, so the check has to be forced.
    EXPECT_TRUE(ports->Validate(true)) << Render(ports->get_Error());
    // The arguments after the name are the version and then the instance; an instance of -1 means
    // the selected one.
    EXPECT_EQ(owner->GetValueAtByName("Ports", 2, 1).Get(), a);
    EXPECT_EQ(Value(owner->GetValueAtByName("Ports", 2, 0)), "elsewhere");
    EXPECT_EQ(owner->GetValueAtByName("Ports", 2, -1).Get(), a) << "the selected instance";
    EXPECT_EQ(owner->GetValueAtByName("Nothing", 2, 0), nullptr);
    EXPECT_EQ(owner->GetValueAtByName(nullptr, 2, 0), nullptr);
    EXPECT_FALSE(owner->SetValueAtByName(nullptr, 0, S("a")));

    // Selected, the same text must resolve.
    item->set_ClassHelper(nullptr);
    EXPECT_FALSE(ports->ResolveReferences());
    EXPECT_EQ(Render(ports->get_Error()), "InvalidPath(elsewhere).\r\n");
}

TEST_F(NodePropertyTest, ReferrersFollowEveryVersionCopy) {
    Node* owner = Make("owner");
    Node* a = Make("a");
    Node* b = Make("b");
    NodeProperty* next = P(owner, "Next");
    ASSERT_TRUE(next->SetValue(a));
    EXPECT_TRUE(a->HasReferrer(next));
    ASSERT_TRUE(owner->EndEdit());
    // Now both the accepted and the committed version hold a, so a must stay a target until both
    // have been replaced.
    ASSERT_TRUE(owner->AcceptChanges());
    ASSERT_TRUE(owner->BeginEdit());
    ASSERT_TRUE(next->SetValue(b));
    EXPECT_TRUE(a->HasReferrer(next)) << "committed and accepted still hold a";
    EXPECT_TRUE(b->HasReferrer(next));
    // The edit copy was the only version holding b, so cancelling removes the property from b's
    // referrers.
    ASSERT_TRUE(owner->CancelEdit());
    EXPECT_FALSE(b->HasReferrer(next));
    ASSERT_TRUE(owner->BeginEdit());
    ASSERT_TRUE(next->SetValue(b));
    // After this commit version 2 holds b and version 1 still holds a, so the property is a
    // referrer of both nodes at once.
    ASSERT_TRUE(owner->EndEdit());
    EXPECT_TRUE(a->HasReferrer(next)) << "the accepted value still holds a";
    // Rejecting puts the accepted a back into the committed version, and the last hold on b goes
    // with it.
    ASSERT_TRUE(owner->RejectChanges());
    EXPECT_FALSE(b->HasReferrer(next));
    EXPECT_EQ(next->GetValue().Get(), a);
    ASSERT_TRUE(owner->BeginEdit());
    ASSERT_TRUE(next->SetValue(b));
    ASSERT_TRUE(owner->EndEdit());
    // Accepting replaces version 1, which was the last one holding a.
    ASSERT_TRUE(owner->AcceptChanges());
    EXPECT_FALSE(a->HasReferrer(next));
    EXPECT_TRUE(b->HasReferrer(next));

    // A node referenced twice in a row inside one list goes entirely.
    ASSERT_TRUE(owner->BeginEdit());
    // The list is a, a, b. A removal that stepped on after taking out the first a would pass over
    // the second, which has just moved into its place; the right result is b alone.
    RefPtr<NodePropertyValueCollection> twice = new NodePropertyValueCollection();
    twice->Add(a);
    twice->Add(a);
    twice->Add(b);
    NodeProperty* peers = P(owner, "Peers");
    ASSERT_TRUE(peers->SetValue(twice));
    peers->ClearReferencesTo(a);
    auto* list = NodePropertyValueCollection::Cast(peers->GetValue());
    ASSERT_EQ(list->get_Count(), 1);
    EXPECT_EQ(list->get_Item(0), b);
    EXPECT_FALSE(a->HasReferrer(peers));
    // The referrer list of a still exists once it is empty, so its count can be read.
    ASSERT_NE(a->get_Referrers(), nullptr);
    EXPECT_EQ(a->get_Referrers()->get_Count(), 0);
}

// A node is a referrer's target while any version of the list holds it, whatever the lengths
// of the node lists an edit replaces (short ones and long ones are compared differently).
TEST_F(NodePropertyTest, ReferrersFollowListsOfEveryLength) {
    Node* owner = Make("owner");
    std::vector<Node*> targets;
    for (int i = 0; i < 16; ++i) {
        targets.push_back(Make(("t" + std::to_string(i)).c_str()));
    }
    NodeProperty* peers = P(owner, "Peers");
    // Builds one random value for Peers. Shuffling a copy of the targets and taking from the front
    // means no node comes twice, and random() % 10 gives 0 to 9 entries, which stays within
    // maxOccurs="9" and includes the empty list.
    auto listOf = [&](std::mt19937& random) {
        // Up to the nine the definition allows, none twice; all versions together hold more.
        RefPtr<NodePropertyValueCollection> list = new NodePropertyValueCollection();
        std::vector<Node*> pool = targets;
        std::shuffle(pool.begin(), pool.end(), random);
        const int count = static_cast<int>(random() % 10);
        for (int i = 0; i < count; ++i) {
            list->Add(pool[static_cast<size_t>(i)]);
        }
        return list;
    };
    // Answers from the stored values alone, without the referrer lists, so it can serve as the
    // independent answer to compare with. A version without a list counts as holding nothing.
    auto holds = [&](uint32_t version, const Node* node) {
        auto* list = NodePropertyValueCollection::Cast(peers->GetValueAtVersion(0, version).Get());
        for (int i = 0; list != nullptr && i < list->get_Count(); ++i) {
            if (list->get_Item(i) == node) {
                return true;
            }
        }
        return false;
    };
    // The fixed seed makes the sequence repeatable, so the step number in a failure message leads
    // back to the same state when the test is run again.
    std::mt19937 random(11);
    for (int step = 0; step < 300; ++step) {
        // Each of the actions below, apart from RejectChanges, is expected to succeed only with an
        // edit open, so one is opened whenever the last step closed it.
        if (!owner->HasFlag(kNodeEditing)) {
            ASSERT_TRUE(owner->BeginEdit());
        }
        // Half the steps write a new list, a quarter commit, and half of those also accept. The
        // last quarter cancels the edit or rejects back to the accepted list.
        switch (random() % 4) {
            case 0:
            case 1:
                ASSERT_TRUE(peers->SetValue(listOf(random))) << step;
                break;
            case 2:
                ASSERT_TRUE(owner->EndEdit()) << step;
                if (random() % 2 == 0) {
                    ASSERT_TRUE(owner->AcceptChanges()) << step;
                }
                break;
            default:
                ASSERT_TRUE(random() % 2 == 0 ? owner->CancelEdit() : owner->RejectChanges()) << step;
                break;
        }
        for (const Node* target : targets) {
            // Version 4 counts only while an edit is open. Checking all 16 targets after each step
            // catches both a referrer left behind and one removed while another version still
            // holds the node.
            const bool held = holds(1, target) || holds(2, target) ||
                              (owner->HasFlag(kNodeEditing) && holds(4, target));
            ASSERT_EQ(target->HasReferrer(peers), held) << step << " " << Text(target->get_Name());
        }
    }
}

TEST_F(NodePropertyTest, CircularReferences) {
    // The search depends on this flag: a class without it is taken to have no way back to the
    // owner, as Plainer shows at the end.
    ASSERT_TRUE(item->HasFlag(kClassInReferenceCycle));
    Node* a = Make("A");
    Node* b = Make("B");
    Node* c = Make("C");
    ASSERT_TRUE(P(a, "Next")->SetValue(b));
    ASSERT_TRUE(P(b, "Next")->SetValue(c));
    // This write closes the ring and is still accepted. It is the separate check that finds the
    // cycle.
    ASSERT_TRUE(P(c, "Next")->SetValue(a));
    NodeProperty* next = P(a, "Next");
    // Asks whether Next of A may point to B. The walk goes from B to C and from C back to A, so
    // the answer is false, and the message prints the path with A at both ends.
    EXPECT_FALSE(next->CheckCircularReference(b));
    ASSERT_NE(next->get_Error(), nullptr);
    EXPECT_EQ(Render(next->get_Error()),
              "CircularRef(A.Item --> B.Item --> C.Item --> A.Item).\r\n")
        << "nodes without a parent print qualified";

    // The ring is now closed only through Loose of C, which the search does not follow, so B no
    // longer leads back to A.
    ASSERT_TRUE(P(c, "Next")->SetValue(DBNull::Value));
    ASSERT_TRUE(P(c, "Loose")->SetValue(a));
    EXPECT_TRUE(next->CheckCircularReference(b)) << "allowCircularReference is not followed";
    // Loose allows longer cycles, but a node pointing straight at itself is refused even there,
    // with an error code of its own.
    EXPECT_FALSE(P(a, "Loose")->CheckCircularReference(a));
    EXPECT_EQ(P(a, "Loose")->get_Error()->get_Code()->get_Number(),
              ErrorNumber::DirectCircularRef);

    RefPtr<Node> plain = Node::Create(schema->FindClass(S("Plainer"), false));
    EXPECT_FALSE(plain->get_NodeClass()->HasFlag(kClassInReferenceCycle));
    EXPECT_TRUE(P(a, "Far")->CheckCircularReference(plain));
}

TEST_F(NodePropertyTest, TheCycleSearchAnswersWithThePathBack) {
    // The owner is "A"; links are "node.property=target[,target]"; "plain" is a node of a class
    // that cannot take part in a cycle. `given` is the path handed in.
    struct Case {
        const char* what;
        const char* links;
        const char* from;
        const char* given;
        bool answer;
        const char* path;  // after the search
    };
    // True means that no way back was found. The path then ends as it was handed in; on false it
    // gains the nodes that lead back, without the owner. In the list case D is a dead end and is
    // taken off again, which leaves "B C". A node already on the path is not walked again, so the
    // given B answers true although B.Next is A. A loop that misses the owner must end as well.
    const Case cases[] = {
        {"self reference", "", "A", "", false, ""},
        {"owner reached", "B.Next=C C.Next=A", "B", "", false, "B C"},
        {"owner reached through a list", "B.Peers=D,C C.Next=A", "B", "", false, "B C"},
        {"chain without the owner", "B.Next=C", "B", "", true, ""},
        {"node already on the path", "B.Next=A", "B", "B", true, "B"},
        {"path handed in kept", "C.Next=A", "C", "X", false, "X C"},
        {"class without the cycle flag", "", "plain", "", true, ""},
        {"reference that allows cycles", "B.Next=C C.Loose=A", "B", "", true, ""},
        {"loop that misses the owner", "B.Next=C C.Next=B", "B", "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, Node*> nodes;
        // Makes a node the first time its name is used. "plain" bypasses Make because its class
        // has no name property. It goes into holders so that it stays alive, but not into made,
        // since it has no references to let go of at the end.
        auto node = [&](const std::string& name) {
            if (nodes.count(name) == 0) {
                if (name == "plain") {
                    RefPtr<Node> plain = Node::Create(schema->FindClass(S("Plainer"), false));
                    holders.push_back(plain);
                    nodes[name] = plain;
                } else {
                    nodes[name] = Make(name.c_str());
                }
            }
            return nodes[name];
        };
        Node* owner = node("A");
        std::istringstream links(c.links);
        for (std::string link; links >> link;) {
            // Splits a link into its parts: "B.Peers=D,C" gives the node B, the property Peers and
            // the targets D and C, in that order.
            const size_t dot = link.find('.');
            const size_t equals = link.find('=');
            Node* from = node(link.substr(0, dot));
            const std::string property = link.substr(dot + 1, equals - dot - 1);
            std::istringstream targets(link.substr(equals + 1));
            RefPtr<NodePropertyValueCollection> list = new NodePropertyValueCollection();
            for (std::string target; std::getline(targets, target, ',');) {
                list->Add(node(target));
            }
            // Peers is the only list property used in these links and takes the whole collection;
            // the others take its first and only entry.
            ASSERT_TRUE(P(from, property.c_str())
                            ->SetValue(property == "Peers" ? static_cast<Object*>(list.Get())
                                                           : list->get_Item(0)));
        }
        RefPtr<ArrayList> path = new ArrayList();
        std::istringstream given(c.given);
        for (std::string name; given >> name;) {
            path->Add(node(name));
        }
        EXPECT_EQ(P(owner, "Next")->FindCycle(node(c.from), path), c.answer);
        std::string walked;
        for (int i = 0; i < path->get_Count(); ++i) {
            // Translates the nodes on the path back to the names used in the table, so "B C" can
            // be compared as text.
            for (const auto& [name, member] : nodes) {
                if (member == path->get_Item(i)) {
                    walked += (walked.empty() ? "" : " ") + name;
                }
            }
        }
        EXPECT_EQ(walked, c.path);
    }
}

TEST_F(NodePropertyTest, ALongChainIsWalkedWithoutRecursion) {
    // A search that called itself for each link would need 100000 nested calls here and could run
    // out of stack.
    const int length = 100000;
    std::vector<RefPtr<Node>> chain;
    chain.reserve(length);
    RefPtr<String> name = S("n");
    for (int i = 0; i < length; ++i) {
        // These nodes skip Make and have no name, so neither holders nor the resolver table knows
        // them. The constructor opens no edit, hence the BeginEdit before the links are written.
        RefPtr<Node> node = new Node(item);
        node->set_Document(document);
        node->BeginEdit();
        chain.push_back(node);
    }
    for (int i = 0; i + 1 < length; ++i) {
        ASSERT_TRUE(chain[i]->GetNodePropertyAt(item->get_PropertyTable()->IndexOfKey(S("Next")))
                        ->SetValue(chain[i + 1]));
    }
    RefPtr<Node> owner = new Node(item);
    owner->set_Document(document);
    owner->BeginEdit();
    NodeProperty* next = P(owner, "Next");
    // The last node of the chain points nowhere yet, so the whole chain is walked without meeting
    // the owner. The next line adds the link that closes the ring.
    EXPECT_TRUE(next->CheckCircularReference(chain[0]));
    ASSERT_TRUE(chain[length - 1]->GetNodeProperty(S("Next"))->SetValue(owner));
    EXPECT_FALSE(next->CheckCircularReference(chain[0]));
    RefPtr<ArrayList> path = new ArrayList();
    EXPECT_FALSE(next->FindCycle(chain[0], path));
    // Each node of the chain is on the way back and the owner is not counted, which makes exactly
    // 100000 entries.
    EXPECT_EQ(path->get_Count(), length) << "the whole chain leads back";
    // TearDown clears only the nodes in made. These nodes and their referrers hold each other, so
    // the test has to undo the links itself.
    for (RefPtr<Node>& node : chain) {
        node->GetNodeProperty(S("Next"))->UnresolveReferences();
    }
}

TEST_F(NodePropertyTest, RejectingADNValueCallsTheHookAndRestoresTheAcceptedValue) {
    RefPtr<HookNode> node = new HookNode(item);
    node->set_Document(document);
    node->set_State(kStateAdded);
    // The node is built directly and not by name, so no edit is open yet and the name can be
    // written only after this call.
    node->BeginEdit();
    NodeProperty* dn = node->GetDNNodeProperty();
    ASSERT_TRUE(dn->SetValue(S("first")));
    ASSERT_TRUE(node->EndEdit());
    ASSERT_TRUE(node->AcceptChanges());
    ASSERT_TRUE(node->BeginEdit());
    ASSERT_TRUE(dn->SetValue(S("second")));
    ASSERT_TRUE(node->EndEdit());
    // Forgets the calls made so far, so that the one counted below can come only from
    // RejectChanges.
    node->calls.clear();
    ASSERT_TRUE(node->RejectChanges());
    ASSERT_EQ(node->calls.size(), 1u);
    // The name goes from the committed version 2, "second", back to the accepted version 1,
    // "first".
    EXPECT_EQ(node->calls[0], "2>1");
    EXPECT_EQ(Value(dn->GetValueOfVersion(2)), "first");
    // Compares pointers, not texts: after the rejection, version 4 and the accepted version are
    // one and the same object.
    EXPECT_EQ(dn->GetValueOfVersion(4).Get(), dn->GetValueOfVersion(1).Get());
}

// The three versions of a value, modelled on the side.
TEST_F(NodePropertyTest, RandomEditSequencesFollowTheVersionModel) {
    for (const char* propertyName : {"MTU", "Pair"}) {
        Node* node = Make(propertyName[0] == 'M' ? "m" : "p");
        NodeProperty* property = P(node, propertyName);
        // Starts from a state with no open edit and nothing left to accept, so the accepted and
        // committed models can be filled from a single read of version 2.
        ASSERT_TRUE(node->EndEdit());
        ASSERT_TRUE(node->AcceptChanges());
        // MTU has one instance and Pair has two. The same model then covers both, with one text
        // per instance.
        const int instances = propertyName[0] == 'M' ? 1 : 2;
        // accepted, committed, edit copy per instance, as texts.
        std::vector<std::string> accepted(instances), committed(instances);
        for (int i = 0; i < instances; ++i) {
            accepted[i] = committed[i] = Value(property->GetValueAtVersion(i, 2));
        }
        std::vector<std::string> edit = committed;
        bool editing = false;
        std::mt19937 random(7);
        for (int step = 0; step < 400; ++step) {
            switch (random() % 6) {
                case 0:
                    // A second BeginEdit inside an open edit must return false and must not start
                    // the copy over, so the model's edit values change only when none was open.
                    EXPECT_EQ(node->BeginEdit(), !editing);
                    if (!editing) {
                        edit = committed;
                        editing = true;
                    }
                    break;
                case 1: {
                    const int index = static_cast<int>(random() % instances);
                    // Only the values 0 to 3 occur. That makes writes of an equal value frequent
                    // and stays below the MTU maximum of 9000, so a commit is never blocked by a
                    // range error.
                    const std::string text = std::to_string(random() % 4);
                    // A write outside an edit must be refused and leave all versions alone. One
                    // inside an edit changes only the edit copy, which is why the model touches
                    // nothing else.
                    EXPECT_EQ(property->SetValueAt(index, S(text.c_str())), editing);
                    if (editing) {
                        edit[index] = text;
                    }
                    break;
                }
                case 2:
                    // EndEdit and CancelEdit both return false when no edit is open. With one
                    // open, the first copies the edit values into the committed version and the
                    // second throws them away.
                    EXPECT_EQ(node->EndEdit(), editing);
                    if (editing) {
                        committed = edit;
                        editing = false;
                    }
                    break;
                case 3:
                    EXPECT_EQ(node->CancelEdit(), editing);
                    if (editing) {
                        edit = committed;
                        editing = false;
                    }
                    break;
                case 4:
                    // Accepting ends an open edit first.
                    EXPECT_TRUE(node->AcceptChanges());
                    if (editing) {
                        committed = edit;
                        editing = false;
                    }
                    accepted = committed;
                    break;
                default:
                    // Rejecting cancels an open edit first.
                    EXPECT_TRUE(node->RejectChanges());
                    editing = false;
                    committed = accepted;
                    edit = accepted;
                    break;
            }
            // Runs after every step, so a failure points at the action that caused it. Version 4
            // is compared only while an edit is open.
            for (int i = 0; i < instances; ++i) {
                ASSERT_EQ(Value(property->GetValueAtVersion(i, 1)), accepted[i]) << step;
                ASSERT_EQ(Value(property->GetValueAtVersion(i, 2)), committed[i]) << step;
                if (editing) {
                    ASSERT_EQ(Value(property->GetValueAtVersion(i, 4)), edit[i]) << step;
                }
            }
        }
        // The last step may have left an edit open; it is cancelled before the next property gets
        // its turn.
        if (node->HasFlag(kNodeEditing)) {
            node->CancelEdit();
        }
    }
}

TEST_F(NodePropertyTest, ErrorsNameThePropertyThroughTheTemplates) {
    // Without the shipped templates an error renders as its code and arguments,
    // "InProperty(MTU).\r\n". With them loaded, the same error becomes a sentence, so they have to
    // be in place before Render is called.
    ASSERT_TRUE(LoadShippedMessages());
    Node* lan = Make("lan");
    EXPECT_EQ(Render(ErrorInProperty(P(lan, "MTU"))), "In property MTU.\r\n");
}

}  // namespace
