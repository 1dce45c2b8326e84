#include "cfgmodel/core/CFWCfgNameIndex.h"

#include <algorithm>

#include "cfgmodel/core/CFWCfgObject.h"
#include "foundation/Ascii.h"

namespace {

constexpr uint32_t kMinBits = 8;
constexpr uint32_t kMaxBits = 26;

bool SameNameNoCase(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    for (; *a == *b || Ascii_ToLower(*a) == Ascii_ToLower(*b); ++a, ++b) {
        if (!*a)
            return true;
    }
    return false;
}

CFWCfgNameIndexLink& LinkOf(CFWCfgObject* entry)
{
    return *entry->NameIndexLink();
}

uint32_t HashStep(uint32_t h, int c)
{
    return h * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
}

}  // namespace

CFWCfgNameIndex::CFWCfgNameIndex() : m_buckets(m_inline) {}

CFWCfgNameIndex::~CFWCfgNameIndex()
{
    if (m_buckets != m_inline)
        delete[] m_buckets;
}

uint32_t CFWCfgNameIndex::HashName(const char* name)
{
    uint32_t h = 0;
    for (const char* p = name; *p; ++p)
        h = HashStep(h, *p);
    return h;
}

uint32_t CFWCfgNameIndex::HashLowered(const char* name)
{
    uint32_t h = 0;
    for (const char* p = name; *p; ++p)
        h = HashStep(h, Ascii_ToLower(*p));
    return h;
}

bool CFWCfgNameIndex::Contains(CFWCfgObject* entry) const
{
    CFWCfgNameIndexLink* link = entry ? entry->NameIndexLink() : nullptr;
    if (!link)
        return false;
    // A filed entry stands in the bucket of the hash it was filed under; one filed elsewhere
    // or not at all does not.
    for (CFWCfgObject* filed = m_buckets[BucketOfHash(link->hash)]; filed;) {
        if (filed == entry)
            return true;
        CFWCfgObject* next = LinkOf(filed).next;
        if (next == filed)
            break;  // a broken chain ends here
        filed = next;
    }
    return false;
}

CFWCfgObject* CFWCfgNameIndex::Find(const char* name)
{
    if (!name || !*name || m_count == 0)
        return nullptr;
    return Find(name, HashName(name));
}

CFWCfgObject* CFWCfgNameIndex::FindLowered(const char* name)
{
    if (!name || !*name || m_count == 0)
        return nullptr;
    return Find(name, HashLowered(name));
}

CFWCfgObject* CFWCfgNameIndex::Find(const char* name, uint32_t hash)
{
    for (CFWCfgObject* entry = m_buckets[BucketOfHash(hash)]; entry;) {
        CFWCfgNameIndexLink& link = LinkOf(entry);
        // An entry answers under the key it was filed under only; the others of the bucket
        // are passed by their hash, without reading their names.
        if (link.hash == hash && SameNameNoCase(entry->GetNameSz(), name))
            return entry;
        if (link.next == entry) {
            link.next = nullptr;  // a broken chain ends here
            break;
        }
        entry = link.next;
    }
    return nullptr;
}

void CFWCfgNameIndex::PrefetchLowered(const char* name) const
{
    if (name && *name)
        __builtin_prefetch(&m_buckets[BucketOfHash(HashLowered(name))]);
}

void CFWCfgNameIndex::Add(const char* name, CFWCfgObject* entry)
{
    if (entry && entry->NameIndexLink() && name && *name)
        Add(entry, HashName(name));
}

void CFWCfgNameIndex::AddLowered(const char* name, CFWCfgObject* entry)
{
    if (entry && entry->NameIndexLink() && name && *name)
        Add(entry, HashLowered(name));
}

CFWCfgObject* CFWCfgNameIndex::FindOrAddLowered(const char* name, CFWCfgObject* entry)
{
    if (!entry || !entry->NameIndexLink() || !name || !*name)
        return nullptr;
    const uint32_t hash = HashLowered(name);
    if (m_count != 0) {
        if (CFWCfgObject* hit = Find(name, hash))
            return hit;
    }
    RemoveObject(entry);
    Add(entry, hash);
    return nullptr;
}

void CFWCfgNameIndex::Add(CFWCfgObject* entry, uint32_t hash)
{
    // An entry sits in one chain at most: a second add would link it to itself.
    if (Contains(entry))
        return;
    ++m_count;
    if (m_count > m_threshold)
        Grow(entry, hash, m_count + 1);
    else
        Insert(entry, hash);
}

void CFWCfgNameIndex::Insert(CFWCfgObject* entry, uint32_t hash)
{
    CFWCfgNameIndexLink& link = LinkOf(entry);
    link.hash = hash;
    uint32_t bucket = BucketOfHash(hash);
    link.next = m_buckets[bucket];
    m_buckets[bucket] = entry;
}

void CFWCfgNameIndex::Reserve(uint32_t count)
{
    if (count > m_threshold && count > m_count)
        Grow(nullptr, 0, count);
}

void CFWCfgNameIndex::Grow(CFWCfgObject* newEntry, uint32_t newHash, uint32_t wanted)
{
    // A chain per bucket: one entry per bucket on average at most is as fast as fewer.
    uint32_t bits = kMinBits;
    while (bits < kMaxBits && (uint64_t{1} << bits) < wanted)
        ++bits;
    CFWCfgObject** old = m_buckets;
    const uint32_t oldCount = 1u << m_bits;
    m_buckets = new CFWCfgObject*[size_t{1} << bits]();
    m_bits = bits;
    m_threshold = 1u << bits;
    // Every entry goes back under the key it was filed under, which the sections make its
    // lower-cased name: one whose rename met a name another entry holds keeps its old key,
    // so that the name stays with the entry that took it first, whatever the growth. Entries
    // of one key share their old chain, latest first: put back from its end, they keep that
    // order.
    std::vector<CFWCfgObject*> chain;
    for (uint32_t b = 0; b < oldCount; ++b) {
        chain.clear();
        for (CFWCfgObject* entry = old[b]; entry;) {
            chain.push_back(entry);
            CFWCfgObject* next = LinkOf(entry).next;
            if (next == entry)
                break;  // a broken chain ends here
            entry = next;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            Insert(*it, LinkOf(*it).hash);
    }
    if (old != m_inline)
        delete[] old;
    if (newEntry)
        Insert(newEntry, newHash);
}

int CFWCfgNameIndex::Remove(const char* name)
{
    CFWCfgObject* entry = Find(name);
    if (!entry || !Contains(entry))
        return 0;
    Drop(entry);
    return 1;
}

int CFWCfgNameIndex::RemoveObject(CFWCfgObject* entry)
{
    if (!Contains(entry))
        return 0;
    Drop(entry);
    return 1;
}

void CFWCfgNameIndex::Drop(CFWCfgObject* entry)
{
    --m_count;
    CFWCfgNameIndexLink& dropped = LinkOf(entry);
    CFWCfgObject** link = &m_buckets[BucketOfHash(dropped.hash)];
    while (*link && *link != entry) {
        CFWCfgNameIndexLink& passed = LinkOf(*link);
        if (passed.next == *link) {
            passed.next = nullptr;
            link = nullptr;
            break;
        }
        link = &passed.next;
    }
    if (link && *link)
        *link = dropped.next;
    dropped.next = nullptr;
}
