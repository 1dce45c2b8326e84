// Interface references and sets, and IFACEGROUPS: "<group> <reference> [EQUIVALENT <bool>]".
#include "cfgparser/sections/CfgIfaceSets.h"

#include <cstdlib>
#include <cstring>

#include "cfgparser/CfgNameWords.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameIndex.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgIfaceTable.h"
#include "cfgparser/sections/CfgSections.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr size_t kWordMax = 63;

const char* GroupName(const CfgIfaceGroup* group) { return group->name; }

// Sets of references and Cfg_AllocIfaceSet, with their texts and bitmaps.
CfgItemStore s_shared;
// The sets of rule lines, which only their rules point to: given back with the rules.
CfgItemStore s_ruleSets;
// The store that new sets, texts and bitmaps are taken from. It is the shared store unless
// Cfg_UseRuleIfaceSets has switched to the rule store, and it decides how long what is allocated
// lives.
CfgItemStore* s_store = &s_shared;
VChunk s_maskSets;   // the shared kind sets
// One shared set per kind mask, indexed by the mask itself, so kCfgIfaceKinds must stay below 8.
// The entries point into s_maskSets and must be cleared whenever that store is freed.
CfgIfaceSet* s_byMask[8];
VChunk s_groups;
CfgNameIndex<CfgIfaceGroup, GroupName> s_groupIndex;

// Rounds up to whole 32-bit words: 0 slots need 0 words, 32 need 1 and 33 need 2.
uint32_t WordsFor(int32_t slots) { return uint32_t(slots + 31) / 32; }

// In a bitmap set, value is the number of words, not of interfaces. Index 37 is bit 5 of word 1;
// an index outside the words is ignored.
void SetBit(CfgIfaceSet* set, int32_t index, bool on) {
    if (index < 0 || uint32_t(index) >= uint32_t(set->value) * 32) return;
    uint32_t bit = uint32_t(1) << (index % 32);
    if (on) set->bitmap[index / 32] |= bit; else set->bitmap[index / 32] &= ~bit;
}

// Sets or clears the bits of the registered interfaces of the kinds, inside the bitmap.
void MarkKinds(CfgIfaceSet* set, int32_t mask, bool on) {
    for (CfgIfaceHeader* i = Cfg_FirstIface(mask & kCfgIfaceKinds); i; i = Cfg_NextIface(i, mask & kCfgIfaceKinds)) {
        // Stopping here, instead of skipping, relies on the walk giving interfaces in rising index
        // order.
        if (uint32_t(i->index) >= uint32_t(set->value) * 32) break;
        SetBit(set, i->index, on);
    }
}

// Sets or clears other's members in a bitmap set.
void ApplyMembers(CfgIfaceSet* set, const CfgIfaceSet* other, bool on) {
    switch (other->kind) {
    case CfgIfaceSet_Bitmap: {
        // Only the words both bitmaps have are touched, so a shorter other leaves the rest of the
        // set unchanged.
        uint32_t words = set->value < other->value ? set->value : other->value;
        for (uint32_t w = 0; w < words; ++w) {
            if (on) set->bitmap[w] |= other->bitmap[w]; else set->bitmap[w] &= ~other->bitmap[w];
        }
        break;
    }
    case CfgIfaceSet_Single:
        SetBit(set, other->value, on);
        break;
    case CfgIfaceSet_Kinds:
        MarkKinds(set, other->value, on);
        break;
    default:
        break;
    }
}

// A word cannot start with '-', which marks an exclusion in that place, but may contain it:
// "lan-dmz" is one name, while "lan, -dmz" takes dmz out of the set.
bool WordStart(char c) { return Ascii_IsAlpha(c) || c == '*' || c == '?' || c == '_'; }
bool WordChar(char c) {
    return Ascii_IsAlpha(c) || Ascii_IsDigit(c) || c == '*' || c == '-' || c == '?' || c == '_';
}

char* SkipBlanks(char* p) {
    while (Ascii_IsBlank(*p)) ++p;
    return p;
}

// The result set, made when the first item is applied.
CfgIfaceSet* Result(CfgIfaceSet** set, CfgParseCtx* ctx) {
    if (*set == nullptr) {
        *set = Cfg_AllocIfaceSet();
        if (*set == nullptr) Cfg_ErrorNoLine(ctx, 1584, kOutOfMemory);
    }
    return *set;
}

