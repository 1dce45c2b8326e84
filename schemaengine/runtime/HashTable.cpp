/*
 * Maps object keys to values by chained hashing over two arrays. Entries lie without gaps in
 * m_entries, from 0 to m_count - 1, and are chained through `next`; a bucket holds just the index
 * of the first entry in its chain. A lookup goes from hash to bucket to chain, and adding or
 * removing must keep both arrays in step. Changes raise m_version, which an enumerator records
 * when it starts. Keys and values are counted only when m_ownsReferences is set.
 */
#include "schemaengine/runtime/HashTable.h"

#include <cstring>

#include "schemaengine/runtime/Memory.h"

namespace {

constexpr uint32_t kSmallestSizing = 15;
constexpr int kMaxDoublings = 26;
constexpr uint32_t kHashMultiplier = 0x9E3779B9u;
// The entry capacity of HashTable(int, comparer) when it is given 0.
constexpr int kDefaultPresetCapacity = 8;
constexpr uint32_t kFirstEntryCapacity = 16;

// The threshold is the largest entry count the buckets serve, so the largest index is one less and
// the all-ones value stays free to mean empty. With 255 entries the last index is 254 and one byte
// is enough; with 256 it would be 255, the empty mark.
int WidthForThreshold(uint32_t threshold) {
    if (threshold < 0x100) {
        return 1;
    }
    return threshold < 0x10000 ? 2 : 4;
}

}  // namespace

// Makes only the buckets; the entry array is allocated by the first Set that needs it.
HashTable::HashTable() { SizeBuckets(kSmallestSizing); }

HashTable::HashTable(IEqualityComparer* comparer) : m_comparer(comparer) {
    SizeBuckets(kSmallestSizing);
}

// A capacity of 0 or less presets 8 entries, and SizeBuckets still applies its own minimum of 15.
HashTable::HashTable(int capacity, IEqualityComparer* comparer) : m_comparer(comparer) {
    uint32_t wanted = capacity <= 0 ? kDefaultPresetCapacity : static_cast<uint32_t>(capacity);
    if (wanted > kMaxEntries) {
        wanted = kMaxEntries;
    }
    m_entries = static_cast<Entry*>(Mem_Alloc(sizeof(Entry) * wanted));
    if (m_entries != nullptr) {
        m_entryCapacity = wanted;
    }
    SizeBuckets(wanted);
}

HashTable::~HashTable() {
    if (m_ownsReferences) {
        ReleaseEntries(m_count);
    }
    Mem_Free(m_entries);
    Mem_Free(m_buckets);
}

int HashTable::get_BucketWidth() const noexcept { return WidthForThreshold(m_threshold); }

// Hash and equality come from the same source, the comparer or the key itself. Keys that compare
// equal must also hash equal, or Find searches the wrong chain.
uint32_t HashTable::HashOf(const Object* key) const noexcept {
    int32_t hash = m_comparer != nullptr ? m_comparer->GetHashCode(key) : key->GetHashCode();
    return static_cast<uint32_t>(hash);
}

bool HashTable::KeyEquals(const Object* stored, const Object* key) const noexcept {
    return m_comparer != nullptr ? m_comparer->Equals(stored, key) : stored->Equals(key);
}

// The multiplication wraps at 32 bits and the top m_bits select the bucket, which spreads
// neighbouring hashes. With 6 bits, hash 1 goes to bucket 39 and hash 2 to bucket 15. m_bits must
// not be 0, as a shift by 32 is undefined.
uint32_t HashTable::BucketOf(uint32_t hash) const noexcept {
    return (hash * kHashMultiplier) >> (32 - m_bits);
}

// An empty bucket holds all one-bits of its width; it reads as -1.
uint32_t HashTable::GetBucket(uint32_t bucket) const noexcept {
    switch (get_BucketWidth()) {
        case 1: {
            uint8_t first = m_buckets[bucket];
            return first == 0xFF ? UINT32_MAX : first;
        }
        case 2: {
            uint16_t first;
            memcpy(&first, m_buckets + 2 * bucket, sizeof first);
            return first == 0xFFFF ? UINT32_MAX : first;
        }
        default: {
            uint32_t first;
            memcpy(&first, m_buckets + 4 * bucket, sizeof first);
            return first;
        }
    }
}

// The index is cut to the cell width. UINT32_MAX, the end of a chain, becomes 0xFF or 0xFFFF and
// so marks the bucket empty.
void HashTable::SetBucket(uint32_t bucket, uint32_t index) noexcept {
    switch (get_BucketWidth()) {
        case 1:
            m_buckets[bucket] = static_cast<uint8_t>(index);
            break;
        case 2: {
            uint16_t first = static_cast<uint16_t>(index);
            memcpy(m_buckets + 2 * bucket, &first, sizeof first);
            break;
        }
        default:
            memcpy(m_buckets + 4 * bucket, &index, sizeof index);
            break;
    }
}

