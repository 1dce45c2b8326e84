// The engine's process-wide context, as far as string resources go: the installed provider
// and the look-ups every part of the engine makes through it (message templates under
// "Error." keys, display strings under "*S." keys).
#pragma once

#include "schemaengine/runtime/Object.h"
#include "schemaengine/runtime/StringResource.h"

class String;

class NodeEngine {
public:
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
};
