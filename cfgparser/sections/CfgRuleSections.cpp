// RULES (with RULESET), PBRRULES, PIPERULES, IDRULES and THRESHRULES: "[NAME n] action
// [arguments] [options] [SECURE {}] src-ifaces src-net dst-ifaces dst-net service [service
// arguments] [translation]". One store per section, one per named rule set, in file order.
// SAT and NAT rules take translation arguments; a FILTER rule of IDRULES or THRESHRULES opens a
// chain that the following action lines (PROTECT, AUDIT, IGNORE) attach to, in line order.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgIfaceTable.h"
#include "cfgparser/sections/CfgNatPools.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgPipes.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgRules.h"
#include "cfgparser/sections/CfgSchedules.h"
#include "cfgparser/sections/CfgSections.h"
#include "cfgparser/sections/CfgServices.h"
#include "cfgparser/sections/CfgValueForms.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

// Reads the rule lines of five sections into CfgRule records. While a FILTER rule is open,
// CfgSect_Rules first offers a line to ReadActionLine; other lines go to ReadRuleSet or to
// ReadRule, which consumes the line from left to right through one cursor, each helper taking its
// part and putting back a word that is not its own. The stores live together: Begin sets them up,
// FreeAll drops them and s_ready tells which holds. NAT pool names are looked up at the finish,
// while pipes, named schedules, services and routing tables must exist when a rule names them.
constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr const char* kBraced = "Expected braced section";
constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";

// Indexes s_stores. kRules is also what SectionOf answers for a name it does not know.
enum Section { kRules, kPbrRules, kPipeRules, kIdRules, kThreshRules, kSectionCount };

// A NATPOOL name waiting for ResolvePools, which lets the pools be defined after the rules. It
// points at the rule in its store, so the rule must keep its address until then.
struct PendingPool {
    CfgRule* rule;
    char name[32];
};

// The unnamed set that RULES lines fill until a RULESET line opens another. It is not part of
// s_sets, so Cfg_RuleSetCount does not count it.
CfgRuleSet s_main;
VChunk s_sets;                      // CfgRuleSet
VChunk s_stores[kSectionCount];     // [kRules] unused: RULES lines go to the current set
CfgRuleSet* s_current = nullptr;
// True from the end of a Begin that succeeded until FreeAll. While it is false the accessors
// answer null or 0.
bool s_ready = false;
// Numbers the schedules written inside rules, so that two rules with the same name, or with none,
// still give theirs different names.
unsigned long s_scheduleCounter = 1;
CfgRule* s_chain = nullptr;         // the FILTER rule whose actions follow
VChunk s_pendingPools;              // PendingPool
// GOTO table names, given back with the stores; and the rules that were given multiplex targets.
// So freeing the rules walks none of them: a walk over every rule was a cache miss a rule at the
// end of the model's load.
CfgTextArena s_ruleTexts;
std::vector<CfgRule*> s_targetOwners;

Section SectionOf(CfgParseCtx* ctx) {
    const char* name = Cfg_CurrentSectionName(ctx);
    if (Str_EqualNoCase(name, "PBRRULES")) return kPbrRules;
    if (Str_EqualNoCase(name, "PIPERULES")) return kPipeRules;
    if (Str_EqualNoCase(name, "IDRULES")) return kIdRules;
    if (Str_EqualNoCase(name, "THRESHRULES")) return kThreshRules;
    return kRules;
}

void FreeAll() {
    if (!s_ready) return;
    // Comes first because it follows pointers into the rules, which the VChunk_Free calls below
    // give back.
    Cfg_FreeRuleTargets();
    VChunk_Free(&s_pendingPools);
    s_chain = nullptr;
    VChunk_Free(&s_main.rules);
    // The rules of the named sets go before s_sets itself, which holds the chunks that lead to
    // them.
    for (uint32_t i = 0; i < s_sets.count; ++i) VChunk_Free(&VChunk_At<CfgRuleSet>(s_sets, i)->rules);
    VChunk_Free(&s_sets);
    // This includes s_stores[kRules], which Begin does not initialise, so VChunk_Free has to
    // accept such a chunk.
    for (VChunk& store : s_stores) VChunk_Free(&store);
    // The arena holds set names, GOTO names, pipe chains, load-balancing records and new address
    // texts. The rules that point to them are gone by now.
    CfgTextArena_Free(&s_ruleTexts);
    Cfg_RuleActionsFree();
    Cfg_RuleValuesFree();
    Cfg_RuleIfaceSetsFree();
    s_current = nullptr;
    s_ready = false;
}

int32_t Begin(CfgParseCtx* ctx) {
    FreeAll();
    if (!VChunk_Init(&s_main.rules, sizeof(CfgRule), 0)) return Cfg_ErrorNoLine(ctx, 883, kOutOfMemory);
    if (!VChunk_Init(&s_stores[kPbrRules], sizeof(CfgRule), 0)) return Cfg_ErrorNoLine(ctx, 886, kOutOfMemory);
    if (!VChunk_Init(&s_stores[kPipeRules], sizeof(CfgRule), 0)) return Cfg_ErrorNoLine(ctx, 889, kOutOfMemory);
    if (!VChunk_Init(&s_stores[kIdRules], sizeof(CfgRule), 0)) return Cfg_ErrorNoLine(ctx, 892, kOutOfMemory);
    if (!VChunk_Init(&s_stores[kThreshRules], sizeof(CfgRule), 0)) return Cfg_ErrorNoLine(ctx, 895, kOutOfMemory);
    if (!VChunk_Init(&s_pendingPools, sizeof(PendingPool), 0)) return Cfg_ErrorNoLine(ctx, 3085, kOutOfMemory);
    s_chain = nullptr;
    if (!VChunk_Init(&s_sets, sizeof(CfgRuleSet), 0)) return Cfg_ErrorNoLine(ctx, 905, kOutOfMemory);
    CfgTextArena_Init(&s_ruleTexts);
    Cfg_RuleValuesInit();
    Cfg_RuleIfaceSetsInit();
    Cfg_RuleActionsInit();
    s_current = &s_main;
    s_scheduleCounter = 1;
    // Set last, so that after a failed step the accessors and the line phases treat the stores as
    // absent.
    s_ready = true;
    return 1;
}

// The word is a prefix (any case) of the keyword, at least `least` characters long.
bool Abbreviates(const char* word, const char* keyword, size_t least) {
    size_t n = std::strlen(word);
    // For "REJECT" with least 3, "rej" and "reject" match, while "re" is too short and "rejects"
    // too long. The upper limit is needed because only n characters of the two are compared.
    return n >= least && n <= std::strlen(keyword) && Str_CompareNoCaseN(word, keyword, n) == 0;
}

