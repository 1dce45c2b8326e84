// Inline objects: a reference value written as a literal (an address, a list of values) makes
// a read-only object of the referenced class that lives as long as something refers to it.
#include <string>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/HashTable.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassPropertyRef.h"
#include "tests/schemaengine/nodes/DocumentFixture.h"

using namespace enginetest;

namespace {

// Checks how a reference property handles text that names no existing object. Write puts the text
// in through an edit; the property looks for an object of that name, then lets the classes under
// Address try to take the text as their default properties, and an accepted text yields an inline
// object counted by InlineCount. Host comes before Label in the schema, so an address becomes a
// Host and other words a Label. Destination alone has addByRef, so the same text fails on Strict.
// The last tests reach inline objects through PrepareValue and by loading a document.
const char* kNetSchema = R"xml(<configSchema name="Net" version="1">
  <context>
    <child class="Host"/>
    <child class="Label"/>
    <child class="Rule"/>
  </context>
  <schema>
    <class name="Address" virtual="1"/>
    <class name="Host" dnProperty="Name" extends="Address" defaultProperty="IP">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <ip4 name="IP"/>
    </class>
    <class name="Label" dnProperty="Name" extends="Address" defaultProperty="Text,Note">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <string name="Text" maxLength="64"/>
      <string name="Note" allowNull="1" maxLength="64"/>
    </class>
    <class name="Rule" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <reference name="Destination" class="Address" addByRef="1" allowNull="1"/>
      <reference name="Strict" class="Host" allowNull="1"/>
    </class>
  </schema>
</configSchema>)xml";

class InlineObjectTest : public DocumentTest {
protected:
    InlineObjectTest() : DocumentTest("Net", kNetSchema) {}

    // Narrows the base class's Add, which it hides, to objects directly under the root.
    RefPtr<Node> Add(const char* className, const char* name) {
        return DocumentTest::Add(root, className, name);
    }
    // Writes the text into the property through an edit; "ok" or the rendered error.
    static std::string Write(Node* node, const char* property, Object* value) {
        node->BeginEdit();
        NodeProperty* target = node->GetNodeProperty(S(property));
        const bool written = target->SetValue(value);
        // Rendered before EndEdit, so the text shows what SetValue itself left on the property.
        std::string result = written ? "ok" : Render(target->get_Error());
        // A refused edit is cancelled, so the next write to the same node does not start inside
        // it.
        if (!node->EndEdit()) {
            result += " (edit refused)";
            node->CancelEdit();
        }
        return result;
    }
    static Node* Target(Node* node, const char* property) {
        // The pointer holds no reference of its own and is good only while something else keeps
        // the object.
        return Node::Cast(node->GetNodeProperty(S(property))->GetValue().Get());
    }
    int InlineCount() const {
        return document->get_ReferenceObjects() != nullptr
                   ? document->get_ReferenceObjects()->get_Count()
                   : 0;
    }

};