// One item of a reference, applied to the result; false after recording an error.
bool ApplyItem(CfgIfaceSet** set, int32_t allowedMask, char** cursor, CfgParseCtx* ctx) {
    char* p = SkipBlanks(*cursor);
    bool include = true;
    if (*p == '-') {
        include = false;
        p = SkipBlanks(p + 1);
    }
    // The comma operator records the error and still makes the function return false.
    if (!WordStart(*p)) return Cfg_Error(ctx, 1731, p, "Expected interface name/group/type"), false;
    char* wordStart = p;
    while (WordChar(*p)) ++p;
    int32_t mask = allowedMask;
    bool filtered = false;
    int32_t filter = -1;
    char word[kWordMax + 1];
    Str_CopyN(word, sizeof word, wordStart, size_t(p - wordStart));
    if (*p == ':') {
        int32_t kind = 0;
        if (Str_EqualNoCase(word, "phys")) kind = CfgIfaceKind_Core;
        else if (Str_EqualNoCase(word, "vpn")) kind = CfgIfaceKind_Tunnel;
        else if (Str_EqualNoCase(word, "vlan")) kind = CfgIfaceKind_Vlan;
        else return Cfg_Error(ctx, 1747, wordStart, "Unknown interface type"), false;
        // A mask of -1 means no limit; otherwise the prefix must name one of the allowed kinds.
        if (allowedMask != -1 && (allowedMask & kind) == 0) {
            return Cfg_Error(ctx, 1751, wordStart, "This interface type is not allowed here"), false;
        }
        // From here the prefix replaces the caller's mask, so "vlan:x" is refused if x is an
        // interface of another kind. No blank may follow the colon.
        mask = kind;
        filter = kind;
        filtered = true;
        ++p;
        if (!WordStart(*p)) return Cfg_Error(ctx, 1760, p, "Expected interface name/group"), false;
        wordStart = p;
        while (WordChar(*p)) ++p;
        Str_CopyN(word, sizeof word, wordStart, size_t(p - wordStart));
    }
    *cursor = p;
    auto inMask = [&](uint32_t kind) { return mask == -1 || (uint32_t(mask) & kind) != 0; };

    if (Cfg_IsEveryIfaceWord(word)) {
        // This set is shared by all users of the same mask, so it is only read here and merged
        // into the result.
        CfgIfaceSet* kinds = Cfg_TypeMaskSet(mask & kCfgIfaceKinds);
        if (kinds == nullptr) return Cfg_ErrorNoLine(ctx, 1584, kOutOfMemory), false;
        return Result(set, ctx) && Cfg_IfaceSetCombine(*set, kinds, include, ctx);
    }
    if (std::strpbrk(word, "*?")) {
        bool matched = false;
        // With a prefix only that kind is walked. Without one every interface is tried, and a
        // match of a kind that is not allowed fails the reference instead of being passed over.
        for (CfgIfaceHeader* i = Cfg_FirstIface(filter); i; i = Cfg_NextIface(i, filter)) {
            if (!Str_MatchWildcard(i->name, word, "*", "?")) continue;
            if (!inMask(i->kind)) {
                return Cfg_ErrorF(ctx, 1807, wordStart,
                                  "The interface type of \"%s\" is not allowed here", i->name),
                       false;
            }
            matched = true;
            if (!Result(set, ctx) || !Cfg_IfaceSetAddIface(*set, i, include, ctx)) return false;
        }
        // An unmatched wildcard is only a warning, and the result may still be null;
        // Cfg_ParseIfaceRef then makes an empty set at the end.
        if (!matched) Cfg_Warn(ctx, 1815, Str_FormatTemp("Wildcard \"%s\" matched nothing", word));
        return true;
    }
    // The search covers all kinds, so that an existing interface of the wrong kind gets its own
    // message and is not reported as unknown.
    if (CfgIfaceHeader* iface = Cfg_FindIface(word, -1)) {
        if (!inMask(iface->kind)) {
            return Cfg_ErrorF(ctx, 1832, wordStart,
                              "The interface type of \"%s\" is not allowed here", iface->name),
                   false;
        }
        return Result(set, ctx) && Cfg_IfaceSetAddIface(*set, iface, include, ctx);
    }
    if (CfgIfaceSet* group = Cfg_FindIfaceGroup(word)) {
        if (filtered) {
            return Cfg_ErrorF(ctx, 1848, wordStart, "Cannot filter interface types in an %s group",
                              include ? "included" : "excluded"),
                   false;
        }
        // Some kind in the group lies outside the mask. With mask 1 and a group holding kinds 1
        // and 4, 5 & ~1 leaves 4, so the group is refused.
        if (mask != -1 && (Cfg_IfaceSetTypes(group) & ~mask) != 0) {
            return Cfg_ErrorF(ctx, 1850, wordStart,
                              "\"%s\" contains an interface type that is not allowed here", word),
                   false;
        }
        // The group's present members are merged in; the result keeps no link to the group.
        return Result(set, ctx) && Cfg_IfaceSetCombine(*set, group, include, ctx);
    }
    return Cfg_Error(ctx, 1866, wordStart, "No such interface or interface group"), false;
}

