// The engine's process-wide context: the host's extension points (a factory of schema helpers,
// a source of schema XML, a source of display strings), the callback that names dynamic
// objects, and a table of named values offered to hosts. Every part of the engine reaches the
// host only through this class, so the engine knows nothing of where schemas or texts come from.
//
// The whole engine runs on the application's main thread; the context has no lock.
#pragma once

#include "foundation/ThreadOwner.h"
#include "schemaengine/runtime/Object.h"
#include "schemaengine/runtime/StringResource.h"

class NodeParser;
class SchemaHelper;
class String;

// Every result comes back counted; a null result is allowed. The context object is the
// document on whose behalf a schema is loaded; the engine passes it through unchanged.
using SchemaHelperFactory = RefPtr<SchemaHelper> (*)(Object* context, const String* name,
                                                     const String* version);
using OpenSchemaXmlCallback = RefPtr<NodeParser> (*)(Object* context, const String* name,
                                                     const String* version);
using DynamicNameCallback = RefPtr<String> (*)(Object* object);

class NodeEngine {
public:
    // Starts the runtime, installs the default schema opener, a new empty ResParser as the
    // provider and the default dynamic-name callback, then the host's replacements (each may
    // be null: a null factory keeps the one installed before, a null opener the default, a
    // null provider the new ResParser), and builds the error-code table last. True; false,
    // doing nothing, while another thread uses the engine.
    static bool Initialize(SchemaHelperFactory factory, OpenSchemaXmlCallback openSchemaXml,
                           IStringResourceProvider* provider);
    // Empties the context except the global table: provider, callbacks, error table, the host
    // text ring, the shared empty value list and the session's schema cache. The runtime's
    // memory stays (the host frees it). Does nothing while another thread uses the engine.
    static void Shutdown();

    static void SetOpenSchemaXmlCallback(OpenSchemaXmlCallback callback) noexcept;
    static OpenSchemaXmlCallback GetOpenSchemaXmlCallback() noexcept;
    static void SetSchemaHelperFactory(SchemaHelperFactory factory) noexcept;
    static SchemaHelperFactory GetSchemaHelperFactory() noexcept;
    static void SetDynamicNameCallback(DynamicNameCallback callback) noexcept;
    static DynamicNameCallback GetDynamicNameCallback() noexcept;

    // Takes a count on the new provider (null allowed), then releases the old one.
    static void SetStringResourceProvider(IStringResourceProvider* provider) noexcept;
    // The installed provider, not counted; null when none.
    static IStringResourceProvider* GetStringResourceProvider() noexcept;

    // False with `out` untouched when the key is null or no provider is installed. Otherwise
    // `out` receives the provider's String (null when absent) and the answer tells whether
    // one was found.
    static bool GetStringResource(const String* key, RefPtr<String>* out);
    // Never null: "NULL" for a null key, the key itself when no provider has it.
    static RefPtr<String> GetString(const String* key);
    static RefPtr<String> GetString(const char* key);
    static bool HasString(const String* key);

    // The table is made by the first SetGlobal; the engine itself stores nothing in it.
    static void SetGlobal(Object* key, Object* value);
    // Counted; null when absent or when no table exists (none is made).
    static RefPtr<Object> GetGlobal(const Object* key);
    static void RemoveGlobal(const Object* key);
    static void ClearGlobals();
    // Whether the global table exists (for tests of its lifetime).
    static bool HasGlobalTable() noexcept;

    // Calls into the host; none without an installed callback.
    static RefPtr<SchemaHelper> CreateSchemaHelper(Object* context, const String* name,
                                                   const String* version);
    static RefPtr<NodeParser> OpenSchemaXml(Object* context, const String* name,
                                            const String* version);
    static RefPtr<String> GetDynamicName(Object* object);

    // The schema document of a name from the installed provider: "Wardhollow" (byte for byte)
    // is the entry "Wardhol.xml", any other name the entry "{name}.xml". No file is read: a
    // name from a document never reaches the file system. None for a name that is not an
    // identifier and for an entry the provider lacks. The parser borrows the provider's
    // bytes, so it is valid only while that provider stays installed.
    static RefPtr<NodeParser> DefaultOpenSchemaXml(Object* context, const String* name,
                                                   const String* version);
    // "(dynamic)", whatever the object.
    static RefPtr<String> DefaultDynamicName(Object* object);

    // Where the shared empty value list keeps itself; Shutdown releases and clears it.
    static Object*& SharedEmptyValueListCell() noexcept;
    // Where the session's schema cache keeps itself (SchemaCache::ForSession). Initialize,
    // Shutdown and a new schema opener, helper factory or string provider release and clear
    // it: schemas read from other sources must not be handed out.
    static Object*& SessionSchemaCacheCell() noexcept;
    // The thread using the engine: its start, shutdown, session cache and every validation
    // hold it while they run (one thread at a time, checked).
    static ThreadOwner& Owner() noexcept;
};
