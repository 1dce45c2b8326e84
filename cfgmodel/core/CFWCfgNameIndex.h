// Hash index from lower-case entry name to entry, for the sections that are searched by
// name all the time (network objects, services, VLANs). It holds no copies of names: the
// entries are chained through their own link field, and a hit is confirmed against the
// entry's own name. Keys are lower case; the sections lower-case names before every call
// (the *Lowered calls do it on the way, without a copy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFWCfgObject;

// What the index keeps in each entry it files; a class whose entries are filed gives one
// (CFWCfgObject::NameIndexLink), so that other entries carry none.
struct CFWCfgNameIndexLink {
    CFWCfgObject* next = nullptr;  // the bucket's chain
    uint32_t hash = 0;             // of the key it was filed under
};

class CFWCfgNameIndex {
public:
    CFWCfgNameIndex();
    CFWCfgNameIndex(const CFWCfgNameIndex&) = delete;
    CFWCfgNameIndex& operator=(const CFWCfgNameIndex&) = delete;
    // Frees a grown bucket array; never the entries.
    virtual ~CFWCfgNameIndex();

    // The first entry of the name's chain filed under this name whose own name equals it in
    // any case.
    CFWCfgObject* Find(const char* name);
    // An entry without a link (NameIndexLink) is not filed.
    void Add(const char* name, CFWCfgObject* entry);
    // Find and Add with the lower case of the name.
    CFWCfgObject* FindLowered(const char* name);
    void AddLowered(const char* name, CFWCfgObject* entry);
    // The entry that answers to the name's lower case; when none does, files this entry
    // under it (out of any key it was filed under before) and answers null. One hash serves.
    CFWCfgObject* FindOrAddLowered(const char* name, CFWCfgObject* entry);
    // Fetches the bucket of the name's lower case ahead of a lookup.
    void PrefetchLowered(const char* name) const;
    // Room for this many entries in all, so that adding them grows the buckets at most once.
    void Reserve(uint32_t count);
    // 1 when an entry of that name was indexed and is now removed, else 0.
    int Remove(const char* name);
    int IsEmpty() const { return m_count == 0 ? 1 : 0; }
    // Removes this entry, whatever its name is now; 1 when it was there.
    int RemoveObject(CFWCfgObject* entry);
    bool Contains(CFWCfgObject* entry) const;

    uint32_t GetCount() const { return m_count; }

    // The hash of a name as given (signed bytes, times 31), of its lower case, and its bucket.
    static uint32_t HashName(const char* name);
    static uint32_t HashLowered(const char* name);
    uint32_t BucketOf(const char* name) const { return BucketOfHash(HashName(name)); }

private:
    uint32_t BucketOfHash(uint32_t hash) const { return (hash * 0x9E3779B9u) >> (32 - m_bits); }
    CFWCfgObject* Find(const char* name, uint32_t hash);
    void Add(CFWCfgObject* entry, uint32_t hash);
    void Grow(CFWCfgObject* newEntry, uint32_t newHash, uint32_t wanted);
    void Insert(CFWCfgObject* entry, uint32_t hash);
    void Drop(CFWCfgObject* entry);

    CFWCfgObject** m_buckets;
    uint32_t m_bits = 2;
    uint32_t m_count = 0;
    uint32_t m_threshold = 4;
    // Each entry keeps the hash of its key (its link's hash), so that neither a removal nor a
    // growth reads its name; a growth walks the chains.
    CFWCfgObject* m_inline[4] = {};
};