TEST_F(InlineObjectTest, LiteralValuesBecomeSharedInlineObjects) {
    RefPtr<Node> server = Add("Host", "server");
    ASSERT_EQ(Write(server, "IP", S("192.0.2.10")), "ok");
    RefPtr<Node> r1 = Add("Rule", "r1");
    RefPtr<Node> r2 = Add("Rule", "r2");
    RefPtr<Node> r3 = Add("Rule", "r3");
    RefPtr<Node> r4 = Add("Rule", "r4");

    // A name still finds the object; only a text that names nothing makes an inline object.
    ASSERT_EQ(Write(r1, "Destination", S("server")), "ok");
    EXPECT_EQ(Target(r1, "Destination"), server.Get());
    EXPECT_EQ(InlineCount(), 0);

    ASSERT_EQ(Write(r2, "Destination", S("10.0.0.1")), "ok");
    Node* address = Target(r2, "Destination");
    ASSERT_NE(address, nullptr);
    EXPECT_STREQ(address->get_NodeClass()->get_Name()->get_Text(), "Host")
        << "the first class, depth first, that takes the value";
    EXPECT_TRUE(address->HasFlag(kNodeInlineNamed));
    EXPECT_TRUE(address->HasFlag(kNodeReadOnly));
    EXPECT_FALSE(address->HasFlag(kNodeReading));
    // The object belongs to the document without being under its root, so walking the root's
    // children does not meet it.
    EXPECT_EQ(address->get_Parent(), nullptr);
    EXPECT_EQ(address->get_Document(), document.Get());
    EXPECT_STREQ(address->GetNodeProperty(S("Name"))->ToString()->get_Text(), "AddedByRef1");
    EXPECT_STREQ(address->GetNodeProperty(S("IP"))->ToString()->get_Text(), "10.0.0.1");

    ASSERT_EQ(Write(r3, "Destination", S("10.0.0.1")), "ok");
    EXPECT_EQ(Target(r3, "Destination"), address) << "equal values share one object";
    EXPECT_EQ(InlineCount(), 1);
    EXPECT_EQ(document->get_ReferenceObjectCount(), 1);

    // Not an address: the host class refuses the value, the next class takes it. Values split
    // at ";" ("\;" keeps one), are trimmed, and missing ones are empty.
    ASSERT_EQ(Write(r4, "Destination", S("{ lab\\;one ; two }")), "ok");
    Node* label = Target(r4, "Destination");
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->get_NodeClass()->get_Name()->get_Text(), "Label");
    EXPECT_STREQ(label->GetNodeProperty(S("Name"))->ToString()->get_Text(), "AddedByRef2");
    EXPECT_STREQ(label->GetNodeProperty(S("Text"))->ToString()->get_Text(), "lab;one");
    EXPECT_STREQ(label->GetNodeProperty(S("Note"))->ToString()->get_Text(), "two");
    EXPECT_EQ(InlineCount(), 2);

    // The inline object goes with its last referrer, and the table lets go of it.
    ASSERT_EQ(Write(r2, "Destination", S("server")), "ok");
    EXPECT_EQ(InlineCount(), 2) << "r3 still refers to it";
    // A reference of the test's own keeps the object readable after its last referrer is gone. It
    // does not count as a referrer: the object still leaves the table.
    RefPtr<Node> keep = address;
    ASSERT_EQ(Write(r3, "Destination", S("server")), "ok");
    EXPECT_EQ(InlineCount(), 1);
    EXPECT_EQ(keep->get_State(), kStateDetached);
    EXPECT_EQ(Target(r4, "Destination"), label) << "the other inline object stays";

    // The same literal again makes a new object: the one that went is not handed out again.
    ASSERT_EQ(Write(r2, "Destination", S("10.0.0.1")), "ok");
    Node* again = Target(r2, "Destination");
    ASSERT_NE(again, nullptr);
    // keep still holds the first object, so its memory cannot have been reused and a different
    // pointer really means a new object.
    EXPECT_NE(again, keep.Get());
    EXPECT_EQ(again->get_Document(), document.Get());
    // The number in the name does not go back: AddedByRef1 has gone and only one inline object was
    // left, yet this one gets 3.
    EXPECT_STREQ(again->GetNodeProperty(S("Name"))->ToString()->get_Text(), "AddedByRef3");
    ASSERT_EQ(Write(r3, "Destination", S("10.0.0.1")), "ok");
    EXPECT_EQ(Target(r3, "Destination"), again);
    EXPECT_EQ(InlineCount(), 2);
}

