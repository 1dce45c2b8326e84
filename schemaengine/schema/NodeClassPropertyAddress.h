// The "ip4" and "ethernet" property types (values IP4Address and EthernetAddress).
#pragma once

#include "schemaengine/schema/NodeClassProperty.h"

// Plugs two kinds of address value into property definitions by overriding the hooks of
// NodeClassProperty. ParseValue hands a value object back through out, CompareValue works on two
// such objects, and Clone yields a definition for another NodeClass. The first class also keeps
// state per definition, the accepted kinds, which its CheckSingleValue applies to a value; the
// second has no fields of its own.
class NodeClassPropertyIP4 : public NodeClassProperty {
    ENGINE_OBJECT(NodeClassPropertyIP4)

public:
    explicit NodeClassPropertyIP4(NodeClass* owner) : NodeClassProperty(owner) {}

    int32_t CompareValue(const Object* a, const Object* b) const override;
    bool ParseValue(const String* text, NodeSet* document, NodeProperty* property,
                    RefPtr<Object>* out, int32_t instance, RefPtr<Error>* error) const override;
    // The value's kind must be one the definition accepts ("ip4Type", "allowDNS").
    bool CheckSingleValue(const Object* value, NodeSet* document, NodeProperty* property,
                          RefPtr<Error>* error) const override;
    bool ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord* record,
                            RefPtr<Error>* error) override;
    // The accepted kinds are not copied: a copy reads its own "ip4Type".
    RefPtr<NodeClassProperty> Clone(NodeClass* owner) const override;
    bool CanBeDN(RefPtr<Error>* error) const override;
    RefPtr<String> GetValueTypeName() const override;
    RefPtr<String> GetTypeDisplayName() const override;
    RefPtr<Object> CreateValue(const Object* value) const override;

    uint8_t get_AcceptedKinds() const noexcept { return m_kinds; }

protected:
    ~NodeClassPropertyIP4() override = default;

private:
    // Starts with all eight bits set (255 is 0xFF). The constructor leaves it alone, so a new
    // definition, a copy included, holds 255 until its own attributes are read.
    uint8_t m_kinds = 255;
};

// Overrides no CheckSingleValue, so a parsed value meets just the inherited check. With no fields
// here, a copy has nothing to carry over beyond the base part.
class NodeClassPropertyEthernet : public NodeClassProperty {
    ENGINE_OBJECT(NodeClassPropertyEthernet)

public:
    explicit NodeClassPropertyEthernet(NodeClass* owner) : NodeClassProperty(owner) {}

    int32_t CompareValue(const Object* a, const Object* b) const override;
    bool ParseValue(const String* text, NodeSet* document, NodeProperty* property,
                    RefPtr<Object>* out, int32_t instance, RefPtr<Error>* error) const override;
    bool ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord* record,
                            RefPtr<Error>* error) override;
    RefPtr<NodeClassProperty> Clone(NodeClass* owner) const override;
    bool CanBeDN(RefPtr<Error>* error) const override;
    RefPtr<String> GetValueTypeName() const override;
    RefPtr<String> GetTypeDisplayName() const override;
    RefPtr<Object> CreateValue(const Object* value) const override;

protected:
    ~NodeClassPropertyEthernet() override = default;
};