int32_t ReadRuleSet(int32_t phase, char* rest, char* token, CfgParseCtx* ctx, Section section) {
    if (section != kRules) return Cfg_Error(ctx, 1701, token, "Only ip-rules support multiple rule set.");
    char* cursor = rest;
    char* name = Cfg_NextToken(&cursor);
    if (*name == '\0') return Cfg_Error(ctx, 1704, name, kEndOfLine);
    if (Str_EqualNoCase(name, "RULES") || Str_EqualNoCase(name, "MAIN")) {
        return Cfg_ErrorF(ctx, 1709, name, "RULESET parmeter '%s' is a reserved name.", Cfg_EchoWord(ctx, name));
    }
    if (!Ascii_IsAlpha(name[0])) return Cfg_Error(ctx, 1713, name, "RULESET parameter should begin with a letter.");
    auto* set = static_cast<CfgRuleSet*>(VChunk_Alloc(&s_sets));
    if (set == nullptr) return Cfg_Error(ctx, 1717, name, kOutOfMemory);
    set->name = CfgTextArena_Copy(&s_ruleTexts, name, std::strlen(name));
    if (set->name == nullptr) return Cfg_Error(ctx, 1720, name, kOutOfMemory);
    if (!VChunk_Init(&set->rules, sizeof(CfgRule), 0)) return Cfg_Error(ctx, 1722, name, kOutOfMemory);
    set->line = ctx->line;
    set->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    s_current = set;
    return 1;
}

// "{ FWD table RET table }" of a ROUTE action.
bool ReadRouteTables(CfgRule* rule, char** cursor, CfgParseCtx* ctx) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 1799, at, kBraced), false;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        // FWD and RET come in any order and either may be left out, as ReadAction has set both to
        // the main table before. The name "main" finds no table, so leaving the word out is the
        // way to keep that one. Other tables must have been read already.
        bool fwd = Str_EqualNoCase(word, "FWD");
        if (!fwd && !Str_EqualNoCase(word, "RET")) return Cfg_Error(ctx, 1811, word, "Unknown routing parameter"), false;
        char* name = Cfg_NextToken(&block);
        if (*name == '\0') return Cfg_Error(ctx, 1806, name, kEndOfLine), false;
        CfgRoutingTable* table = Cfg_FindRouteTable(name);
        if (table == nullptr) return Cfg_Error(ctx, 1808, name, "No policy routing table by that name"), false;
        (fwd ? rule->fwdTable : rule->retTable) = table;
    }
    return true;
}

// Keeps the target's name as text and looks nothing up, so a GOTO may name a rule set that is
// defined further down.
bool ReadGoto(CfgRule* rule, char** cursor, CfgParseCtx* ctx) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 1902, at, kBraced), false;
    char* word = Cfg_NextToken(&block);
    if (*word == '\0') return Cfg_Error(ctx, 1907, word, kEndOfLine), false;
    if (!Str_EqualNoCase(word, "TABLE")) return Cfg_Error(ctx, 1913, word, "Unknown GOTO parameter"), false;
    char* name = Cfg_NextToken(&block);
    if (*name == '\0') return Cfg_Error(ctx, 1922, at, "Invalid table name (or none at all)."), false;
    rule->gotoTable = CfgTextArena_Copy(&s_ruleTexts, name, std::strlen(name));
    if (rule->gotoTable == nullptr) return Cfg_Error(ctx, 1737, name, kOutOfMemory), false;
    return true;
}

// The action word of the section; false after recording an error.
bool ReadAction(CfgRule* rule, char* word, char** cursor, Section section, CfgParseCtx* ctx) {
    // Each section other than RULES returns from its own block, so the action words at the end are
    // not accepted there.
    if (section == kPbrRules) {
        if (!Str_EqualNoCase(word, "ROUTE")) return Cfg_Error(ctx, 1794, word, "Only ROUTE actions allowed in PBRRULES section"), false;
        rule->action = CfgRule_Route;
        rule->fwdTable = rule->retTable = Cfg_MainRouteTable();
        return ReadRouteTables(rule, cursor, ctx);
    }
    if (section == kIdRules || section == kThreshRules) {
        // FILTER and the one-line forms of IDRULES store the same action; the one-line forms add
        // an idMode, 2 for PROTECT, 1 for AUDIT and 0 for IGNORE.
        rule->action = CfgRule_Filter;
        if (Str_EqualNoCase(word, "FILTER")) {
            if (section == kIdRules) Cfg_SetRuleInspectDefaults(rule, ctx);
            // Opens the chain: from the next line on, CfgSect_Rules offers lines to
            // ReadActionLine, which attaches the actions to this rule.
            s_chain = rule;
            return true;
        }
        if (section == kIdRules) {
            if (Str_EqualNoCase(word, "PROTECT")) rule->idMode = 2;
            else if (Str_EqualNoCase(word, "AUDIT")) rule->idMode = 1;
            else if (Str_EqualNoCase(word, "IGNORE")) rule->idMode = 0;
            else return Cfg_Error(ctx, 1858, word, "Unknown IDRULES action"), false;
            return true;
        }
        return Cfg_Error(ctx, 1867, word, "Unknown THRESHRULE action"), false;
    }
    if (section == kPipeRules) {
        if (!Str_EqualNoCase(word, "PIPE")) return Cfg_Error(ctx, 1820, word, "Only PIPE actions allowed in PIPERULES section"), false;
        rule->action = CfgRule_Pipe;
        Cfg_PutBackToken(word, cursor);  // its block is read as the PIPE option
        return true;
    }
    if (Str_EqualNoCase(word, "DENY") || Str_EqualNoCase(word, "DROP")) {
        rule->action = CfgRule_Drop;
    } else if (Abbreviates(word, "REJECT", 3)) {
        rule->action = CfgRule_Reject;
    } else if (Abbreviates(word, "FWDFAST", 3) || Str_EqualNoCase(word, "FORWARD")) {
        rule->action = CfgRule_FwdFast;
    } else if (Str_EqualNoCase(word, "GRANT") || Str_EqualNoCase(word, "ALLOW") || Str_EqualNoCase(word, "ACCEPT")) {
        rule->action = CfgRule_Allow;
    } else if (Str_EqualNoCase(word, "NAT")) {
        rule->action = CfgRule_Nat;
    } else if (Str_EqualNoCase(word, "SAT")) {
        rule->action = CfgRule_Sat;
    } else if (Str_EqualNoCase(word, "FLYTRAP")) {
        if (!ctx->errorSet) ctx->errorPos = word;
        Cfg_Warn(ctx, 1890, "FLYTRAP rules not supported in this build. Changing to DROP.");
        rule->action = CfgRule_Drop;
    } else if (Str_EqualNoCase(word, "GOTO")) {
        rule->action = CfgRule_Goto;
        return ReadGoto(rule, cursor, ctx);
    } else if (Str_EqualNoCase(word, "RETURN")) {
        if (s_current == &s_main) return Cfg_Error(ctx, 1928, word, "Return statement is pointless in the main ruleset. Use DROP."), false;
        rule->action = CfgRule_Return;
    } else {
        return Cfg_Error(ctx, 1934, word, "Unknown RULES action"), false;
    }
    return true;
}

bool ReadPipeChain(const CfgPipe*** chain, uint32_t* count, char** cursor, CfgParseCtx* ctx) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 2049, at, kBraced), false;
    // Collected on the stack and then copied at the exact size, so a rule takes up arena space
    // only for the pipes it names and an error in the list takes none.
    const CfgPipe* read[kCfgMaxPipeChain];
    uint32_t n = 0;
    *count = 0;
    for (char* name = Cfg_NextToken(&block); *name; name = Cfg_NextToken(&block)) {
        // Tested before the pipe is stored, so n cannot run past the end of read; a chain that is
        // too long is an error and is not cut.
        if (n == kCfgMaxPipeChain) return Cfg_Error(ctx, 2056, name, "Maximum pipe chain length exceeded"), false;
        const CfgPipe* pipe = Cfg_FindPipe(name);
        if (pipe == nullptr) return Cfg_Error(ctx, 2057, name, "Pipe name not found"), false;
        read[n++] = pipe;
    }
    // An empty block is accepted with a count of 0. The chain pointer is left as it was, so
    // readers have to go by the count.
    if (n == 0) return true;
    auto* kept = static_cast<const CfgPipe**>(CfgTextArena_Alloc(&s_ruleTexts, n * sizeof(const CfgPipe*)));
    if (kept == nullptr) return Cfg_Error(ctx, 2049, at, kOutOfMemory), false;
    std::memcpy(kept, read, n * sizeof *kept);
    *chain = kept;
    *count = n;
    return true;
}

