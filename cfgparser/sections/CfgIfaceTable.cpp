/*
 * Gives each registered interface header an index and makes it findable by name, ignoring case.
 * The same headers sit in two structures: a slot array in order of registration, and hash chains
 * threaded through hashNext. The headers belong to the callers and must stay alive while
 * registered, though unregistering frees their comment. An emptied slot is not reused, so an index
 * held elsewhere never comes to mean another interface during a parse. Cfg_IfaceTableInit has to
 * run before the first registration.
 */
#include "cfgparser/sections/CfgIfaceTable.h"

#include <cstdlib>
#include <cstring>

#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/engine/CfgStore.h"
#include "foundation/StrNumber.h"

namespace {

struct IfaceTable {
    CfgIfaceHeader** slots;
    uint32_t capacity;
    uint32_t count;  // slots ever used in this parse
    CfgHash hash;
};

IfaceTable s_table;

// Kinds are tested as bits, so a mask of several kinds matches any one of them; -1 matches every
// header and 0 none.
bool KindMatches(const CfgIfaceHeader* iface, int32_t kindMask) {
    return kindMask == -1 || (iface->kind & uint32_t(kindMask)) != 0;
}

void** Bucket(const char* name) {
    return &s_table.hash.buckets[CfgHash_Bucket(&s_table.hash, CfgHash_Name(name))];
}

// Goes in at the head of the chain, so of two equal names the one linked last is found first.
void Link(CfgIfaceHeader* iface) {
    void** bucket = Bucket(iface->name);
    iface->hashNext = static_cast<CfgIfaceHeader*>(*bucket);
    *bucket = iface;
}

}  // namespace

void Cfg_IfaceTableInit() {
    s_table.slots = static_cast<CfgIfaceHeader**>(
        std::calloc(kCfgIfaceTableInitial, sizeof(CfgIfaceHeader*)));
    // A failed allocation leaves capacity 0, and the first registration then tries again with the
    // initial size.
    s_table.capacity = s_table.slots ? kCfgIfaceTableInitial : 0;
    s_table.count = 0;
    CfgHash_Init(&s_table.hash);
}

void Cfg_IfaceTableFree() {
    CfgHash_Clear(&s_table.hash);
    std::free(s_table.slots);
    s_table.slots = nullptr;
    s_table.capacity = 0;
    s_table.count = 0;
}

int32_t Cfg_RegisterIface(CfgIfaceHeader* iface) {
    if (s_table.count == s_table.capacity) {
        uint32_t capacity = s_table.capacity * 2;
        if (capacity < kCfgIfaceTableInitial) capacity = kCfgIfaceTableInitial;
        // Doubling 0x80000000 wraps to 0, which is raised to the initial size; that is no larger
        // than the present capacity, so registration fails.
        if (capacity <= s_table.capacity) return 0;  // the index no longer fits
        auto* slots = static_cast<CfgIfaceHeader**>(std::calloc(capacity, sizeof(CfgIfaceHeader*)));
        if (slots == nullptr) return 0;
        // Emptied slots are copied too, which keeps every index as it was.
        if (s_table.count) std::memcpy(slots, s_table.slots, s_table.count * sizeof *slots);
        std::free(s_table.slots);
        s_table.slots = slots;
        s_table.capacity = capacity;
    }
    iface->index = int32_t(s_table.count);
    // The slot is filled before the hash may grow, because relinking after growth walks the slots
    // and so picks up the new header as well.
    s_table.slots[s_table.count++] = iface;
    ++s_table.hash.count;
    if (CfgHash_Grow(&s_table.hash)) {
        for (uint32_t i = 0; i < s_table.count; ++i) {
            if (s_table.slots[i]) Link(s_table.slots[i]);
        }
    } else {
        Link(iface);
    }
    iface->igmpSettings = Cfg_DefaultIgmpSettings();
    return 1;
}

void Cfg_UnregisterIface(CfgIfaceHeader* iface) {
    if (iface == nullptr || s_table.slots == nullptr) return;
    // The chain is found through the name, so a header's name must not change while it is
    // registered.
    void** bucket = Bucket(iface->name);
    CfgIfaceHeader* previous = nullptr;
    for (auto* each = static_cast<CfgIfaceHeader*>(*bucket); each; each = each->hashNext) {
        if (Str_EqualNoCase(each->name, iface->name)) {
            if (previous) previous->hashNext = each->hashNext; else *bucket = each->hashNext;
            break;
        }
        previous = each;
    }
    std::free(iface->comment);
    iface->comment = nullptr;
    // The slot is emptied only if it holds this very header. The index in the header stays, so
    // Cfg_NextIface can still go on from it.
    if (iface->index >= 0 && uint32_t(iface->index) < s_table.count &&
        s_table.slots[iface->index] == iface) {
        s_table.slots[iface->index] = nullptr;
    }
}

CfgIfaceHeader* Cfg_FindIface(const char* name, int32_t kindMask) {
    if (name == nullptr || *name == '\0' || s_table.slots == nullptr) return nullptr;
    for (auto* iface = static_cast<CfgIfaceHeader*>(*Bucket(name)); iface; iface = iface->hashNext) {
        if (Str_EqualNoCase(iface->name, name) && KindMatches(iface, kindMask)) return iface;
    }
    return nullptr;
}

CfgIfaceHeader* Cfg_FirstIface(int32_t kindMask) {
    for (uint32_t i = 0; i < s_table.count; ++i) {
        if (s_table.slots[i] && KindMatches(s_table.slots[i], kindMask)) return s_table.slots[i];
    }
    return nullptr;
}

CfgIfaceHeader* Cfg_NextIface(const CfgIfaceHeader* iface, int32_t kindMask) {
    if (iface == nullptr) return nullptr;
    // Emptied slots are passed over: from index 2 with slot 3 empty, the search goes on at 4. An
    // index of -1 wraps to 0 and starts at the first slot.
    for (uint32_t i = uint32_t(iface->index) + 1; i < s_table.count; ++i) {
        if (s_table.slots[i] && KindMatches(s_table.slots[i], kindMask)) return s_table.slots[i];
    }
    return nullptr;
}

int32_t Cfg_CountIfaces(int32_t kindMask) {
    if (kindMask == -1) return int32_t(s_table.count);
    int32_t n = 0;
    for (uint32_t i = 0; i < s_table.count; ++i) {
        if (s_table.slots[i] && KindMatches(s_table.slots[i], kindMask)) ++n;
    }
    return n;
}

// Null stands for both an index out of range and an emptied slot.
CfgIfaceHeader* Cfg_IfaceAt(int32_t index) {
    if (index < 0 || uint32_t(index) >= s_table.count) return nullptr;
    return s_table.slots[index];
}

// Null means that no registered interface has the name; otherwise the words say what kind holds
// it.
const char* Cfg_IfaceNameOwner(const char* name) {
    const CfgIfaceHeader* iface = Cfg_FindIface(name, -1);
    if (iface == nullptr) return nullptr;
    switch (iface->kind) {
    case CfgIfaceKind_Tunnel: return "IPsec tunnel";
    case CfgIfaceKind_Vlan: return "VLAN interface";
    default: return "interface";
    }
}