// Stores one group. Its slot is taken first, so a line that fails later leaves a record in
// s_groups, though one that fails before the index is updated cannot be found by name.
int32_t ReadGroupLine(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    auto* group = static_cast<CfgIfaceGroup*>(VChunk_Alloc(&s_groups));
    if (group == nullptr) return Cfg_ErrorNoLine(ctx, 2128, kOutOfMemory);
    if (!Cfg_CheckNewName(token, nullptr, ctx)) return 0;
    char* cursor = rest;
    // Parsed before the name enters the index, so a group cannot refer to itself, only to groups
    // read earlier.
    group->set = Cfg_ParseIfaceRef(nullptr, -1, &cursor, ctx);
    if (group->set == nullptr) return 0;
    Str_CopyN(group->name, sizeof group->name, token, sizeof group->name - 1);
    // The name must be in the record by now, because the index reads its key through GroupName.
    s_groupIndex.Add(s_groups, s_groups.count - 1);
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        if (!Str_EqualNoCase(word, "EQUIVALENT")) {
            return Cfg_Error(ctx, 2154, word, "Unknown IFACEGROUPS parameter");
        }
        char* value = Cfg_NextToken(&cursor);
        int32_t on = 0;
        if (*value == '\0') return Cfg_Error(ctx, 2148, value, "Unexpected end of line");
        if (!Cfg_ParseBool(value, &on)) return Cfg_Error(ctx, 2148, value, "Expected boolean expression");
        // A false value is accepted and changes nothing.
        if (on && !Cfg_MarkEquivalentGroup(group->set, ctx)) return 0;
    }
    group->line = ctx->line;
    // Disabled groups are indexed as well, so references to them still resolve.
    group->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

}  // namespace

// Tries to read a reference where something else may stand. On failure it returns null with the
// cursor and the line text as they were, so the caller can read the text another way. Warnings
// already given are not taken back.
CfgIfaceSet* Cfg_TryIfaceRef(int32_t allowedMask, char** cursor, CfgParseCtx* ctx) {
    while (Ascii_IsBlank(**cursor)) ++*cursor;
    char* start = *cursor;
    size_t length = std::strlen(start);
    // The rest of the line and its terminator must fit in kCfgLineBufferSize, or the text put back
    // would be cut short.
    char saved[kCfgLineBufferSize];
    if (length >= sizeof saved) length = sizeof saved - 1;
    std::memcpy(saved, start, length);
    saved[length] = '\0';
    int32_t errorSet = ctx->errorSet;
    CfgIfaceSet* set = Cfg_ParseIfaceRef(nullptr, allowedMask, cursor, ctx);
    if (set != nullptr) return set;
    // An error that stood before the attempt is kept; only one raised by the attempt itself is
    // wiped.
    if (!errorSet) {
        ctx->errorSet = 0;
        ctx->errorPos = nullptr;
        ctx->message = nullptr;
        ctx->checkSite = 0;
    }
    std::memcpy(start, saved, length + 1);
    *cursor = start;
    return nullptr;
}

CfgIfaceSet* Cfg_AllocIfaceSet() { return static_cast<CfgIfaceSet*>(CfgPool_Alloc(&s_store->items)); }

// Returns the same set for the same mask each time, making it on first use. Callers must not
// change it, since others hold the same pointer. It lives in s_maskSets, so freeing the rule sets
// does not touch it.
CfgIfaceSet* Cfg_TypeMaskSet(int32_t mask) {
    mask &= kCfgIfaceKinds;
    if (s_byMask[mask] == nullptr) {
        auto* set = static_cast<CfgIfaceSet*>(VChunk_Alloc(&s_maskSets));
        if (set == nullptr) return nullptr;
        set->kind = CfgIfaceSet_Kinds;
        set->value = uint16_t(mask);
        s_byMask[mask] = set;
    }
    return s_byMask[mask];
}

char* Cfg_AllocIfaceSetText(size_t bytes) { return static_cast<char*>(CfgTextArena_Alloc(&s_store->texts, bytes)); }

