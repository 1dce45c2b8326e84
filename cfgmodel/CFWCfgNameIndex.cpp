/*
 * Finds entries by name through hash buckets whose chains run through the entries themselves.
 * Beside the chains, m_members lists the entries in order of adding; Grow rebuilds the chains from
 * it, and Contains uses it to answer without a search. The bucket comes from the exact bytes
 * passed in, while the comparison within a chain ignores case. An entry's own name must keep
 * matching its key, because Grow files it again under its own name in lower case.
 */
#include "cfgmodel/CFWCfgNameIndex.h"

#include <algorithm>
#include <string>

#include "cfgmodel/CFWCfgObject.h"
#include "foundation/Ascii.h"

namespace {

constexpr uint32_t kMinBits = 8;
constexpr uint32_t kMaxBits = 26;

bool SameNameNoCase(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b) {
        if (Ascii_ToLower(*a) != Ascii_ToLower(*b))
            return false;
    }
    return *a == *b;
}

std::string LowerName(const char* name)
{
    std::string lower = name ? name : "";
    for (char& c : lower)
        c = static_cast<char>(Ascii_ToLower(c));
    return lower;
}

}  // namespace

CFWCfgNameIndex::CFWCfgNameIndex() : m_buckets(m_inline) {}

CFWCfgNameIndex::~CFWCfgNameIndex()
{
    if (m_buckets != m_inline)
        delete[] m_buckets;
    m_members.clear();
}

uint32_t CFWCfgNameIndex::HashName(const char* name)
{
    uint32_t h = 0;
    // The cast to int8_t gives the same hash whether plain char is signed or not: byte 0xE4 counts
    // as -28. "ab" gives 97 * 31 + 98 = 3105.
    for (const char* p = name; *p; ++p)
        h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
    return h;
}

uint32_t CFWCfgNameIndex::BucketOf(const char* name) const
{
    // Keeps the top m_bits bits of the 32-bit product, so m_bits must not be 0. With the four
    // inline buckets, "a" (hash 97) gives 4077199129 >> 30, which is bucket 3.
    return (HashName(name) * 0x9E3779B9u) >> (32 - m_bits);
}

bool CFWCfgNameIndex::Contains(CFWCfgObject* entry) const
{
    if (!entry)
        return false;
    // The position may be left over from an earlier filing, so the slot must also hold this very
    // entry.
    size_t pos = entry->m_nameIndexPos;
    return pos < m_members.size() && m_members[pos] == entry;
}

CFWCfgObject* CFWCfgNameIndex::Find(const char* name)
{
    if (!name || !*name)
        return nullptr;
    for (CFWCfgObject* entry = m_buckets[BucketOf(name)]; entry; entry = entry->m_nameIndexNext) {
        if (SameNameNoCase(entry->GetNameSz(), name))
            return entry;
        if (entry->m_nameIndexNext == entry) {
            entry->m_nameIndexNext = nullptr;  // a broken chain ends here
            break;
        }
    }
    return nullptr;
}

void CFWCfgNameIndex::Add(const char* name, CFWCfgObject* entry)
{
    if (!entry || !name || !*name)
        return;
    // An entry sits in one chain at most: a second add would link it to itself.
    if (Contains(entry))
        return;
    ++m_count;
    if (m_count > m_threshold)
        Grow(entry, m_count + 1);
    else
        Insert(name, entry);
}

void CFWCfgNameIndex::Insert(const char* name, CFWCfgObject* entry)
{
    entry->m_nameIndexPos = m_members.size();
    m_members.push_back(entry);
    uint32_t bucket = BucketOf(name);
    // New entries go to the head of the chain, so of two equal names the later one is found first.
    entry->m_nameIndexNext = m_buckets[bucket];
    m_buckets[bucket] = entry;
}

void CFWCfgNameIndex::Reserve(uint32_t count)
{
    if (count > m_threshold && count > m_count)
        Grow(nullptr, count);
}

void CFWCfgNameIndex::Grow(CFWCfgObject* newEntry, uint32_t wanted)
{
    uint32_t bits = kMinBits;
    // Up to the cap, there are at least twice as many buckets as wanted entries: the fifth entry
    // asks for 6 and gets 256 buckets with a threshold of 128, and Reserve(1000) gets 2048.
    while (bits < kMaxBits && (uint64_t{1} << bits) < uint64_t{2} * wanted)
        ++bits;
    auto* buckets = new CFWCfgObject*[size_t{1} << bits]();
    if (m_buckets != m_inline)
        delete[] m_buckets;
    m_buckets = buckets;
    m_bits = bits;
    m_threshold = (1u << bits) / 2;

    std::vector<CFWCfgObject*> members;
    members.swap(m_members);
    if (newEntry)
        members.push_back(newEntry);
    m_members.reserve(std::max<size_t>(members.size(), wanted));
    for (CFWCfgObject* entry : members) {
        if (!entry)
            continue;  // removed
        entry->m_nameIndexNext = nullptr;
        Insert(LowerName(entry->GetNameSz()).c_str(), entry);
    }
}

void CFWCfgNameIndex::Unlink(CFWCfgObject* entry, uint32_t bucket)
{
    // link addresses the pointer that leads to the entry, so the head of a chain is unlinked like
    // any other place.
    CFWCfgObject** link = &m_buckets[bucket];
    while (*link && *link != entry) {
        if ((*link)->m_nameIndexNext == *link) {
            (*link)->m_nameIndexNext = nullptr;
            return;
        }
        link = &(*link)->m_nameIndexNext;
    }
    if (*link)
        *link = entry->m_nameIndexNext;
    entry->m_nameIndexNext = nullptr;
}

int CFWCfgNameIndex::Remove(const char* name)
{
    CFWCfgObject* entry = Find(name);
    if (!entry)
        return 0;
    if (!Contains(entry))
        return 0;
    --m_count;
    Unlink(entry, BucketOf(name));
    // The hole must be made before CompactMembers runs, since that renumbers the positions.
    m_members[entry->m_nameIndexPos] = nullptr;
    // Compacting waits until holes outnumber live entries: 65 slots with 32 live are compacted,
    // with 33 live they are not.
    if (m_members.size() > 64 && m_members.size() > 2 * size_t{m_count})
        CompactMembers();
    return 1;
}

int CFWCfgNameIndex::RemoveObject(const char* filedKey, CFWCfgObject* entry)
{
    if (!filedKey || !Contains(entry))
        return 0;
    --m_count;
    Unlink(entry, BucketOf(filedKey));
    m_members[entry->m_nameIndexPos] = nullptr;
    if (m_members.size() > 64 && m_members.size() > 2 * size_t{m_count})
        CompactMembers();
    return 1;
}

void CFWCfgNameIndex::CompactMembers()
{
    size_t used = 0;
    for (CFWCfgObject* entry : m_members) {
        if (!entry)
            continue;
        entry->m_nameIndexPos = used;
        // used never passes the slot being read, so nothing still to be visited is overwritten.
        m_members[used++] = entry;
    }
    m_members.resize(used);
}