bool ReadPipeOption(CfgRule* rule, char** cursor, CfgParseCtx* ctx) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 2033, at, kBraced), false;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        // Four letters are enough to tell the words apart: "fwdc", "retc" and "prec" are the
        // shortest forms taken.
        if (Abbreviates(word, "fwdchain", 4)) {
            if (!ReadPipeChain(&rule->fwdPipes, &rule->fwdPipeCount, &block, ctx)) return false;
        } else if (Abbreviates(word, "retchain", 4)) {
            if (!ReadPipeChain(&rule->retPipes, &rule->retPipeCount, &block, ctx)) return false;
        } else if (Abbreviates(word, "precedence", 4)) {
            // Kept because Cfg_NextBraced moves block, and the error has to point at the place
            // where the brace was expected.
            char* pat = block;
            char* inner = Cfg_NextBraced(&block);
            if (inner == nullptr) return Cfg_Error(ctx, 2067, pat, kBraced), false;
            char* how = Cfg_NextToken(&inner);
            if (*how == '\0') return Cfg_Error(ctx, 2069, how, kEndOfLine), false;
            if (Str_EqualNoCase(how, "fixed")) {
                uint32_t value = 0;
                if (!cfgvalue::ReadNumber16(ctx, &inner, 2073, &value)) return false;
                // Mode 1 uses the number given, 2 is mapdscp and 0 is pipedef; only mode 1 stores
                // a precedence value.
                rule->precedenceMode = 1;
                rule->precedence = uint16_t(value);
            } else if (Str_EqualNoCase(how, "mapdscp")) {
                rule->precedenceMode = 2;
            } else if (Str_EqualNoCase(how, "pipedef")) {
                rule->precedenceMode = 0;
            } else {
                return Cfg_Error(ctx, 2084, how, "Unknown precedence assignment type"), false;
            }
        } else {
            return Cfg_Error(ctx, 2090, word, "Unknown pipe argument"), false;
        }
    }
    return true;
}

bool ReadSchedule(CfgRule* rule, char** cursor, CfgParseCtx* ctx) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 2156, at, kBraced), false;
    char* word = Cfg_NextToken(&block);
    if (*word == '\0') return Cfg_Error(ctx, 2187, word, kEndOfLine), false;
    // NAME refers to a schedule that has been read already. Any other first word begins a time
    // specification, from which a new record is made and given to this rule.
    if (Str_EqualNoCase(word, "NAME")) {
        char* name = Cfg_NextToken(&block);
        if (*name == '\0') return Cfg_Error(ctx, 2187, name, kEndOfLine), false;
        rule->schedule = Cfg_FindSchedule(name);
        if (rule->schedule == nullptr) return Cfg_Error(ctx, 2194, name, "Couldn't find specified schedule"), false;
        return true;
    }
    CfgScheduleRec* record = Cfg_NewSchedule();
    if (record == nullptr) return Cfg_Error(ctx, 2203, word, kOutOfMemory), false;
    if (Cfg_ParseTimespec(record, word, block, ctx) == nullptr) return false;
    // The first such schedule, in a rule named web, becomes "sched1_web". The counter moves on
    // only once a time specification has parsed.
    Str_Format(record->name, sizeof record->name, "sched%lu_%s", s_scheduleCounter++, rule->name);
    record->isInline = 1;
    record->line = ctx->line;
    Cfg_IndexSchedule(record);
    rule->schedule = record;
    return true;
}

// Options after the action; the first other word is given back.
bool ReadOptions(CfgRule* rule, char** cursor, CfgParseCtx* ctx, Section section) {
    // In these two sections the deprecated LOG and XLOG have to be tested ahead of the general
    // branches, which would otherwise give the rule log options of its own.
    bool detection = section == kIdRules || section == kThreshRules;
    for (;;) {
        char* word = Cfg_NextToken(cursor);
        // The line cannot end among the options, since interfaces, networks and a service have to
        // follow.
        if (*word == '\0') return Cfg_Error(ctx, 1942, word, kEndOfLine), false;
        bool ok = true;
        if (detection && Str_EqualNoCase(word, "LOG")) {
            if (!ctx->errorSet) ctx->errorPos = word;
            Cfg_Warn(ctx, 1978, "LOG for this rule is deprecated");
        } else if (detection && Str_EqualNoCase(word, "XLOG")) {
            char* at = *cursor;
            // The block is consumed although nothing in it is used; left standing, it would be
            // taken for the next part of the rule.
            if (Cfg_NextBraced(cursor) == nullptr) return Cfg_Error(ctx, 1986, at, kBraced), false;
            if (!ctx->errorSet) ctx->errorPos = word;
            Cfg_Warn(ctx, 1989, "XLOG for this rule is deprecated");
        } else if (section == kIdRules && Str_EqualNoCase(word, "INSPECT")) {
            char* at = *cursor;
            char* block = Cfg_NextBraced(cursor);
            if (block == nullptr) return Cfg_Error(ctx, 2110, at, kBraced), false;
            // s_chain equals the rule only when ReadAction has just met FILTER, so INSPECT is
            // ignored for a FILTER rule as it is for IGNORE. For PROTECT and AUDIT the block
            // becomes an action of the rule.
            if (rule->idMode == 0 || s_chain == rule) {
                if (!ctx->errorSet) ctx->errorPos = word;
                Cfg_Warn(ctx, 2115, "Ignoring \"INSPECT\" block in IGNORE rule.");
            } else {
                ok = Cfg_AddInspectAction(rule, rule->idMode, block, ctx) != 0;
            }
        } else if (Str_EqualNoCase(word, "LOG")) {
            rule->ownLog = {100, Cfg_AllLogReceivers()};
            // Points into the rule itself, so the rule must stay where it is; a copied record
            // would still point at the log options of the original.
            rule->logOptions = &rule->ownLog;
        } else if (Str_EqualNoCase(word, "XLOG")) {
            *cursor = Cfg_ParseLogOptions(*cursor, &rule->ownLog, ctx);
            // A failed parse leaves the shared cursor null. The test at the end of the loop
            // returns before anything reads through it.
            ok = *cursor != nullptr;
            rule->logOptions = &rule->ownLog;
        } else if (Str_EqualNoCase(word, "PIPE")) {
            ok = ReadPipeOption(rule, cursor, ctx);
        } else if (Str_EqualNoCase(word, "INSPECT")) {
            char* at = *cursor;
            if (Cfg_NextBraced(cursor) == nullptr) return Cfg_Error(ctx, 2110, at, kBraced), false;
            if (!ctx->errorSet) ctx->errorPos = word;
            Cfg_Warn(ctx, 2110, "Ignoring \"INSPECT\" block outside IDRULES.");
        } else if (Str_EqualNoCase(word, "ALWAYSINSPECT")) {
            Cfg_SetRuleAlwaysInspect(rule, 1);
        } else if (Str_EqualNoCase(word, "DISABLEINSERTIONEVASION")) {
            Cfg_SetRuleEvasionProtection(rule, 0);
        } else if (Str_EqualNoCase(word, "SCHEDULE")) {
            ok = ReadSchedule(rule, cursor, ctx);
        } else {
            // The word belongs to what follows, SECURE or the source interfaces, and is given back
            // for it.
            Cfg_PutBackToken(word, cursor);
            return true;
        }
        if (!ok) return false;
    }
}