// Turns the set into a pure kind mask in place. Old bitmap memory is only let go of and stays in
// its arena; text and flags are kept.
void Cfg_SetIfaceSetTypeMask(CfgIfaceSet* set, int32_t mask) {
    set->bitmap = nullptr;
    set->kind = CfgIfaceSet_Kinds;
    set->value = uint16_t(mask & kCfgIfaceKinds);
}

// Empties the set but does not give its slot back to the pool, so the same pointer can be filled
// again, as Cfg_ParseIfaceRef does.
void Cfg_FreeIfaceSet(CfgIfaceSet* set) {
    if (set == nullptr) return;
    // The bitmap and the text stay in the arena until the sets are freed.
    set->bitmap = nullptr;
    set->text = nullptr;
    set->kind = CfgIfaceSet_None;
    set->value = 0;
}

// Returns the kinds present in the set as a mask, 0 for an empty one. Bitmap bits with no
// registered interface add nothing.
int32_t Cfg_IfaceSetTypes(const CfgIfaceSet* set) {
    switch (set->kind) {
    case CfgIfaceSet_Bitmap: {
        int32_t types = 0;
        for (uint32_t i = 0; i < uint32_t(set->value) * 32; ++i) {
            if (!(set->bitmap[i / 32] & (uint32_t(1) << (i % 32)))) continue;
            if (const CfgIfaceHeader* iface = Cfg_IfaceAt(int32_t(i))) types |= int32_t(iface->kind);
        }
        return types;
    }
    case CfgIfaceSet_Single: {
        const CfgIfaceHeader* iface = Cfg_IfaceAt(set->value);
        // With no interface at that index, -1 sets all bits, so a check against a limited mask
        // refuses the set.
        return iface ? int32_t(iface->kind) : -1;
    }
    case CfgIfaceSet_Kinds:
        return set->value;
    default:
        return 0;
    }
}

// Changes the set in place to one bit per interface index. The size comes from the interfaces
// registered now, and a kind set turns into its present members, so interfaces registered later do
// not join it. The bitmap comes from the store selected at the time of the call, so convert a set
// while its own store is selected.
int32_t Cfg_IfaceSetToBitmap(CfgIfaceSet* set, CfgParseCtx* ctx) {
    if (set->kind == CfgIfaceSet_Bitmap) return 1;
    uint32_t words = WordsFor(Cfg_CountIfaces(-1));
    // The word count is kept in the 16-bit value field.
    if (words > 0xFFFF) return Cfg_ErrorNoLine(ctx, 1181, kOutOfMemory);
    // At least one word is requested, so a null result means failure and not an empty bitmap.
    // Nothing here clears the words, so they are expected to arrive zeroed.
    auto* bitmap = static_cast<uint32_t*>(CfgTextArena_Alloc(&s_store->texts, sizeof(uint32_t) * (words ? words : 1)));
    if (bitmap == nullptr) return Cfg_ErrorNoLine(ctx, 1181, kOutOfMemory);
    // Kind and value are about to be overwritten, and the old ones are still needed to fill the
    // bitmap. The new ones must be in place first, because SetBit takes its limit from value.
    CfgIfaceSet old = *set;
    set->bitmap = bitmap;
    set->value = uint16_t(words);
    set->kind = CfgIfaceSet_Bitmap;
    if (old.kind == CfgIfaceSet_Single) SetBit(set, old.value, true);
    if (old.kind == CfgIfaceSet_Kinds) MarkKinds(set, old.value, true);
    return 1;
}

// Adds other to set and keeps the compact forms where they can express the result: two kind masks
// 1 and 4 become 5, and a single interface is absorbed by a mask that covers its kind. Other
// mixtures become a bitmap. A bitmap is never shared with other, so later changes to set leave
// other alone.
int32_t Cfg_IfaceSetUnion(CfgIfaceSet* set, const CfgIfaceSet* other, CfgParseCtx* ctx) {
    if (other->kind == CfgIfaceSet_None) return 1;
    if (set->kind == CfgIfaceSet_None &&
        (other->kind == CfgIfaceSet_Single || other->kind == CfgIfaceSet_Kinds)) {
        set->kind = other->kind;
        set->value = other->value;
        return 1;
    }
    if (set->kind == CfgIfaceSet_Single) {
        if (other->kind == CfgIfaceSet_Single && other->value == set->value) return 1;
        if (other->kind == CfgIfaceSet_Kinds) {
            const CfgIfaceHeader* member = Cfg_IfaceAt(set->value);
            if (member && (other->value & member->kind)) {
                set->kind = CfgIfaceSet_Kinds;
                set->value = other->value;
                return 1;
            }
        }
    }
    if (set->kind == CfgIfaceSet_Kinds) {
        if (other->kind == CfgIfaceSet_Kinds) {
            set->value = uint16_t(set->value | other->value);
            return 1;
        }
        // The mask already covers every kind in other, so there is nothing to add.
        if ((Cfg_IfaceSetTypes(other) & ~int32_t(set->value)) == 0) return 1;
    }
    if (!Cfg_IfaceSetToBitmap(set, ctx)) return 0;
    ApplyMembers(set, other, true);
    return 1;
}

