#include "schemaengine/nodes/NodeSet.h"

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeCollection.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/HashTable.h"
#include "schemaengine/runtime/NoCase.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/ConditionParser.h"
#include "schemaengine/schema/IndexableHashtable.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/NodeClassPropertyEnum.h"
#include "schemaengine/schema/Schema.h"
#include "schemaengine/schema/SchemaCollection.h"

namespace {

// Whether a schema item has an include condition.
bool HasIncludeCondition(const Object* item) noexcept {
    Object* object = const_cast<Object*>(item);
    if (const NodeClassPropertyEnum* entry = NodeClassPropertyEnum::Cast(object)) {
        return entry->get_IncludeIf() != nullptr;
    }
    if (const NodeClassProperty* definition = NodeClassProperty::Cast(object)) {
        return definition->get_IncludeIf() != nullptr;
    }
    if (const NodeClass* nodeClass = NodeClass::Cast(object)) {
        return nodeClass->get_IncludeIf() != nullptr;
    }
    if (const NodeClassChild* child = NodeClassChild::Cast(object)) {
        return child->get_IncludeIf() != nullptr;
    }
    return false;
}

}  // namespace

NodeSet::NodeSet()
    : m_excludedItems(new HashTable()),
      m_options(new HashTable(NoCase::get_Default().Get())),
      m_loadMessages(new ErrorCollection()) {
    m_schemas = new SchemaCollection(this, nullptr);
    if (m_schemas != nullptr) {
        m_schemas->set_RemovalLock(true);
    }
    m_root = new RootNode(this);
}

void NodeSet::RaiseChanged(int, Node*) {}

RefPtr<Node> NodeSet::ResolvePath(NodeBase* start, const String* path, const NodeClass* classFilter,
                                  bool includeDerived, ConditionParser* condition, bool strict,
                                  bool looseNames) {
    NodeBase* from = start != nullptr ? start : m_root.Get();
    NodeCollection* children = from != nullptr ? from->get_Children() : nullptr;
    if (children == nullptr) {
        m_lastError = ErrorInvalidPath(path);
        return nullptr;
    }
    RefPtr<Error> error;
    RefPtr<Node> node = children->FindByPath(path, classFilter, includeDerived, condition, strict,
                                             looseNames, &error);
    m_lastError = node == nullptr ? error : nullptr;
    return node;
}

RefPtr<Node> NodeSet::FindNode(const char* path) {
    return ResolvePath(nullptr, String::New(path), nullptr, true, nullptr, true, false);
}

RefPtr<Node> NodeSet::FindNodeFrom(const NodeClass* nodeClass, const char* path) {
    if (nodeClass == nullptr) {
        return nullptr;
    }
    return ResolvePath(nullptr, String::New(path), nodeClass, true, nullptr, false, false);
}

void NodeSet::set_LastError(Error* error) { m_lastError = error; }

NodeSet::~NodeSet() = default;

void NodeSet::SetOption(const String* text) {
    if (text == nullptr || m_options == nullptr) {
        return;
    }
    RefPtr<String> name = const_cast<String*>(text);
    RefPtr<String> value = String::Empty;
    const int equals = text->IndexOf('=');
    if (equals >= 0) {
        name = text->Substring(0, equals);
        value = text->Substring(equals + 1);
    }
    m_options->Set(name, value);
}

bool NodeSet::HasOption(const String* name) const {
    return m_options != nullptr && m_options->ContainsKey(name);
}

String* NodeSet::GetOption(const String* name) const {
    return m_options != nullptr ? String::Cast(m_options->Get(name)) : nullptr;
}

bool NodeSet::IsIncluded(const Object* item) const noexcept {
    if (item == nullptr || !HasIncludeCondition(item) || m_excludedItems == nullptr) {
        return true;
    }
    return !m_excludedItems->ContainsKey(item);
}

bool NodeSet::IsChildIncluded(const NodeClassChild* child) const noexcept {
    return IsIncluded(child);
}

bool NodeSet::IsPropertyIncluded(const NodeSet* document, const NodeClassProperty* definition) {
    return document == nullptr || document->IsIncluded(definition);
}

void NodeSet::Exclude(Object* item) {
    if (m_excludedItems != nullptr && item != nullptr) {
        m_excludedItems->Set(item, item);
    }
}

bool NodeSet::EvaluateInclude(Object* item, Object* condition, Schema* schema) {
    auto* parser = static_cast<ConditionParser*>(condition);
    if (parser == nullptr) {
        return true;
    }
    if (parser->Evaluate(this, schema != nullptr ? schema->get_Helper() : nullptr)) {
        return true;
    }
    Exclude(item);
    return false;
}

void NodeSet::ApplyIncludeConditions(Schema* schema) {
    if (schema == nullptr) {
        return;
    }
    NodeClass* context = schema->get_ContextClass();
    if (context != nullptr) {
        ApplyClassIncludes(context, schema);
    }
    for (int i = 0; i < schema->get_ClassCount(); ++i) {
        ApplyClassIncludes(schema->GetClass(i), schema);
    }
    if (context != nullptr) {
        // The classes entered in one walk: child definitions that form a cycle cannot make it
        // run forever.
        RefPtr<HashTable> visited = new HashTable();
        if (visited != nullptr) {
            ApplyChildIncludes(context, schema, visited);
        }
    }
}

void NodeSet::ApplyClassIncludes(NodeClass* nodeClass, Schema* schema) {
    EvaluateInclude(nodeClass, nodeClass->get_IncludeIf(), schema);
    for (int p = 0; p < nodeClass->get_PropertyCount(); ++p) {
        NodeClassProperty* definition = nodeClass->GetProperty(p);
        // The declaring schema's helper answers the condition.
        Schema* declaring = definition->get_Owner() != nullptr ? definition->get_Owner()->get_Schema()
                                                               : schema;
        EvaluateInclude(definition, definition->get_IncludeIf(), declaring);
        NodeClassPropertyEnumCollection* enums = definition->get_Enums();
        for (int e = 0; enums != nullptr && e < enums->get_Count(); ++e) {
            NodeClassPropertyEnum* entry = enums->get_Item(e);
            EvaluateInclude(entry, entry->get_IncludeIf(), declaring);
        }
    }
}

void NodeSet::ApplyChildIncludes(NodeClass* nodeClass, Schema* schema, HashTable* visited) {
    if (visited->ContainsKey(nodeClass)) {
        return;
    }
    visited->Set(nodeClass, nodeClass);
    IndexableHashtable* children = nodeClass->get_ChildTable();
    for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
        auto* entry = static_cast<NodeClassChild*>(children->GetByIndex(i));
        NodeClass* child = entry->get_Class();
        const bool childIncluded = child != nullptr && IsIncluded(child);
        if (!EvaluateInclude(entry, entry->get_IncludeIf(), schema)) {
            if (childIncluded) {
                ApplyChildIncludes(child, schema, visited);
            }
        } else if (childIncluded) {
            ApplyChildIncludes(child, schema, visited);
        } else {
            Exclude(entry);
        }
    }
}