bool ReadSecure(CfgRule* rule, char** cursor, CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(cursor);
    if (!Str_EqualNoCase(word, "SECURE")) {
        Cfg_PutBackToken(word, cursor);
        return true;
    }
    // Relies on rule->action, so ReadAction has to run first. The braces after SECURE are required
    // and must be empty.
    if (rule->action != CfgRule_Allow && rule->action != CfgRule_Nat) {
        return Cfg_Error(ctx, 2250, word, "Cannot Secure this action type. Can only Secure NAT or Allow."), false;
    }
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 2253, at, kBraced), false;
    char* inside = Cfg_NextToken(&block);
    if (*inside) return Cfg_Error(ctx, 2275, inside, "Unknown parameter for \"Secure\""), false;
    rule->secure = 1;
    return true;
}

bool ReadAddresses(CfgRule* rule, char** cursor, CfgParseCtx* ctx) {
    // Reads the parts in the fixed order of the line. Only the destination interfaces may be left
    // out, which is why they are tried while the other three parts are required.
    rule->srcIfaces = Cfg_ParseIfaceRef(nullptr, -1, cursor, ctx);
    if (rule->srcIfaces == nullptr) return false;
    rule->srcNet = Cfg_ParseNetExpr(nullptr, cursor, ctx);
    if (rule->srcNet == nullptr) return false;
    // A destination reference that does not parse stands for every interface; the network is
    // then read whole from where the attempt began.
    rule->dstIfaces = Cfg_TryIfaceRef(kCfgIfaceKinds, cursor, ctx);
    if (rule->dstIfaces == nullptr) {
        rule->dstIfaces = Cfg_TypeMaskSet(kCfgIfaceKinds);
        if (rule->dstIfaces == nullptr) return Cfg_ErrorNoLine(ctx, 2316, kOutOfMemory), false;
    }
    rule->dstNet = Cfg_ParseNetExpr(nullptr, cursor, ctx);
    return rule->dstNet != nullptr;
}

// Takes one port specification, either a word or two numbers for the lowest and the highest port.
// False means that an error was recorded; a specification that is not there returns true with
// given set to false, which is how ReadService tells one from two.
bool ReadPortSpec(char** cursor, int32_t lowSite, int32_t highSite, int32_t orderSite, uint16_t* low, uint16_t* high,
                  CfgParseCtx* ctx, bool* given) {
    char* word = Cfg_NextToken(cursor);
    *given = *word != '\0';
    if (!*given) return true;
    if (Str_EqualNoCase(word, "ALL")) {
        *low = 0;
        *high = 65535;
    } else if (Str_EqualNoCase(word, "LOW")) {
        *low = 0;
        *high = 1023;
    } else if (Str_EqualNoCase(word, "HIGH")) {
        *low = 1024;
        *high = 65535;
    } else if (!Ascii_IsDigit(word[0])) {
        // Not a port: the translation arguments (SETSRC, SETDEST, ...) follow.
        Cfg_PutBackToken(word, cursor);
        *given = false;
        return true;
    } else {
        // Put back so that ReadNumber16 reads the number itself and reports its own errors. A
        // single port still needs both numbers, as in "80 80".
        Cfg_PutBackToken(word, cursor);
        uint32_t a = 0, b = 0;
        if (!cfgvalue::ReadNumber16(ctx, cursor, lowSite, &a)) return false;
        if (!cfgvalue::ReadNumber16(ctx, cursor, highSite, &b)) return false;
        if (b < a) return Cfg_Error(ctx, orderSite, word, "The highest port in the range is lower than the lowest port?"), false;
        *low = uint16_t(a);
        *high = uint16_t(b);
    }
    return true;
}

// One accepted spelling of an ICMP type, with the number of letters that must at least be written.
struct IcmpName {
    const char* name;
    size_t least;  // 0: the whole word
    uint32_t type;
};

// The least lengths keep the abbreviations apart: "echorep" is type 0 and "echoreq" type 8, and
// they first differ in the seventh letter, so both entries ask for 7. "echo" has 0, matches only
// in full and gives 8.
const IcmpName kIcmpNames[] = {
    {"echoreply", 7, 0},          {"echo_reply", 8, 0},          {"destunreachable", 7, 3},
    {"dest_unreachable", 8, 3},   {"destinationunreachable", 14, 3}, {"destination_unreachable", 15, 3},
    {"quenching", 6, 4},          {"source_quenching", 8, 4},    {"redirection", 5, 5},
    {"echo", 0, 8},               {"echorequest", 7, 8},         {"echo_request", 8, 8},
    {"timeexceed", 6, 11},        {"time_exceed", 7, 11},        {"TTL0", 0, 11},
    {"paramproblem", 9, 12},      {"param_problem", 10, 12},     {"parameterproblem", 13, 12},
    {"parameter_problem", 14, 12},
};

// Builds a mask with one bit per type. The list has no end mark of its own, so the end of the
// line, SETSRC or SETDEST closes it, and the latter two are put back for the translation
// arguments. An empty list is an error.
bool ReadIcmpTypes(CfgRule* rule, char** cursor, CfgParseCtx* ctx) {
    rule->icmpTypes = 0;
    bool any = false;
    for (;;) {
        char* word = Cfg_NextToken(cursor);
        if (*word == '\0' || Str_EqualNoCase(word, "SETSRC") || Str_EqualNoCase(word, "SETDEST")) {
            if (*word) Cfg_PutBackToken(word, cursor);
            if (!any) return Cfg_Error(ctx, 2636, word, "Missing ICMP type"), false;
            return true;
        }
        any = true;
        if (Str_EqualNoCase(word, "ALL")) {
            rule->icmpTypes = 0xFFFFFFFFu;
            continue;
        }
        if (Str_EqualNoCase(word, "STANDARD") || Str_EqualNoCase(word, "STD")) {
            // Bits 0, 3, 8 and 11 make 1 + 8 + 256 + 2048 = 2313, or 0x909. Like ALL, this assigns
            // the whole mask, while the single names further down add their bit to it.
            rule->icmpTypes = (1u << 0) | (1u << 3) | (1u << 8) | (1u << 11);
            continue;
        }
        const IcmpName* found = nullptr;
        for (const IcmpName& n : kIcmpNames) {
            if (n.least == 0 ? Str_EqualNoCase(word, n.name) : Abbreviates(word, n.name, n.least)) {
                found = &n;
                break;
            }
        }
        if (found == nullptr) return Cfg_Error(ctx, 2663, word, "Unknown ICMP type/group"), false;
        rule->icmpTypes |= 1u << found->type;
    }
}

// Decides where SYNRelay is accepted. Plain Tcp is not required, since the mixed kinds listed here
// count as carrying TCP too.
bool IsTcpKind(uint32_t kind) {
    return kind == CfgRuleService_Tcp || kind == CfgRuleService_TcpUdp || kind == CfgRuleService_Standard || kind == CfgRuleService_All;
}

