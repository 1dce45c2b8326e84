// DYNROUTINGPOLICY lines: FILTER FROMSYS|FROMTABLE <sources> <options>, and ACTION ADDROUTE
// <tables> <options> or ACTION EXPORT_OSPF <process> <options>, each action belonging to the
// policy of the FILTER line above it. Other lines are ignored.
#include "cfgparser/sections/CfgDynRouting.h"

#include <cstdlib>
#include <cstring>

#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgSections.h"
#include "cfgparser/sections/CfgValueForms.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

using cfgvalue::ReadBool;
using cfgvalue::ReadNumber;
using cfgvalue::ReadSigned;
using cfgvalue::ReadSimpleNet;

constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kEndOfLine = "Unexpected end of line";
// Two ten-digit numbers and the colon between them make exactly 21 characters, so
// 4294967295:4294967295 is still read whole.
constexpr size_t kRangeColonWindow = 21;  // characters of an a:b token that are read

// Policies and their two kinds of action live in three separate stores and refer to each other by
// store position. The Begin phase sets the stores up, each FILTER line adds a policy, each ACTION
// line adds a record linked both ways to the latest policy, and the Free phase releases
// everything.
VChunk s_policies;
VChunk s_exports;
VChunk s_addRoutes;
// True only once all three stores are initialised; ReadFilter refuses to allocate while it is
// false.
bool s_setUp = false;
unsigned long s_policyCounter = 0;
// The policy that following ACTION lines attach to. It is null until a FILTER line has got its
// slot, and null again after the stores are freed. s_currentIndex is its position and means
// something only while this pointer is set.
CfgDrpPolicy* s_current = nullptr;
uint32_t s_currentIndex = 0;
bool s_accessListWarned = false;

// ---- value forms ----

// An address or a network object standing for one; the token is what is kept.
int32_t ReadAddress(CfgParseCtx* ctx, char** cursor, int32_t site, char (&text)[32]) {
    uint32_t address = 0;
    return cfgvalue::ReadAddress(ctx, cursor, site, &address, text);
}

// Reads exactly length characters as an unsigned decimal number and leaves *value alone on
// failure. Zero characters count as 0, so the token ":5" gives the range 0 to 5.
bool ParseDigits(const char* text, size_t length, uint32_t* value) {
    uint64_t v = 0;
    for (size_t i = 0; i < length; ++i) {
        if (!Ascii_IsDigit(text[i])) return false;
        v = v * 10 + uint32_t(text[i] - '0');
        // Checking after each digit keeps v within 32 bits before the next multiplication, so the
        // 64-bit sum cannot wrap however long the digits run: 4294967295 passes, 4294967296 fails.
        if (v > 0xFFFFFFFFull) return false;
    }
    *value = uint32_t(v);
    return true;
}

// "low:high" (only the first 21 characters are read), or "n" or "n-m".
int32_t ReadRange(CfgParseCtx* ctx, char** cursor, int32_t site, uint32_t* low, uint32_t* high) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, site, word, kEndOfLine);
    if (std::strchr(word, ':')) {
        char window[kRangeColonWindow + 1];
        Str_CopyN(window, sizeof window, word, kRangeColonWindow);
        char* colon = std::strchr(window, ':');
        // Reached when the token has a colon, but only after its first 21 characters.
        if (colon == nullptr) return Cfg_Error(ctx, site, word, "Invalid DWORD range (should be value:value)");
        uint32_t a = 0, b = 0;
        if (!ParseDigits(window, size_t(colon - window), &a) || !ParseDigits(colon + 1, std::strlen(colon + 1), &b)) {
            return Cfg_Error(ctx, site, word, "Bad value");
        }
        if (a > b) return Cfg_Error(ctx, site, word, "Invalid DWORD range (start value > end value)");
        *low = a;
        *high = b;
        return 1;
    }
    // Without a colon, Str_ParseRange handles the token in base 10.
    NumRange range{};
    if (!Str_ParseRange(&range, word, nullptr, 10)) return Cfg_Error(ctx, site, word, "Bad range");
    *low = range.low;
    *high = range.high;
    return 1;
}

