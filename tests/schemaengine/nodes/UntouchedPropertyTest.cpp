// Properties nothing has set keep no object of their own: a node holds their flags and they
// answer their definition's default. Each case runs the same steps on two twins, one made
// as a loaded document makes its nodes and one whose every property was asked for before it
// was attached, and compares every answer of the two.
#include <functional>
#include <string>
#include <vector>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodePropertyValueCollection.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/NodeClassPropertyEnum.h"
#include "tests/schemaengine/nodes/DocumentFixture.h"

using namespace enginetest;

namespace {

const char* kLazySchema = R"xml(<configSchema name="Lazy" version="1">
  <context>
    <child class="Item"/>
  </context>
  <schema>
    <class name="Item" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <integer name="MTU" default="1500" max="9000"/>
      <string name="Mode" allowNull="1" enabledIf="MTU > 2000" defaultDisabled="off"/>
      <integer name="Low" default="5" min="10" enabledIf="MTU > 4000"/>
      <string name="Tags" maxOccurs="9" minOccurs="0" allowNull="1"/>
      <string name="Code" unique="class" allowNull="1"/>
      <reference name="Next" class="Item" allowNull="1"/>
      <reference name="Must" class="Item" enabledIf="MTU > 6000"/>
      <reference name="Spare" class="Item" allowNull="1" enabledIf="MTU > 2000"/>
      <integer name="Pair" instances="2" allowNull="1"/>
      <integer name="Burst" default="20" max="100" enabledIf="MTU > 2000"/>
      <string name="Cipher" default="aes" enabledIf="MTU > 2000">
        <enum name="AES" value="aes" includeIf="yes"/>
        <enum name="DES" value="des"/>
      </string>
    </class>
  </schema>
</configSchema>)xml";

class UntouchedPropertyTest : public DocumentTest {
protected:
    UntouchedPropertyTest() : DocumentTest("Lazy", kLazySchema) {}

    // A value as its type and text; lists by their count.
    static std::string Describe(const RefPtr<Object>& value) {
        if (value == nullptr) {
            return "<none>";
        }
        if (value.Get() == DBNull::Value) {
            return "<null>";
        }
        if (const auto* list = NodePropertyValueCollection::Cast(value.Get())) {
            return "list of " + std::to_string(list->get_Count());
        }
        return Text(value->GetTypeName()) + " " + Text(value->ToString());
    }
    // Every answer a node gives about its properties but the name, read without asking for
    // the property objects.
    static std::string Answers(const Node* node) {
        std::string text;
        for (int p = 1; p < node->get_PropertyCount(); ++p) {
            for (const uint32_t version : {0u, 1u, 2u, 3u, 4u}) {
                for (const int32_t instance : {kSelectedInstance, 0, 1, 2}) {
                    text += Describe(node->GetPropertyValueAtIndex(p, instance, version)) + "|";
                }
            }
            text += "\n";
        }
        RefPtr<ErrorCollection> errors = node->GetErrorList(false, false);
        for (int i = 0; errors != nullptr && i < errors->get_Count(); ++i) {
            text += Render(errors->get_Item(i));
        }
        return text + (node->HasErrors(false, false, false) ? "errors" : "no errors");
    }
};