// Takes flags in any order until another word comes. It tests rule->action and rule->serviceKind,
// so ReadService stores the kind before each call.
bool ReadServiceFlags(CfgRule* rule, char** cursor, CfgParseCtx* ctx) {
    for (;;) {
        char* word = Cfg_NextToken(cursor);
        bool allowOrNat = rule->action == CfgRule_Allow || rule->action == CfgRule_Nat;
        if (Str_EqualNoCase(word, "SYNRelay")) {
            if (!allowOrNat) return Cfg_Error(ctx, 2516, word, "\"SYNRelay\" may only be used in ALLOW or NAT actions"), false;
            if (!IsTcpKind(rule->serviceKind)) {
                return Cfg_Error(ctx, 2518, word, "\"SYNRelay\" is only meaningful for TCP-based protocols"), false;
            }
            char* at = *cursor;
            if (Cfg_NextBraced(cursor) == nullptr) return Cfg_Error(ctx, 2522, at, kBraced), false;
            rule->serviceFlags |= 2;
        } else if (Str_EqualNoCase(word, "icmpret")) {
            if (!allowOrNat) return Cfg_Error(ctx, 2533, word, "\"ICMPRet\" may only be used in ALLOW or NAT actions"), false;
            char* at = *cursor;
            if (Cfg_NextBraced(cursor) == nullptr) return Cfg_Error(ctx, 2537, at, kBraced), false;
            rule->serviceFlags |= 4;
        } else if (Str_EqualNoCase(word, "NONEW")) {
            if (rule->action != CfgRule_FwdFast) return Cfg_Error(ctx, 2547, word, "\"NoNew\" may only be used in FWDFAST actions"), false;
            if (rule->serviceKind != CfgRuleService_Tcp) {
                if (!ctx->errorSet) ctx->errorPos = word;
                Cfg_Warn(ctx, 2549, "Setting \"NoNew\" with non-TCP does not add any protection");
            }
            rule->serviceFlags |= 1;
        } else {
            if (*word) Cfg_PutBackToken(word, cursor);
            return true;
        }
    }
}

bool ReadService(CfgRule* rule, char** cursor, CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, 2403, word, kEndOfLine), false;
    // The built-in words are looked up first, so a service object with the same name as one of
    // them cannot be reached from a rule.
    const CfgServiceWord* found = Cfg_FindServiceWord(word);
    // The numbered form takes a protocol number from 0 to 255, which fits the 8 bits it is stored
    // in. Flags may follow it, but no ports are read.
    if (found != nullptr && found->numbered) {
        char* number = Cfg_NextToken(cursor);
        uint32_t n = 0;
        if (*number == '\0' || Str_ParseULong(&n, number, -1, nullptr, 10) == 0) {
            return Cfg_Error(ctx, 2670, number, "Expected numerical value"), false;
        }
        if (n > 255) return Cfg_Error(ctx, 2672, number, "Expected an IP protocol number 0--255"), false;
        rule->serviceKind = found->kind;
        rule->protocol = uint8_t(n);
        return ReadServiceFlags(rule, cursor, ctx);
    }
    if (found == nullptr) {
        // A service object brings its own definition, so neither flags nor ports are read from the
        // line. ReadSat later recognises such a rule by its serviceDef.
        rule->service = Cfg_FindService(word);
        if (rule->service == nullptr) return Cfg_Error(ctx, 2476, word, "Unknown IP protocol name/group"), false;
        rule->serviceDef = rule->service->definition;
        return true;
    }
    rule->serviceKind = found->kind;
    rule->protocol = found->protocol;
    if (!ReadServiceFlags(rule, cursor, ctx)) return false;
    if (found->kind == CfgRuleService_Tcp || found->kind == CfgRuleService_Udp || found->kind == CfgRuleService_TcpUdp) {
        rule->srcPortLow = 0;
        rule->srcPortHigh = 65535;
        uint16_t low = 0, high = 0, low2 = 0, high2 = 0;
        bool first = false, second = false;
        char* at = *cursor;
        if (!ReadPortSpec(cursor, 2588, 2589, 2591, &low, &high, ctx, &first)) return false;
        if (!first) return Cfg_Error(ctx, 2588, at, kEndOfLine), false;
        if (!ReadPortSpec(cursor, 2622, 2623, 2625, &low2, &high2, ctx, &second)) return false;
        // What the first specification means depends on whether a second one follows. "80 80"
        // alone is the destination and leaves the source at 0 to 65535, while "1024 65535 80 80"
        // gives source ports 1024 to 65535 and destination port 80.
        if (second) {
            rule->srcPortLow = low;
            rule->srcPortHigh = high;
            rule->dstPortLow = low2;
            rule->dstPortHigh = high2;
        } else {
            rule->dstPortLow = low;
            rule->dstPortHigh = high;
        }
    } else if (found->kind == CfgRuleService_Icmp) {
        if (!ReadIcmpTypes(rule, cursor, ctx)) return false;
    }
    return true;
}


// ---- address translation ----

bool IsWholeRange(CfgNetValue* value, uint32_t first, uint32_t last) {
    // Normalising comes first because mode and bounds are read from its result. The bounds that
    // ReadSat passes, 0 and 0xFFFFFFFF, are the same in either byte order, so no conversion is
    // needed.
    return Cfg_NormalizeNetValue(value) && value->mode == CfgNet_Range && value->a == first && value->b.last == last;
}

bool IsOneRange(CfgNetValue* value) { return Cfg_NormalizeNetValue(value) && value->mode == CfgNet_Range; }

// Only SAT and NAT rules give a new address: its text lives in the rules' arena, not in every rule.
bool KeepNewAddressText(CfgRule* rule, const char* text, CfgParseCtx* ctx) {
    rule->newAddressText = CfgTextArena_Copy(&s_ruleTexts, text, std::strlen(text));
    return rule->newAddressText != nullptr || Cfg_ErrorNoLine(ctx, 1737, kOutOfMemory);
}

// Sets the method: 0 is transpose, 1 all to one, 2 load balancing, 3 multiplex and 4 IGMP. ReadSat
// has chosen a default before the call, and the words of this block override it.
bool ReadSatMethod(CfgRule* rule, char** cursor, CfgParseCtx* ctx) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 2748, at, kBraced), false;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (!Str_EqualNoCase(word, "SATMETHOD")) {
            return Cfg_ErrorF(ctx, 2809, word, "Unknown SAT directive \"%.20s\"", Cfg_EchoWord(ctx, word)), false;
        }
        char* method = Cfg_NextToken(&block);
        if (*method == '\0') return Cfg_Error(ctx, 2757, method, kEndOfLine), false;
        if (Str_EqualNoCase(method, "TRANSPOSE")) {
            // A multiplex rule keeps its method 3. For other rules this takes back the all-to-one
            // default that ReadSat sets when the destination covers every address.
            if (!rule->multiplex) rule->method = 0;
        } else if (Str_EqualNoCase(method, "ALLTOONE")) {
            if (rule->direction == 0) {
                return Cfg_Error(ctx, 2773, method,
                                 "All-to-one SAT mappings may only be specified for SAT SETDEST rules (not SETSRC)"),
                       false;
            }
            // In a multiplex rule the method field already holds 3, so the choice goes into a
            // field of its own.
            if (rule->multiplex) rule->allToOne = 1; else rule->method = 1;
        } else if (Str_EqualNoCase(method, "LOADBALANCE")) {
            rule->method = 2;
            if (rule->slb == nullptr) {
                rule->slb = static_cast<CfgRuleSlb*>(CfgTextArena_Alloc(&s_ruleTexts, sizeof(CfgRuleSlb)));
                if (rule->slb == nullptr) return Cfg_Error(ctx, 2748, method, kOutOfMemory), false;
            }
            // The rest of the block belongs to the load-balancing options, so the loop does not go
            // on after them.
            return Cfg_ParseSlbOptions(block, ctx, rule->slb) != nullptr;
        } else if (Str_EqualNoCase(method, "IGMP") || Str_EqualNoCase(method, "IGMP_PIM")) {
            rule->method = 4;
        } else {
            return Cfg_ErrorF(ctx, 2806, method, "Unknown SAT method \"%.20s\"", Cfg_EchoWord(ctx, method)), false;
        }
    }
    return true;
}