// Picks the first power of two above the wanted count, with at least two buckets per entry and
// four when cells are one byte wide. 15 entries give power 16, threshold 15 and 64 buckets in 64
// bytes; 256 give power 512, threshold 511 and 1024 buckets in 2048 bytes.
bool HashTable::SizeBuckets(uint32_t wanted) noexcept {
    uint32_t count = wanted > kSmallestSizing ? wanted : kSmallestSizing;
    uint32_t power = 1;
    uint32_t log2 = 0;
    for (int i = 0; i < kMaxDoublings && power <= count; ++i) {
        power <<= 1;
        ++log2;
    }
    const uint32_t threshold = power - 1;
    const int width = WidthForThreshold(threshold);
    const uint32_t bits = width == 1 ? log2 + 2 : log2 + 1;
    const size_t bytes = static_cast<size_t>(width) << bits;
    uint8_t* buckets = static_cast<uint8_t*>(Mem_Alloc(bytes));
    if (buckets == nullptr) {
        return false;
    }
    memset(buckets, 0xFF, bytes);
    // The old buckets go only once the new ones exist, so a failure changes nothing. The new ones
    // are empty: the caller must Link the existing entries again.
    Mem_Free(m_buckets);
    m_buckets = buckets;
    m_bits = bits;
    m_threshold = threshold;
    return true;
}

// Goes from 0 to 16 and then doubles, up to kMaxEntries. On failure the members keep their old
// values.
bool HashTable::GrowEntries() noexcept {
    uint32_t capacity = m_entryCapacity == 0 ? kFirstEntryCapacity : m_entryCapacity * 2;
    if (capacity > kMaxEntries) {
        capacity = kMaxEntries;
    }
    void* grown = Mem_Realloc(m_entries, sizeof(Entry) * capacity);
    if (grown == nullptr) {
        return false;
    }
    m_entries = static_cast<Entry*>(grown);
    m_entryCapacity = capacity;
    return true;
}

// `previous` receives the entry before the match, or -1 when the match heads its chain; Unlink
// needs it. The chain ends at a `next` of -1, which reads as UINT32_MAX after the cast.
int HashTable::Find(const Object* key, uint32_t hash, int* previous) const noexcept {
    *previous = -1;
    if (m_buckets == nullptr) {
        return -1;
    }
    for (uint32_t i = GetBucket(BucketOf(hash)); i != UINT32_MAX;
         i = static_cast<uint32_t>(m_entries[i].next)) {
        if (KeyEquals(m_entries[i].key, key)) {
            return static_cast<int>(i);
        }
        *previous = static_cast<int>(i);
    }
    return -1;
}

// Puts the entry at the head of its chain, using the stored hash, so relinking never calls the
// comparer.
void HashTable::Link(uint32_t index) noexcept {
    uint32_t bucket = BucketOf(m_entries[index].hash);
    m_entries[index].next = static_cast<int32_t>(GetBucket(bucket));
    SetBucket(bucket, index);
}

void HashTable::Unlink(uint32_t index, int previous) noexcept {
    if (previous < 0) {
        SetBucket(BucketOf(m_entries[index].hash), static_cast<uint32_t>(m_entries[index].next));
    } else {
        m_entries[previous].next = m_entries[index].next;
    }
}

bool HashTable::Set(Object* key, Object* value) {
    if (key == nullptr) {
        return false;
    }
    const uint32_t hash = HashOf(key);
    int previous;
    int found = Find(key, hash, &previous);
    if (found >= 0) {
        ++m_version;
        Entry& entry = m_entries[found];
        // The new value is counted before the old one is released, so storing the same object
        // again cannot destroy it. The entry keeps its original key object.
        if (m_ownsReferences && value != nullptr) {
            value->AddRef();
        }
        Object* old = entry.value;
        entry.value = value;
        if (m_ownsReferences && old != nullptr) {
            old->Release();
        }
        return true;
    }
    if (m_count >= kMaxEntries || (m_count >= m_entryCapacity && !GrowEntries())) {
        return false;
    }
    // New buckets are made before the entry is added, so a shortage leaves the table as it
    // was (an index that does not fit the old bucket width is never stored).
    const bool rebuild = m_count + 1 > m_threshold;
    // With 15 entries and threshold 15, the sixteenth asks for SizeBuckets(16), which raises the
    // threshold to 31.
    if (rebuild && !SizeBuckets(m_count + 1)) {
        return false;
    }
    const uint32_t index = m_count++;
    ++m_version;
    m_entries[index] = Entry{key, value, -1, hash};
    // Counts are taken only here, after the last step that can fail, so a false answer leaves none
    // behind.
    if (m_ownsReferences) {
        key->AddRef();
        if (value != nullptr) {
            value->AddRef();
        }
    }
    if (rebuild) {
        for (uint32_t i = 0; i < m_count; ++i) {
            Link(i);
        }
    } else {
        Link(index);
    }
    return true;
}

