// The "reference" property type: a link from one configuration object to another of a target
// class, written as a path text, optionally limited to the subtree of an enclosing object
// (scope) and to targets that meet a condition. While a document loads, values stay texts.
#pragma once

#include "schemaengine/schema/NodeClassProperty.h"

// Reference flags.
inline constexpr uint8_t kRefAddByRef = 0x01;
inline constexpr uint8_t kRefAllowCircularReference = 0x02;
inline constexpr uint8_t kRefValidateCurInstOnly = 0x04;

class Node;
class NodeClassPropertyRef;

// Finds the node a reference text names in a document (the path lookup of the document).
using ReferenceResolver = RefPtr<Node> (*)(const NodeClassPropertyRef* definition,
                                           const String* text, NodeSet* document);

class NodeClassPropertyRef : public NodeClassProperty {
    ENGINE_OBJECT(NodeClassPropertyRef)

public:
    explicit NodeClassPropertyRef(NodeClass* owner);

    int32_t CompareValue(const Object* a, const Object* b) const override;
    // Without a document, or while its checks are off, the value is the text itself; else the
    // node the text names.
    bool ParseValue(const String* text, NodeSet* document, NodeProperty* property,
                    RefPtr<Object>* out, int32_t instance, RefPtr<Error>* error) const override;
    bool CheckSingleValue(const Object* value, NodeSet* document, NodeProperty* property,
                          RefPtr<Error>* error) const override;
    bool ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord* record,
                            RefPtr<Error>* error) override;
    // Finds the target class, compiles the condition and finds the scope class.
    bool ResolveAfterLoad(RefPtr<Error>* error) override;
    RefPtr<String> ValueToText(const Object* value) const override;
    // The value's path, resolved in the target's document when its checks are on, else the text.
    void PrepareValue(RefPtr<Object>* out, Object* value, NodeProperty* target) const override;
    RefPtr<NodeClassProperty> Clone(NodeClass* owner) const override;
    bool CanBeDN(RefPtr<Error>* error) const override;
    RefPtr<String> GetValueTypeName() const override;
    RefPtr<String> GetTypeDisplayName() const override;

    // The node the text names in the document; none with the document's last error, else
    // InvalidPath, when nothing is found.
    RefPtr<Node> ResolveReference(const String* text, NodeSet* document, RefPtr<Error>* error) const;
    // Installs the document's path lookup (none: nothing is ever found).
    static void SetResolver(ReferenceResolver resolver) noexcept;

    uint8_t get_ReferenceFlags() const noexcept { return m_referenceFlags; }
    bool get_AddByRef() const noexcept { return (m_referenceFlags & kRefAddByRef) != 0; }
    NodeClass* get_TargetClass() const noexcept { return m_targetClass; }
    NodeClass* get_ScopeClass() const noexcept { return m_scopeClass; }
    ConditionParser* get_Condition() const noexcept { return m_condition; }

protected:
    ~NodeClassPropertyRef() override;

private:
    uint8_t m_referenceFlags = 0;
    NodeClass* m_targetClass = nullptr;  // not counted
    RefPtr<ConditionParser> m_condition;
    NodeClass* m_scopeClass = nullptr;  // not counted
};
