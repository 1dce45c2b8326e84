// The engine's source of message templates and display strings, and the walk over its
// entries. The engine reaches the installed provider through NodeEngine (NodeEngine.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "schemaengine/runtime/Object.h"

class String;

class IStringResourceEnumerator : public Interface {
    ENGINE_INTERFACE(IStringResourceEnumerator)

public:
    // The current entry's data and name, borrowed; empty before the first entry and after
    // the last.
    virtual RefPtr<String> get_Value() = 0;
    virtual RefPtr<String> get_Key() = 0;
    // To the next entry in insertion order; false at the end.
    virtual bool MoveNext() = 0;
    // Back before the first entry.
    virtual void Reset() = 0;

protected:
    ~IStringResourceEnumerator() = default;
};

class IStringResourceProvider : public Interface {
    ENGINE_INTERFACE(IStringResourceProvider)

public:
    virtual bool LoadFile(const String* path) = 0;
    // The bytes are copied; the buffer need not outlive the call.
    virtual bool LoadMemory(const void* bytes, size_t size) = 0;
    // A new String with a copy of the entry's data; null when the key is absent.
    virtual RefPtr<String> GetString(const String* key) = 0;
    // The entry's data and length without a copy, valid while the provider lives.
    virtual bool Lookup(const String* key, const char** data, uint32_t* length) = 0;
    virtual RefPtr<IStringResourceEnumerator> GetEnumerator() = 0;
    virtual bool SetString(const String* key, const String* value) = 0;

protected:
    ~IStringResourceProvider() = default;
};
