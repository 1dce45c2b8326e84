// The engine's string-resource provider over a RESFILE container (ResFile.h): read-only, keys
// ignore ASCII case, lookups hand out the stored bytes without copying.
#pragma once

#include "schemaengine/runtime/Object.h"
#include "schemaengine/runtime/StringResource.h"

struct ResFile;
struct ResFileEntry;

class ResParser : public Object, public IStringResourceProvider {
    ENGINE_OBJECT(ResParser)
    ENGINE_IMPLEMENTS_INTERFACES

public:
    // Names the table is first sized for.
    static constexpr uint32_t kInitialNames = 256;

    // A new empty provider; null when memory runs out.
    static RefPtr<IStringResourceProvider> Create();

    bool LoadFile(const String* path) override;
    bool LoadMemory(const void* bytes, size_t size) override;
    RefPtr<String> GetString(const String* key) override;
    bool Lookup(const String* key, const char** data, uint32_t* length) override;
    RefPtr<IStringResourceEnumerator> GetEnumerator() override;
    // The container is read-only: always false.
    bool SetString(const String* key, const String* value) override;

    const ResFile* get_Table() const noexcept { return m_table; }

protected:
    explicit ResParser(ResFile* table) noexcept : m_table(table) {}
    ~ResParser() override;

private:
    ResFile* m_table;
};

// Walks a ResParser's entries in insertion order. It does not hold the ResParser: it must not
// outlive it.
class ResParserEnumerator : public Object, public IStringResourceEnumerator {
    ENGINE_OBJECT(ResParserEnumerator)
    ENGINE_IMPLEMENTS_INTERFACES

public:
    explicit ResParserEnumerator(const ResFile* table) noexcept : m_table(table) {}

    RefPtr<String> get_Value() override;
    RefPtr<String> get_Key() override;
    bool MoveNext() override;
    void Reset() override;

protected:
    ~ResParserEnumerator() override = default;

private:
    const ResFile* m_table;
    const ResFileEntry* m_current = nullptr;
    bool m_atEnd = false;
};
