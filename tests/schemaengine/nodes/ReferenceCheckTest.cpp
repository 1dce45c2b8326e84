// Checking reference values: the target's state, class, scope, cycles and condition.
#include <string>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassPropertyRef.h"
#include "tests/schemaengine/nodes/DocumentFixture.h"

using namespace enginetest;

namespace {

// Tries reference values against the rules of their property, one target at a time, on a small
// tree of nodes. The schema gives Interface a scope, and gives Link a virtual target class and a
// condition, so each kind of refusal has a property that can cause it. The test builds the tree
// once and hands targets to Check, which asks the property definition directly and turns the
// answer into text. The later checks change the flags and state of one shared target step by step,
// so their order matters.
const char* kOspfSchema = R"xml(<configSchema name="Ospf" version="1">
  <context>
    <child class="Process"/>
    <child class="Neighbor"/>
    <child class="Port"/>
    <child class="Tunnel"/>
  </context>
  <schema>
    <class name="Process" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <child class="Iface"/>
      <child class="Neighbor"/>
    </class>
    <class name="Iface" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
    </class>
    <class name="Neighbor" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <reference name="Interface" class="Iface" scope="Process" allowNull="1"/>
      <reference name="Link" class="Link" allowNull="1" condition="Name != 'forbidden'"/>
    </class>
    <class name="Link" virtual="1"><string name="Name" restrictChars="identifier" maxLength="64"/></class>
    <class name="Port" dnProperty="Name" extends="Link"/>
    <class name="Tunnel" dnProperty="Name" extends="Link"/>
  </schema>
</configSchema>)xml";

class ReferenceCheckTest : public DocumentTest {
protected:
    ReferenceCheckTest() : DocumentTest("Ospf", kOspfSchema) {}

    // The check of the value for the property: "ok" or the rendered error.
    static std::string Check(NodeProperty* property, Object* value) {
        // The value is only checked and not set on the property, so one property can be tried with
        // many targets in a row. "refused" marks a false answer that came without an error object.
        RefPtr<Error> error;
        const bool ok = property->get_Definition()->CheckSingleValue(
            value, property->get_Owner()->get_Document(), property, &error);
        return ok ? "ok" : (error == nullptr ? "refused" : Render(error));
    }
};

TEST_F(ReferenceCheckTest, TargetsAreCheckedForStateClassScopeAndCondition) {
    RefPtr<Node> area = Add(root, "Process", "area");
    RefPtr<Node> other = Add(root, "Process", "other");
    RefPtr<Node> inside = Add(area, "Iface", "if1");
    RefPtr<Node> elsewhere = Add(other, "Iface", "if2");
    RefPtr<Node> neighbor = Add(area, "Neighbor", "n1");
    RefPtr<Node> loose = Add(root, "Neighbor", "n2");
    RefPtr<Node> port = Add(root, "Port", "p1");
    RefPtr<Node> forbidden = Add(root, "Tunnel", "forbidden");

    // n1 and if1 both lie below the process "area", which is the scope object here; if2 lies below
    // "other".
    NodeProperty* iface = neighbor->GetNodeProperty(S("Interface"));
    EXPECT_EQ(Check(iface, inside), "ok");
    EXPECT_EQ(Check(iface, elsewhere), "ReferenceTargetNotInScope(Iface other/if2).\r\n");
    EXPECT_EQ(Check(loose->GetNodeProperty(S("Interface")), inside),
              "ReferenceTargetNotInScope(Iface area/if1).\r\n")
        << "outside every scope object nothing is in scope";
    EXPECT_EQ(Check(iface, port), "ReferenceTargetBadClass(Port p1).\r\n");

    NodeProperty* link = neighbor->GetNodeProperty(S("Link"));
    EXPECT_EQ(Check(link, port), "ok") << "a class derived from the virtual target class";
    // A Tunnel is a Link, so the class test passes and only the condition refuses it. The
    // condition reads the Name of the target: the owner's own name, n1, would have passed.
    EXPECT_EQ(Check(link, forbidden), "ConditionEvaluateFalse().\r\n");

    inside->set_State(kStateDeleted);
    EXPECT_EQ(Check(iface, inside), "ReferenceTargetDeleted(Iface area/if1).\r\n");
    // The deleted state from the step above is still set, so both reasons apply and the message
    // shows which one wins.
    inside->SetFlag(kNodeDisabled, true);
    EXPECT_EQ(Check(iface, inside), "ReferenceTargetDisabled(Iface area/if1).\r\n")
        << "the disabled test comes first";
    inside->SetFlag(kNodeInlineNamed, true);
    EXPECT_EQ(Check(iface, inside), "ok") << "an inline target is never refused for its state";
    // Flags and state are separate, so both are put back before the remaining checks.
    inside->SetFlag(kNodeInlineNamed | kNodeDisabled, false);
    inside->set_State(kStateAdded);

    // The switch belongs to the document, not to the property, and must be turned on again or the
    // next check would pass as well.
    document->set_ChecksEnabled(false);
    EXPECT_EQ(Check(iface, S("nothing at all")), "ok") << "with checks off anything passes";
    document->set_ChecksEnabled(true);
    EXPECT_EQ(Check(iface, S("text")), "refused") << "an unresolved text, without an error";

    // The text form is the path of names alone; the class that the messages put in front is not
    // part of it.
    EXPECT_EQ(Text(iface->get_Definition()->ValueToText(inside)), "area/if1");
}

}  // namespace
