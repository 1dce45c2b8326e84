// Interface sets: what a reference such as "lan, vlan:*, -dmz" stands for, the set operations
// the handlers use, and the IFACEGROUPS section whose groups are named sets.
#pragma once

#include <cstddef>
#include <cstdint>

struct CfgParseCtx;
struct CfgIfaceHeader;

enum : uint8_t {
    CfgIfaceSet_None = 0,
    CfgIfaceSet_Bitmap = 1,  // bit i: the interface of table index i
    CfgIfaceSet_Single = 2,  // value: the member's table index
    CfgIfaceSet_Kinds = 3,   // value: a kind mask; every interface of those kinds, later ones too
};

enum : uint8_t { CfgIfaceSetFlag_Equivalent = 1 };

struct CfgIfaceSet {
    uint32_t* bitmap;  // kind 1 only
    uint16_t value;    // kind 1: words of the bitmap; 2: table index; 3: kind mask
    uint8_t kind;
    uint8_t flags;
    char* text;        // the reference as written, trimmed; owned
};

struct CfgIfaceGroup {
    char name[32];
    CfgIfaceSet* set;
    int32_t line;
    int32_t disabled;
    CfgIfaceGroup* hashNext;
};

// One reference at the cursor, allowing the kinds of the mask (-1: all). Fills `set` (cleared
// first) or a new set; null after recording an error. The cursor ends behind the reference
// and the blanks after it.
CfgIfaceSet* Cfg_ParseIfaceRef(CfgIfaceSet* set, int32_t allowedMask, char** cursor,
                               CfgParseCtx* ctx);
// A reference that may be left out: on failure the text the attempt cut is restored, the cursor
// goes back to where it stood and an error the attempt recorded is cleared; null then.
CfgIfaceSet* Cfg_TryIfaceRef(int32_t allowedMask, char** cursor, CfgParseCtx* ctx);
CfgIfaceSet* Cfg_AllocIfaceSet();
// The shared set of every interface of the kinds (mask & 7); null when none can be made.
CfgIfaceSet* Cfg_TypeMaskSet(int32_t mask);
// Room for a set's text, zeroed, living as long as the sets (never freed on its own); null when
// memory ran out.
char* Cfg_AllocIfaceSetText(size_t bytes);
void Cfg_SetIfaceSetTypeMask(CfgIfaceSet* set, int32_t mask);
// Empties the set; its bitmap and text stay with the sets' memory until the sets are freed.
void Cfg_FreeIfaceSet(CfgIfaceSet* set);
// The kinds of the set's members (-1 for a single interface whose slot is empty).
int32_t Cfg_IfaceSetTypes(const CfgIfaceSet* set);
int32_t Cfg_IfaceSetToBitmap(CfgIfaceSet* set, CfgParseCtx* ctx);
int32_t Cfg_IfaceSetUnion(CfgIfaceSet* set, const CfgIfaceSet* other, CfgParseCtx* ctx);
int32_t Cfg_IfaceSetSubtract(CfgIfaceSet* set, const CfgIfaceSet* other, CfgParseCtx* ctx);
int32_t Cfg_IfaceSetCombine(CfgIfaceSet* set, const CfgIfaceSet* other, int32_t include,
                            CfgParseCtx* ctx);
int32_t Cfg_IfaceSetAddIface(CfgIfaceSet* set, const CfgIfaceHeader* iface, int32_t include,
                             CfgParseCtx* ctx);
// 1 when the interface of that table index is a member.
int32_t Cfg_IfaceSetHas(const CfgIfaceSet* set, int32_t index);

// The sets a rule line makes go to a store of their own while Cfg_UseRuleIfaceSets(true) holds
// (CfgRuleValuesScope), set up by the rule sections' Begin and given back with the rules: only
// their rules point to them. Without that store set up, sets go to the common one.
void Cfg_RuleIfaceSetsInit();
void Cfg_RuleIfaceSetsFree();
void Cfg_UseRuleIfaceSets(bool on);

// The set of the group of that name (any case), or null.
CfgIfaceSet* Cfg_FindIfaceGroup(const char* name);
CfgIfaceGroup* Cfg_FindGroupBySet(const CfgIfaceSet* set);
int32_t Cfg_MarkEquivalentGroup(CfgIfaceSet* set, CfgParseCtx* ctx);

uint32_t Cfg_IfaceGroupCount();
const CfgIfaceGroup* Cfg_IfaceGroupAt(uint32_t index);
