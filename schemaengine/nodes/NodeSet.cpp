#include "schemaengine/nodes/NodeSet.h"

#include "schemaengine/runtime/HashTable.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/NodeClassPropertyEnum.h"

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

NodeSet::NodeSet() : m_excludedItems(new HashTable()) {}

NodeSet::~NodeSet() = default;

bool NodeSet::IsIncluded(const Object* item) const noexcept {
    if (item == nullptr || !HasIncludeCondition(item) || m_excludedItems == nullptr) {
        return true;
    }
    return !m_excludedItems->ContainsKey(item);
}

void NodeSet::Exclude(Object* item) {
    if (m_excludedItems != nullptr && item != nullptr) {
        m_excludedItems->Set(item, item);
    }
}
