// Hash index from lower-case entry name to entry, for the sections that are searched by
// name all the time (network objects, services, VLANs). It holds no copies of names: the
// entries are chained through their own link field, and a hit is confirmed against the
// entry's own name. Keys are lower case; the sections lower-case names before every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFWCfgObject;

class CFWCfgNameIndex {
public:
    CFWCfgNameIndex();
    CFWCfgNameIndex(const CFWCfgNameIndex&) = delete;
    CFWCfgNameIndex& operator=(const CFWCfgNameIndex&) = delete;
    // Frees a grown bucket array; never the entries.
    virtual ~CFWCfgNameIndex();

    // The first entry of the name's chain whose own name equals the name in any case.
    CFWCfgObject* Find(const char* name);
    void Add(const char* name, CFWCfgObject* entry);
    // Room for this many entries in all, so that adding them grows the buckets at most once.
    void Reserve(uint32_t count);
    // 1 when an entry of that name was indexed and is now removed, else 0.
    int Remove(const char* name);
    int IsEmpty() const { return m_count == 0 ? 1 : 0; }
    // Removes this entry, filed under that key, whatever its name is now; 1 when it was there.
    int RemoveObject(const char* filedKey, CFWCfgObject* entry);
    bool Contains(CFWCfgObject* entry) const;

    uint32_t GetCount() const { return m_count; }
    uint32_t GetBucketCount() const { return 1u << m_bits; }
    bool UsesInlineBuckets() const { return m_buckets == m_inline; }

    // The hash of a name as given (signed bytes, times 31), and its bucket.
    static uint32_t HashName(const char* name);
    uint32_t BucketOf(const char* name) const;

private:
    void Grow(CFWCfgObject* newEntry, uint32_t wanted);
    void Insert(const char* name, CFWCfgObject* entry);
    void Unlink(CFWCfgObject* entry, uint32_t bucket);
    void CompactMembers();

    CFWCfgObject** m_buckets;
    uint32_t m_bits = 2;
    uint32_t m_count = 0;
    uint32_t m_threshold = 4;
    CFWCfgObject* m_inline[4] = {};
    // Indexed entries in insertion order; removed ones leave a hole until the next growth,
    // and each entry keeps its place (m_nameIndexPos) so that a removal does not search the
    // list.
    std::vector<CFWCfgObject*> m_members;
};