TEST_F(InlineObjectTest, TextsNoClassTakesAreRefused) {
    RefPtr<Node> rule = Add("Rule", "r1");
    struct Case {
        const char* property;
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        // Without addByRef a name that finds nothing stays an error.
        {"Strict", "10.0.0.1", "InvalidPath(10.0.0.1).\r\n"},
        // A list needs a class whose default property holds several values.
        {"Destination", "10.0.0.1,10.0.0.2", "InvalidValueRef(10.0.0.1,10.0.0.2).\r\n"},
        {"Destination", "{10.0.0.1;x", "InvalidValueRef({10.0.0.1;x).\r\n"},
    };
    for (const Case& c : cases) {
        document->set_LastError(nullptr);
        const std::string result = Write(rule, c.property, S(c.text));
        // Searched for and not compared, as the rendered error can have more in front: the
        // unclosed brace gives InvalidPath first and InvalidValueRef after it.
        EXPECT_NE(result.find(c.error), std::string::npos) << c.text << ": " << result;
        EXPECT_EQ(InlineCount(), 0) << c.text;
    }
    EXPECT_EQ(document->get_ReferenceObjectCount(), 0);
}

// What a literal leaves behind, written twice where a second request may be answered from the
// first: the property's error when no class takes it, and the document's last error in every
// case. The text's InvalidPath stays until a trial object's refusal replaces it (the host class
// refuses "lab", the label class takes it), and it holds the splitter's refusal.
TEST_F(InlineObjectTest, ALiteralLeavesItsErrorsWhetherOrNotAClassTakesIt) {
    RefPtr<Node> rule = Add("Rule", "r1");
    struct Case {
        const char* property;
        const char* text;
        const char* written;
        const char* last;
    };
    // Host takes the single address at once, so the failed name lookup stays the last error. For
    // "lab" and "two" Host's refusal of "lab" replaces it, although Label then takes the text and
    // the write succeeds. The row with x and y still ends with InvalidPath, which shows that Host
    // took it and that values beyond its one default property are not refused.
    const Case cases[] = {
        {"Destination", "10.0.0.9", "ok", "InvalidPath(10.0.0.9).\r\n"},
        {"Destination", "10.0.0.9", "ok", "InvalidPath(10.0.0.9).\r\n"},
        {"Destination", "{ lab ; two }", "ok",
         "InvalidValueRef({ lab ; two }): InProperty(IP): InvalidValueIp4(lab).\r\n"},
        {"Destination", "{ lab ; two }", "ok",
         "InvalidValueRef({ lab ; two }): InProperty(IP): InvalidValueIp4(lab).\r\n"},
        {"Destination", "{1.2.3.4;x;y}", "ok", "InvalidPath({1.2.3.4;x;y}).\r\n"},
        {"Destination", "{10.0.0.1;x", "InvalidPath({10.0.0.1;x): InvalidValueRef({10.0.0.1;x).\r\n",
         "InvalidPath({10.0.0.1;x): InvalidValueRef({10.0.0.1;x).\r\n"},
        {"Destination", "10.0.0.1,10.0.0.2", "InvalidValueRef(10.0.0.1,10.0.0.2).\r\n",
         "InvalidValueRef(10.0.0.1,10.0.0.2).\r\n"},
        {"Strict", "10.0.0.1", "InvalidPath(10.0.0.1).\r\n", "InvalidPath(10.0.0.1).\r\n"},
    };
    for (const Case& c : cases) {
        // Without this, the second row of a pair could pass on the error the first one left
        // behind, even if it set none.
        document->set_LastError(nullptr);
        // Both rows of a pair go to the same rule, so the first write's inline object is still
        // referred to when the second begins.
        EXPECT_EQ(Write(rule, c.property, S(c.text)), c.written) << c.text;
        EXPECT_EQ(Render(document->get_LastError()), c.last) << c.text;
        EXPECT_EQ(document->get_LastError(), document->get_LastError()) << "read twice, one error";
    }
}