// Each braced group becomes one target. Blanks and commas may stand between the groups, which run
// to the end of the line, and at least one group is required.
bool ReadTargetGroups(CfgRule* rule, char** cursor, CfgParseCtx* ctx) {
    bool any = false;
    for (;;) {
        while (Ascii_IsBlank(**cursor) || **cursor == ',') ++*cursor;
        if (**cursor == '\0') break;
        if (**cursor != '{') return Cfg_Error(ctx, 2944, *cursor, "Invalid Multiplex argument found"), false;
        char* at = *cursor;
        char* block = Cfg_NextBraced(cursor);
        if (block == nullptr) return Cfg_Error(ctx, 2872, at, kBraced), false;
        CfgIfaceSet* ifaces = nullptr;
        uint32_t address = 0;
        bool port = false;
        for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
            if (Str_EqualNoCase(word, "IFACE")) {
                ifaces = Cfg_ParseIfaceRef(nullptr, -1, &block, ctx);
                if (ifaces == nullptr) return false;
            } else if (Str_EqualNoCase(word, "IPADDR")) {
                char text[32];
                if (!cfgvalue::ReadAddress(ctx, &block, 2881, &address, text)) return false;
            } else if (Str_EqualNoCase(word, "PORT")) {
                port = true;
            } else {
                return Cfg_Error(ctx, 2889, word, "Unknown argument"), false;
            }
        }
        if (ifaces == nullptr && address == 0) {
            (void)port;
            return Cfg_Error(ctx, 2893, at, "At least one of IFACE, IPADDR and PORT must be specified"), false;
        }
        // The list is still null only before the first target, so later groups do not enter the
        // rule a second time.
        if (rule->multiplexTargets == nullptr) s_targetOwners.push_back(rule);
        rule->multiplexTargets = Cfg_AddMultiplexTarget(rule->multiplexTargets, ifaces, address);
        any = true;
    }
    if (!any) return Cfg_Error(ctx, 2944, *cursor, "Invalid Multiplex argument found"), false;
    return true;
}

bool ReadSat(CfgRule* rule, char** cursor, CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(cursor);
    if (Str_EqualNoCase(word, "SETSRC")) {
        rule->direction = 0;
    } else if (Str_EqualNoCase(word, "SETDEST")) {
        rule->direction = 1;
    } else if (Str_EqualNoCase(word, "MULTIPLEX")) {
        // Counts as a destination translation. The method is set here, before the method block is
        // read, so that IGMP or LOADBALANCE in that block can still change it.
        rule->direction = 1;
        rule->multiplex = 1;
        rule->method = 3;
    } else {
        return Cfg_Error(ctx, 2712, word, "Expected SAT type: SETSRC, SETDEST or MULTIPLEX"), false;
    }
    // A destination that covers every address makes all to one the default. It is set before the
    // method block is read, so that a TRANSPOSE there wins.
    if (rule->direction == 1 && IsWholeRange(rule->dstNet, 0, 0xFFFFFFFFu)) {
        if (rule->multiplex) rule->allToOne = 1; else rule->method = 1;
    }
    while (Ascii_IsBlank(**cursor)) ++*cursor;
    // A multiplex rule's target groups are braced too: only a block that begins with SATMETHOD
    // holds the method.
    char* inside = *cursor + 1;
    while (Ascii_IsBlank(*inside)) ++inside;
    bool methodBlock = **cursor == '{' && (!rule->multiplex || Str_CompareNoCaseN(inside, "SATMETHOD", 9) == 0);
    if (methodBlock && !ReadSatMethod(rule, cursor, ctx)) {
        if (rule->multiplexTargets) rule->multiplexTargets = Cfg_FreeMultiplexTargets(rule->multiplexTargets);
        return false;
    }
    // Only method 0 asks for a single range, and only on the side that is translated: the
    // destination for SETDEST, the source for SETSRC.
    if (rule->method == 0) {
        if (rule->direction == 1 && !IsOneRange(rule->dstNet)) {
            return Cfg_Error(ctx, 2822, word, "The destination address filter must be a single range in SAT SETDEST rules"), false;
        }
        if (rule->direction == 0 && !IsOneRange(rule->srcNet)) {
            return Cfg_Error(ctx, 2827, word, "The source address filter must be a single range in SAT SETSRC rules"), false;
        }
    }
    // The rest of the line depends on the method: a server list for 2, target groups for 3 and 4,
    // and one new address with an optional port for 0 and 1.
    if (rule->method == 2) return Cfg_ParseSlbServers(*cursor, ctx, rule) != nullptr;
    if (rule->method == 3 || rule->method == 4) {
        if (ReadTargetGroups(rule, cursor, ctx)) return true;
        // Frees the targets that were read before the error. The rule may already be in
        // s_targetOwners, so Cfg_FreeRuleTargets can later pass the result of this call to the
        // same function again.
        rule->multiplexTargets = Cfg_FreeMultiplexTargets(rule->multiplexTargets);
        return false;
    }
    char newAddressText[32];
    if (!cfgvalue::ReadAddress(ctx, cursor, 2954, &rule->newAddress, newAddressText)) return false;
    if (!KeepNewAddressText(rule, newAddressText, ctx)) return false;
    char* portWord = Cfg_NextToken(cursor);
    if (*portWord == '\0') return true;
    // Only the built-in TCP and UDP words allow a new port. A service object does not, whatever it
    // contains; the port is then skipped with a warning and the rule stands.
    bool portService = rule->serviceDef == nullptr &&
                       (rule->serviceKind == CfgRuleService_Tcp || rule->serviceKind == CfgRuleService_Udp ||
                        rule->serviceKind == CfgRuleService_TcpUdp);
    if (!portService) {
        if (!ctx->errorSet) ctx->errorPos = portWord;
        Cfg_Warn(ctx, 2984, "Did not expect a \"set port\" argument to this type of SAT rule. Port translation will NOT be done.");
        return true;
    }
    uint32_t port = 0;
    const char* end = nullptr;
    // The number must reach to the end of the word, so "80x" is refused and not read as 80.
    if (Str_ParseULong(&port, portWord, -1, &end, 10) == 0 || *end != '\0' || port > 65535) {
        return Cfg_Error(ctx, 2972, portWord, "Expected numerical 16-bit value"), false;
    }
    rule->newPort = uint16_t(port);
    rule->portTranslation = 1;
    return true;
}