char* SkipBlanks(char* p) {
    while (Ascii_IsBlank(*p)) ++p;
    return p;
}

// An interface reference may hold commas and blanks, so it is parsed from the line text and not
// from one token: in "DESTIFACE lan, wan TAG 5" the parser stops at TAG and leaves the cursor
// there. The mask -1 allows every interface kind. On failure the parser has already recorded the
// error, so 0 is returned without another one.
int32_t ReadIfaceSet(CfgParseCtx* ctx, char** cursor, CfgIfaceSet** target) {
    *cursor = SkipBlanks(*cursor);
    *target = Cfg_ParseIfaceRef(nullptr, -1, cursor, ctx);
    return *target ? 1 : 0;
}

// Warns and lets the line go on. The caller does not know whether the unknown word takes a value,
// so "FOO 5" warns twice, once for FOO and once for 5. errorPos is set just for the warning and
// cleared, so that it does not linger as the position of an error.
void Unrecognized(CfgParseCtx* ctx, int32_t site, char* word) {
    ctx->errorPos = word;
    Cfg_Warn(ctx, site, "Unrecognized argument");
    ctx->errorPos = nullptr;
}

// Adds a store position to a policy's growing list, with capacities of 4, 8, 16 and so on. The
// first call relies on a null array with zero count and capacity, since realloc then acts as
// malloc. On failure the old array, count and capacity stay valid and owned by the policy.
bool AppendIndex(uint32_t** array, uint32_t* count, uint32_t* capacity, uint32_t value) {
    if (*count == *capacity) {
        // Capacities above 0x0FFFFFFF are refused, so the doubled byte size, at most 0x7FFFFFF8,
        // still fits in 32 bits.
        if (*capacity > 0x3FFFFFFFu / sizeof(uint32_t)) return false;
        uint32_t grown = *capacity ? *capacity * 2 : 4;
        auto* bigger = static_cast<uint32_t*>(std::realloc(*array, grown * sizeof(uint32_t)));
        if (bigger == nullptr) return false;
        *array = bigger;
        *capacity = grown;
    }
    (*array)[(*count)++] = value;
    return true;
}

