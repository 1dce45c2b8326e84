// The schemas of one document: loaded through the host's schema opener, kept in load order
// (an included schema before its includer), with the class "Global Context" that gathers the
// child entries of every schema's context.
#pragma once

#include "schemaengine/runtime/Object.h"

class ArrayList;
class Error;
class NodeClass;
class NodeSet;
class Schema;
class String;
class StringCollection;

// Loaded schemas shared between collections; a collection takes an optional cache.
class ISchemaCache : public Interface {
    ENGINE_INTERFACE(ISchemaCache)

public:
    virtual void Add(Schema* schema) = 0;
    virtual RefPtr<Schema> Find(const String* name, const String* version) = 0;
    virtual bool Contains(const String* name, const String* version) = 0;

protected:
    ~ISchemaCache() = default;
};

// The schemas in the order they were added. A schema is fixed once read (its helpers keep no
// state of a document), so documents that load the same schemas can share them.
class SchemaCache : public Object, public ISchemaCache {
    ENGINE_OBJECT(SchemaCache)
    ENGINE_IMPLEMENTS_INTERFACES

public:
    SchemaCache();

    // The cache of the engine's session: made on first use, released when the engine's
    // context goes (NodeEngine::Shutdown) or its schema sources change. Null when memory ran
    // out or another thread uses the engine.
    static SchemaCache* ForSession();

    // Appends the schema unless one of its name and version is there.
    void Add(Schema* schema) override;
    // The first schema by the rule of SchemaCollection::FindSchema.
    RefPtr<Schema> Find(const String* name, const String* version) override;
    bool Contains(const String* name, const String* version) override;
    int get_Count() const noexcept;

protected:
    ~SchemaCache() override;

private:
    RefPtr<ArrayList> m_schemas;
};

class SchemaCollection : public Object {
    ENGINE_OBJECT(SchemaCollection)

public:
    // The document is not counted (it owns the collection); both may be null.
    SchemaCollection(NodeSet* document, ISchemaCache* cache);

    // The schema of that name and version, loaded with its includes when not yet there; none
    // with the reason in get_LastError.
    RefPtr<Schema> LoadSchema(const String* name, const String* version);
    // The new schema count, or -1 when a schema of that name and version is there already.
    int AddSchema(Schema* schema);
    void AddFromCache(Schema* schema);
    // Does nothing while the removal lock is set.
    void Remove(Schema* schema);
    // Name without regard to case; a null or empty version matches any.
    Schema* FindSchema(const String* name, const String* version) const;
    // The first schema in load order that has the class (its includes not searched).
    NodeClass* FindNodeClass(const String* name, const NodeSet* document, bool checkExclusion) const;

    // The static data of every schema in load order; a failing schema does not stop the
    // others; false when any failed (the last error tells which).
    bool ReadAllData(ArrayList* list, NodeSet* document);

    int get_Count() const noexcept;
    Schema* get_Item(int index) const noexcept;
    Error* get_LastError() const noexcept { return m_lastError; }
    NodeClass* get_GlobalContext() const noexcept { return m_globalContext; }
    ArrayList* get_TopLevelSchemas() const noexcept { return m_topLevel; }
    NodeSet* get_Document() const noexcept { return m_document; }
    bool get_RemovalLock() const noexcept { return m_removalLock; }
    void set_RemovalLock(bool locked) noexcept { m_removalLock = locked; }

protected:
    ~SchemaCollection() override;

private:
    NodeSet* m_document;  // not counted
    bool m_removalLock = false;
    RefPtr<ISchemaCache> m_cache;
    RefPtr<NodeClass> m_globalContext;
    RefPtr<Schema> m_nullSchema;
    RefPtr<StringCollection> m_loading;
    RefPtr<Error> m_lastError;
    RefPtr<ArrayList> m_topLevel;
    RefPtr<ArrayList> m_schemas;
};
