// A case-insensitive index over the named records of one store, whose answer is the walk's
// in store order: the first record of a stored name is the one found. The chain link lives in
// the records (`hashNext`), the names in their `name` arrays.
#pragma once

#include <cstddef>
#include <cstring>

#include "cfgparser/engine/CfgStore.h"
#include "foundation/StrNumber.h"

template <class Rec>
class CfgNameIndex {
public:
    void Init() { CfgHash_Init(&hash_); }
    void Clear() { CfgHash_Clear(&hash_); }

    // The first record whose stored name equals `name` in any case, or null. A word longer
    // than the name field never equals a stored (cut) name.
    Rec* Find(const char* name) const {
        if (name == nullptr || hash_.buckets == nullptr || std::strlen(name) >= sizeof(Rec::name)) return nullptr;
        for (Rec* r = static_cast<Rec*>(hash_.buckets[Bucket(name)]); r; r = r->hashNext) {
            if (Str_EqualNoCase(r->name, name)) return r;
        }
        return nullptr;
    }

    // Enters a record once its name is stored. A record whose name is taken already is not
    // entered: the earlier one stays the one found.
    void Add(const VChunk& store, Rec* record) {
        if (record->name[0] == '\0' || Find(record->name)) return;
        ++hash_.count;
        if (!CfgHash_Grow(&hash_)) {
            Push(record);
            return;
        }
        for (uint32_t i = 0; i < store.count; ++i) {
            Rec* each = VChunk_At<Rec>(store, i);
            if (each->name[0] != '\0' && !Find(each->name)) Push(each);
        }
    }

private:
    uint32_t Bucket(const char* name) const { return CfgHash_Bucket(&hash_, CfgHash_Name(name)); }
    void Push(Rec* record) {
        void** bucket = &hash_.buckets[Bucket(record->name)];
        record->hashNext = static_cast<Rec*>(*bucket);
        *bucket = record;
    }

    CfgHash hash_{};
};