// Called last by each line reader, so line and disabled are filled in only for records whose whole
// line was read. RemLine lines are parsed and stored like ordinary ones and differ only in the
// disabled flag.
template <class Rec>
int32_t Finish(Rec* record, int32_t phase, CfgParseCtx* ctx) {
    record->line = ctx->line;
    record->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

// ---- lines ----

int32_t ReadFilter(int32_t phase, char* cursor, CfgParseCtx* ctx) {
    // The source kind is checked before a slot is taken, so a line with a bad kind adds no policy
    // and leaves the current one in place. Errors after the allocation leave the partly read
    // policy in the store and current.
    char* from = Cfg_NextToken(&cursor);
    if (*from == '\0') return Cfg_Error(ctx, 486, from, kEndOfLine);
    bool fromTable = Str_EqualNoCase(from, "FROMTABLE");
    if (!fromTable && !Str_EqualNoCase(from, "FROMSYS")) return Cfg_Error(ctx, 567, from, "Unknown parameter");
    auto* p = static_cast<CfgDrpPolicy*>(s_setUp ? VChunk_Alloc(&s_policies) : nullptr);
    if (p == nullptr) return Cfg_ErrorNoLine(ctx, 493, kOutOfMemory);
    s_current = p;
    s_currentIndex = s_policies.count - 1;
    // The default name is given before the options are read, so NAME can replace it. The counter
    // advances for named policies too: if the first FILTER line has a NAME, an unnamed second one
    // becomes DRPolicy_2.
    Str_Format(p->name, sizeof p->name, "DRPolicy_%lu", ++s_policyCounter);
    p->fromTable = fromTable ? 1 : 0;
    char* source = Cfg_NextToken(&cursor);
    if (*source == '\0') return Cfg_Error(ctx, 505, source, kEndOfLine);
    // The policy owns this copy and FreeStores releases it. FreeStores also visits policies whose
    // line failed before this point, so it counts on new slots having a null source.
    p->source = Str_Dup(source);
    if (p->source == nullptr) return Cfg_ErrorNoLine(ctx, 501, kOutOfMemory);
    // Options may come in any order. A repeated single-value option overwrites the earlier value,
    // and DESTNET and DESTNET_IN share one field.
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        int32_t ok = 1;
        if (Str_EqualNoCase(word, "LOG")) {
            // LOG takes no arguments and uses fixed settings with all receivers, while XLOG reads
            // its own options from the line.
            p->log = {5, Cfg_AllLogReceivers()};
            p->logGiven = 1;
        } else if (Str_EqualNoCase(word, "XLOG")) {
            cursor = Cfg_ParseLogOptions(cursor, &p->log, ctx);
            // The loop continues from the returned cursor, so a null one must end the line here.
            if (cursor == nullptr) return 0;
            p->logGiven = 1;
        } else if (Str_EqualNoCase(word, "NAME")) {
            char* name = Cfg_NextToken(&cursor);
            if (*name == '\0') return Cfg_Error(ctx, 524, name, kEndOfLine);
            Str_CopyN(p->name, sizeof p->name, name, sizeof p->name - 1);
        } else if (Str_EqualNoCase(word, "DESTIFACE")) {
            ok = ReadIfaceSet(ctx, &cursor, &p->destIface);
        } else if (Str_EqualNoCase(word, "DESTNET") || Str_EqualNoCase(word, "DESTNET_IN")) {
            ok = ReadSimpleNet(ctx, &cursor, 528, &p->destNet);
        } else if (Str_EqualNoCase(word, "DESTNET_EXACTLY")) {
            ok = ReadSimpleNet(ctx, &cursor, 530, &p->destNetExactly);
        } else if (Str_EqualNoCase(word, "NEXTHOP")) {
            ok = ReadAddress(ctx, &cursor, 533, p->nextHop);
        } else if (Str_EqualNoCase(word, "TAG")) {
            ok = ReadRange(ctx, &cursor, 538, &p->tagLow, &p->tagHigh);
        } else if (Str_EqualNoCase(word, "METRIC")) {
            ok = ReadRange(ctx, &cursor, 543, &p->metricLow, &p->metricHigh);
        } else if (Str_EqualNoCase(word, "ROUTETYPE")) {
            ok = ReadNumber(ctx, &cursor, 548, &p->routeType);
        } else if (Str_EqualNoCase(word, "ROUTERID")) {
            ok = ReadAddress(ctx, &cursor, 553, p->routerId);
        } else {
            Unrecognized(ctx, 557, word);
        }
        if (!ok) return 0;
    }
    return Finish(p, phase, ctx);
}