// The port is optional. The site is the number under which an error is reported, since the two
// calls in ReadNat use different ones.
bool ReadNatPort(CfgRule* rule, char** cursor, int32_t site, CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return true;
    uint32_t port = 0;
    const char* end = nullptr;
    if (Str_ParseULong(&port, word, -1, &end, 10) == 0 || *end != '\0' || port > 65535) {
        return Cfg_Error(ctx, site, word, "Expected numerical 16-bit value"), false;
    }
    rule->newPort = uint16_t(port);
    // Port 0 is accepted but leaves port translation off.
    rule->portTranslation = port != 0;
    return true;
}

bool ReadNat(CfgRule* rule, char** cursor, CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(cursor);
    if (!Str_EqualNoCase(word, "SETSRC")) {
        rule->direction = 1;
        return true;
    }
    rule->direction = 0;
    while (Ascii_IsBlank(**cursor)) ++*cursor;
    // An address expression, tried silently; what it cut is given back when it fails.
    char* start = *cursor;
    size_t length = std::strlen(start);
    // Keeps the whole rest of the line for a second reading as NATPOOL. The copy relies on that
    // text and its terminator fitting into kCfgLineBufferSize.
    char saved[kCfgLineBufferSize];
    std::memcpy(saved, start, length + 1);
    // A context of its own takes the errors of the attempt, so that a NATPOOL line does not leave
    // a false one in ctx. Text, line and section are carried over for the parser.
    CfgParseCtx scratch{};
    scratch.text = ctx->text;
    scratch.line = ctx->line;
    scratch.section = ctx->section;
    CfgNetValue* value = *start ? Cfg_ParseNetExpr(nullptr, cursor, &scratch) : nullptr;
    if (value != nullptr) {
        if (!Cfg_IsSimpleNetValue(value)) {
            return Cfg_Error(ctx, 3042, start, "NAT SETSRC cannot NOT be applied to \"UserAuth\" objects"), false;
        }
        rule->newAddress = value->mode == CfgNet_Range ? value->a : value->a ? value->b.ranges[0].first : 0;
        char newAddressText[32];
        Str_CopyN(newAddressText, sizeof newAddressText, value->text ? value->text : "", 31);
        if (!KeepNewAddressText(rule, newAddressText, ctx)) return false;
        return ReadNatPort(rule, cursor, 3057, ctx);
    }
    // The text is restored before the cursor is used again, so the word NATPOOL is read from an
    // uncut line.
    std::memcpy(start, saved, length + 1);
    *cursor = start;
    char* pool = Cfg_NextToken(cursor);
    if (!Str_EqualNoCase(pool, "NATPOOL")) return Cfg_Error(ctx, 3080, pool, "Expected \"NATPOOL\" argument"), false;
    char* name = Cfg_NextToken(cursor);
    if (*name == '\0') return Cfg_Error(ctx, 3082, name, kEndOfLine), false;
    auto* pending = static_cast<PendingPool*>(VChunk_Alloc(&s_pendingPools));
    if (pending == nullptr) return Cfg_Error(ctx, 3085, name, kOutOfMemory), false;
    pending->rule = rule;
    Str_CopyN(pending->name, sizeof pending->name, name, sizeof pending->name - 1);
    return ReadNatPort(rule, cursor, 3099, ctx);
}

// Runs in the finish phase and makes the first look-up of the pool names. An unknown name ends the
// loop with an error, which leaves the rules after it without a pool. The message names rule and
// pool because the line itself is no longer at hand.
int32_t ResolvePools(CfgParseCtx* ctx) {
    for (uint32_t i = 0; i < s_pendingPools.count; ++i) {
        auto* pending = VChunk_At<PendingPool>(s_pendingPools, i);
        pending->rule->natPool = Cfg_FindNatPool(pending->name);
        if (pending->rule->natPool == nullptr) {
            if (!ctx->errorSet) ctx->display = nullptr;
            return Cfg_ErrorF(ctx, 944, nullptr, "Unknown NATPool. Rule \"%s\" NATPool Name \"%s\"", pending->rule->name,
                              pending->name);
        }
    }
    return 1;
}

// ---- action lines of IDRULES and THRESHRULES ----

enum class ActionLine { kNo, kDone, kFailed };

ActionLine ReadActionLine(char* rest, char* token, CfgParseCtx* ctx, Section section) {
    // -1 means that the word is no action; IGNORE counts as one only in IDRULES. The word alone
    // does not settle it, because a one-line rule of IDRULES begins with the same words, so kNo
    // can still come out of the loop below.
    int32_t mode = -1;
    if (Str_EqualNoCase(token, "PROTECT")) mode = 2;
    else if (Str_EqualNoCase(token, "AUDIT")) mode = 1;
    else if (section == kIdRules && Str_EqualNoCase(token, "IGNORE")) mode = 0;
    if (mode < 0) return ActionLine::kNo;
    CfgRuleActionNode* action = Cfg_NewRuleAction();
    if (action == nullptr) return Cfg_ErrorNoLine(ctx, 455, kOutOfMemory), ActionLine::kFailed;
    action->action = mode;
    action->logOptions = Cfg_DefaultLogOptions();
    char* cursor = rest;
    char* word = Cfg_NextToken(&cursor);
    if (*word == '\0') {
        Cfg_FreeRuleAction(action);
        return Cfg_Error(ctx, 483, word, kEndOfLine), ActionLine::kFailed;
    }
    char* signatures = nullptr;
    char* severity = nullptr;
    // Until it is appended the node belongs to this function, so the error paths in the loop free
    // it through this helper.
    auto fail = [&]() {
        Cfg_FreeRuleAction(action);
        return ActionLine::kFailed;
    };
    for (; *word; word = Cfg_NextToken(&cursor)) {
        char* at = cursor;
        if (Str_EqualNoCase(word, "LOG")) {
            action->ownLog = {100, Cfg_AllLogReceivers()};
            action->logOptions = &action->ownLog;
        } else if (Str_EqualNoCase(word, "XLOG")) {
            char* next = Cfg_ParseLogOptions(cursor, &action->ownLog, ctx);
            if (next == nullptr) return fail();
            cursor = next;
            action->logOptions = &action->ownLog;
        } else if (Str_EqualNoCase(word, "USEFILTERLOG")) {
            if (!ctx->errorSet) ctx->errorPos = word;
            Cfg_Warn(ctx, 524, "USEFILTERLOG is depricated");
        } else if (Str_EqualNoCase(word, "CONNS")) {
            char* block = Cfg_NextBraced(&cursor);
            if (block == nullptr) return Cfg_Error(ctx, 557, at, kBraced), fail();
            // The block is read in both sections but used only in THRESHRULES. s_chain must not be
            // null here; CfgSect_Rules checks that before the call.
            if (section == kThreshRules && !Cfg_ParseConnLimit(&s_chain->actions, action, block, ctx)) return fail();
        } else if (Str_EqualNoCase(word, "SIGS")) {
            char* block = Cfg_NextBraced(&cursor);
            if (block == nullptr) return Cfg_Error(ctx, 574, at, kBraced), fail();
            // Only remembered here, since SEVERITY may come later in the line; both are applied
            // after the loop.
            if (section == kIdRules) signatures = block;
        } else if (section == kIdRules && Str_EqualNoCase(word, "SEVERITY")) {
            severity = Cfg_NextToken(&cursor);
            if (*severity == '\0') return Cfg_Error(ctx, 593, severity, kEndOfLine), fail();
        } else if (Str_EqualNoCase(word, "BLACKLIST")) {
            char* block = Cfg_NextBraced(&cursor);
            if (block == nullptr) return Cfg_Error(ctx, 605, at, kBraced), fail();
            action->flags |= 4;
            for (char* item = Cfg_NextToken(&block); *item; item = Cfg_NextToken(&block)) {
                if (Str_EqualNoCase(item, "TIMELIMIT")) {
                    if (!cfgvalue::ReadNumber(ctx, &block, 615, &action->timeLimit)) return fail();
                } else if (Str_EqualNoCase(item, "BLOCKSERVICE")) {
                    action->blockService = 1;
                } else if (Str_EqualNoCase(item, "EXCEPTESTABLISHED")) {
                    action->exceptEstablished = 1;
                } else {
                    break;
                }
            }
        } else {
            // A word that is no option shows that the line is a whole rule with interfaces and
            // networks. The node is dropped, and CfgSect_Rules restores the text and ends the
            // chain.
            Cfg_FreeRuleAction(action);
            return ActionLine::kNo;
        }
    }
    action->line = ctx->line;
    if (signatures) {
        // 15, the four lowest bits, stands when no SEVERITY is given. A result of 0 from
        // Cfg_ParseIdsSeverity means the word was malformed. A severity without signatures is read
        // but has no effect.
        uint32_t bits = 15;
        if (severity) {
            bits = Cfg_ParseIdsSeverity(severity, uint32_t(std::strlen(severity)));
            if (bits == 0) {
                Cfg_ErrorF(ctx, 651, severity, "Malformed severity \"%s\"", Cfg_EchoWord(ctx, severity));
                return fail();
            }
        }
        Cfg_SetActionSeverity(action, bits);
        Cfg_SetActionSignatures(action, signatures);
    }
    // Actions are added as their lines come, which keeps the line order. From here on the node is
    // the chain's and is not freed in this function.
    Cfg_AppendRuleAction(&s_chain->actions, action);
    return ActionLine::kDone;
}

