// The engine's map from keys to values. Entries are dense and keep insertion order: entry
// positions 0 .. count - 1 are stable while entries are added, replacing a value keeps the first
// key object, and removing an entry moves the last entry into the freed position. Callers use
// the positions (attribute order, slot indexes), so these rules are part of the contract.
//
// Keys are never null and are compared by the comparer given at construction, or by their own
// Equals and GetHashCode when there is none. An owning table (the default) holds one count on
// every key and value.
#pragma once

#include <cstdint>

#include "schemaengine/runtime/IDictionaryEnumerator.h"
#include "schemaengine/runtime/IEqualityComparer.h"
#include "schemaengine/runtime/Object.h"

class HashTable : public Object {
    ENGINE_OBJECT(HashTable)

public:
    // Most entries a table holds: the largest threshold the bucket sizing reaches.
    static constexpr uint32_t kMaxEntries = (1u << 26) - 1;

    // No entry storage yet; buckets for 15 entries (64 one-byte buckets).
    HashTable();
    explicit HashTable(IEqualityComparer* comparer);
    // Entry storage for `capacity` entries (8 when 0) allocated at once; buckets for
    // max(capacity, 15) entries.
    HashTable(int capacity, IEqualityComparer* comparer);

    // Stores `value` under `key`. An existing key keeps its entry, position and key object and
    // takes the new value; a new key is appended at position count. False (nothing changed)
    // for a null key or when memory runs out.
    bool Set(Object* key, Object* value);
    // The value under `key` (no count taken); null when absent or for a null key.
    Object* Get(const Object* key) const noexcept;
    // Position of the key's entry; -1 when absent or for a null key.
    int IndexOfKey(const Object* key) const noexcept;
    bool ContainsKey(const Object* key) const noexcept { return IndexOfKey(key) >= 0; }
    // Value and key of the entry at `index` (no count taken); null outside 0 .. count - 1.
    // Inline: a class's property table is read by position for every property of every node.
    Object* GetByIndex(int index) const noexcept {
        return index >= 0 && static_cast<uint32_t>(index) < m_count ? m_entries[index].value : nullptr;
    }
    Object* GetKeyByIndex(int index) const noexcept {
        return index >= 0 && static_cast<uint32_t>(index) < m_count ? m_entries[index].key : nullptr;
    }
    // Removes the key's entry; the last entry moves into its position. Absent keys do nothing.
    void Remove(const Object* key);
    // Removes the entry at `index`; an index outside 0 .. count - 1 does nothing.
    void RemoveAt(int index);
    // Removes every entry; the entry storage stays allocated.
    void Clear();

    // A new cursor over the key/value pairs in position order, holding the table; null when
    // memory runs out. Any change to the table (a value set, an entry added or removed, a
    // clear) ends the walk: MoveNext answers false until Reset.
    RefPtr<IDictionaryEnumerator> GetEnumerator();
    // Rises with every change; cursors compare it.
    uint32_t get_Version() const noexcept { return m_version; }

    int get_Count() const noexcept { return static_cast<int>(m_count); }
    IEqualityComparer* get_Comparer() const noexcept { return m_comparer.Get(); }
    bool OwnsReferences() const noexcept { return m_ownsReferences; }

    // Sizing figures, for reports and tests.
    int get_EntryCapacity() const noexcept { return static_cast<int>(m_entryCapacity); }
    uint32_t get_BucketCount() const noexcept { return m_buckets == nullptr ? 0 : 1u << m_bits; }
    // Bytes of one bucket: 1 while the threshold is below 256, 2 below 65,536, else 4.
    int get_BucketWidth() const noexcept;
    // The buckets are rebuilt when the count exceeds it.
    uint32_t get_Threshold() const noexcept { return m_threshold; }

protected:
    ~HashTable() override;

    bool m_ownsReferences = true;

private:
    struct Entry {
        Object* key;
        Object* value;
        int32_t next;   // next entry of the bucket's chain, -1 at its end
        uint32_t hash;  // the key's hash, kept for rebuilds and removals
    };

    uint32_t HashOf(const Object* key) const noexcept;
    bool KeyEquals(const Object* stored, const Object* key) const noexcept;
    uint32_t BucketOf(uint32_t hash) const noexcept;
    uint32_t GetBucket(uint32_t bucket) const noexcept;
    void SetBucket(uint32_t bucket, uint32_t index) noexcept;
    // Position of the key's entry and of its predecessor in the chain (-1 when first).
    int Find(const Object* key, uint32_t hash, int* previous) const noexcept;
    bool SizeBuckets(uint32_t wanted) noexcept;
    bool GrowEntries() noexcept;
    void Link(uint32_t index) noexcept;
    void Unlink(uint32_t index, int previous) noexcept;
    void RemoveEntry(uint32_t index, int previous);
    // Releases the keys and values of entries 0 .. count - 1.
    void ReleaseEntries(uint32_t count) noexcept;

    Entry* m_entries = nullptr;
    uint32_t m_count = 0;
    uint32_t m_entryCapacity = 0;
    uint8_t* m_buckets = nullptr;
    uint32_t m_bits = 0;
    uint32_t m_threshold = 0;
    uint32_t m_version = 0;
    RefPtr<IEqualityComparer> m_comparer;
};

// The dictionary cursor of a HashTable. It has no type record of its own and reports the
// root type.
class HashTableEnumerator : public Object, public IDictionaryEnumerator {
    ENGINE_OBJECT_AS(HashTableEnumerator, Object)
    ENGINE_IMPLEMENTS_INTERFACES

public:
    explicit HashTableEnumerator(HashTable* table) noexcept;

    bool MoveNext() override;
    void Reset() override;
    Object* get_Key() override;
    Object* get_Value() override;

protected:
    ~HashTableEnumerator() override = default;

private:
    bool Changed() const noexcept { return m_table->get_Version() != m_version; }

    RefPtr<HashTable> m_table;
    uint32_t m_version;
    int m_index = -1;  // -1 before the first pair; count after the last
};
