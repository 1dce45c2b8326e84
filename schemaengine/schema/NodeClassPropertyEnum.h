// Enumeration values of a property definition: named values from "enum" child elements. A
// text may use the name instead of the value, a value's text form shows the name, enumOnly
// restricts the property to the listed values, and an entry with an include condition may be
// left out of a document. Entries never change after loading; copies of a definition share them.
#pragma once

#include "schemaengine/runtime/Object.h"

class ArrayList;
class ConditionParser;
class NodeClassProperty;
class NodeSet;
class String;

class NodeClassPropertyEnum : public Object {
    ENGINE_OBJECT(NodeClassPropertyEnum)

public:
    NodeClassPropertyEnum(NodeClassProperty* definition, const String* name,
                          const String* valueText, Object* value, ConditionParser* includeIf);

    NodeClassProperty* get_Definition() const noexcept { return m_definition; }
    ConditionParser* get_IncludeIf() const noexcept { return m_includeIf; }
    const String* get_Name() const noexcept { return m_name; }
    Object* get_Value() const noexcept { return m_value; }
    const String* get_ValueText() const noexcept { return m_valueText; }
    // The name.
    RefPtr<String> ToString() const override;

    RefPtr<String> GetDisplayKey() const;
    RefPtr<String> GetNameKey() const;
    RefPtr<String> GetDescriptionKey() const;
    RefPtr<String> GetDisplayName() const;
    RefPtr<String> GetDescription() const;

protected:
    ~NodeClassPropertyEnum() override;

private:
    NodeClassProperty* m_definition;  // not counted: the declaring definition outlives it
    RefPtr<ConditionParser> m_includeIf;
    RefPtr<String> m_name;
    RefPtr<Object> m_value;
    RefPtr<String> m_valueText;
};

// The entries of one definition in declaration order. Each lookup returns the first match and,
// given a document, skips the entries that document excludes.
class NodeClassPropertyEnumCollection : public Object {
    ENGINE_OBJECT(NodeClassPropertyEnumCollection)

public:
    NodeClassPropertyEnumCollection();
    // A new collection holding the same entries.
    RefPtr<NodeClassPropertyEnumCollection> Clone() const;

    void Add(NodeClassPropertyEnum* entry);
    int get_Count() const noexcept;
    NodeClassPropertyEnum* get_Item(int index) const noexcept;
    int IndexOf(const NodeClassPropertyEnum* entry) const noexcept;
    bool Contains(const NodeClassPropertyEnum* entry) const noexcept { return IndexOf(entry) >= 0; }
    void Insert(int index, NodeClassPropertyEnum* entry);
    void Remove(const NodeClassPropertyEnum* entry);

    // By value text, exactly.
    NodeClassPropertyEnum* GetValuesFor(const NodeSet* document, const String* text) const;
    // By parsed value, through the entry's definition's comparison.
    NodeClassPropertyEnum* FindByValue(const NodeSet* document, const Object* value) const;
    // By name, without regard to case.
    NodeClassPropertyEnum* FindByName(const NodeSet* document, const String* name) const;

protected:
    ~NodeClassPropertyEnumCollection() override;

private:
    bool Visible(const NodeSet* document, const NodeClassPropertyEnum* entry) const;

    RefPtr<ArrayList> m_list;
};