int32_t ReadRule(int32_t phase, char* rest, char* token, CfgParseCtx* ctx, Section section) {
    VChunk* store = section == kRules ? &s_current->rules : &s_stores[section];
    auto* rule = static_cast<CfgRule*>(VChunk_Alloc(store));
    if (rule == nullptr) return Cfg_Error(ctx, 1717, token, kOutOfMemory);
    rule->logOptions = Cfg_DefaultLogOptions();
    char* cursor = rest;
    char* word = token;
    if (Str_EqualNoCase(word, "NAME")) {
        char* name = Cfg_NextToken(&cursor);
        if (*name == '\0') return Cfg_Error(ctx, 1773, name, kEndOfLine);
        Str_CopyN(rule->name, sizeof rule->name, name, sizeof rule->name - 1);
        word = Cfg_NextToken(&cursor);
        if (*word == '\0') return Cfg_Error(ctx, 1775, word, kEndOfLine);
    }
    // The steps follow the order of the line and build on each other: ReadSecure and
    // ReadServiceFlags test the action, and ReadSat needs the networks and the service that were
    // read before it.
    if (!ReadAction(rule, word, &cursor, section, ctx)) return 0;
    if (!ReadOptions(rule, &cursor, ctx, section)) return 0;
    if (!ReadSecure(rule, &cursor, ctx)) return 0;
    if (!ReadAddresses(rule, &cursor, ctx)) return 0;
    if (!ReadService(rule, &cursor, ctx)) return 0;
    if (rule->action == CfgRule_Sat && !ReadSat(rule, &cursor, ctx)) return 0;
    if (rule->action == CfgRule_Nat && !ReadNat(rule, &cursor, ctx)) return 0;
    rule->line = ctx->line;
    rule->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

}  // namespace

// Afterwards the accessors answer null or 0 until the next Begin, so pointers to rules or rule
// sets must not be kept across this call.
void Cfg_ReleaseRuleStores() {
    FreeAll();
    Cfg_StoresReleased();
}

// Must run while the rules still exist. Clearing the list makes a second call, such as the one in
// FreeAll, do nothing.
void Cfg_FreeRuleTargets() {
    for (CfgRule* rule : s_targetOwners) rule->multiplexTargets = Cfg_FreeMultiplexTargets(rule->multiplexTargets);
    s_targetOwners.clear();
}

const CfgRuleSet* Cfg_MainRuleSet() { return s_ready ? &s_main : nullptr; }

uint32_t Cfg_RuleSetCount() { return s_ready ? s_sets.count : 0; }

const CfgRuleSet* Cfg_RuleSetAt(uint32_t index) {
    return index < Cfg_RuleSetCount() ? VChunk_At<CfgRuleSet>(s_sets, index) : nullptr;
}

// "RULES" gives the main set only; the named sets are reached through Cfg_RuleSetAt. An unknown
// section name gives null.
const VChunk* Cfg_SectionRules(const char* section) {
    if (!s_ready || section == nullptr) return nullptr;
    if (Str_EqualNoCase(section, "PBRRULES")) return &s_stores[kPbrRules];
    if (Str_EqualNoCase(section, "PIPERULES")) return &s_stores[kPipeRules];
    if (Str_EqualNoCase(section, "IDRULES")) return &s_stores[kIdRules];
    if (Str_EqualNoCase(section, "THRESHRULES")) return &s_stores[kThreshRules];
    if (Str_EqualNoCase(section, "RULES")) return &s_main.rules;
    return nullptr;
}

int32_t CfgSect_Rules(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        // One Begin sets up the stores of all five sections, so it must run for a single name;
        // running it for another section would free what is there. The name is compared as well
        // because SectionOf answers kRules for names it does not know.
        return SectionOf(ctx) == kRules && Str_EqualNoCase(Cfg_CurrentSectionName(ctx), "RULES") ? Begin(ctx) : 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine: {
        if (!s_ready) return Cfg_ErrorNoLine(ctx, 883, kOutOfMemory);
        CfgRuleValuesScope values;
        Section section = SectionOf(ctx);
        if (s_chain && phase == CfgPhase_Line) {
            // The line's text is given back whole when it turns out to be no action line.
            size_t length = std::strlen(rest);
            char saved[kCfgLineBufferSize];
            std::memcpy(saved, rest, length + 1);
            ActionLine result = ReadActionLine(rest, token, ctx, section);
            if (result == ActionLine::kDone) return 1;
            if (result == ActionLine::kFailed) return 0;
            // Needed because ReadActionLine has cut the text into tokens, and the rule is now read
            // from its start. With s_chain cleared, action lines after this one no longer join the
            // old FILTER rule.
            std::memcpy(rest, saved, length + 1);
            s_chain = nullptr;
        }
        if (Str_EqualNoCase(token, "RULESET")) return ReadRuleSet(phase, rest, token, ctx, section);
        return ReadRule(phase, rest, token, ctx, section);
    }
    case CfgPhase_SectionStart:
    case CfgPhase_SectionEnd:
        // A chain ends at the section boundary; otherwise action lines at the start of the next
        // section would join a rule of the one before.
        s_chain = nullptr;
        return 1;
    case CfgPhase_Finish:
        // Done for one section name only, so the pools are not resolved again for the other four.
        return Str_EqualNoCase(Cfg_CurrentSectionName(ctx), "RULES") && s_ready ? ResolvePools(ctx) : 1;
    case CfgPhase_Free:
        FreeAll();
        return 1;
    default:
        return 1;
    }
}
