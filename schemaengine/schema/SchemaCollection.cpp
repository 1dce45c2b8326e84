/*
 * Holds the schemas loaded for a document and finds or loads them by name and version. LoadSchema
 * tries its own list, then the cache, then the XML; Schema::Load calls back into it for includes,
 * so an included schema is added before the one that includes it. The names in m_loading form a
 * stack of schemas in progress, which reveals circular inclusion and tells AddSchema whether a
 * schema is top-level. AddSchema also copies the context children of each new schema into one
 * global context class.
 */
#include "schemaengine/schema/SchemaCollection.h"

#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/ErrorCell.h"
#include "schemaengine/schema/IndexableHashtable.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/Schema.h"

namespace {

RefPtr<String> Lit(const char* text) { return String::FromLiteral(text); }

// A null or empty wanted version accepts any actual one.
bool VersionMatches(const String* wanted, const String* actual) {
    return wanted == nullptr || wanted->get_Length() == 0 ||
           String::Compare(wanted, actual, true) == 0;
}

// The first schema of the list whose name (without regard to case) and version match.
Schema* FindIn(const ArrayList* schemas, const String* name, const String* version) {
    // List order decides when no version is asked for: with versions 1.0 and 2.0 of a schema
    // present, the one added first is returned.
    for (int i = 0; schemas != nullptr && i < schemas->get_Count(); ++i) {
        Schema* schema = Schema::Cast(schemas->get_Item(i));
        if (String::Compare(schema->get_Name(), name, true) == 0 &&
            VersionMatches(version, schema->get_Version())) {
            return schema;
        }
    }
    return nullptr;
}

}  // namespace

SchemaCache::SchemaCache() : m_schemas(new ArrayList()) {}

SchemaCache::~SchemaCache() = default;

// Returns null when the calling thread is refused use of the engine, so callers must be ready to
// work without a cache.
SchemaCache* SchemaCache::ForSession() {
    ThreadOwner::Use use(NodeEngine::Owner(), "SchemaCache::ForSession");
    if (use.Refused()) {
        return nullptr;
    }
    // The cell is a reference to the engine's own pointer, so the assignment below is seen by
    // later calls.
    Object*& cell = NodeEngine::SessionSchemaCacheCell();
    if (cell == nullptr) {
        RefPtr<SchemaCache> cache = new SchemaCache();
        // Detach hands the reference over to the raw cell; otherwise the cache would be released
        // at the end of this block.
        cell = cache.Detach();
    }
    return static_cast<SchemaCache*>(cell);
}

// The first schema under a name and version stays. A schema with an empty version is not added
// once any version of that name is there, because an empty version matches all.
void SchemaCache::Add(Schema* schema) {
    if (schema != nullptr && m_schemas != nullptr && !Contains(schema->get_Name(), schema->get_Version())) {
        m_schemas->Add(schema);
    }
}

RefPtr<Schema> SchemaCache::Find(const String* name, const String* version) {
    return FindIn(m_schemas, name, version);
}

bool SchemaCache::Contains(const String* name, const String* version) {
    return Find(name, version) != nullptr;
}

int SchemaCache::get_Count() const noexcept { return m_schemas != nullptr ? m_schemas->get_Count() : 0; }

// A NodeClass needs a schema as its owner, so the global context class, which belongs to no loaded
// schema, gets a placeholder schema made just for it.
SchemaCollection::SchemaCollection(NodeSet* document, ISchemaCache* cache)
    : m_document(document),
      m_cache(cache),
      m_nullSchema(new Schema()),
      m_loading(new StringCollection()),
      m_topLevel(new ArrayList(1)),
      m_schemas(new ArrayList(4)) {
    if (m_nullSchema != nullptr) {
        m_nullSchema->set_Name(Lit("null"));
        m_nullSchema->set_Version(Lit("1.00.00"));
        m_globalContext = new NodeClass(m_nullSchema, Lit("Global Context").Get());
    }
}

SchemaCollection::~SchemaCollection() = default;

int SchemaCollection::get_Count() const noexcept { return m_schemas->get_Count(); }

Schema* SchemaCollection::get_Item(int index) const noexcept {
    return Schema::Cast(m_schemas->get_Item(index));
}

Schema* SchemaCollection::FindSchema(const String* name, const String* version) const {
    return FindIn(m_schemas, name, version);
}

// Does not search includes, since schemas loaded through LoadSchema have their includes in this
// list too. A class excluded in one schema does not stop the search in the next.
NodeClass* SchemaCollection::FindNodeClass(const String* name, const NodeSet* document,
                                           bool checkExclusion) const {
    for (int i = 0; i < get_Count(); ++i) {
        if (NodeClass* found = get_Item(i)->FindClassEx(name, false, document, checkExclusion)) {
            return found;
        }
    }
    return nullptr;
}

