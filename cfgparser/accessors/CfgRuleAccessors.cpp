/*
 * Exports rule tables, their rules and the actions of ID and threshold rules. The named tables and
 * the PBR, pipe, ID and threshold sections all go through ExportRule, which turns one stored rule
 * into a flat record with the help of ExportService and ExportTranslation. Cfg_GetRuleCount
 * remembers the table it found, and Cfg_GetRule reuses it for the same name within one store
 * generation. Many record fields point into the stores, among them the multiplex target list that
 * Cfg_GetMultiplexTarget later walks, so records must be used before the stores are cleaned up.
 */
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgNatPools.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgPipes.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgRules.h"
#include "cfgparser/sections/CfgServices.h"
#include "foundation/IpAddress.h"
#include "foundation/StrNumber.h"

namespace {

struct ActionName {
    int32_t action;
    const char* name;
};

// The null name ends the search, so it has to stay last. Codes without a row, such as 8 and 13,
// are reported as "UNKNOWN?".
const ActionName kActions[] = {{0, "Drop"},    {1, "Accept"}, {3, "Allow"},  {2, "FwdFast"}, {3, "Allow"},
                               {4, "NAT"},     {5, "SAT"},    {6, "Expect"}, {7, "Reject"},  {9, "Route"},
                               {10, "Pipe"},   {11, "Filter"}, {12, "Goto"}, {14, "Return"}, {-1, nullptr}};

template <size_t N>
void Copy(char (&field)[N], const char* text) {
    Str_CopyN(field, N, text ? text : "", N - 1);
}

// Hands out the stored text itself; null means that the rule has no such set, and callers of the
// record must expect it.
const char* SetText(const CfgIfaceSet* set) { return set ? set->text : nullptr; }
const char* NetText(const CfgNetValue* value) { return value ? value->text : nullptr; }

// A table without a name is treated like no table at all.
const char* TableName(const CfgRoutingTable* table) { return table && table->name[0] ? table->name : nullptr; }

void ExportMonitor(CfgRuleMonitorRec* out, const CfgSlbMonitor& in) {
    out->type = in.type;
    out->sharedIp = in.sharedIp;
    out->interval = in.interval;
    out->maxLoss = in.maxLoss;
    // The length comes from the record's array, so the stored array must be at least as large.
    std::memcpy(out->ports, in.ports, sizeof out->ports);
    out->portCount = in.portCount;
}

// Writes the service as a name plus the details that belong to its kind. Fields of other kinds
// keep the zeroes ExportRule put there.
void ExportService(CfgRuleRec* r, const CfgRule& rule) {
    if (rule.serviceDef) {
        const CfgService* service = rule.service;
        Copy(r->service, service && service->name[0] ? service->name : "???");
        return;
    }
    auto ports = [&]() {
        r->srcPortLow = rule.srcPortLow;
        r->srcPortHigh = rule.srcPortHigh;
        r->dstPortLow = rule.dstPortLow;
        r->dstPortHigh = rule.dstPortHigh;
    };
    switch (rule.serviceKind) {
    case CfgRuleService_All: Copy(r->service, "All"); break;
    case CfgRuleService_Standard: Copy(r->service, "Standard"); break;
    case CfgRuleService_NonStandard: Copy(r->service, "NonStd"); break;
    case CfgRuleService_Tcp:
        Copy(r->service, "TCP");
        ports();
        // Bit 0 is read only for the two kinds that include TCP; UDP leaves noNew at 0.
        r->noNew = rule.serviceFlags & 1;
        break;
    case CfgRuleService_Udp:
        Copy(r->service, "UDP");
        ports();
        break;
    case CfgRuleService_TcpUdp:
        Copy(r->service, "Ports");
        ports();
        r->noNew = rule.serviceFlags & 1;
        break;
    case CfgRuleService_Icmp: {
        Copy(r->service, "ICMP");
        uint32_t t = rule.icmpTypes;
        // The shift binds tighter than the mask, so this is bit n of the type mask: 0x101 sets
        // echo reply (0) and echo request (8) and nothing else.
        auto bit = [t](int n) { return int32_t(t >> n & 1); };
        r->icmpEchoReply = bit(0);
        r->icmpDestUnreachable = bit(3);
        r->icmpSourceQuench = bit(4);
        r->icmpRedirect = bit(5);
        r->icmpEchoRequest = bit(8);
        r->icmpTimeExceeded = bit(11);
        r->icmpParamProblem = bit(12);
        // Set only when all 32 bits are on, not merely the seven types listed above.
        r->icmpAll = t == 0xFFFFFFFFu;
        break;
    }
    case CfgRuleService_Protocol:
        Copy(r->service, "IPProto");
        r->ipProtocol = rule.protocol;
        break;
    case CfgRuleService_Esp:
        Copy(r->service, "IPProto");
        // 50 is the IP protocol number of ESP and 51, used below, that of AH, so both look like
        // any other protocol rule to the caller.
        r->ipProtocol = 50;
        break;
    case CfgRuleService_Ah:
        Copy(r->service, "IPProto");
        r->ipProtocol = 51;
        break;
    case CfgRuleService_Ipsec: Copy(r->service, "IPsec"); break;
    default: Copy(r->service, "???"); break;
    }
}

// Fills the NAT and SAT part of the record. What is reported depends first on the action, then on
// the direction and at last on the method.
void ExportTranslation(CfgRuleRec* r, const CfgRule& rule) {
    // Rules that translate nothing report side 1, not 0; for NAT and SAT the rule's own direction
    // replaces it.
    r->translationSide = 1;
    if (rule.action != CfgRule_Nat && rule.action != CfgRule_Sat) return;
    r->translationSide = rule.direction;
    r->newPort = rule.newPort;
    if (rule.natPool) Copy(r->natPool, rule.natPool->name);
    // SAT always goes on to the method. NAT does so only with direction 0; with any other
    // direction it ends here with just the port and the pool.
    if (rule.action != CfgRule_Sat && rule.direction != 0) return;
    r->satMethod = rule.method;
    if (rule.method == 2) {
        // A zeroed block reads as the zeroed record did.
        const CfgRuleSlb slb = rule.slb ? *rule.slb : CfgRuleSlb{};
        // The text belongs to the store and not to the local slb copy, so the pointer stays good
        // after this block ends.
        r->slbServers = NetText(slb.servers);
        r->tcpMonitorSet = slb.tcpMonitorSet;
        ExportMonitor(&r->tcpMonitor, slb.tcpMonitor);
        r->pingMonitorSet = slb.pingMonitorSet;
        ExportMonitor(&r->pingMonitor, slb.pingMonitor);
        r->stickiness = slb.stickiness.mode;
        r->netSize = slb.stickiness.netSize;
        r->idleTimeout = slb.stickiness.idleTimeout;
        r->maxSlots = slb.stickiness.maxSlots;
        r->distribution = slb.distribution.distribution;
        r->windowTime = slb.distribution.windowTime;
        r->monitorTable = TableName(slb.monitorTable);
    } else if (rule.method == 3 || rule.method == 4) {
        // Methods 3 and 4 share the target list and differ only in igmpMethod. The list is lent,
        // not copied, and Cfg_GetMultiplexTarget reads it through this record.
        r->multiplexTargets = rule.multiplexTargets;
        r->multiplexAllToOne = rule.allToOne;
        r->igmpMethod = rule.method == 4;
    } else {
        // Every method other than 2, 3 and 4 has a single new address.
        Copy(r->newAddress, rule.newAddressText);
    }
}

// Common export for the rules of any table or section. A null pointer or an index past the end
// returns 0 before the outputs are touched.
int32_t ExportRule(CfgOrigin* origin, CfgRuleRec* r, const VChunk* store, uint32_t index) {
    if (origin == nullptr || r == nullptr || store == nullptr || index >= store->count) return 0;
    const CfgRule& rule = *VChunk_At<CfgRule>(*store, index);
    std::memset(origin, 0, sizeof *origin);
    std::memset(r, 0, sizeof *r);
    origin->disabled = rule.disabled;
    origin->line = rule.line;
    Copy(r->name, rule.name);
    const char* action = "UNKNOWN?";
    for (const ActionName* a = kActions; a->name; ++a) {
        if (a->action == rule.action) {
            action = a->name;
            break;
        }
    }
    Copy(r->action, action);
    r->secure = rule.secure;
    r->fwdChainCount = int32_t(rule.fwdPipeCount);
    // Each pipe is written as a name into its own row, in the order the rule lists them.
    for (uint32_t i = 0; i < rule.fwdPipeCount; ++i) Copy(r->fwdChain[i], Cfg_PipeName(rule.fwdPipes[i]));
    r->retChainCount = int32_t(rule.retPipeCount);
    for (uint32_t i = 0; i < rule.retPipeCount; ++i) Copy(r->retChain[i], Cfg_PipeName(rule.retPipes[i]));
    r->precedenceMode = rule.precedenceMode;
    // The precedence value has meaning only in mode 1; in other modes 0 is reported whatever the
    // rule holds.
    r->precedence = rule.precedenceMode == 1 ? rule.precedence : 0;
    // A rule without log options leaves this block as cleared above.
    Cfg_ExportLogOptions(&r->logOptions, rule.logOptions);
    r->srcIface = SetText(rule.srcIfaces);
    r->srcNet = NetText(rule.srcNet);
    r->dstIface = SetText(rule.dstIfaces);
    r->dstNet = NetText(rule.dstNet);
    ExportService(r, rule);
    ExportTranslation(r, rule);
    // Independent of the service kind, unlike noNew. With serviceFlags 6, bits 2 and 1 are on, so
    // icmpReturn and synRelay are both 1.
    r->icmpReturn = rule.serviceFlags >> 2 & 1;
    r->synRelay = rule.serviceFlags >> 1 & 1;
    r->fwdTable = TableName(rule.fwdTable);
    r->retTable = TableName(rule.retTable);
    if (rule.schedule) {
        Copy(r->scheduleName, rule.schedule->name);
        // The whole schedule is copied by value; without one both fields stay zero.
        r->schedule = *rule.schedule;
    }
    r->alwaysInspect = rule.alwaysInspect;
    r->evasionProtection = rule.evasionProtection;
    if (rule.action == CfgRule_Goto) Copy(r->gotoTable, rule.gotoTable);
    return 1;
}

// The table the last count asked for, while the stores are those of the same parse.
const CfgRuleSet* s_remembered = nullptr;
// Generation of the stores when s_remembered was set; the pointer must not be followed once the
// current one differs.
uint32_t s_generation = 0;

// The main table answers to an empty name and to "main" in any case. The name must not be null.
bool NamesMain(const char* name) { return name[0] == '\0' || Str_EqualNoCase(name, "main"); }

// Main is handled ahead of the walk, so its aliases never reach the name comparison. The first
// table with a matching name wins, ignoring case.
const CfgRuleSet* FindSet(const char* name) {
    if (name == nullptr) return nullptr;
    if (NamesMain(name)) return Cfg_MainRuleSet();
    for (uint32_t i = 0; i < Cfg_RuleSetCount(); ++i) {
        const CfgRuleSet* set = Cfg_RuleSetAt(i);
        if (Str_EqualNoCase(set->name, name)) return set;
    }
    return nullptr;
}

// The one place where the action functions check both the section and the rule index; null stands
// for either being absent.
const CfgRule* RuleOf(const char* section, uint32_t index) {
    const VChunk* store = Cfg_SectionRules(section);
    return store && index < store->count ? VChunk_At<CfgRule>(*store, index) : nullptr;
}

uint32_t ActionCount(const char* section, uint32_t rule) {
    const CfgRule* r = RuleOf(section, rule);
    return r ? r->actions.count : 0;
}

// Exports one action of a rule, with id choosing between the fields of ID rules and those of
// threshold rules. The outputs are cleared before the lookup, so a miss returns 0 with both
// zeroed.
int32_t ExportAction(CfgOrigin* origin, CfgRuleActionRec* out, const char* section, uint32_t rule, uint32_t index,
                     bool id) {
    if (origin == nullptr || out == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(out, 0, sizeof *out);
    const CfgRule* r = RuleOf(section, rule);
    const CfgRuleActionNode* a = r ? r->actions.first : nullptr;
    // Actions form a linked list, so each get walks from the start. An index past the end runs
    // into null and is turned away below.
    for (uint32_t i = 0; a && i < index; ++i) a = a->next;
    if (a == nullptr) return 0;
    origin->disabled = a->disabled;
    origin->line = a->line;
    out->action = a->action;
    Cfg_ExportLogOptions(&out->logOptions, a->logOptions);
    out->ruleLogOptions = a->ruleLogOptions;
    out->blacklist = a->flags >> 2 & 1;
    out->timeLimit = a->timeLimit;
    out->blockService = int32_t(a->blockService);
    out->exceptEstablished = int32_t(a->exceptEstablished);
    // Only one half is filled; the other keeps its zeroes.
    if (id) {
        Copy(out->signatures, a->signatures);
        out->severity = a->severity;
    } else {
        out->limitKind = a->limitKind;
        out->limitFilter = a->limitFilter;
        out->limitValue = a->limitValue;
    }
    return 1;
}

uint32_t Count(const char* section) {
    const VChunk* store = Cfg_SectionRules(section);
    return store ? store->count : 0;
}

}  // namespace

uint32_t Cfg_GetRuleTableCount() { return Cfg_RuleSetCount(); }

int32_t Cfg_GetRuleTable(CfgOrigin* origin, CfgRuleTableRec* r, uint32_t index) {
    if (origin == nullptr || r == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(r, 0, sizeof *r);
    const CfgRuleSet* set = Cfg_RuleSetAt(index);
    if (set == nullptr) return 0;
    Copy(r->name, set->name);
    origin->disabled = set->disabled;
    origin->line = set->line;
    return 1;
}

uint32_t Cfg_GetRuleCount(const char* table) {
    // An unknown name stores null here, which also drops the table remembered earlier.
    s_remembered = FindSet(table);
    s_generation = Cfg_StoreGeneration();
    return s_remembered ? s_remembered->rules.count : 0;
}

int32_t Cfg_GetRule(CfgOrigin* origin, CfgRuleRec* record, const char* table, uint32_t index) {
    if (table == nullptr) return 0;
    const CfgRuleSet* set = nullptr;
    // The generation is compared before the name is read, because the pointer may dangle after a
    // clean-up. A remembered set without a name stands for the main table, so the request is then
    // tested against the main aliases.
    if (s_remembered && s_generation == Cfg_StoreGeneration() &&
        (s_remembered->name ? Str_EqualNoCase(s_remembered->name, table) : NamesMain(table))) {
        set = s_remembered;
    } else {
        // The result is not remembered: gets without a matching count before them search every
        // time.
        set = FindSet(table);
    }
    return set ? ExportRule(origin, record, &set->rules, index) : 0;
}

uint32_t Cfg_GetPbrRuleCount() { return Count("PBRRULES"); }
int32_t Cfg_GetPbrRule(CfgOrigin* o, CfgRuleRec* r, uint32_t i) { return ExportRule(o, r, Cfg_SectionRules("PBRRULES"), i); }
uint32_t Cfg_GetPipeRuleCount() { return Count("PIPERULES"); }
int32_t Cfg_GetPipeRule(CfgOrigin* o, CfgRuleRec* r, uint32_t i) { return ExportRule(o, r, Cfg_SectionRules("PIPERULES"), i); }
uint32_t Cfg_GetIdRuleCount() { return Count("IDRULES"); }
int32_t Cfg_GetIdRule(CfgOrigin* o, CfgRuleRec* r, uint32_t i) { return ExportRule(o, r, Cfg_SectionRules("IDRULES"), i); }
uint32_t Cfg_GetThreshRuleCount() { return Count("THRESHRULES"); }
int32_t Cfg_GetThreshRule(CfgOrigin* o, CfgRuleRec* r, uint32_t i) {
    return ExportRule(o, r, Cfg_SectionRules("THRESHRULES"), i);
}

uint32_t Cfg_GetIdRuleActionCount(uint32_t rule) { return ActionCount("IDRULES", rule); }
// Passes true to have signatures and severity filled; the threshold variant passes false and gets
// the limit fields.
int32_t Cfg_GetIdRuleAction(CfgOrigin* o, CfgRuleActionRec* r, uint32_t rule, uint32_t index) {
    return ExportAction(o, r, "IDRULES", rule, index, true);
}
uint32_t Cfg_GetThreshRuleActionCount(uint32_t rule) { return ActionCount("THRESHRULES", rule); }
int32_t Cfg_GetThreshRuleAction(CfgOrigin* o, CfgRuleActionRec* r, uint32_t rule, uint32_t index) {
    return ExportAction(o, r, "THRESHRULES", rule, index, false);
}

// Walks the list that ExportRule left in the record. A null rule, or one that is not a multiplex
// rule, counts 0.
uint32_t Cfg_GetMultiplexTargetCount(const CfgRuleRec* rule) {
    uint32_t count = 0;
    for (const CfgMultiplexTarget* target = rule ? rule->multiplexTargets : nullptr; target; target = target->next) ++count;
    return count;
}

int32_t Cfg_GetMultiplexTarget(const CfgRuleRec* rule, CfgMultiplexTargetRec* record, uint32_t index) {
    if (rule == nullptr || record == nullptr) return 0;
    const CfgMultiplexTarget* target = rule->multiplexTargets;
    for (uint32_t i = 0; target && i < index; ++i) target = target->next;
    if (target == nullptr) return 0;
    // Cleared only once the target is found, so a failed call leaves the record as it was.
    std::memset(record, 0, sizeof *record);
    // An interface set with empty text is reported as null, just like a missing one, so one null
    // test is enough for the caller.
    record->ifaces = target->ifaces && target->ifaces->text && target->ifaces->text[0] ? target->ifaces->text : nullptr;
    Ip_ToText(record->address, sizeof record->address, target->address);
    return 1;
}