// Reads the process name and options of an EXPORT_OSPF action. ReadAction has made sure that
// s_current is set.
int32_t ReadExportOspf(int32_t phase, char* cursor, CfgParseCtx* ctx) {
    auto* a = static_cast<CfgDrpExportOspf*>(VChunk_Alloc(&s_exports));
    if (a == nullptr) return Cfg_ErrorNoLine(ctx, 582, kOutOfMemory);
    a->policy = s_currentIndex;
    // The policy lists the action and the action names its policy, so either can be found from the
    // other. The new record is the last in its store, hence count - 1.
    if (!AppendIndex(&s_current->exports, &s_current->exportCount, &s_current->exportCapacity, s_exports.count - 1)) {
        return Cfg_ErrorNoLine(ctx, 582, kOutOfMemory);
    }
    char* process = Cfg_NextToken(&cursor);
    if (*process == '\0') return Cfg_Error(ctx, 587, process, kEndOfLine);
    Str_CopyN(a->process, sizeof a->process, process, sizeof a->process - 1);
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        int32_t ok = 1;
        if (Str_EqualNoCase(word, "SETTAG")) {
            ok = ReadNumber(ctx, &cursor, 592, &a->setTag);
        } else if (Str_EqualNoCase(word, "SETROUTETYPE")) {
            // Kept because ReadNumber moves the cursor on; a rejected number can then be reported
            // at its own place in the line, past the leading blanks.
            char* value = cursor;
            ok = ReadNumber(ctx, &cursor, 595, &a->setRouteType);
            if (ok && a->setRouteType != 1 && a->setRouteType != 2) {
                return Cfg_Error(ctx, 597, SkipBlanks(value), "SETROUTETYPE is only allowed to be 1 or 2");
            }
        } else if (Str_EqualNoCase(word, "OFFSMETRIC")) {
            ok = ReadSigned(ctx, &cursor, 600, &a->offsMetric);
        } else if (Str_EqualNoCase(word, "LIMITMETRIC")) {
            ok = ReadRange(ctx, &cursor, 602, &a->limitMetricLow, &a->limitMetricHigh);
        } else if (Str_EqualNoCase(word, "SETFORWARD")) {
            ok = ReadAddress(ctx, &cursor, 604, a->setForward);
        } else {
            Unrecognized(ctx, 606, word);
        }
        if (!ok) return 0;
    }
    return Finish(a, phase, ctx);
}

// Works like ReadExportOspf, but the table name is a heap copy owned by the record. The PROXYARP
// set belongs to the interface set stores and is not freed with the action.
int32_t ReadAddRoute(int32_t phase, char* cursor, CfgParseCtx* ctx) {
    auto* a = static_cast<CfgDrpAddRoute*>(VChunk_Alloc(&s_addRoutes));
    if (a == nullptr) return Cfg_ErrorNoLine(ctx, 629, kOutOfMemory);
    a->policy = s_currentIndex;
    if (!AppendIndex(&s_current->addRoutes, &s_current->addRouteCount, &s_current->addRouteCapacity,
                     s_addRoutes.count - 1)) {
        return Cfg_ErrorNoLine(ctx, 629, kOutOfMemory);
    }
    char* table = Cfg_NextToken(&cursor);
    if (*table == '\0') return Cfg_Error(ctx, 633, table, kEndOfLine);
    a->table = Str_Dup(table);
    if (a->table == nullptr) return Cfg_ErrorNoLine(ctx, 638, kOutOfMemory);
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        int32_t ok = 1;
        if (Str_EqualNoCase(word, "OFFSMETRIC")) {
            ok = ReadSigned(ctx, &cursor, 645, &a->offsMetric);
        } else if (Str_EqualNoCase(word, "OFFSMETRICTYPE2")) {
            ok = ReadSigned(ctx, &cursor, 647, &a->offsMetricType2);
        } else if (Str_EqualNoCase(word, "LIMITMETRIC")) {
            ok = ReadRange(ctx, &cursor, 649, &a->limitMetricLow, &a->limitMetricHigh);
        } else if (Str_EqualNoCase(word, "OVERRIDESTATIC")) {
            ok = ReadBool(ctx, &cursor, 651, &a->overrideStatic);
        } else if (Str_EqualNoCase(word, "ALLOWDEFAULT")) {
            ok = ReadBool(ctx, &cursor, 653, &a->allowDefault);
        } else if (Str_EqualNoCase(word, "PROXYARP")) {
            ok = ReadIfaceSet(ctx, &cursor, &a->proxyArp);
        } else {
            Unrecognized(ctx, 661, word);
        }
        if (!ok) return 0;
    }
    return Finish(a, phase, ctx);
}

