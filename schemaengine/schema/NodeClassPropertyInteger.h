// The "integer" and "integerRange" property types: Int32 values or Int32Range values within
// the definition's "min" and "max".
#pragma once

#include "schemaengine/schema/NodeClassProperty.h"

// Two definition types that follow one pattern without sharing a base of their own: each keeps a
// pair of int32_t bounds and gives them out raw through get_MinValue and get_MaxValue, or boxed
// through GetMin and GetMax. The bounds are filled in after construction by ReadTypeAttributes, so
// a value checked earlier meets just the defaults.
class NodeClassPropertyInteger : public NodeClassProperty {
    ENGINE_OBJECT(NodeClassPropertyInteger)

public:
    explicit NodeClassPropertyInteger(NodeClass* owner) : NodeClassProperty(owner) {}

    int32_t CompareValue(const Object* a, const Object* b) const override;
    bool ParseValue(const String* text, NodeSet* document, NodeProperty* property,
                    RefPtr<Object>* out, int32_t instance, RefPtr<Error>* error) const override;
    bool CheckSingleValue(const Object* value, NodeSet* document, NodeProperty* property,
                          RefPtr<Error>* error) const override;
    bool ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord* record,
                            RefPtr<Error>* error) override;
    RefPtr<NodeClassProperty> Clone(NodeClass* owner) const override;
    RefPtr<Object> GetMin() const override;
    RefPtr<Object> GetMax() const override;
    bool CanBeDN(RefPtr<Error>* error) const override;
    RefPtr<String> GetValueTypeName() const override;
    RefPtr<String> GetTypeDisplayName() const override;

    int32_t get_MinValue() const noexcept { return m_min; }
    int32_t get_MaxValue() const noexcept { return m_max; }
    // Replaces the bound at once and looks neither at the other bound nor at values already
    // checked; later CheckSingleValue calls use the new one.
    void set_MinValue(int32_t value) noexcept { m_min = value; }
    void set_MaxValue(int32_t value) noexcept { m_max = value; }

protected:
    ~NodeClassPropertyInteger() override = default;

    // The defaults span the whole int32_t range, so a definition without min or max limits
    // nothing. Protected, so derived classes can reach both fields directly.
    int32_t m_min = INT32_MIN;
    int32_t m_max = INT32_MAX;
};

class NodeClassPropertyIntegerRange : public NodeClassProperty {
    ENGINE_OBJECT(NodeClassPropertyIntegerRange)

public:
    explicit NodeClassPropertyIntegerRange(NodeClass* owner) : NodeClassProperty(owner) {}

    // Ranges by low, then high; a plain Int32 x counts as the range x..x.
    int32_t CompareValue(const Object* a, const Object* b) const override;
    bool ParseValue(const String* text, NodeSet* document, NodeProperty* property,
                    RefPtr<Object>* out, int32_t instance, RefPtr<Error>* error) const override;
    bool CheckSingleValue(const Object* value, NodeSet* document, NodeProperty* property,
                          RefPtr<Error>* error) const override;
    bool ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord* record,
                            RefPtr<Error>* error) override;
    RefPtr<NodeClassProperty> Clone(NodeClass* owner) const override;
    RefPtr<Object> GetMin() const override;
    RefPtr<Object> GetMax() const override;
    bool CanBeDN(RefPtr<Error>* error) const override;
    RefPtr<String> GetValueTypeName() const override;
    RefPtr<String> GetTypeDisplayName() const override;
    RefPtr<Object> CreateValue(const Object* value) const override;

    // There are no setters here: after construction the bounds change through ReadTypeAttributes
    // or Clone.
    int32_t get_MinValue() const noexcept { return m_min; }
    int32_t get_MaxValue() const noexcept { return m_max; }

protected:
    ~NodeClassPropertyIntegerRange() override = default;

private:
    // Inclusive: a range passes when its low is at least m_min and its high at most m_max, so
    // 1..10 just fits bounds of 1 and 10.
    int32_t m_min = INT32_MIN;
    int32_t m_max = INT32_MAX;
};
