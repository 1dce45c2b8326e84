// The "float", "boolean" and "dateTime" property types: boxed Single, Boolean and DateTime
// values. Float and dateTime carry limits; no text parses as a float.
#pragma once

#include "schemaengine/schema/NodeClassProperty.h"

// Limits are stored as doubles and can be set in two ways: from the schema through
// ReadTypeAttributes, or directly through the setters. It doesn't override CanBeDN, so the base
// class decides that question for floats.
class NodeClassPropertyFloat : public NodeClassProperty {
    ENGINE_OBJECT(NodeClassPropertyFloat)

public:
    explicit NodeClassPropertyFloat(NodeClass* owner) : NodeClassProperty(owner) {}

    int32_t CompareValue(const Object* a, const Object* b) const override;
    // Every text fails: the schemas have no float values.
    bool ParseValue(const String* text, NodeSet* document, NodeProperty* property,
                    RefPtr<Object>* out, int32_t instance, RefPtr<Error>* error) const override;
    // A value a host supplies is checked against the stored limits.
    bool CheckSingleValue(const Object* value, NodeSet* document, NodeProperty* property,
                          RefPtr<Error>* error) const override;
    bool ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord* record,
                            RefPtr<Error>* error) override;
    RefPtr<NodeClassProperty> Clone(NodeClass* owner) const override;
    RefPtr<String> GetValueTypeName() const override;
    RefPtr<String> GetTypeDisplayName() const override;

    // Plain access to the limits. The setters don't compare the two values, so a caller that
    // changes both must keep the minimum at or below the maximum itself.
    double get_MinValue() const noexcept { return m_min; }
    double get_MaxValue() const noexcept { return m_max; }
    void set_MinValue(double value) noexcept { m_min = value; }
    void set_MaxValue(double value) noexcept { m_max = value; }

protected:
    ~NodeClassPropertyFloat() override = default;

private:
    // Just inside the range of a 32-bit float, whose largest finite value is about 3.4028235e38,
    // so the cast to float in ReadTypeAttributes gives a finite number.
    double m_min = -3.402823e38;
    double m_max = 3.402823e38;
};

// Holds no state beyond the base class: a value is one of two shared objects and there is no range
// to store. For that reason CheckSingleValue isn't overridden and Clone has only the base part to
// copy.
class NodeClassPropertyBoolean : public NodeClassProperty {
    ENGINE_OBJECT(NodeClassPropertyBoolean)

public:
    explicit NodeClassPropertyBoolean(NodeClass* owner) : NodeClassProperty(owner) {}

    int32_t CompareValue(const Object* a, const Object* b) const override;
    bool ParseValue(const String* text, NodeSet* document, NodeProperty* property,
                    RefPtr<Object>* out, int32_t instance, RefPtr<Error>* error) const override;
    bool ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord* record,
                            RefPtr<Error>* error) override;
    RefPtr<NodeClassProperty> Clone(NodeClass* owner) const override;
    bool CanBeDN(RefPtr<Error>* error) const override;
    RefPtr<String> GetValueTypeName() const override;
    RefPtr<String> GetTypeDisplayName() const override;

protected:
    ~NodeClassPropertyBoolean() override = default;
};

// Works like the float type, but keeps its limits as unsigned seconds and offers them as objects
// through GetMin and GetMax instead of through typed accessors.
class NodeClassPropertyDateTime : public NodeClassProperty {
    ENGINE_OBJECT(NodeClassPropertyDateTime)

public:
    // Reads DateTime::MinValue and DateTime::MaxValue, so both objects must exist before the first
    // property of this type is built.
    explicit NodeClassPropertyDateTime(NodeClass* owner);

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

protected:
    ~NodeClassPropertyDateTime() override = default;

private:
    // Without initialisers here, since the constructor sets both; a further constructor would have
    // to do so too.
    uint32_t m_min;
    uint32_t m_max;
};