RefPtr<Schema> SchemaCollection::LoadSchema(const String* name, const String* version) {
    if (Schema* found = FindSchema(name, version)) {
        return found;
    }
    if (m_cache != nullptr) {
        if (RefPtr<Schema> cached = m_cache->Find(name, version)) {
            AddFromCache(cached);
            return cached;
        }
    }
    RefPtr<NodeParser> parser = NodeEngine::OpenSchemaXml(m_document, name, version);
    if (parser == nullptr) {
        m_lastError = ErrorCustom(String::Format("Unable to find XML for schema {0}.{1}", name, version));
        return nullptr;
    }
    if (String::Compare(parser->get_ElementName(), "configSchema", false) != 0) {
        m_lastError = ErrorExpectedXmlElement(Lit("configSchema"));
        return nullptr;
    }
    // Schema::Read reads these attributes again; they are needed here first, to compare them with
    // the request before the whole schema is read.
    parser->LoadAttributes();
    RefPtr<String> nameRead = parser->GetAttribute(Lit("name"), true, nullptr, nullptr);
    RefPtr<String> versionRead = parser->GetAttribute(Lit("version"), false, String::Empty, nullptr);
    if (!parser->CheckUnreadAttributes()) {
        m_lastError = parser->GetPendingError();
        return nullptr;
    }
    if (String::Compare(nameRead, name, false) != 0) {
        m_lastError = ErrorCustom(
            String::Format("Expected schema name \"{0}\", got \"{1}\"", name, nameRead));
        return nullptr;
    }
    // The XML found may carry another version than the one asked for. The schema may then already
    // be present under its real version, which the searches above could not match.
    if (version != nullptr && version->get_Length() > 0 &&
        String::Compare(version, versionRead, true) != 0) {
        if (Schema* found = FindSchema(name, versionRead)) {
            return found;
        }
        if (m_cache != nullptr) {
            if (RefPtr<Schema> cached = m_cache->Find(name, versionRead)) {
                AddFromCache(cached);
                return cached;
            }
        }
    }
    // Compares names only, so another version of a schema in progress counts as circular too. If A
    // includes B and B includes A, the list holds A and B when A is asked for again, and the match
    // at index 0 stops the loading.
    for (int i = 0; i < m_loading->get_Count(); ++i) {
        if (String::Compare(m_loading->get_Item(i), nameRead, false) == 0) {
            m_lastError = ErrorCustom(String::Format("Circular inclusion of schema \"{0}\"", nameRead));
            return nullptr;
        }
    }
    m_loading->Add(nameRead);
    m_lastError = nullptr;
    RefPtr<Schema> schema = Schema::Load(parser, this, &m_lastError);
    // Taken off before the result is tested, so the stack is right after a failure as well, and
    // before AddSchema, which reads an empty stack as "top-level".
    m_loading->RemoveAt(m_loading->get_Count() - 1);
    if (schema == nullptr) {
        return nullptr;
    }
    AddSchema(schema);
    return schema;
}

// Returns the schema's index in the list, or -1 for null or for a schema that is already present.
int SchemaCollection::AddSchema(Schema* schema) {
    if (schema == nullptr || FindSchema(schema->get_Name(), schema->get_Version()) != nullptr) {
        return -1;
    }
    if (m_cache != nullptr) {
        m_cache->Add(schema);
    }
    // A schema still in progress means that this one is being added as an include.
    if (m_loading->get_Count() == 0) {
        m_topLevel->Add(schema);
    }
    if (m_document != nullptr) {
        m_document->ApplyIncludeConditions(schema);
    }
    IndexableHashtable* globalChildren = m_globalContext->get_ChildTable();
    // Children below this index are already set up; the calls further down use it as the first new
    // one. With 3 children before and 2 copied, it is 3.
    const int oldCount = globalChildren != nullptr ? globalChildren->get_Count() : 0;
    NodeClass* context = schema->get_ContextClass();
    IndexableHashtable* children = context != nullptr ? context->get_ChildTable() : nullptr;
    for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
        auto* entry = static_cast<NodeClassChild*>(children->GetByIndex(i));
        if (m_document != nullptr && !m_document->IsIncluded(entry)) {
            continue;
        }
        // Skips entries without a class, and classes already in the global context, so that two
        // schemas naming the same class give one child.
        if (entry->get_Class() == nullptr ||
            m_globalContext->FindChild(nullptr, entry->get_Class()) != nullptr) {
            continue;
        }
        // Copied because the schema, with its own entries, may be shared through the cache, while
        // this child belongs to the global context alone.
        RefPtr<NodeClassChild> copy = entry->Clone();
        if (copy != nullptr) {
            m_globalContext->AddChild(copy, entry->get_Class()->get_Name());
        }
    }
    m_globalContext->AssignSlots(oldCount);
    const int count = m_schemas->Add(schema);
    if (m_document != nullptr && m_document->get_Root() != nullptr &&
        m_document->get_Schemas() == this) {
        m_document->get_Root()->CreateSchemaHelpers(oldCount);
    }
    return count;
}

// A cached schema has been read already, so its includes are taken from the object and not from
// XML. Its name is on the stack while they are added: for a cached A that includes B, B is added
// with A in m_loading and is not top-level, and A follows once the stack is popped. The recursion
// relies on includes without cycles.
void SchemaCollection::AddFromCache(Schema* schema) {
    if (schema == nullptr) {
        return;
    }
    m_loading->Add(const_cast<String*>(schema->get_Name()));
    ArrayList* includes = schema->get_Includes();
    for (int i = 0; includes != nullptr && i < includes->get_Count(); ++i) {
        AddFromCache(Schema::Cast(includes->get_Item(i)));
    }
    m_loading->RemoveAt(m_loading->get_Count() - 1);
    AddSchema(schema);
}

// Does nothing while the removal lock is set. The cache and the children copied into the global
// context are left as they are.
void SchemaCollection::Remove(Schema* schema) {
    if (m_removalLock || schema == nullptr) {
        return;
    }
    m_schemas->Remove(schema);
    m_topLevel->Remove(schema);
}

bool SchemaCollection::ReadAllData(ArrayList* list, NodeSet* document) {
    m_lastError = nullptr;
    if (list == nullptr) {
        return false;
    }
    // All schemas share one list, so a later schema sees the nodes of earlier ones. A failure in
    // one does not keep the rest from being read.
    for (int i = 0; i < get_Count(); ++i) {
        get_Item(i)->ReadData(list, document, &m_lastError);
    }
    return m_lastError == nullptr;
}
