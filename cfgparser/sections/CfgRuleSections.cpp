// RULES (with RULESET), PBRRULES and PIPERULES: "[NAME n] action [arguments] [options]
// [SECURE {}] src-ifaces src-net dst-ifaces dst-net service [service arguments]". One store per
// section, one per named rule set, in file order. The address translation of SAT and NAT rules
// is not read yet: such lines are refused.
#include <cstdlib>
#include <cstring>

#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgIfaceTable.h"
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

constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr const char* kBraced = "Expected braced section";
constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";

enum Section { kRules, kPbrRules, kPipeRules, kSectionCount };

CfgRuleSet s_main;
VChunk s_sets;                      // CfgRuleSet
VChunk s_stores[kSectionCount];     // [kRules] unused: RULES lines go to the current set
CfgRuleSet* s_current = nullptr;
bool s_ready = false;
unsigned long s_scheduleCounter = 1;

Section SectionOf(CfgParseCtx* ctx) {
    const char* name = Cfg_CurrentSectionName(ctx);
    if (Str_EqualNoCase(name, "PBRRULES")) return kPbrRules;
    if (Str_EqualNoCase(name, "PIPERULES")) return kPipeRules;
    return kRules;
}

void FreeRules(VChunk* rules) {
    for (uint32_t i = 0; i < rules->count; ++i) {
        auto* rule = VChunk_At<CfgRule>(*rules, i);
        std::free(rule->gotoTable);
        rule->gotoTable = nullptr;
    }
    VChunk_Free(rules);
}

void FreeAll() {
    if (!s_ready) return;
    FreeRules(&s_main.rules);
    for (uint32_t i = 0; i < s_sets.count; ++i) {
        auto* set = VChunk_At<CfgRuleSet>(s_sets, i);
        std::free(set->name);
        FreeRules(&set->rules);
    }
    VChunk_Free(&s_sets);
    for (VChunk& store : s_stores) FreeRules(&store);
    Cfg_RuleActionsFree();
    s_current = nullptr;
    s_ready = false;
}

int32_t Begin(CfgParseCtx* ctx) {
    FreeAll();
    if (!VChunk_Init(&s_main.rules, sizeof(CfgRule), 0)) return Cfg_ErrorNoLine(ctx, 883, kOutOfMemory);
    if (!VChunk_Init(&s_stores[kPbrRules], sizeof(CfgRule), 0)) return Cfg_ErrorNoLine(ctx, 886, kOutOfMemory);
    if (!VChunk_Init(&s_stores[kPipeRules], sizeof(CfgRule), 0)) return Cfg_ErrorNoLine(ctx, 889, kOutOfMemory);
    if (!VChunk_Init(&s_sets, sizeof(CfgRuleSet), 0)) return Cfg_ErrorNoLine(ctx, 905, kOutOfMemory);
    Cfg_RuleActionsInit();
    s_current = &s_main;
    s_scheduleCounter = 1;
    s_ready = true;
    return 1;
}

// The word is a prefix (any case) of the keyword, at least `least` characters long.
bool Abbreviates(const char* word, const char* keyword, size_t least) {
    size_t n = std::strlen(word);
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
    set->name = static_cast<char*>(std::malloc(std::strlen(name) + 1));
    if (set->name == nullptr) return Cfg_Error(ctx, 1720, name, kOutOfMemory);
    std::strcpy(set->name, name);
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

bool ReadGoto(CfgRule* rule, char** cursor, CfgParseCtx* ctx) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 1902, at, kBraced), false;
    char* word = Cfg_NextToken(&block);
    if (*word == '\0') return Cfg_Error(ctx, 1907, word, kEndOfLine), false;
    if (!Str_EqualNoCase(word, "TABLE")) return Cfg_Error(ctx, 1913, word, "Unknown GOTO parameter"), false;
    char* name = Cfg_NextToken(&block);
    if (*name == '\0') return Cfg_Error(ctx, 1922, at, "Invalid table name (or none at all)."), false;
    rule->gotoTable = static_cast<char*>(std::malloc(std::strlen(name) + 1));
    if (rule->gotoTable == nullptr) return Cfg_Error(ctx, 1737, name, kOutOfMemory), false;
    std::strcpy(rule->gotoTable, name);
    return true;
}

// The action word of the section; false after recording an error.
bool ReadAction(CfgRule* rule, char* word, char** cursor, Section section, CfgParseCtx* ctx) {
    if (section == kPbrRules) {
        if (!Str_EqualNoCase(word, "ROUTE")) return Cfg_Error(ctx, 1794, word, "Only ROUTE actions allowed in PBRRULES section"), false;
        rule->action = CfgRule_Route;
        rule->fwdTable = rule->retTable = Cfg_MainRouteTable();
        return ReadRouteTables(rule, cursor, ctx);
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
    } else if (Str_EqualNoCase(word, "NAT") || Str_EqualNoCase(word, "SAT")) {
        return Cfg_ErrorF(ctx, 0, word, "%s rules are not supported by this parser yet", Cfg_EchoWord(ctx, word)), false;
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

bool ReadPipeChain(const CfgPipe** chain, uint32_t* count, char** cursor, CfgParseCtx* ctx) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 2049, at, kBraced), false;
    *count = 0;
    for (char* name = Cfg_NextToken(&block); *name; name = Cfg_NextToken(&block)) {
        if (*count == kCfgMaxPipeChain) return Cfg_Error(ctx, 2056, name, "Maximum pipe chain length exceeded"), false;
        const CfgPipe* pipe = Cfg_FindPipe(name);
        if (pipe == nullptr) return Cfg_Error(ctx, 2057, name, "Pipe name not found"), false;
        chain[(*count)++] = pipe;
    }
    return true;
}

