/*
 * Supplies the neutral answer for each question in both helper interfaces, so a host overrides
 * just the ones it cares about. Checks and permissions pass, notifications do nothing, and lookups
 * come back null or zero.
 */
#include "schemaengine/schema/SchemaHelper.h"

#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/String.h"

RefPtr<String> SchemaHelper::GetName() { return nullptr; }
RefPtr<String> SchemaHelper::GetVersion() { return nullptr; }
bool SchemaHelper::ValidateDocument(NodeBase*) { return true; }
// Null comes back with the error cell untouched, so the caller sees a failure with no reason
// given.
RefPtr<Object> SchemaHelper::CallFunction(const String*, NodeSet*, NodeClass*, Object*, ArrayList*,
                                          bool, RefPtr<Error>*) {
    return nullptr;
}
RefPtr<NodeClassHelper> SchemaHelper::CreateClassHelper(NodeClass*) { return nullptr; }

bool NodeClassHelper::Validate(Node*) { return true; }
bool NodeClassHelper::ValidateStructure(Node*) { return true; }
void NodeClassHelper::OnChanged(Node*) {}
void NodeClassHelper::OnDelete(Node*) {}
void NodeClassHelper::OnDisable(Node*) {}
int32_t NodeClassHelper::GetInstanceIndex(NodeSet*, NodeClassProperty*) { return 0; }
bool NodeClassHelper::CanAdd(NodeBase*, NodeClass*, RefPtr<Error>*) { return true; }
bool NodeClassHelper::CanDelete(Node*, RefPtr<Error>*) { return true; }
RefPtr<Object> NodeClassHelper::GetDefault(NodeClassProperty*) { return nullptr; }
RefPtr<Object> NodeClassHelper::GetDynamicValue(NodeProperty*) { return nullptr; }
// The number passed in is ignored: the answer is 0 whatever it was.
uint32_t NodeClassHelper::CollectDependants(Node*, uint32_t) { return 0; }
void NodeClassHelper::OnMoved(Node*) {}
