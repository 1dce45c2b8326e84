// The condition language over arbitrary text: checked against a class with a string, an
// integer, a boolean and a reference property, evaluated as an include condition with a schema
// helper, and evaluated for an object of that class.
#include <cstddef>
#include <cstdint>
#include <string>

#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/ConditionParser.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/Schema.h"
#include "schemaengine/schema/SchemaHelper.h"

namespace {

// Supports(name) answers from the document's options.
class FuzzHelper : public SchemaHelper {
public:
    // Returning nullptr means the call is not answered: any name but Supports, or an argument
    // count other than one.
    RefPtr<Object> CallFunction(const String* name, NodeSet* document, NodeClass*, Object*,
                                ArrayList* arguments, bool typeCheckOnly, RefPtr<Error>*) override {
        if (String::Compare(name, "Supports", true) != 0 || arguments == nullptr ||
            arguments->get_Count() != 1) {
            return nullptr;
        }
        // A type check needs only a value of the right type, so True stands for any answer; the
        // same holds when there is no document to ask.
        if (typeCheckOnly || document == nullptr) {
            return Boolean::True;
        }
        return document->HasOption(String::Cast(arguments->get_Item(0))) ? Boolean::True
                                                                          : Boolean::False;
    }
};

// Plays the object a condition is evaluated for. It keeps plain pointers to its class and
// document, so both must outlive it; the globals below hold them.
class FuzzNode : public Object, public IConditionHelper {
    ENGINE_IMPLEMENTS_INTERFACES

public:
    FuzzNode(NodeClass* nodeClass, NodeSet* document) : m_class(nodeClass), m_document(document) {}
    NodeClass* GetConditionClass() override { return m_class; }
    NodeSet* GetConditionDocument() override { return m_document; }
    // An unknown name returns false and leaves both outputs untouched.
    bool GetConditionVariable(const String* name, RefPtr<Object>* value,
                              NodeClassProperty** definition) override {
        NodeClassProperty* found = m_class->FindProperty(name);
        if (found == nullptr) {
            return false;
        }
        *definition = found;
        // The first letter of the type's display name selects the sample value. Integers get the
        // lowest 32-bit value, written as a subtraction because 2147483648 does not fit an int,
        // and a type matching no letter, such as the reference, gets DBNull.
        const char* type = found->GetTypeDisplayName()->get_Text();
        if (type[0] == 'S') {
            *value = String::FromLiteral("lan");
        } else if (type[0] == 'I') {
            *value = new Int32(-2147483647 - 1);
        } else if (type[0] == 'B') {
            *value = Boolean::True;
        } else {
            *value = DBNull::Value;
        }
        return true;
    }

protected:
    ~FuzzNode() override = default;

private:
    NodeClass* m_class;
    NodeSet* m_document;
};

// Built once by Start and shared by all inputs; only the parsed condition is new each time.
RefPtr<Schema> g_schema;
RefPtr<NodeClass> g_class;
RefPtr<NodeSet> g_document;
RefPtr<FuzzNode> g_node;

// Order matters: the engine is initialized before any of its objects exist, the class needs the
// schema, and the node needs both class and document.
bool Start() {
    NodeEngine::Initialize(nullptr, nullptr, nullptr);
    g_schema = new Schema();
    g_schema->set_Helper(RefPtr<SchemaHelper>(new FuzzHelper()));
    g_class = new NodeClass(g_schema, String::FromLiteral("Item").Get());
    const char* properties[][2] = {
        {"string", "Name"}, {"integer", "Count"}, {"boolean", "Enabled"}, {"reference", "Peer"}};
    for (const auto& property : properties) {
        RefPtr<NodeClassProperty> definition =
            NodeClassProperty::CreateByTypeName(String::FromLiteral(property[0]), g_class);
        definition->set_Name(String::FromLiteral(property[1]));
        g_class->AddOwnProperty(definition);
    }
    g_document = new NodeSet();
    // The one option set, so Supports can answer both ways: True for HA, False for a name the
    // document lacks.
    g_document->SetOption(String::FromLiteral("HA"));
    g_node = new FuzzNode(g_class, g_document);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initializer makes Start run on the first input only.
    static const bool started = Start();
    (void)started;
    const std::string text(reinterpret_cast<const char*>(data), size);
    RefPtr<ConditionParser> condition =
        new ConditionParser(String::New(text.data(), 0, static_cast<int>(text.size())));
    // No result is tested between the steps, so a condition that fails one check still goes
    // through evaluation and filtering, and those must cope with it.
    condition->CheckForClass(g_class);
    // Formatted after each stage, since a later one may set a different error.
    Error::Format(condition->get_Error());
    condition->Check(g_schema->get_Helper());
    condition->Evaluate(g_document, g_schema->get_Helper());
    Error::Format(condition->get_Error());
    // Takes the path through FuzzNode, where names in the condition are looked up as properties of
    // the class.
    condition->Filter(g_node);
    Error::Format(condition->get_Error());
    return 0;
}