TEST_F(InlineObjectTest, PreparedValuesAreFoundAgainInTheTargetDocument) {
    RefPtr<Node> server = Add("Host", "server");
    RefPtr<Node> rule = Add("Rule", "r1");
    const auto* definition =
        NodeClassPropertyRef::Cast(rule->GetNodeProperty(S("Destination"))->get_Definition());
    ASSERT_NE(definition, nullptr);
    NodeProperty* target = rule->GetNodeProperty(S("Destination"));

    RefPtr<Object> out;
    definition->PrepareValue(&out, server, target);
    EXPECT_EQ(out.Get(), server.Get()) << "checks on: the path is resolved";

    // made is borrowed from out, so it has to be checked before the next call puts something else
    // there.
    definition->PrepareValue(&out, S("172.16.0.1"), target);
    Node* made = Node::Cast(out.Get());
    ASSERT_NE(made, nullptr) << "a literal makes its inline object";
    EXPECT_TRUE(made->HasFlag(kNodeInlineNamed));

    // out still holds the inline object here, so the null below shows that a failed text clears
    // the earlier result.
    definition->PrepareValue(&out, S("nothing,here"), target);
    EXPECT_EQ(out.Get(), nullptr) << "a text that resolves to nothing gives none";

    // The same call with the same node now gives text, in the name.class form that FindNode takes
    // in the next test.
    document->set_ChecksEnabled(false);
    definition->PrepareValue(&out, server, target);
    ASSERT_NE(String::Cast(out.Get()), nullptr) << "checks off: the path text";
    EXPECT_STREQ(String::Cast(out.Get())->get_Text(), "server.Host");
    // Set back so that the teardown runs with checks on, as in the other tests.
    document->set_ChecksEnabled(true);
}

TEST_F(InlineObjectTest, ALoadedDocumentGetsItsInlineObjects) {
    // Replaces the document from SetUp. No schema is loaded by hand this time; the text's root
    // element names Net and version 1.
    document = new NodeSet();
    // root has to follow at once: the old pointer came from the document just released, and
    // TearDown goes through root.
    root = document->get_Root();
    RefPtr<NodeParser> parser = ReadDocument(R"(<Net SchemaVersion="1">
  <Host Name="server" IP="192.0.2.1"/>
  <Rule Name="r1" Destination="10.0.0.1"/>
  <Rule Name="r2" Destination="10.0.0.1"/>
  <Rule Name="r3" Destination="server"/>
  <Rule Name="r4" Destination="{a;b}"/>
  <Rule Name="bad" Destination="10.0.0.1,10.0.0.2"/>
</Net>)");
    document->LoadXml(parser);
    Node* r1 = document->FindNode("r1.Rule").Get();
    Node* r2 = document->FindNode("r2.Rule").Get();
    ASSERT_NE(r1, nullptr);
    ASSERT_NE(r2, nullptr);
    Node* address = Target(r1, "Destination");
    ASSERT_NE(address, nullptr) << Render(r1->GetNodeProperty(S("Destination"))->get_Error());
    EXPECT_TRUE(address->HasFlag(kNodeInlineNamed));
    EXPECT_EQ(Target(r2, "Destination"), address);
    EXPECT_EQ(Target(document->FindNode("r3.Rule").Get(), "Destination"),
              document->FindNode("server.Host").Get());
    EXPECT_STREQ(Target(document->FindNode("r4.Rule").Get(), "Destination")
                     ->get_NodeClass()->get_Name()->get_Text(),
                 "Label");
    // One object is shared by r1 and r2, and one belongs to r4; r3 names server and bad is
    // refused, so neither adds any.
    EXPECT_EQ(InlineCount(), 2);
    EXPECT_EQ(address->get_State(), kStateUnchanged) << "accepted with the document";
    // The refused value does not stop the load: the rule is still found in the document, but
    // disabled.
    Node* bad = document->FindNode("bad.Rule").Get();
    ASSERT_NE(bad, nullptr);
    EXPECT_TRUE(bad->HasFlag(kNodeDisabled)) << "a value no class takes is an error of its object";
}

}  // namespace