TEST_F(UntouchedPropertyTest, AnUntouchedPropertyAnswersAsItsObjectWould) {
    using Step = std::function<bool(Node*)>;
    auto setMtu = [](const char* mtu) {
        return Step([mtu](Node* node) {
            node->BeginEdit();
            node->SetPropertyValue(S("MTU"), kSelectedInstance, S(mtu));
            return node->EndEdit();
        });
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Step accept = [](Node* node) { return node->AcceptChanges(); };
    const Step cancel = [](Node* node) { return node->CancelEdit(); };
    const Step reject = [](Node* node) { return node->RejectChanges(false); };
    const Step check = [](Node* node) { return node->CheckNode(true); };
    const Step tree = [](Node* node) {
        node->ValidateTree();
        return true;
    };
    const Step reopen = [](Node* node) { return node->BeginEdit(); };
    const Step close = [](Node* node) { return node->EndEdit(); };
    // An edit left open: the whole-document check meets the edit copy.
    const Step raiseOpen = [](Node* node) {
        node->BeginEdit();
        return node->SetPropertyValue(S("MTU"), kSelectedInstance, S("7000"));
    };
    const Case cases[] = {
        {"a property turned on by a condition", {accept, setMtu("3000"), accept, reject}},
        {"a default its check refuses once enabled", {setMtu("5000"), cancel, accept, setMtu("1000")}},
        {"a reference that must be set", {accept, setMtu("7000"), cancel, check, tree, reject}},
        {"an edit opened and closed untouched", {reopen, close, accept, reopen, cancel, tree}},
        {"a default that passes, its condition turned on and off",
         {setMtu("3000"), accept, setMtu("1000"), check, accept, setMtu("3000"), tree, reject}},
        {"a reference that must be set, rechecked in an open edit", {raiseOpen, tree, cancel, tree}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RefPtr<Node> lazy = Node::CreateWithName(S("lazy"), C("Item"));
        RefPtr<Node> eager = Node::CreateWithName(S("eager"), C("Item"));
        ASSERT_NE(lazy, nullptr);
        ASSERT_NE(eager, nullptr);
        for (int p = 0; p < eager->get_PropertyCount(); ++p) {
            ASSERT_NE(eager->GetNodePropertyAt(p), nullptr);
        }
        ASSERT_TRUE(root->AddChild(lazy, nullptr, true));
        ASSERT_TRUE(root->AddChild(eager, nullptr, true));
        for (int p = 1; p < lazy->get_PropertyCount(); ++p) {
            // Several instances: an object per node, as before.
            const bool ownObject = p == lazy->IndexOfProperty(S("Pair"));
            EXPECT_EQ(lazy->IsPropertyUntouched(p), !ownObject)
                << "after the attach: " << Text(C("Item")->GetProperty(p)->get_Name());
        }
        EXPECT_EQ(Answers(lazy), Answers(eager));
        for (size_t s = 0; s < test.steps.size(); ++s) {
            SCOPED_TRACE("step " + std::to_string(s + 1));
            EXPECT_EQ(test.steps[s](lazy), test.steps[s](eager));
            EXPECT_EQ(Answers(lazy), Answers(eager));
        }
        for (int p = 1; p < lazy->get_PropertyCount(); ++p) {
            SCOPED_TRACE(Text(C("Item")->GetProperty(p)->get_Name()));
            const bool untouched = lazy->IsPropertyUntouched(p);
            NodeProperty* mine = lazy->GetNodePropertyAt(p);
            NodeProperty* theirs = eager->GetNodePropertyAt(p);
            EXPECT_EQ(mine->get_Flags(), theirs->get_Flags());
            EXPECT_EQ(Render(mine->get_Error()), Render(theirs->get_Error()));
            if (untouched) {
                EXPECT_EQ(mine->GetValueOfVersion(2).Get(), theirs->GetValueOfVersion(2).Get())
                    << "the same default object";
            }
        }
        lazy->CancelEdit();
        eager->CancelEdit();
        root->RemoveChild(lazy);
        root->RemoveChild(eager);
    }
}

// A default that passes without a document may be refused by one: an enumeration entry the
// document excludes. Enabled by an edit, the untouched property reports it.
TEST_F(UntouchedPropertyTest, ADefaultADocumentRefusesIsReportedOnceEnabled) {
    NodeClassProperty* cipher = C("Item")->FindProperty(S("Cipher"));
    ASSERT_NE(cipher, nullptr);
    document->Exclude(cipher->get_Enums()->get_Item(0));
    RefPtr<Node> node = Add(root, "Item", "n");
    const int index = node->IndexOfProperty(S("Cipher"));
    ASSERT_TRUE(node->IsPropertyUntouched(index));
    node->BeginEdit();
    ASSERT_TRUE(node->SetPropertyValue(S("MTU"), kSelectedInstance, S("3000")));
    EXPECT_FALSE(node->EndEdit());
    ASSERT_FALSE(node->IsPropertyUntouched(index));
    EXPECT_EQ(Render(node->GetNodePropertyAt(index)->get_Error()), "InvalidEnumValue(aes).\r\n");
    node->CancelEdit();
    root->RemoveChild(node);
}

// The object an untouched property got for a check goes again when the check leaves it
// untouched, and stays with the error when the default is refused.
TEST_F(UntouchedPropertyTest, ACheckKeepsTheObjectOnlyForAnError) {
    RefPtr<Node> node = Add(root, "Item", "n");
    const int low = node->IndexOfProperty(S("Low"));
    const int next = node->IndexOfProperty(S("Next"));
    ASSERT_TRUE(node->IsPropertyUntouched(low));
    ASSERT_TRUE(node->IsPropertyUntouched(next));
    node->CheckNode(true);
    EXPECT_TRUE(node->IsPropertyUntouched(next)) << "a reference checked without a value";
    node->BeginEdit();
    ASSERT_TRUE(node->SetPropertyValue(S("MTU"), kSelectedInstance, S("5000")));
    EXPECT_FALSE(node->EndEdit());
    ASSERT_FALSE(node->IsPropertyUntouched(low));
    EXPECT_NE(node->GetNodePropertyAt(low)->get_Error(), nullptr);
    EXPECT_EQ(Text(node->GetPropertyValueAtIndex(low, kSelectedInstance, 4)->ToString()), "5");
    node->CancelEdit();
    root->RemoveChild(node);
}

// A reference that may hold none and holds none passes whatever its condition answers, so no
// check asks the condition; once it names an object, the owner counts among that object's
// current referrers exactly while the condition holds.
TEST_F(UntouchedPropertyTest, AnUnsetOptionalReferenceNeedsNoConditionUntilItNamesAnObject) {
    RefPtr<Node> target = Add(root, "Item", "target");
    RefPtr<Node> node = Add(root, "Item", "n");
    const int spare = node->IndexOfProperty(S("Spare"));
    ASSERT_TRUE(node->IsPropertyUntouched(spare));
    EXPECT_TRUE(node->CheckNode(true));
    EXPECT_TRUE(node->IsPropertyUntouched(spare));
    const struct {
        const char* mtu;
        bool counted;
    } cases[] = {{"3000", true}, {"1000", false}, {"2500", true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.mtu);
        node->BeginEdit();
        ASSERT_TRUE(node->SetPropertyValue(S("MTU"), kSelectedInstance, S(test.mtu)));
        ASSERT_TRUE(node->SetPropertyValue(S("Spare"), kSelectedInstance, target));
        EXPECT_TRUE(node->EndEdit());
        EXPECT_TRUE(node->AcceptChanges());
        RefPtr<ArrayList> referrers = target->GetReferrers(true);
        ASSERT_NE(referrers, nullptr);
        EXPECT_EQ(referrers->Contains(node), test.counted);
        EXPECT_FALSE(node->HasErrors(false, false, false));
    }
    root->RemoveChild(node);
    root->RemoveChild(target);
}

}  // namespace
