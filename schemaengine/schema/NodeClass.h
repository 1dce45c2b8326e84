// A class of configuration object declared by a schema: its property definitions (own and
// inherited, by name without regard to case), the host's helper for it and its include
// condition. The position of a definition in the property table is the index of its value in
// every node of the class.
#pragma once

#include "schemaengine/runtime/Object.h"

class ArrayList;
class ConditionParser;
class IndexableHashtable;
class NodeClassHelper;
class NodeClassProperty;
class Schema;
class String;

class NodeClass : public Object {
    ENGINE_OBJECT(NodeClass)

public:
    // The schema is not counted: a class lives inside its schema.
    NodeClass(Schema* schema, const String* name);

    Schema* get_Schema() const noexcept { return m_schema; }
    const String* get_Name() const noexcept { return m_name; }
    void set_Name(const String* name);

    // Appends to the own properties and enters the definition in the property table under its
    // name (a later definition of the same name replaces the earlier one in the table).
    bool AddOwnProperty(NodeClassProperty* definition);
    ArrayList* get_OwnProperties() const noexcept { return m_ownProperties; }
    IndexableHashtable* get_PropertyTable() const noexcept { return m_propertyTable; }
    // By name without regard to case; null when absent.
    NodeClassProperty* FindProperty(const String* name) const noexcept;

    NodeClassHelper* get_ClassHelper() const noexcept { return m_classHelper; }
    void set_ClassHelper(NodeClassHelper* helper);
    ConditionParser* get_IncludeIf() const noexcept { return m_includeIf; }
    void set_IncludeIf(ConditionParser* condition);

    // Whether this class is its schema's context class (the owner of the named types).
    bool IsSchemaContext() const noexcept;

protected:
    ~NodeClass() override;

private:
    Schema* m_schema;
    RefPtr<String> m_name;
    RefPtr<ArrayList> m_ownProperties;
    RefPtr<IndexableHashtable> m_propertyTable;
    RefPtr<ConditionParser> m_includeIf;
    RefPtr<NodeClassHelper> m_classHelper;
};
