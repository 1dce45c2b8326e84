/*
 * Holds the host's hooks and a few shared objects in file-scope cells, and sends schema opening,
 * text lookup and dynamic naming through whichever hook is installed. Start-up writes defaults
 * first and the host's choices over them; shutdown empties the cells again. The string provider
 * serves two paths: display texts and, through the default opener, schema XML. Replacing a source
 * of schemas also drops the session's schema cache, so the cache never outlasts the source it was
 * read from.
 */
#include "schemaengine/runtime/NodeEngine.h"

#include "schemaengine/runtime/ErrorCode.h"
#include "schemaengine/runtime/HashTable.h"
#include "schemaengine/runtime/HostValue.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/ResParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/StringCheck.h"
#include "schemaengine/runtime/Type.h"
#include "schemaengine/schema/SchemaHelper.h"

namespace {
// Plain pointers holding one count each: a static RefPtr would release during exit, after the
// engine's memory may already be gone.
IStringResourceProvider* g_provider = nullptr;
HashTable* g_globals = nullptr;
Object* g_emptyValueList = nullptr;
// The three callbacks are plain function pointers: they own nothing and can be overwritten or
// nulled without a release.
SchemaHelperFactory g_factory = nullptr;
OpenSchemaXmlCallback g_openSchemaXml = nullptr;
DynamicNameCallback g_dynamicName = nullptr;
Object* g_schemaCache = nullptr;

// Empties the cell before releasing, so code run by the object's destructor finds null there and
// not a dying object. A second call on the same cell does nothing.
void ReleaseCell(Object*& cell) {
    if (Object* object = cell) {
        cell = nullptr;
        object->Release();
    }
}
}  // namespace

bool NodeEngine::Initialize(SchemaHelperFactory factory, OpenSchemaXmlCallback openSchemaXml,
                            IStringResourceProvider* provider) {
    // Taken before the first write, so a refused call leaves the context exactly as it was.
    ThreadOwner::Use use(Owner(), "NodeEngine::Initialize");
    if (use.Refused()) {
        return false;
    }
    Runtime::Initialize();
    // Written directly, not through its setter: the provider call that follows drops the schema
    // cache anyway.
    g_openSchemaXml = &DefaultOpenSchemaXml;
    SetStringResourceProvider(ResParser::Create().Get());
    g_dynamicName = &DefaultDynamicName;
    if (factory != nullptr) {
        g_factory = factory;
    }
    if (openSchemaXml != nullptr) {
        g_openSchemaXml = openSchemaXml;
    }
    if (provider != nullptr) {
        SetStringResourceProvider(provider);
    }
    ErrorTable::Build();
    return true;
}

void NodeEngine::Shutdown() {
    ThreadOwner::Use use(Owner(), "NodeEngine::Shutdown");
    if (use.Refused()) {
        return;
    }
    // Also drops the session's schema cache, which is why no separate release of it follows.
    SetStringResourceProvider(nullptr);
    g_factory = nullptr;
    g_openSchemaXml = nullptr;
    g_dynamicName = nullptr;
    ErrorCategory::ReleaseAll();
    HostValue_ResetRing();
    ReleaseCell(g_emptyValueList);
}

void NodeEngine::SetOpenSchemaXmlCallback(OpenSchemaXmlCallback callback) noexcept {
    ReleaseCell(g_schemaCache);
    g_openSchemaXml = callback;
}
OpenSchemaXmlCallback NodeEngine::GetOpenSchemaXmlCallback() noexcept { return g_openSchemaXml; }
void NodeEngine::SetSchemaHelperFactory(SchemaHelperFactory factory) noexcept {
    ReleaseCell(g_schemaCache);
    g_factory = factory;
}
SchemaHelperFactory NodeEngine::GetSchemaHelperFactory() noexcept { return g_factory; }
// Unlike the other setters this one keeps the schema cache, since the callback only names objects
// and supplies no schema.
void NodeEngine::SetDynamicNameCallback(DynamicNameCallback callback) noexcept {
    g_dynamicName = callback;
}
DynamicNameCallback NodeEngine::GetDynamicNameCallback() noexcept { return g_dynamicName; }

void NodeEngine::SetStringResourceProvider(IStringResourceProvider* provider) noexcept {
    ReleaseCell(g_schemaCache);
    // The new count comes before the old release because both may be the same object: held only
    // here, its count goes 1, 2, 1 and never touches 0.
    if (provider != nullptr) {
        provider->Self()->AddRef();
    }
    IStringResourceProvider* old = g_provider;
    g_provider = provider;
    if (old != nullptr) {
        old->Self()->Release();
    }
}

IStringResourceProvider* NodeEngine::GetStringResourceProvider() noexcept { return g_provider; }

