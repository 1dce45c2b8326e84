// Deleting, disabling and their refusals, generated nodes, comment groups, and disabling the
// objects with errors together with everything that depends on them.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/NodeClass.h"
#include "tests/schemaengine/nodes/ShippedMessages.h"
#include "tests/schemaengine/schema/SchemaFixture.h"

using namespace enginetest;

namespace {

// Builds small trees through the node interface, links them by references, parentage and
// generating nodes, and checks how deletion, disabling, rejection and release travel along those
// links. SetUp loads the schema into a new document; Add creates a node and hangs it under a
// parent, and Set changes a property inside an edit, so that references are registered with their
// targets. The tests then act on one node and look at the states, flags and reports of the others.
// The later tests compare a target's referrer list with a separately kept model and count live
// instances after a document is released.
const char* kRelSchema = R"xml(<configSchema name="Rel" version="1">
  <context>
    <child class="Iface"/>
    <child class="Rule"/>
    <child class="CommentGroup"/>
    <child class="Folder"/>
    <child class="Service"/>
  </context>
  <schema>
    <class name="Iface" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <integer name="MTU" max="9000" default="1500"/>
    </class>
    <class name="Rule" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <reference name="Source" class="Iface" allowNull="1"/>
      <reference name="After" class="Rule" allowNull="1" allowCircularReference="1"/>
      <reference name="CommentGroup" class="CommentGroup" allowNull="1"/>
    </class>
    <class name="CommentGroup" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
    </class>
    <class name="Service" virtual="1"><string name="Name" restrictChars="identifier" maxLength="64"/></class>
    <class name="WebService" extends="Service" dnProperty="Name"/>
    <class name="MailService" extends="Service" dnProperty="Name"/>
    <class name="Folder" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <child class="Iface"/>
      <child class="Folder"/>
      <child class="Local"/>
    </class>
    <class name="Local" dnProperty="Name" nonSyncable="1">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
    </class>
  </schema>
</configSchema>)xml";

