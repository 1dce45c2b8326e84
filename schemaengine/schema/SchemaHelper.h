// The two interfaces through which a host adds behaviour that the schema XML cannot express.
// A SchemaHelper belongs to one loaded schema (schema functions, whole-document checks, a class
// helper per class); a NodeClassHelper to one node class (node checks, change reactions, vetoes,
// defaults, computed values). The defaults here are harmless; hosts override what they need.
// Every call site checks first that a helper exists and treats a missing one as the default.
#pragma once

#include <cstdint>

#include "schemaengine/runtime/Object.h"

class ArrayList;
class Error;
class Node;
class NodeBase;
class NodeClass;
class NodeClassProperty;
class NodeProperty;
class NodeSet;
class String;

class NodeClassHelper;

class SchemaHelper : public Object {
    ENGINE_OBJECT(SchemaHelper)

public:
    // The schema's name and version; none unless the host supplies them.
    virtual RefPtr<String> GetName();
    virtual RefPtr<String> GetVersion();
    // Whole-document rule, asked after the root's own children passed their checks.
    virtual bool ValidateDocument(NodeBase* root);
    // A schema function of a condition. None means failure; a helper that fails may leave its
    // own error in the cell (the caller fills in "unknown function" only when it is empty).
    // A function that answers false may leave in the cell why: a reference the condition then
    // refuses is refused with that reason instead of "Condition false".
    virtual RefPtr<Object> CallFunction(const String* name, NodeSet* document, NodeClass* nodeClass,
                                        Object* node, ArrayList* arguments, bool typeCheckOnly,
                                        RefPtr<Error>* error);
    // The behaviour of one class of this schema; none by default.
    virtual RefPtr<NodeClassHelper> CreateClassHelper(NodeClass* nodeClass);

protected:
    SchemaHelper() = default;
    ~SchemaHelper() override = default;
};

class NodeClassHelper : public Object {
    ENGINE_OBJECT(NodeClassHelper)

public:
    virtual bool Validate(Node* node);
    virtual bool ValidateStructure(Node* node);
    virtual void OnChanged(Node* node);
    virtual void OnDelete(Node* node);
    virtual void OnDisable(Node* node);
    // Asked only for definitions that allow more than one instance.
    virtual int32_t GetInstanceIndex(NodeSet* document, NodeClassProperty* definition);
    virtual bool CanAdd(NodeBase* parent, NodeClass* childClass, RefPtr<Error>* error);
    virtual bool CanDelete(Node* node, RefPtr<Error>* error);
    // Asked only when the definition has no default of its own.
    virtual RefPtr<Object> GetDefault(NodeClassProperty* definition);
    virtual RefPtr<Object> GetDynamicValue(NodeProperty* property);
    virtual uint32_t CollectDependants(Node* node, uint32_t number);
    virtual void OnMoved(Node* node);

protected:
    NodeClassHelper() = default;
    ~NodeClassHelper() override = default;
};