bool ReadPipeOption(CfgRule* rule, char** cursor, CfgParseCtx* ctx) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 2033, at, kBraced), false;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Abbreviates(word, "fwdchain", 4)) {
            if (!ReadPipeChain(rule->fwdPipes, &rule->fwdPipeCount, &block, ctx)) return false;
        } else if (Abbreviates(word, "retchain", 4)) {
            if (!ReadPipeChain(rule->retPipes, &rule->retPipeCount, &block, ctx)) return false;
        } else if (Abbreviates(word, "precedence", 4)) {
            char* pat = block;
            char* inner = Cfg_NextBraced(&block);
            if (inner == nullptr) return Cfg_Error(ctx, 2067, pat, kBraced), false;
            char* how = Cfg_NextToken(&inner);
            if (*how == '\0') return Cfg_Error(ctx, 2069, how, kEndOfLine), false;
            if (Str_EqualNoCase(how, "fixed")) {
                uint32_t value = 0;
                if (!cfgvalue::ReadNumber16(ctx, &inner, 2073, &value)) return false;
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
    Str_Format(record->name, sizeof record->name, "sched%lu_%s", s_scheduleCounter++, rule->name);
    record->isInline = 1;
    record->line = ctx->line;
    Cfg_IndexSchedule(record);
    rule->schedule = record;
    return true;
}

// Options after the action; the first other word is given back.
bool ReadOptions(CfgRule* rule, char** cursor, CfgParseCtx* ctx) {
    for (;;) {
        char* word = Cfg_NextToken(cursor);
        if (*word == '\0') return Cfg_Error(ctx, 1942, word, kEndOfLine), false;
        bool ok = true;
        if (Str_EqualNoCase(word, "LOG")) {
            rule->ownLog = {100, Cfg_AllLogReceivers()};
            rule->logOptions = &rule->ownLog;
        } else if (Str_EqualNoCase(word, "XLOG")) {
            *cursor = Cfg_ParseLogOptions(*cursor, &rule->ownLog, ctx);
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
    rule->srcIfaces = Cfg_ParseIfaceRef(nullptr, -1, cursor, ctx);
    if (rule->srcIfaces == nullptr) return false;
    rule->srcNet = Cfg_ParseNetExpr(nullptr, cursor, ctx);
    if (rule->srcNet == nullptr) return false;
    while (Ascii_IsBlank(**cursor)) ++*cursor;
    // A destination reference that does not parse stands for every interface; the network is
    // then read whole from where the attempt began.
    char* start = *cursor;
    size_t length = std::strlen(start);
    char saved[kCfgLineBufferSize];
    std::memcpy(saved, start, length + 1);
    int32_t errorSet = ctx->errorSet;
    rule->dstIfaces = Cfg_ParseIfaceRef(nullptr, kCfgIfaceKinds, cursor, ctx);
    if (rule->dstIfaces == nullptr) {
        if (!errorSet) {
            ctx->errorSet = 0;
            ctx->errorPos = nullptr;
            ctx->message = nullptr;
            ctx->checkSite = 0;
        }
        std::memcpy(start, saved, length + 1);
        *cursor = start;
        rule->dstIfaces = Cfg_TypeMaskSet(kCfgIfaceKinds);
        if (rule->dstIfaces == nullptr) return Cfg_ErrorNoLine(ctx, 2316, kOutOfMemory), false;
    }
    rule->dstNet = Cfg_ParseNetExpr(nullptr, cursor, ctx);
    return rule->dstNet != nullptr;
}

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
    } else {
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

struct IcmpName {
    const char* name;
    size_t least;  // 0: the whole word
    uint32_t type;
};

const IcmpName kIcmpNames[] = {
    {"echoreply", 7, 0},          {"echo_reply", 8, 0},          {"destunreachable", 7, 3},
    {"dest_unreachable", 8, 3},   {"destinationunreachable", 14, 3}, {"destination_unreachable", 15, 3},
    {"quenching", 6, 4},          {"source_quenching", 8, 4},    {"redirection", 5, 5},
    {"echo", 0, 8},               {"echorequest", 7, 8},         {"echo_request", 8, 8},
    {"timeexceed", 6, 11},        {"time_exceed", 7, 11},        {"TTL0", 0, 11},
    {"paramproblem", 9, 12},      {"param_problem", 10, 12},     {"parameterproblem", 13, 12},
    {"parameter_problem", 14, 12},
};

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

struct ServiceWord {
    const char* word;
    uint32_t kind;
    uint8_t protocol;
};

const ServiceWord kServiceWords[] = {
    {"TCP", CfgRuleService_Tcp, 0},          {"UDP", CfgRuleService_Udp, 0},
    {"PORTS", CfgRuleService_TcpUdp, 0},     {"TCPUDP", CfgRuleService_TcpUdp, 0},
    {"ICMP", CfgRuleService_Icmp, 0},        {"ESP", CfgRuleService_Esp, 0},
    {"AH", CfgRuleService_Ah, 0},            {"IPSEC", CfgRuleService_Ipsec, 0},
    {"KNOWN", CfgRuleService_Standard, 0},   {"STANDARD", CfgRuleService_Standard, 0},
    {"STD", CfgRuleService_Standard, 0},     {"TCPUDPICMP", CfgRuleService_Standard, 0},
    {"UNKNOWN", CfgRuleService_NonStandard, 0}, {"NONSTANDARD", CfgRuleService_NonStandard, 0},
    {"NONSTD", CfgRuleService_NonStandard, 0},  {"NONTCPUDPICMP", CfgRuleService_NonStandard, 0},
    {"ALL", CfgRuleService_All, 0},          {"GRE", CfgRuleService_Protocol, 47},
    {"SKIP", CfgRuleService_Protocol, 57},   {"OSPF", CfgRuleService_Protocol, 89},
    {"IPIP", CfgRuleService_Protocol, 94},   {"IPCOMP", CfgRuleService_Protocol, 108},
    {"L2TP", CfgRuleService_Protocol, 115},
};

bool IsTcpKind(uint32_t kind) {
    return kind == CfgRuleService_Tcp || kind == CfgRuleService_TcpUdp || kind == CfgRuleService_Standard || kind == CfgRuleService_All;
}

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
    const ServiceWord* found = nullptr;
    for (const ServiceWord& s : kServiceWords) {
        if (Str_EqualNoCase(word, s.word)) {
            found = &s;
            break;
        }
    }
    if (found == nullptr && Str_EqualNoCase(word, "IPPROTO")) {
        char* number = Cfg_NextToken(cursor);
        uint32_t n = 0;
        if (*number == '\0' || Str_ParseULong(&n, number, -1, nullptr, 10) == 0) {
            return Cfg_Error(ctx, 2670, number, "Expected numerical value"), false;
        }
        if (n > 255) return Cfg_Error(ctx, 2672, number, "Expected an IP protocol number 0--255"), false;
        rule->serviceKind = CfgRuleService_Protocol;
        rule->protocol = uint8_t(n);
        return ReadServiceFlags(rule, cursor, ctx);
    }
    if (found == nullptr) {
        rule->serviceDef = Cfg_FindServiceDef(word);
        if (rule->serviceDef == nullptr) return Cfg_Error(ctx, 2476, word, "Unknown IP protocol name/group"), false;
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
    if (!ReadAction(rule, word, &cursor, section, ctx)) return 0;
    if (!ReadOptions(rule, &cursor, ctx)) return 0;
    if (!ReadSecure(rule, &cursor, ctx)) return 0;
    if (!ReadAddresses(rule, &cursor, ctx)) return 0;
    if (!ReadService(rule, &cursor, ctx)) return 0;
    rule->line = ctx->line;
    rule->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

}  // namespace

const CfgRuleSet* Cfg_MainRuleSet() { return s_ready ? &s_main : nullptr; }

uint32_t Cfg_RuleSetCount() { return s_ready ? s_sets.count : 0; }

const CfgRuleSet* Cfg_RuleSetAt(uint32_t index) {
    return index < Cfg_RuleSetCount() ? VChunk_At<CfgRuleSet>(s_sets, index) : nullptr;
}

const VChunk* Cfg_SectionRules(const char* section) {
    if (!s_ready || section == nullptr) return nullptr;
    if (Str_EqualNoCase(section, "PBRRULES")) return &s_stores[kPbrRules];
    if (Str_EqualNoCase(section, "PIPERULES")) return &s_stores[kPipeRules];
    if (Str_EqualNoCase(section, "RULES")) return &s_main.rules;
    return nullptr;
}

int32_t CfgSect_Rules(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        return SectionOf(ctx) == kRules && Str_EqualNoCase(Cfg_CurrentSectionName(ctx), "RULES") ? Begin(ctx) : 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine: {
        if (!s_ready) return Cfg_ErrorNoLine(ctx, 883, kOutOfMemory);
        Section section = SectionOf(ctx);
        if (Str_EqualNoCase(token, "RULESET")) return ReadRuleSet(phase, rest, token, ctx, section);
        return ReadRule(phase, rest, token, ctx, section);
    }
    case CfgPhase_Free:
        FreeAll();
        return 1;
    default:
        return 1;
    }
}