bool NodeEngine::GetStringResource(const String* key, RefPtr<String>* out) {
    if (key == nullptr || g_provider == nullptr || out == nullptr) {
        return false;
    }
    *out = g_provider->GetString(key);
    return out->Get() != nullptr;
}

RefPtr<String> NodeEngine::GetString(const String* key) {
    if (key == nullptr) {
        return String::FromLiteral("NULL");
    }
    RefPtr<String> text;
    if (GetStringResource(key, &text)) {
        return text;
    }
    // The cast only lets the RefPtr count the key. Handing back the very same object is how the
    // overload below recognises a miss.
    return RefPtr<String>(const_cast<String*>(key));
}

// Wraps the key without copying it for the lookup. A found text is returned as the provider gave
// it; on a miss the wrapper itself comes back, and a real copy replaces it.
RefPtr<String> NodeEngine::GetString(const char* key) {
    if (key == nullptr) {
        // The cast picks the String overload; a bare nullptr would fit both.
        return GetString(static_cast<const String*>(nullptr));
    }
    RefPtr<String> borrowed = String::FromLiteral(key);
    RefPtr<String> text = GetString(borrowed.Get());
    if (text.Get() == borrowed.Get()) {
        // The caller's text may not outlive the answer.
        return String::New(key);
    }
    return text;
}

bool NodeEngine::HasString(const String* key) {
    RefPtr<String> text;
    return GetStringResource(key, &text);
}

void NodeEngine::SetGlobal(Object* key, Object* value) {
    if (g_globals == nullptr) {
        RefPtr<HashTable> table = new HashTable();
        if (table == nullptr) {
            return;
        }
        // Detach moves the table's one count into the plain pointer; ClearGlobals gives it back.
        g_globals = table.Detach();
    }
    g_globals->Set(key, value);
}

RefPtr<Object> NodeEngine::GetGlobal(const Object* key) {
    if (g_globals == nullptr) {
        return nullptr;
    }
    return g_globals->Get(key);
}

void NodeEngine::RemoveGlobal(const Object* key) {
    if (g_globals != nullptr) {
        g_globals->Remove(key);
    }
}

void NodeEngine::ClearGlobals() {
    // The pointer is cleared first, so a value whose destructor asks for a global finds no table.
    // The next SetGlobal makes a new one.
    if (HashTable* table = g_globals) {
        g_globals = nullptr;
        table->Release();
    }
}

bool NodeEngine::HasGlobalTable() noexcept { return g_globals != nullptr; }

RefPtr<SchemaHelper> NodeEngine::CreateSchemaHelper(Object* context, const String* name,
                                                    const String* version) {
    if (g_factory == nullptr) {
        return nullptr;
    }
    return g_factory(context, name, version);
}

RefPtr<NodeParser> NodeEngine::OpenSchemaXml(Object* context, const String* name,
                                             const String* version) {
    if (g_openSchemaXml == nullptr) {
        return nullptr;
    }
    return g_openSchemaXml(context, name, version);
}

RefPtr<String> NodeEngine::GetDynamicName(Object* object) {
    if (g_dynamicName == nullptr) {
        return nullptr;
    }
    return g_dynamicName(object);
}

RefPtr<NodeParser> NodeEngine::DefaultOpenSchemaXml(Object*, const String* name, const String*) {
    if (g_provider == nullptr || !StringCheck::IsIdentifier(name)) {
        return nullptr;
    }
    // "Orders" gives "Orders.xml". The special name is compared with case, so "wardhollow" takes
    // the general path to "wardhollow.xml".
    RefPtr<String> key = String::Compare(name, "Wardhollow", false) == 0
                             ? String::FromLiteral("Wardhol.xml")
                             : String::Format("{0}.xml", name);
    if (key == nullptr || key->get_Length() == 0) {
        return nullptr;
    }
    const char* data = nullptr;
    uint32_t length = 0;
    // Lookup demands a length, but it goes unused: the text ends at its NUL.
    if (!g_provider->Lookup(key, &data, &length) || data == nullptr) {
        return nullptr;
    }
    // The provider keeps every entry NUL-terminated; the bytes are borrowed, not copied.
    RefPtr<String> text = String::FromLiteral(data);
    return NodeParser::FromText(key, text);
}

RefPtr<String> NodeEngine::DefaultDynamicName(Object*) { return String::FromLiteral("(dynamic)"); }

// Returned by reference so that the owner stores straight into the cell; what it stores must carry
// one count, which ReleaseCell later gives back.
Object*& NodeEngine::SharedEmptyValueListCell() noexcept { return g_emptyValueList; }
Object*& NodeEngine::SessionSchemaCacheCell() noexcept { return g_schemaCache; }

ThreadOwner& NodeEngine::Owner() noexcept {
    static ThreadOwner owner;
    return owner;
}