// Null means either a missing key or a stored null; IndexOfKey tells them apart.
Object* HashTable::Get(const Object* key) const noexcept {
    int index = IndexOfKey(key);
    return index < 0 ? nullptr : m_entries[index].value;
}

int HashTable::IndexOfKey(const Object* key) const noexcept {
    if (key == nullptr) {
        return -1;
    }
    int previous;
    return Find(key, HashOf(key), &previous);
}

// Keeps the entries without gaps: removing index 1 of 5 moves entry 4 into place 1. Unlink must
// run before that move, which overwrites the removed entry's `next`. Indexes obtained earlier may
// therefore name another entry afterwards.
void HashTable::RemoveEntry(uint32_t index, int previous) {
    ++m_version;
    Unlink(index, previous);
    Object* key = m_entries[index].key;
    Object* value = m_entries[index].value;
    const uint32_t last = m_count - 1;
    if (index != last) {
        // The last entry fills the hole; whatever pointed at it now points at the hole.
        m_entries[index] = m_entries[last];
        uint32_t bucket = BucketOf(m_entries[last].hash);
        uint32_t i = GetBucket(bucket);
        if (i == last) {
            SetBucket(bucket, index);
        } else {
            // Ends because the moved entry is still linked in its chain under its old index.
            while (static_cast<uint32_t>(m_entries[i].next) != last) {
                i = static_cast<uint32_t>(m_entries[i].next);
            }
            m_entries[i].next = static_cast<int32_t>(index);
        }
    }
    m_count = last;
    // Released only now: a destructor that reaches this table finds it consistent.
    if (m_ownsReferences) {
        key->Release();
        if (value != nullptr) {
            value->Release();
        }
    }
}

void HashTable::Remove(const Object* key) {
    if (key == nullptr) {
        return;
    }
    int previous;
    int index = Find(key, HashOf(key), &previous);
    if (index >= 0) {
        RemoveEntry(static_cast<uint32_t>(index), previous);
    }
}

// The former last entry now sits at `index`, so a loop that removes while counting upwards would
// skip it; count downwards instead.
void HashTable::RemoveAt(int index) {
    if (index < 0 || static_cast<uint32_t>(index) >= m_count) {
        return;
    }
    // The entry is found by position, so a comparer that calls two keys equal cannot make
    // another entry go.
    int previous = -1;
    for (uint32_t i = GetBucket(BucketOf(m_entries[index].hash));
         i != static_cast<uint32_t>(index); i = static_cast<uint32_t>(m_entries[i].next)) {
        previous = static_cast<int>(i);
    }
    RemoveEntry(static_cast<uint32_t>(index), previous);
}

// Empties the table but keeps both arrays at their size for reuse.
void HashTable::Clear() {
    ++m_version;
    const uint32_t count = m_count;
    m_count = 0;
    if (m_buckets != nullptr) {
        memset(m_buckets, 0xFF, static_cast<size_t>(get_BucketWidth()) << m_bits);
    }
    if (m_ownsReferences) {
        ReleaseEntries(count);
    }
}

void HashTable::ReleaseEntries(uint32_t count) noexcept {
    for (uint32_t i = 0; i < count; ++i) {
        m_entries[i].key->Release();
        if (m_entries[i].value != nullptr) {
            m_entries[i].value->Release();
        }
    }
}

RefPtr<IDictionaryEnumerator> HashTable::GetEnumerator() {
    return RefPtr<IDictionaryEnumerator>(new HashTableEnumerator(this));
}

HashTableEnumerator::HashTableEnumerator(HashTable* table) noexcept
    : m_table(table), m_version(table->get_Version()) {}

// False means either the end or a changed table. At the end m_index stops at the count, so further
// calls keep answering false: three entries give 0, 1, 2, then 3 for good.
bool HashTableEnumerator::MoveNext() {
    if (Changed()) {
        return false;
    }
    if (m_index < m_table->get_Count()) {
        ++m_index;
    }
    return m_index < m_table->get_Count();
}

// Takes the current version, so enumeration can start again after the table was changed.
void HashTableEnumerator::Reset() {
    m_version = m_table->get_Version();
    m_index = -1;
}

Object* HashTableEnumerator::get_Key() {
    return Changed() ? nullptr : m_table->GetKeyByIndex(m_index);
}

Object* HashTableEnumerator::get_Value() {
    return Changed() ? nullptr : m_table->GetByIndex(m_index);
}
