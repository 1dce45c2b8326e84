// One configuration schema: its name and version, the schemas it includes, its classes by name
// (without regard to case), the context class that owns its named property types, the host's
// helper for it, and the scratch tables used while it is read.
#pragma once

#include "schemaengine/runtime/Object.h"

class ArrayList;
class HashTable;
class NodeClass;
class NodeClassProperty;
class PropertyLoadRecord;
class SchemaHelper;
class String;

class Schema : public Object {
    ENGINE_OBJECT(Schema)

public:
    Schema();

    const String* get_Name() const noexcept { return m_name; }
    const String* get_Version() const noexcept { return m_version; }
    void set_Name(const String* name);
    void set_Version(const String* version);

    SchemaHelper* get_Helper() const noexcept { return m_helper; }
    void set_Helper(SchemaHelper* helper);

    // The schemas named by "include", in document order.
    ArrayList* get_Includes() const noexcept { return m_includes; }
    void AddInclude(Schema* schema);

    // The class "SchemaContext" that owns the named definitions; none until made.
    NodeClass* get_ContextClass() const noexcept { return m_contextClass; }
    NodeClass* GetOrCreateContextClass();

    // The schema's classes by name, without regard to case.
    HashTable* get_Classes() const noexcept { return m_classes; }

    // A named definition of this schema, then (when asked) of its includes in order,
    // depth-first; null when none.
    NodeClassProperty* FindDefinition(const String* name, bool searchIncludes) const noexcept;

    // Scratch data while the schema is read, keyed by the object it belongs to (made on first
    // use).
    HashTable* GetPendingTable();
    // The load record of a property definition read in this schema, made on first use when
    // `create`; null otherwise when absent.
    PropertyLoadRecord* GetLoadRecord(const NodeClassProperty* definition, bool create);
    void RemoveLoadRecord(const NodeClassProperty* definition);
    // Empties the pending table and the load records (reading ended, with or without success).
    void ClearPending();

protected:
    ~Schema() override;

private:
    RefPtr<SchemaHelper> m_helper;
    RefPtr<String> m_name;
    RefPtr<String> m_version;
    RefPtr<ArrayList> m_includes;
    RefPtr<NodeClass> m_contextClass;
    RefPtr<HashTable> m_classes;
    RefPtr<HashTable> m_pending;
    RefPtr<HashTable> m_loadRecords;
};