class NodeRelationsTest : public SchemaTest {
protected:
    // The schema text must be set before LoadSchema can find it. If loading fails, the schema
    // collection's last error is added to the failure, since the null result alone gives no
    // reason.
    void SetUp() override {
        SchemaTest::SetUp();
        SetSchemas({{"Rel", kRelSchema}});
        document = new NodeSet();
        ASSERT_NE(document->get_Schemas()->LoadSchema(S("Rel"), S("1")), nullptr)
            << Render(document->get_Schemas()->get_LastError());
        root = document->get_Root();
    }
    // The children leave the root one by one while the document still exists, and the list that
    // holds them is gone before the document is released.
    void TearDown() override {
        {
            RefPtr<ArrayList> children = root->GetChildren(2);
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
    // The new node belongs to no tree until AddChild takes it. A refused AddChild is recorded as a
    // failure, but the node is returned all the same and the test goes on.
    RefPtr<Node> Add(NodeBase* parent, const char* className, const char* name) {
        RefPtr<Node> node = Node::CreateWithName(S(name), C(className));
        EXPECT_TRUE(parent->AddChild(node, nullptr, true)) << name;
        return node;
    }
    // Opens and closes an edit of its own unless the node is already being edited; then the edit
    // stays open for the caller to finish. EndEdit has to succeed here, so tests that want an
    // invalid value call BeginEdit, SetValueAt and EndEdit themselves. A failed assertion leaves
    // this helper but not the calling test.
    static void Set(Node* node, const char* property, Object* value) {
        const bool editing = node->HasFlag(kNodeEditing);
        if (!editing) {
            ASSERT_TRUE(node->BeginEdit());
        }
        ASSERT_TRUE(node->GetNodeProperty(S(property))->SetValue(value)) << property;
        if (!editing) {
            ASSERT_TRUE(node->EndEdit());
        }
    }
    // This is not a mere query: if nothing stands in the way, the node is deleted and "deleted" is
    // returned. That is also the answer for a node that was deleted before.
    static std::string Refusal(Node* node) {
        RefPtr<Error> error;
        return node->Delete(false, &error) ? "deleted" : Render(error);
    }

    RefPtr<NodeSet> document;
    RootNode* root = nullptr;
};

TEST_F(NodeRelationsTest, SyncableDeleteKeepsWhatIsNotSyncedAndItsParents) {
    // The tree is outer > inner > (keep, lan) beside plain > wan. Local is the class marked
    // nonSyncable, so keep is the one object here that must survive.
    RefPtr<Node> outer = Add(root, "Folder", "outer");
    RefPtr<Node> inner = Add(outer, "Folder", "inner");
    RefPtr<Node> local = Add(inner, "Local", "keep");
    RefPtr<Node> lan = Add(inner, "Iface", "lan");
    RefPtr<Node> plain = Add(root, "Folder", "plain");
    RefPtr<Node> wan = Add(plain, "Iface", "wan");

    // The false result covers the whole subtree: keep stays, therefore inner and outer stay, but
    // lan is still deleted. A caller cannot take false to mean that nothing has changed.
    EXPECT_FALSE(outer->DeleteSyncable()) << "a kept descendant keeps its ancestors";
    EXPECT_NE(outer->get_State(), kStateDeleted);
    EXPECT_NE(inner->get_State(), kStateDeleted);
    EXPECT_NE(local->get_State(), kStateDeleted);
    EXPECT_EQ(lan->get_State(), kStateDeleted) << "siblings of a kept object still go";

    EXPECT_TRUE(plain->DeleteSyncable());
    EXPECT_EQ(plain->get_State(), kStateDeleted);
    EXPECT_EQ(wan->get_State(), kStateDeleted);
    EXPECT_TRUE(plain->DeleteSyncable()) << "a deleted node answers true";
}

TEST_F(NodeRelationsTest, DeletingIsRefusedWhileSomethingNeedsTheNode) {
    RefPtr<Node> lan = Add(root, "Iface", "lan");
    RefPtr<Node> rule = Add(root, "Rule", "r1");
    Set(rule, "Source", lan);
    EXPECT_EQ(Refusal(lan), "NodeDeleteErrorIsReferenced(Iface lan).\r\n");
    // Disabling the rule is enough to free lan; its Source reference has not been cleared.
    ASSERT_TRUE(rule->Disable(false, false));
    EXPECT_EQ(Refusal(lan), "deleted") << "a disabled referrer no longer holds it";
    EXPECT_EQ(lan->get_State(), kStateDeleted);
    EXPECT_EQ(Refusal(lan), "deleted") << "deleting a deleted node answers true";
    RefPtr<Node> folder = Add(root, "Folder", "f");
    RefPtr<Node> inner = Add(folder, "Iface", "in");
    // The folder is refused for having a child, although nothing refers to it or to that child.
    EXPECT_EQ(Refusal(folder), "NodeDeleteErrorHasChildren(Folder f).\r\n");
    RefPtr<Node> fixed = Add(root, "Iface", "fixed");
    fixed->SetFlag(kNodeStatic, true);
    EXPECT_EQ(Refusal(fixed), "NodeDeleteErrorIsStatic(Iface fixed).\r\n");
    RefPtr<Node> made = Add(root, "Iface", "made");
    made->SetGeneratingNode(fixed);
    // The refusal names both nodes, first the one to be deleted and then the one that generated
    // it.
    EXPECT_EQ(Refusal(made), "NodeDeleteErrorIsAutoGenerated(Iface made, Iface fixed).\r\n");
    RefPtr<Error> error;
    // CanDelete and Delete differ on a deleted node: CanDelete refuses with an error, while Delete
    // has just answered true for the same node.
    EXPECT_FALSE(lan->CanDelete(&error));
    EXPECT_EQ(Render(error), "NodeDeleteErrorIsDeleted(Iface lan).\r\n");
    made->SetGeneratingNode(nullptr);
}

TEST_F(NodeRelationsTest, GeneratedNodesFollowTheirGeneratingNode) {
    RefPtr<Node> owner = Add(root, "Iface", "owner");
    RefPtr<Node> made = Add(root, "Iface", "made");
    // Setting the generating node also makes the generated one read-only, which decides the direct
    // calls to Disable at the end of this test.
    made->SetGeneratingNode(owner);
    EXPECT_TRUE(made->HasFlag(kNodeReadOnly));
    RefPtr<Error> none = Error::NoMessage;
    ASSERT_TRUE(owner->Delete(false, &none));
    EXPECT_EQ(made->get_State(), kStateDeleted);
    ASSERT_TRUE(owner->Undelete(false, true));
    EXPECT_NE(made->get_State(), kStateDeleted);
    // Disabling the owner reaches made in spite of its read-only flag and without force. The same
    // unforced call made directly on made is refused below.
    ASSERT_TRUE(owner->Disable(false, false));
    EXPECT_TRUE(made->HasFlag(kNodeDisabled)) << "disabling reaches the generated nodes";
    ASSERT_TRUE(owner->Enable(false, true, false));
    EXPECT_FALSE(made->HasFlag(kNodeDisabled));
    EXPECT_FALSE(made->Disable(false, false)) << "read-only: only when forced";
    EXPECT_TRUE(made->Disable(false, true));
    made->SetGeneratingNode(nullptr);
}

TEST_F(NodeRelationsTest, UndeleteEnableAndCommentGroups) {
    RefPtr<Node> first = Add(root, "Iface", "lan");
    RefPtr<Error> none = Error::NoMessage;
    ASSERT_TRUE(first->Delete(false, &none));
    RefPtr<Node> second = Add(root, "Iface", "lan2");
    ASSERT_TRUE(second->BeginEdit());
    // Both nodes are of class Iface, and the deleted one still occupies "lan". The failed EndEdit
    // leaves second in editing, so CancelEdit is needed to end the attempt.
    ASSERT_TRUE(second->GetDNNodeProperty()->SetValue(S("lan")));
    EXPECT_FALSE(second->EndEdit()) << "a deleted node of the class still holds its name";
    EXPECT_TRUE(second->CancelEdit());
    EXPECT_TRUE(first->Undelete(false, false));
    // The node was never accepted before it was deleted, so it returns as added and not as
    // unchanged.
    EXPECT_EQ(first->get_State(), kStateAdded);

    // The two service classes share the base class Service. The deleted WebService does not stop a
    // MailService from being called "svc", but once that one is live, the first cannot come back
    // under the same name.
    RefPtr<Node> web = Add(root, "WebService", "svc");
    ASSERT_TRUE(web->Delete(false, &none));
    RefPtr<Node> mail = Add(root, "MailService", "svc");
    EXPECT_EQ(mail->get_Parent(), root) << "the deleted object of another class does not hold the name";
    EXPECT_FALSE(web->Undelete(false, false)) << "its name has been taken in the meantime";
    EXPECT_EQ(web->get_State(), kStateDeleted);

    RefPtr<Node> folder = Add(root, "Folder", "f");
    RefPtr<Node> a = Add(folder, "Iface", "a");
    RefPtr<Node> b = Add(folder, "Iface", "b");
    ASSERT_TRUE(folder->Disable(false, false));
    EXPECT_TRUE(a->HasFlag(kNodeDisabled)) << "the subtree is disabled";
    // Enabling one child has a wide effect: a cannot be enabled below a disabled folder, so the
    // folder is enabled, and that brings b back too.
    ASSERT_TRUE(a->Enable(false, false, false));
    EXPECT_FALSE(folder->HasFlag(kNodeDisabled)) << "the parent is enabled first";
    EXPECT_FALSE(b->HasFlag(kNodeDisabled)) << "with its whole subtree";

    RefPtr<Node> group = Add(root, "CommentGroup", "notes");
    RefPtr<Node> rule = Add(root, "Rule", "r1");
    Set(rule, "CommentGroup", group);
    EXPECT_NE(group->get_State(), kStateDeleted);
    // DBNull clears the reference. The group has no other referrer, and it is expected to be
    // deleted once the rule's change is accepted.
    Set(rule, "CommentGroup", DBNull::Value);
    ASSERT_TRUE(rule->AcceptChanges());
    EXPECT_EQ(group->get_State(), kStateDeleted) << "its last referrer let go";
}

TEST_F(NodeRelationsTest, RejectingChangesBringsBackDeletedAndGeneratedNodes) {
    auto mtu = [](const Node* node) { return Text(node->GetPropertyValue(S("MTU"), 2)->ToString()); };
    auto setMtu = [](Node* node, int value) {
        ASSERT_TRUE(node->BeginEdit());
        ASSERT_TRUE(node->GetNodeProperty(S("MTU"))->SetValue(new Int32(value)));
        ASSERT_TRUE(node->EndEdit());
    };
    RefPtr<Error> none = Error::NoMessage;

    // A deleted node, unchanged or modified before it was deleted, comes back as accepted.
    for (const bool modifyFirst : {false, true}) {
        SCOPED_TRACE(modifyFirst ? "modified, then deleted" : "deleted");
        RefPtr<Node> lan = Add(root, "Iface", modifyFirst ? "lan2" : "lan1");
        // Accepting makes the added node the state that RejectChanges goes back to, with MTU at
        // its default of 1500.
        ASSERT_TRUE(lan->AcceptChanges());
        if (modifyFirst) {
            setMtu(lan, 1400);
            ASSERT_EQ(lan->get_State(), kStateModified);
        }
        ASSERT_TRUE(lan->Delete(false, &none));
        ASSERT_EQ(lan->get_State(), kStateDeleted);
        // One call undoes both the deletion and the earlier change: in the second pass MTU goes
        // from 1400 back to 1500, not to the value it had when it was deleted.
        EXPECT_TRUE(lan->RejectChanges());
        EXPECT_EQ(lan->get_State(), kStateUnchanged);
        EXPECT_EQ(mtu(lan), "1500");
        EXPECT_FALSE(lan->HasChanges(false));
    }

    // What a node generated goes back with it: values and deletion.
    RefPtr<Node> owner = Add(root, "Iface", "owner");
    RefPtr<Node> made = Add(root, "Iface", "made");
    ASSERT_TRUE(owner->AcceptChanges());
    ASSERT_TRUE(made->AcceptChanges());
    setMtu(owner, 1400);
    setMtu(made, 1300);
    // The link is set after both nodes have been edited, because it also makes made read-only.
    // From here on, rejecting the owner has to reach made.
    made->SetGeneratingNode(owner);
    EXPECT_TRUE(owner->RejectChanges());
    EXPECT_EQ(mtu(owner), "1500");
    EXPECT_EQ(mtu(made), "1500") << "the generated node's values are rejected too";
    EXPECT_EQ(made->get_State(), kStateUnchanged);

    // Deleting the owner deletes made as well, so a single rejection has to restore both. The
    // lookup by name afterwards shows that made can be found under the root again, beyond having
    // its state reset.
    ASSERT_TRUE(owner->Delete(false, &none));
    ASSERT_EQ(made->get_State(), kStateDeleted);
    EXPECT_TRUE(owner->RejectChanges());
    EXPECT_EQ(owner->get_State(), kStateUnchanged);
    EXPECT_EQ(made->get_State(), kStateUnchanged);
    EXPECT_EQ(root->FindChild(C("Iface"), S("made")), made.Get());
    made->SetGeneratingNode(nullptr);
}

TEST_F(NodeRelationsTest, DisablingObjectsWithErrorsTakesTheirDependantsAlong) {
    // With the shipped messages loaded, errors render as sentences; the tests that do not load
    // them expect the message name with its arguments.
    ASSERT_TRUE(LoadShippedMessages());
    RefPtr<Node> lan = Add(root, "Iface", "lan");
    RefPtr<Node> r1 = Add(root, "Rule", "r1");
    RefPtr<Node> r2 = Add(root, "Rule", "r2");
    RefPtr<Node> r3 = Add(root, "Rule", "r3");
    Set(r1, "Source", lan);
    Set(r2, "Source", lan);
    // r3 does not refer to lan at all. It is reached through r2, so the dependants have to be
    // followed over more than one step.
    Set(r3, "After", r2);
    ASSERT_TRUE(lan->BeginEdit());
    // 9999 is above the maximum of 9000, so EndEdit fails and lan keeps an error for
    // DisableOnErrors to report.
    lan->GetNodeProperty(S("MTU"))->SetValueAt(0, new Int32(9999));
    EXPECT_FALSE(lan->EndEdit());

    RefPtr<ErrorCollection> messages = new ErrorCollection();
    EXPECT_TRUE(lan->DisableOnErrors(messages));
    for (Node* node : {lan.Get(), r1.Get(), r2.Get(), r3.Get()}) {
        EXPECT_TRUE(node->HasFlag(kNodeDisabled)) << Text(node->GetName(0));
    }
    ASSERT_EQ(messages->get_Count(), 1);
    EXPECT_EQ(Render(messages->get_Item(0)),
              "Iface lan was disabled because it contains errors:\r\n"
              "  In property MTU: Value \"9999\" is invalid, must be less than or equal to 9000.\r\n"
              "  Disabling depending objects:\r\n"
              "    Rule r1 is disabled.\r\n"
              "    Rule r2 is disabled.\r\n"
              "    Rule r3 is disabled.\r\n");

    // No value is wrong here; an unfinished edit alone counts as an error. The new collection
    // makes this report item 0 again.
    RefPtr<Node> open = Add(root, "Iface", "open");
    ASSERT_TRUE(open->BeginEdit());
    messages = new ErrorCollection();
    EXPECT_TRUE(root->get_NodeClass() != nullptr);
    EXPECT_TRUE(open->DisableOnErrors(messages));
    EXPECT_EQ(Render(messages->get_Item(0)),
              "Iface open was disabled because it contains errors: Object is currently being "
              "edited.\r\n");
}

TEST_F(NodeRelationsTest, ACycleOfReadOnlyDependantsEnds) {
    RefPtr<Node> lan = Add(root, "Iface", "lan");
    RefPtr<Node> a = Add(root, "Rule", "a");
    RefPtr<Node> b = Add(root, "Rule", "b");
    // a depends on lan, and a and b depend on each other through After, which the schema allows to
    // be circular. The read-only flags are set once the references are in place.
    Set(a, "Source", lan);
    Set(a, "After", b);
    Set(b, "After", a);
    a->SetFlag(kNodeReadOnly, true);
    b->SetFlag(kNodeReadOnly, true);
    ASSERT_TRUE(lan->BeginEdit());
    lan->GetNodeProperty(S("MTU"))->SetValueAt(0, new Int32(9999));
    EXPECT_FALSE(lan->EndEdit());
    RefPtr<ErrorCollection> messages = new ErrorCollection();
    // The walk over the dependants has to end although neither rule can be disabled. A walk that
    // stopped only at disabled nodes would go round a and b forever.
    EXPECT_TRUE(lan->DisableOnErrors(messages));
    ASSERT_EQ(messages->get_Count(), 1);
    const std::string report = Render(messages->get_Item(0));
    EXPECT_NE(report.find("ReferenceTargetDisabled(Rule a)"), std::string::npos) << report;
    EXPECT_NE(report.find("ReferenceTargetDisabled(Rule b)"), std::string::npos) << report;
    EXPECT_FALSE(a->HasFlag(kNodeDisabled)) << "read-only dependants stay enabled";
    a->SetFlag(kNodeReadOnly, false);
    b->SetFlag(kNodeReadOnly, false);
    // Takes the ring apart so that the two rules no longer hold each other when the document is
    // torn down.
    a->GetNodeProperty(S("After"))->UnresolveReferences();
    b->GetNodeProperty(S("After"))->UnresolveReferences();
}

// The referrers of a node stay in the order they registered and each stays findable while others
// leave from the front, the middle and the end (the dependants' report follows that order),
// beyond the length at which the list keeps a table of places.
TEST_F(NodeRelationsTest, ReferrersKeepTheirOrderWhileOthersLeave) {
    ASSERT_TRUE(LoadShippedMessages());
    RefPtr<Node> lan = Add(root, "Iface", "lan");
    std::vector<RefPtr<Node>> rules;
    for (int i = 0; i < 40; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "r%02d", i);
        rules.push_back(Add(root, "Rule", name));
    }
    // The model that lan's own list is compared with. It holds plain pointers; the vector of rules
    // keeps the nodes alive.
    std::vector<Node*> expected;  // the referring rules in registration order
    // Makes the same change to the engine and to the model. Setting a reference that is already
    // there must not move the rule, so the model appends only rules it does not contain; a rule
    // that left and returns goes to the end. The cast gives both branches of the conditional the
    // same pointer type.
    auto refer = [&](Node* rule, bool on) {
        Set(rule, "Source", on ? static_cast<Object*>(lan.Get()) : DBNull::Value);
        ASSERT_TRUE(rule->AcceptChanges());
        const auto at = std::find(expected.begin(), expected.end(), rule);
        if (on && at == expected.end()) {
            expected.push_back(rule);
        } else if (!on && at != expected.end()) {
            expected.erase(at);
        }
    };
    // Compares three views of the referrers: the ordered list with its count, the single lookup
    // for all forty rules including those that have left, and the related nodes. Checking after
    // every change ties a failure to the step that caused it.
    auto check = [&](const std::string& step) {
        SCOPED_TRACE(step);
        RefPtr<ArrayList> referrers = lan->GetReferrers(false);
        ASSERT_NE(referrers, nullptr);
        ASSERT_EQ(referrers->get_Count(), static_cast<int>(expected.size()));
        ASSERT_EQ(lan->get_ReferrerCount(), static_cast<int>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(static_cast<NodeProperty*>(referrers->get_Item(static_cast<int>(i)))->get_Owner(),
                      expected[i])
                << "place " << i;
        }
        for (const RefPtr<Node>& rule : rules) {
            const bool holds = std::find(expected.begin(), expected.end(), rule.Get()) != expected.end();
            ASSERT_EQ(lan->HasReferrer(rule->GetNodeProperty(S("Source"))), holds) << Text(rule->GetName(0));
        }
        RefPtr<ArrayList> related = lan->GetRelated(true, false, false);
        ASSERT_EQ(related->get_Count(), static_cast<int>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(related->get_Item(static_cast<int>(i)), expected[i]) << "related " << i;
        }
    };
    for (const RefPtr<Node>& rule : rules) {
        refer(rule, true);
    }
    check("all forty");
    // From the middle, the front and the end; then back in (at the end of the order).
    for (int i : {20, 21, 5, 0, 1, 39, 38, 30, 10, 11, 12, 13, 14, 15, 16}) {
        refer(rules[static_cast<size_t>(i)], false);
        check("r" + std::to_string(i) + " left");
    }
    // Fifteen rules have left, so 25 remain. r12 and then r0 join at the end instead of returning
    // to their old places, which makes 27.
    refer(rules[12], true);
    refer(rules[0], true);
    check("two came back");
    // A fixed sequence of changes in any order, down to a few referrers and up again.
    uint32_t seed = 113;
    for (int step = 0; step < 300; ++step) {
        // The unsigned multiplication wraps at 32 bits, so the sequence is the same in every run
        // and a failing step can be repeated. The first step gives 143183446: its upper bits pick
        // rule 2184 % 40 = 24.
        seed = seed * 1103515245u + 12345u;
        Node* rule = rules[(seed >> 16) % rules.size()];
        // In the first 150 steps about 30 of 100 draws switch a reference on, so the list shrinks;
        // after that about 70 do, and it grows again. In the first step 559310 % 100 = 10 is below
        // 30, so r24 is switched on, which it already was.
        const bool on = ((seed >> 8) % 100) < (step < 150 ? 30u : 70u);
        refer(rule, on);
        check("step " + std::to_string(step));
    }
    // Removes from the middle each time, for example place 6 of 13, so that entries on both sides
    // have to keep their order.
    while (expected.size() > 12) {
        refer(expected[expected.size() / 2], false);
    }
    check("twelve left");

    ASSERT_TRUE(lan->BeginEdit());
    lan->GetNodeProperty(S("MTU"))->SetValueAt(0, new Int32(9999));
    EXPECT_FALSE(lan->EndEdit());
    RefPtr<ErrorCollection> messages = new ErrorCollection();
    EXPECT_TRUE(lan->DisableOnErrors(messages));
    ASSERT_EQ(messages->get_Count(), 1);
    // The expected report is built from the model, one line per remaining rule, so it checks that
    // disabling follows the order of registration and not that of the names.
    std::string report =
        "Iface lan was disabled because it contains errors:\r\n"
        "  In property MTU: Value \"9999\" is invalid, must be less than or equal to 9000.\r\n"
        "  Disabling depending objects:\r\n";
    for (Node* rule : expected) {
        report += "    Rule " + Text(rule->GetName(0)) + " is disabled.\r\n";
    }
    EXPECT_EQ(Render(messages->get_Item(0)), report);
}

// A node taken out of a living document lets go of its referrers, and a referrer taken out
// leaves its target's list; the other referrers stay, in their order.
TEST_F(NodeRelationsTest, ANodeLeavingALiveDocumentClearsItsReferrers) {
    RefPtr<Node> lan = Add(root, "Iface", "lan");
    RefPtr<Node> wan = Add(root, "Iface", "wan");
    std::vector<RefPtr<Node>> rules;
    for (int i = 0; i < 30; ++i) {
        rules.push_back(Add(root, "Rule", ("r" + std::to_string(i)).c_str()));
        // Every third rule uses wan: of 30 rules, 0, 3 and so on up to 27 make 10 for wan, and the
        // other 20 use lan.
        Set(rules.back(), "Source", i % 3 == 0 ? wan.Get() : lan.Get());
        ASSERT_TRUE(rules.back()->AcceptChanges());
    }
    // Copies the owners of the referring properties into a vector, so that lists from before and
    // after a removal can be compared. A missing list counts as empty.
    auto owners = [](const Node* target) {
        std::vector<Node*> list;
        RefPtr<ArrayList> referrers = target->GetReferrers(false);
        for (int i = 0; referrers != nullptr && i < referrers->get_Count(); ++i) {
            list.push_back(static_cast<NodeProperty*>(referrers->get_Item(i))->get_Owner());
        }
        return list;
    };
    std::vector<Node*> lanUsers = owners(lan);
    std::vector<Node*> wanUsers = owners(wan);
    ASSERT_EQ(lanUsers.size(), 20u);
    ASSERT_EQ(wanUsers.size(), 10u);

    // 13 is not divisible by 3, so this rule refers to lan. The vector still holds it after the
    // removal, which is why its Source property can be examined.
    root->RemoveChild(rules[13]);  // a user of lan from the middle
    lanUsers.erase(std::find(lanUsers.begin(), lanUsers.end(), rules[13].Get()));
    EXPECT_EQ(owners(lan), lanUsers);
    EXPECT_EQ(rules[13]->GetNodeProperty(S("Source"))->GetAllReferencedNodes()->get_Count(), 0)
        << "the rule that left holds no node";

    // Now the target leaves instead of a referrer. The rules stay in the document, so each of them
    // has to drop its reference, or it would go on pointing at a node outside the tree.
    root->RemoveChild(lan);
    EXPECT_EQ(lan->get_ReferrerCount(), 0);
    EXPECT_EQ(lan->get_State(), kStateDetached);
    for (Node* rule : lanUsers) {
        NodeProperty* source = rule->GetNodeProperty(S("Source"));
        EXPECT_EQ(source->GetAllReferencedNodes()->get_Count(), 0) << Text(rule->GetName(0));
        EXPECT_NE(source->GetValue().Get(), static_cast<Object*>(lan.Get()));
    }
    EXPECT_EQ(owners(wan), wanUsers) << "the other target keeps its referrers";
}

// Releasing a document whose objects reference each other many times over (one much-used
// target, a chain and a ring of rules, generated nodes in both directions of the tree) leaves
// no node or property of it alive: when the caller still held some of its nodes (a held node
// comes out detached and without referrers), and when it let go of the document as holding
// nothing of it, so its nodes drop their links instead of leaving one by one.
TEST_F(NodeRelationsTest, ReleasingADocumentLeavesNothingBehind) {
    for (const bool unheld : {false, true}) {
        SCOPED_TRACE(unheld ? "released unheld" : "nodes held by the caller");
        // The counts are taken at the start of each pass, before the second document exists, so
        // whatever the fixture's own document has alive does not matter.
        const uint32_t nodesBefore = Node::StaticType().get_LiveInstances();
        const uint32_t propertiesBefore = NodeProperty::StaticType().get_LiveInstances();
        RefPtr<Node> lan;
        RefPtr<Node> first;
        std::vector<RefPtr<NodeProperty>> references;  // of the first rule; its class goes with the document
        {
            // A separate document, so that it can be released inside the test while the fixture's
            // document lives on. Being declared first in the block, it is also destroyed last,
            // after the local handles to its nodes.
            RefPtr<NodeSet> other = new NodeSet();
            ASSERT_NE(other->get_Schemas()->LoadSchema(S("Rel"), S("1")), nullptr);
            RootNode* top = other->get_Root();
            auto add = [&](NodeBase* parent, const char* className, const std::string& name) {
                RefPtr<Node> node = Node::CreateWithName(
                    S(name.c_str()), other->get_Schemas()->FindNodeClass(S(className), nullptr, false));
                EXPECT_TRUE(parent->AddChild(node, nullptr, true)) << name;
                return node;
            };
            lan = add(top, "Iface", "lan");
            RefPtr<Node> group = add(top, "CommentGroup", "notes");
            RefPtr<Node> folder = add(top, "Folder", "outer");
            RefPtr<Node> inner = add(folder, "Folder", "inner");
            std::vector<RefPtr<Node>> rules;
            for (int i = 0; i < 300; ++i) {
                rules.push_back(add(top, "Rule", "r" + std::to_string(i)));
            }
            for (size_t i = 0; i < rules.size(); ++i) {
                Set(rules[i], "Source", lan);
                // The remainder closes the ring: r299 points to r0. Such a ring would keep its
                // nodes alive if the release did not cut the references.
                Set(rules[i], "After", rules[(i + 1) % rules.size()]);  // a ring
                if (i % 2 == 0) {
                    Set(rules[i], "CommentGroup", group);
                }
            }
            // Generated by a node before them and by one after them in the walk of the tree.
            add(inner, "Local", "made_by_lan")->SetGeneratingNode(lan);
            add(inner, "Iface", "made_by_rule")->SetGeneratingNode(rules.back());
            add(top, "Iface", "made_by_inner")->SetGeneratingNode(inner);
            ASSERT_EQ(lan->get_ReferrerCount(), 300);
            if (!unheld) {
                first = rules.front();
                for (const char* property : {"Source", "After", "CommentGroup"}) {
                    references.push_back(first->GetNodeProperty(S(property)));
                }
                // The one referrer of r0 is r299, the end of the ring.
                ASSERT_EQ(first->get_ReferrerCount(), 1);
            } else {
                // ReleaseUnheld is for a caller that holds nothing of the document any more, so
                // all the local handles are let go first. The call also clears the pointer passed
                // to it.
                lan = nullptr;
                group = nullptr;
                folder = nullptr;
                inner = nullptr;
                rules.clear();
                NodeSet::ReleaseUnheld(&other);
                EXPECT_EQ(other, nullptr);
                // Counted while still inside the block, because the document must be gone as soon
                // as the call returns and not only when the scope ends.
                EXPECT_EQ(Node::StaticType().get_LiveInstances(), nodesBefore);
                EXPECT_EQ(NodeProperty::StaticType().get_LiveInstances(), propertiesBefore);
            }
        }
        if (!unheld) {
            // The document is gone here, but the nodes and properties held by the caller still
            // exist. They must have lost their place in the tree and their links in both
            // directions.
            EXPECT_EQ(lan->get_State(), kStateDetached);
            EXPECT_EQ(lan->get_ReferrerCount(), 0);
            EXPECT_EQ(first->get_State(), kStateDetached);
            EXPECT_EQ(first->get_ReferrerCount(), 0);
            for (const RefPtr<NodeProperty>& property : references) {
                EXPECT_EQ(property->GetAllReferencedNodes()->get_Count(), 0);
            }
        }
        // The handles themselves keep objects alive, so they have to go before the final counts
        // are compared with those from the start of the pass.
        references.clear();
        lan = nullptr;
        first = nullptr;
        EXPECT_EQ(Node::StaticType().get_LiveInstances(), nodesBefore);
        EXPECT_EQ(NodeProperty::StaticType().get_LiveInstances(), propertiesBefore);
    }
}

}  // namespace
