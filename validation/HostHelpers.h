// Small readers that every helper of the validation host uses on configuration objects: the
// current value of a property (the edit copy while the object is being edited, else the
// committed one), a property by name, an error stored on a property, and class derivation.
#pragma once

#include "schemaengine/runtime/Object.h"

class Error;
class Node;
class NodeClass;
class NodeProperty;
class NodeSet;
class String;

namespace validation {

// Version numbers of a property value: the committed copy and the edit copy.
inline constexpr uint32_t kCommittedVersion = 2;
inline constexpr uint32_t kEditVersion = 4;

// The version a helper reads: the edit copy while the node is being edited.
uint32_t CurrentVersion(const Node* node) noexcept;
// None when the node or its class has no such property.
RefPtr<Object> GetCurrentValue(const Node* node, const String* name);
RefPtr<Object> GetCurrentValueByName(const Node* node, const char* name);
// The current value of a property of the node found before (its name is not looked up again).
RefPtr<Object> GetCurrentValueOf(const Node* node, const NodeProperty* property);
// The value in the given version (2 committed, 4 the edit copy); none as above.
RefPtr<Object> GetPropertyValueByName(const Node* node, const char* name, uint32_t version);
NodeProperty* GetNodePropertyByName(const Node* node, const char* name);
// Stores the error on the property (releasing the one it held) and answers false, so that a
// check reports and fails in one step.
bool SetPropertyError(NodeProperty* property, Error* error);
// The class is the named class (letter case ignored) or derives from it.
bool DerivesFrom(const NodeClass* nodeClass, const char* name);
// A present value that is neither DBNull nor a false Boolean.
bool IsTrueValue(const Object* value) noexcept;
// A present value that is not DBNull.
bool HasValue(const Object* value) noexcept;
// The object at a path from the document's root; none when absent.
RefPtr<Node> FindNode(NodeSet* document, const String* path);

}  // namespace validation
