// Configuration elements over arbitrary text: read through the node reader below the root of a
// document of a small fixture schema, with the messages rendered, then taken out again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/SchemaCollection.h"

namespace {

// Three classes cover the property kinds the reader has to handle: instances, ranges, an unbounded
// list, a reference, unique values, an assertion and nested children with occurrence limits.
const char kSchema[] = R"xml(<configSchema name="Fuzz" version="1">
  <context>
    <child class="Host"/>
    <child class="Rule"/>
    <child class="Box" maxOccurs="1"/>
  </context>
  <schema>
    <class name="Host" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <ip4 name="Address" instances="3" allowNull="1"/>
      <integer name="Port" instances="2" allowNull="1" max="65535" min="0"/>
      <ethernet name="MAC" allowNull="1"/>
      <string name="Tags" maxOccurs="unbounded" minOccurs="0" allowNull="1"/>
      <reference name="Peer" class="Host" allowNull="1"/>
      <string name="Alias" unique="class" allowNull="1"/>
      <integer name="Slot" unique="local" allowNull="1"/>
      <assert condition="Port != 7"/>
    </class>
    <class name="Rule" indexed="1">
      <string name="Name" restrictChars="identifier" maxLength="64" allowNull="1"/>
      <integerRange name="Ports" allowNull="1"/>
      <boolean name="Log" default="0"/>
    </class>
    <class name="Box" singular="1"><child class="Host" maxOccurs="3"/></class>
  </schema>
</configSchema>)xml";

// Answers the engine's request for a schema by name. Names other than "Fuzz" get null, so
// arbitrary input cannot pull in a second schema through this function.
RefPtr<NodeParser> OpenFixture(Object*, const String* name, const String*) {
    if (String::Compare(name, "Fuzz", false) != 0) {
        return nullptr;
    }
    return NodeParser::FromText(name, String::FromLiteral(kSchema));
}

// Shared by successive inputs, which is why each run has to take its nodes out of the root again.
RefPtr<NodeSet> g_document;

// The engine is initialized with OpenFixture before LoadSchema, because the schema text exists
// just in this file and is handed out by that function.
bool Start() {
    NodeEngine::Initialize(nullptr, &OpenFixture, nullptr);
    g_document = new NodeSet();
    return g_document->get_Schemas()->LoadSchema(String::FromLiteral("Fuzz"),
                                                 String::FromLiteral("1")) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once, at the first input. If the fixture schema did not load, this and later inputs
    // return at once.
    static const bool started = Start();
    if (!started) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    RefPtr<NodeParser> parser = NodeParser::FromText(
        String::FromLiteral("fuzz"), String::New(text.data(), 0, static_cast<int>(text.size())));
    RootNode* root = g_document->get_Root();
    RefPtr<ErrorCollection> messages = new ErrorCollection();
    RefPtr<Error> error;
    // The parity of the input size picks one reader switch: 10 bytes pass true, 11 pass false. The
    // result is not looked at, since a failed read may still leave nodes to clean up.
    Node::ReadElement(root, parser, messages, size % 2 == 0, false, true, &error);
    Error::Format(error);
    // Item 0 is asked for just when there is one; an empty collection formats a null error
    // instead.
    Error::Format(messages->get_Count() > 0 ? messages->get_Item(0) : nullptr);
    messages->ToString();
    RefPtr<ArrayList> children = root->GetChildren(2);
    // Walks by index while the root loses children, so it depends on the returned list not
    // shrinking with each RemoveChild.
    for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
        Node* node = static_cast<Node*>(children->get_Item(i));
        node->GetDisplayText();
        root->RemoveChild(node);
    }
    // Comes after the removals, so that pending child changes do not carry over to the next input
    // on the same root.
    root->RejectChildChanges();
    return 0;
}
