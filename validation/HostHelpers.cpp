#include "validation/HostHelpers.h"

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/Schema.h"

namespace validation {

uint32_t CurrentVersion(const Node* node) noexcept {
    return node->HasFlag(kNodeEditing) ? kEditVersion : kCommittedVersion;
}

namespace {

// What node->GetPropertyValue(name, version) answers for the node's property of that name,
// without looking the name up again: class helpers and schema functions read values at every
// check of every object. `read` reads the property's value in the version.
template <class Read>
RefPtr<Object> ValueOf(const Node* node, const String* name, uint32_t version, Read read) {
    if (String::Compare(name, "Parent", false) == 0) {
        return node->GetPropertyValue(name, version);  // the node's parent, not the property
    }
    if (version == kEditVersion && !node->HasFlag(kNodeEditing)) {
        return nullptr;
    }
    return read();
}

RefPtr<Object> ValueOf(const Node* node, const NodeProperty* property, const String* name, uint32_t version) {
    return ValueOf(node, name, version,
                   [&] { return property->GetValueAtVersion(kSelectedInstance, version); });
}

// The same for the property at its position in the class, without making the object of a
// property nothing has set.
RefPtr<Object> ValueAt(const Node* node, int index, const String* name, uint32_t version) {
    if (index < 0 || index >= node->get_PropertyCount()) {
        return nullptr;
    }
    return ValueOf(node, name, version,
                   [&] { return node->GetPropertyValueAtIndex(index, kSelectedInstance, version); });
}

}  // namespace

RefPtr<Object> GetCurrentValue(const Node* node, const String* name) {
    return node != nullptr ? ValueAt(node, node->IndexOfProperty(name), name, CurrentVersion(node))
                           : nullptr;
}

RefPtr<Object> GetCurrentValueOf(const Node* node, const NodeProperty* property) {
    if (node == nullptr || property == nullptr) {
        return nullptr;
    }
    return ValueOf(node, property, property->get_Definition()->get_Name(), CurrentVersion(node));
}

RefPtr<Object> GetCurrentValueByName(const Node* node, const char* name) {
    return node != nullptr ? GetPropertyValueByName(node, name, CurrentVersion(node)) : nullptr;
}

RefPtr<Object> GetPropertyValueByName(const Node* node, const char* name, uint32_t version) {
    if (node == nullptr || name == nullptr) {
        return nullptr;
    }
    // The look-up keeps no reference to the name: it is read where it stands, not copied.
    RefPtr<String> text = String::FromLiteral(name);
    return ValueAt(node, node->IndexOfProperty(text), text, version);
}

NodeProperty* GetNodePropertyByName(const Node* node, const char* name) {
    if (node == nullptr || name == nullptr) {
        return nullptr;
    }
    RefPtr<String> text = String::FromLiteral(name);
    return node->GetNodeProperty(text);
}

bool SetPropertyError(NodeProperty* property, Error* error) {
    if (property != nullptr) {
        property->set_Error(error);
    }
    return false;
}

bool DerivesFrom(const NodeClass* nodeClass, const char* name) {
    if (nodeClass == nullptr) {
        return false;
    }
    // The named class is found from the class's own schema and the schemas it includes.
    RefPtr<String> text = String::New(name);
    const Schema* schema = nodeClass->get_Schema();
    const NodeClass* named = schema != nullptr ? schema->FindClass(text, true) : nullptr;
    return named != nullptr && named->IsBaseOf(nodeClass);
}

bool HasValue(const Object* value) noexcept {
    return value != nullptr && value != DBNull::Value;
}

bool IsTrueValue(const Object* value) noexcept {
    if (!HasValue(value)) {
        return false;
    }
    const Boolean* flag = ObjectCast<Boolean>(const_cast<Object*>(value));
    return flag == nullptr || flag->get_Value();
}

RefPtr<Node> FindNode(NodeSet* document, const String* path) {
    if (document == nullptr || path == nullptr) {
        return nullptr;
    }
    return document->ResolvePath(document->get_Root(), path, nullptr, false, nullptr, true, false);
}

}  // namespace validation