// Two kind masks stay a mask: 7 without 2 gives 5. Other cases need a bitmap, as a mask cannot
// leave out one interface. Taking from an empty set has no lasting effect, so "-lan, lan" still
// contains lan while "lan, -lan" does not.
int32_t Cfg_IfaceSetSubtract(CfgIfaceSet* set, const CfgIfaceSet* other, CfgParseCtx* ctx) {
    if (other->kind == CfgIfaceSet_None) return 1;
    if (set->kind == CfgIfaceSet_Kinds && other->kind == CfgIfaceSet_Kinds) {
        set->value = uint16_t(set->value & ~other->value);
        return 1;
    }
    if (!Cfg_IfaceSetToBitmap(set, ctx)) return 0;
    ApplyMembers(set, other, false);
    return 1;
}

int32_t Cfg_IfaceSetCombine(CfgIfaceSet* set, const CfgIfaceSet* other, int32_t include,
                            CfgParseCtx* ctx) {
    return include ? Cfg_IfaceSetUnion(set, other, ctx) : Cfg_IfaceSetSubtract(set, other, ctx);
}

int32_t Cfg_IfaceSetAddIface(CfgIfaceSet* set, const CfgIfaceHeader* iface, int32_t include,
                             CfgParseCtx* ctx) {
    // A temporary set is enough, because combining copies its index and keeps no pointer to it.
    // The index must fit in 16 bits.
    CfgIfaceSet single{};
    single.kind = CfgIfaceSet_Single;
    single.value = uint16_t(iface->index);
    return Cfg_IfaceSetCombine(set, &single, include, ctx);
}

int32_t Cfg_IfaceSetHas(const CfgIfaceSet* set, int32_t index) {
    const CfgIfaceHeader* iface = Cfg_IfaceAt(index);
    switch (set->kind) {
    case CfgIfaceSet_Bitmap:
        // An index beyond the bitmap is not a member; the test also keeps the read inside the
        // words.
        return index >= 0 && uint32_t(index) < uint32_t(set->value) * 32 &&
               (set->bitmap[index / 32] >> (index % 32)) & 1;
    case CfgIfaceSet_Single:
        return set->value == index;
    case CfgIfaceSet_Kinds:
        return iface && (iface->kind & set->value) ? 1 : 0;
    default:
        return 0;
    }
}

// Parses comma-separated items into set, or into a new set if it is null. A given set is emptied
// first and may be partly filled when null is returned. The caller's cursor moves only on success,
// to the first non-blank character after the reference.
CfgIfaceSet* Cfg_ParseIfaceRef(CfgIfaceSet* set, int32_t allowedMask, char** cursor,
                               CfgParseCtx* ctx) {
    if (set) Cfg_FreeIfaceSet(set);
    char* start = SkipBlanks(*cursor);
    char* p = start;
    for (;;) {
        if (!ApplyItem(&set, allowedMask, &p, ctx)) return nullptr;
        p = SkipBlanks(p);
        if (*p != ',') break;
        // Another item must follow a comma, so a trailing one fails in ApplyItem.
        ++p;
    }
    // Covers a reference whose wildcards all matched nothing: the caller gets an empty set, not
    // null.
    if (Result(&set, ctx) == nullptr) return nullptr;
    *cursor = p;
    // The loop has skipped the blanks after the last item, so they are trimmed again: "lan , wan
    // TAG" keeps the text "lan , wan".
    char* end = p;
    while (end > start && Ascii_IsBlank(end[-1])) --end;
    set->text = CfgTextArena_Copy(&s_store->texts, start, size_t(end - start));
    if (set->text == nullptr) return Cfg_ErrorNoLine(ctx, 1904, kOutOfMemory), nullptr;
    return set;
}

