#include "validation/HostHelpers.h"

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/Schema.h"

namespace validation {

uint32_t CurrentVersion(const Node* node) noexcept {
    return node->HasFlag(kNodeEditing) ? kEditVersion : kCommittedVersion;
}

RefPtr<Object> GetCurrentValue(const Node* node, const String* name) {
    if (node == nullptr || node->GetNodeProperty(name) == nullptr) {
        return nullptr;
    }
    return node->GetPropertyValue(name, CurrentVersion(node));
}

RefPtr<Object> GetCurrentValueByName(const Node* node, const char* name) {
    return node != nullptr ? GetPropertyValueByName(node, name, CurrentVersion(node)) : nullptr;
}

RefPtr<Object> GetPropertyValueByName(const Node* node, const char* name, uint32_t version) {
    RefPtr<String> text = String::New(name);
    if (node == nullptr || node->GetNodeProperty(text) == nullptr) {
        return nullptr;
    }
    return node->GetPropertyValue(text, version);
}

NodeProperty* GetNodePropertyByName(const Node* node, const char* name) {
    if (node == nullptr) {
        return nullptr;
    }
    RefPtr<String> text = String::New(name);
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
