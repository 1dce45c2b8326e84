// A case-insensitive name index over the records of one store, answering what a walk of the
// store in order would: the first record of a name. The chain link is the record's
// `hashNext` member; NameOf gives a record's name.
#pragma once

#include <cstdint>

#include "cfgparser/engine/CfgStore.h"
#include "foundation/StrNumber.h"

template <typename T, const char* (*NameOf)(const T*)>
class CfgNameIndex {
public:
    void Init() { CfgHash_Init(&hash_); }
    void Clear() { CfgHash_Clear(&hash_); }

    T* Find(const char* name) const {
        if (name == nullptr || hash_.buckets == nullptr) return nullptr;
        auto* record = static_cast<T*>(hash_.buckets[CfgHash_Bucket(&hash_, CfgHash_Name(name))]);
        for (; record; record = record->hashNext) {
            if (Str_EqualNoCase(NameOf(record), name)) return record;
        }
        return nullptr;
    }

    // Enters the store's record `index` (its name final); a later record of a name already
    // entered stays out, so the first keeps answering. A grown table takes the records up to
    // `index` again, in store order.
    void Add(const VChunk& store, uint32_t index) {
        T* record = VChunk_At<T>(store, index);
        if (record == nullptr || Find(NameOf(record))) return;
        ++hash_.count;
        if (!CfgHash_Grow(&hash_)) {
            Push(record);
            return;
        }
        for (uint32_t i = 0; i <= index; ++i) {
            T* each = VChunk_At<T>(store, i);
            if (!Find(NameOf(each))) Push(each);
        }
    }

private:
    void Push(T* record) {
        void** bucket = &hash_.buckets[CfgHash_Bucket(&hash_, CfgHash_Name(NameOf(record)))];
        record->hashNext = static_cast<T*>(*bucket);
        *bucket = record;
    }

    CfgHash hash_{};
};