int32_t ReadAction(int32_t phase, char* token, char* cursor, CfgParseCtx* ctx) {
    char* kind = Cfg_NextToken(&cursor);
    if (*kind == '\0') return Cfg_Error(ctx, 572, kind, kEndOfLine);
    bool exportOspf = Str_EqualNoCase(kind, "EXPORT_OSPF");
    if (!exportOspf && !Str_EqualNoCase(kind, "ADDROUTE")) return Cfg_Error(ctx, 672, kind, "Unknown parameter");
    // An action belongs to the policy of the FILTER line above it; without one it would be
    // stored with no policy, so the line is refused.
    if (s_current == nullptr) return Cfg_Error(ctx, 570, token, "ACTION without a preceding FILTER line");
    // A current policy implies that the stores are set up: ReadFilter sets it only after checking
    // s_setUp, and FreeStores clears both. The action readers can therefore allocate without
    // testing s_setUp again.
    return exportOspf ? ReadExportOspf(phase, cursor, ctx) : ReadAddRoute(phase, cursor, ctx);
}

// Heap memory held by the records goes first, because the records are needed to find it. Export
// records have none of their own, as their strings are inline. Clearing s_current and s_setUp
// afterwards makes later ACTION and FILTER lines fail instead of using released stores.
void FreeStores() {
    for (uint32_t i = 0; i < s_policies.count; ++i) {
        auto* p = VChunk_At<CfgDrpPolicy>(s_policies, i);
        std::free(p->source);
        std::free(p->addRoutes);
        std::free(p->exports);
    }
    for (uint32_t i = 0; i < s_addRoutes.count; ++i) std::free(VChunk_At<CfgDrpAddRoute>(s_addRoutes, i)->table);
    VChunk_Free(&s_policies);
    VChunk_Free(&s_exports);
    VChunk_Free(&s_addRoutes);
    s_current = nullptr;
    s_setUp = false;
}

}  // namespace

int32_t CfgSect_DynRoutingPolicy(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        // Restarts the numbering of default names and drops the old current policy, so an ACTION
        // line cannot attach to a policy from an earlier run.
        s_policyCounter = 0;
        s_current = nullptr;
        if (!VChunk_Init(&s_policies, sizeof(CfgDrpPolicy), 0)) return Cfg_ErrorNoLine(ctx, 134, kOutOfMemory);
        if (!VChunk_Init(&s_exports, sizeof(CfgDrpExportOspf), 0)) return Cfg_ErrorNoLine(ctx, 137, kOutOfMemory);
        if (!VChunk_Init(&s_addRoutes, sizeof(CfgDrpAddRoute), 0)) return Cfg_ErrorNoLine(ctx, 140, kOutOfMemory);
        // Set last, so a failed initialisation above does not mark the stores as ready.
        s_setUp = true;
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        if (Str_EqualNoCase(token, "FILTER")) return ReadFilter(phase, rest, ctx);
        if (Str_EqualNoCase(token, "ACTION")) return ReadAction(phase, token, rest, ctx);
        return 1;
    case CfgPhase_Free:
        FreeStores();
        return 1;
    default:
        return 1;
    }
}

// Every phase succeeds and the lines are never examined. The flag limits the warning to one per
// run even if the section appears several times; Begin and Free rearm it.
int32_t CfgSect_RoutingAccessList(int32_t phase, char*, char*, CfgParseCtx* ctx) {
    if (phase == CfgPhase_Begin || phase == CfgPhase_Free) s_accessListWarned = false;
    if (phase == CfgPhase_SectionStart && !s_accessListWarned) {
        s_accessListWarned = true;
        Cfg_Warn(ctx, 36, "ROUTINGACCESSLIST is depreciated. Ignoring section");
    }
    return 1;
}

// Disabled policies are counted too, so callers must check the disabled field.
uint32_t Cfg_DrpPolicyCount() { return s_policies.count; }
const CfgDrpPolicy* Cfg_DrpPolicyAt(uint32_t index) { return VChunk_At<CfgDrpPolicy>(s_policies, index); }
// The index is a store position, as held in a policy's addRoutes list; the next function takes
// positions from its exports list. The records last until the Free phase.
const CfgDrpAddRoute* Cfg_DrpAddRouteAt(uint32_t index) { return VChunk_At<CfgDrpAddRoute>(s_addRoutes, index); }
const CfgDrpExportOspf* Cfg_DrpExportOspfAt(uint32_t index) { return VChunk_At<CfgDrpExportOspf>(s_exports, index); }