CfgIfaceSet* Cfg_FindIfaceGroup(const char* name) {
    CfgIfaceGroup* group = s_groupIndex.Find(name);
    return group ? group->set : nullptr;
}

// Compares pointers, not members, so two groups with equal contents are told apart.
CfgIfaceGroup* Cfg_FindGroupBySet(const CfgIfaceSet* set) {
    for (uint32_t i = 0; i < s_groups.count; ++i) {
        CfgIfaceGroup* group = VChunk_At<CfgIfaceGroup>(s_groups, i);
        if (group->set == set) return group;
    }
    return nullptr;
}

// Claims each member for this group, as an interface may belong to only one equivalent group. The
// set is made a bitmap so that its members can be visited by index. Members claimed before a
// conflict is found stay claimed, but the flag is set only when all of them succeed.
int32_t Cfg_MarkEquivalentGroup(CfgIfaceSet* set, CfgParseCtx* ctx) {
    if (!Cfg_IfaceSetToBitmap(set, ctx)) return 0;
    for (uint32_t i = 0; i < uint32_t(set->value) * 32; ++i) {
        if (!Cfg_IfaceSetHas(set, int32_t(i))) continue;
        CfgIfaceHeader* member = Cfg_IfaceAt(int32_t(i));
        if (member == nullptr) continue;
        if (member->equivalentGroup) {
            const CfgIfaceGroup* owner = Cfg_FindGroupBySet(member->equivalentGroup);
            return Cfg_ErrorF(ctx, 1983, nullptr,
                              "Interface '%s' is already a member of a group flagged "
                              "'equivalent': '%s'",
                              member->name, owner && owner->name[0] ? owner->name : "<unnamed?>");
        }
        member->equivalentGroup = set;
    }
    set->flags |= CfgIfaceSetFlag_Equivalent;
    return 1;
}

// Prepares the rule store without selecting it; Cfg_UseRuleIfaceSets(true) must follow before sets
// go there.
void Cfg_RuleIfaceSetsInit() {
    s_store = &s_shared;
    CfgItemStore_Init(&s_ruleSets, sizeof(CfgIfaceSet));
}

void Cfg_RuleIfaceSetsFree() {
    // Switching back first keeps later allocations out of the freed store.
    s_store = &s_shared;
    CfgItemStore_Free(&s_ruleSets);
}

// A slot size of zero means the rule store was not initialised, and the shared store is then used
// even when on is true.
void Cfg_UseRuleIfaceSets(bool on) { s_store = on && s_ruleSets.items.slotSize ? &s_ruleSets : &s_shared; }

uint32_t Cfg_IfaceGroupCount() { return s_groups.count; }

const CfgIfaceGroup* Cfg_IfaceGroupAt(uint32_t index) {
    return VChunk_At<CfgIfaceGroup>(s_groups, index);
}

// Returns the kind of thing that already holds the name, or null if no group has it.
const char* Cfg_IfaceGroupNameOwner(const char* name) {
    return Cfg_FindIfaceGroup(name) ? "iface group" : nullptr;
}

int32_t CfgSect_IfaceGroups(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        // Pointers from an earlier run must go before Cfg_TypeMaskSet is called below, or it would
        // return one of them. That call also needs s_maskSets to be initialised, hence the order.
        std::memset(s_byMask, 0, sizeof s_byMask);
        s_groupIndex.Init();
        if (!VChunk_Init(&s_groups, sizeof(CfgIfaceGroup), 0)) return Cfg_ErrorNoLine(ctx, 2026, kOutOfMemory);
        s_store = &s_shared;
        CfgItemStore_Init(&s_shared, sizeof(CfgIfaceSet));
        if (!VChunk_Init(&s_maskSets, sizeof(CfgIfaceSet), 0)) return Cfg_ErrorNoLine(ctx, 2030, kOutOfMemory);
        if (Cfg_TypeMaskSet(kCfgIfaceKinds) == nullptr) return Cfg_ErrorNoLine(ctx, 2034, kOutOfMemory);
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadGroupLine(phase, rest, token, ctx);
    case CfgPhase_Free:
        // Only the shared sets, kind sets and groups are released here; the rule sets have their
        // own Cfg_RuleIfaceSetsFree.
        CfgItemStore_Free(&s_shared);
        VChunk_Free(&s_maskSets);
        VChunk_Free(&s_groups);
        s_groupIndex.Clear();
        // The kind sets these entries point to have just been freed.
        std::memset(s_byMask, 0, sizeof s_byMask);
        return 1;
    default:
        return 1;
    }
}
