// One configuration schema: its name and version, the schemas it includes, its classes by name
// (without regard to case), the context class that owns its named property types and the
// schema's top-level child entries, the host's helper for it, and the scratch tables used while
// it is read.
#pragma once

#include "schemaengine/runtime/Object.h"

class ArrayList;
class Error;
class HashTable;
class NodeClass;
class NodeClassProperty;
class NodeParser;
class NodeSet;
class PropertyLoadRecord;
class SchemaCollection;
class SchemaHelper;
class String;

class Schema : public Object {
    ENGINE_OBJECT(Schema)

public:
    Schema();

    // Reads a schema document; on failure the error names the schema and the line, and
    // nothing of the schema stays linked into the schemas it included.
    static RefPtr<Schema> Load(NodeParser* parser, SchemaCollection* collection,
                               RefPtr<Error>* error);
    bool Read(NodeParser* parser, SchemaCollection* collection, RefPtr<Error>* error);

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
    NodeClass* get_TopLevelClass() const noexcept { return m_topLevelClass; }

    // The schema's classes by name, without regard to case.
    HashTable* get_Classes() const noexcept { return m_classes; }
    int get_ClassCount() const noexcept;
    NodeClass* GetClass(int index) const noexcept;
    NodeClass* FindClass(const String* name, bool searchIncludes) const;
    // As FindClass; with `checkExclusion` and a document, a class the document excludes is
    // not found.
    NodeClass* FindClassEx(const String* name, bool searchIncludes, const NodeSet* document,
                           bool checkExclusion) const;

    // A named definition of this schema, then (when asked) of its includes in order,
    // depth-first; null when none.
    NodeClassProperty* FindDefinition(const String* name, bool searchIncludes) const noexcept;
    // Adds a named definition to the context class unless the name is defined already here or
    // in an included schema.
    bool AddDefinition(NodeClassProperty* definition, RefPtr<Error>* error);

    // Reads the schema's "data" sections into static nodes appended to `list` (the XML is
    // opened again), then one node for every singular class with a static child entry.
    bool ReadData(ArrayList* list, NodeSet* document, RefPtr<Error>* error);

    // Scratch data while the schema is read, keyed by the object it belongs to (made on first
    // use).
    HashTable* GetPendingTable();
    // The load record of a property definition read in this schema, made on first use when
    // `create`; null otherwise when absent.
    PropertyLoadRecord* GetLoadRecord(const NodeClassProperty* definition, bool create);
    void RemoveLoadRecord(const NodeClassProperty* definition);
    // Empties the pending table and the load records (reading ended, with or without success).
    void ClearPending();
    // Records that a class of this schema was entered in a base's derived list, so that a
    // failed read can take it out again.
    void NoteDerivedLink(NodeClass* base, NodeClass* derived);

protected:
    ~Schema() override;

private:
    bool ReadDefinitions(NodeParser* parser, bool exported, RefPtr<Error>* error);
    bool ReadSchemaElement(NodeParser* parser, RefPtr<Error>* error);
    void MarkReferenceCycles();
    bool ReadDataSection(NodeParser* parser, ArrayList* list, NodeSet* document, RefPtr<Error>* error);
    void UndoDerivedLinks();

    RefPtr<SchemaHelper> m_helper;
    RefPtr<String> m_name;
    RefPtr<String> m_version;
    RefPtr<ArrayList> m_includes;
    RefPtr<NodeClass> m_contextClass;
    RefPtr<NodeClass> m_topLevelClass;
    RefPtr<HashTable> m_classes;
    RefPtr<HashTable> m_pending;
    RefPtr<HashTable> m_loadRecords;
    // Pairs (base, derived) entered while reading; emptied when reading ends.
    RefPtr<ArrayList> m_derivedLinks;
};
