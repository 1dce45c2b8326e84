// The stored rules of RULES, PBRRULES, PIPERULES, IDRULES and THRESHRULES, and the smaller
// readers their lines hand parts to: server load balancing of SAT rules, multiplex targets,
// the inspection flags and chained actions of detection and threshold rules, severity words
// and connection limits.
#pragma once

#include <cstdint>

#include "cfgparser/CfgNameWords.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgLogReceivers.h"

struct CfgIfaceSet;
struct CfgNetValue;
struct CfgParseCtx;
struct CfgPipe;
struct CfgRoutingTable;
struct CfgScheduleRec;
struct CfgService;
struct CfgServiceDef;

enum : uint32_t {
    kCfgSlbMaxPorts = 16,
    kCfgSignatureSize = 8192,
    kCfgMaxPipeChain = 8,
};

enum : int32_t {
    CfgRule_Drop = 0,
    CfgRule_FwdFast = 2,
    CfgRule_Allow = 3,
    CfgRule_Nat = 4,
    CfgRule_Sat = 5,
    CfgRule_Reject = 7,
    CfgRule_Route = 9,
    CfgRule_Pipe = 10,
    CfgRule_Filter = 11,
    CfgRule_Goto = 12,
    CfgRule_Return = 14,
};

// A health monitor of load-balanced servers.
struct CfgSlbMonitor {
    int32_t type;            // 0 PING, 1 TCP
    int32_t sharedIp;        // USESHAREDIP
    uint32_t interval;
    uint16_t maxLoss;
    uint32_t ports[kCfgSlbMaxPorts];
    uint32_t portCount;
};

struct CfgSlbStickiness {
    int32_t mode;            // 0 IP, 1 NET, 2 NONE
    uint16_t netSize;
    uint16_t idleTimeout;
    uint32_t maxSlots;
};

struct CfgSlbDistribution {
    int32_t distribution;    // 0 ROUNDROBIN, 1 CONNECTIONRATE
    uint32_t windowTime;
};

// One target of a MULTIPLEX rule; items come from a pool that lives from program start to
// exit, and a rule's list holds its targets last written first.
struct CfgMultiplexTarget {
    uint32_t address;        // network order, 0 when none
    CfgIfaceSet* ifaces;     // null when none
    CfgMultiplexTarget* next;
};

struct CfgRuleActionNode;

struct CfgRuleActionList {
    CfgRuleActionNode* first;
    CfgRuleActionNode* last;
    uint32_t count;
};

// One chained action of an IDRULES or THRESHRULES filter rule, zeroed when taken.
struct CfgRuleActionNode {
    CfgRuleActionNode* next;
    CfgRuleActionNode* previous;
    CfgRuleActionList* list;
    int32_t action;                   // 0 IGNORE, 1 AUDIT, 2 PROTECT
    const CfgLogOptions* logOptions;  // the shared default, or &ownLog
    CfgLogOptions ownLog;
    int32_t ruleLogOptions;           // 1: the rule's own log options
    char signatures[kCfgSignatureSize];
    uint32_t severity;                // 1 SCAN, 2 NOTICE, 4 ATTACK, 8 VIRUS
    int32_t limitKind;                // 0 RATE, 1 COUNT
    int32_t limitFilter;              // 0 SRCIP, 1 FILTER
    uint32_t limitValue;
    uint32_t flags;                   // bit 2: BLACKLIST block given
    uint32_t timeLimit;
    uint32_t blockService;
    uint32_t exceptEstablished;
    int32_t line;
    int32_t disabled;
};

// Server load balancing of a SAT rule (method LOADBALANCE), apart from the rule record: few
// rules have it, and it is a third of a record's size.
struct CfgRuleSlb {
    CfgNetValue* servers;
    int32_t tcpMonitorSet;
    CfgSlbMonitor tcpMonitor;
    int32_t pingMonitorSet;
    CfgSlbMonitor pingMonitor;
    CfgSlbStickiness stickiness;
    CfgSlbDistribution distribution;
    CfgRoutingTable* monitorTable;
};

// The rule record. The rule sections fill the rest; the readers below fill the load-balancing
// and inspection parts.
// Fields ordered so that no padding lies between them (a rule section holds tens of thousands).
struct CfgRule {
    int32_t action;          // 0 drop, 2 fwdfast, 3 allow, 4 NAT, 5 SAT, 7 reject, 9 route,
                             // 10 pipe, 11 filter, 12 goto, 14 return
    char name[32];
    int32_t secure;
    const CfgLogOptions* logOptions;  // the shared default, or &ownLog
    CfgLogOptions ownLog;
    CfgIfaceSet* srcIfaces;
    CfgIfaceSet* dstIfaces;
    CfgNetValue* srcNet;
    CfgNetValue* dstNet;
    uint32_t serviceKind;    // CfgService_*
    uint16_t srcPortLow, srcPortHigh, dstPortLow, dstPortHigh;
    uint32_t icmpTypes;      // bit n: ICMP type n
    uint8_t protocol;
    uint8_t serviceFlags;    // 1 NONEW, 2 SYNRelay, 4 icmpret
    uint16_t precedence;
    const CfgServiceDef* serviceDef;
    const CfgService* service;  // the named service whose definition serviceDef is
    // Pipe chains in the rules' text arena, as long as written (most rules have none).
    const CfgPipe** fwdPipes;
    const CfgPipe** retPipes;
    uint32_t fwdPipeCount;
    uint32_t retPipeCount;
    int32_t precedenceMode;  // 0 pipedef, 1 fixed, 2 mapdscp
    int32_t idMode;          // IDRULES rules written as PROTECT 2, AUDIT 1, IGNORE 0
    CfgRoutingTable* fwdTable;
    CfgRoutingTable* retTable;
    char* gotoTable;         // in the rules' text arena
    CfgScheduleRec* schedule;

    // Address translation (SAT, NAT).
    uint8_t direction;       // SAT: 0 SETSRC, 1 SETDEST/MULTIPLEX; NAT: 0 SETSRC, 1 plain
    uint8_t method;          // 0 transpose, 1 all-to-one, 2 load balance, 3 multiplex, 4 IGMP
    uint8_t multiplex;       // written with MULTIPLEX
    uint8_t allToOne;        // multiplex rule whose destination is every address
    uint8_t portTranslation;
    uint16_t newPort;
    uint32_t newAddress;     // network order
    char* newAddressText;    // as written, in the rules' text arena; null when not given
    const struct CfgNatPool* natPool;
    CfgRuleSlb* slb;         // SAT method LOADBALANCE: in the rules' text arena, else null

    CfgMultiplexTarget* multiplexTargets;

    // Inspection.
    int32_t alwaysInspect;
    int32_t evasionProtection;
    CfgRuleActionList actions;

    int32_t line;
    int32_t disabled;
};

// A named rule set of RULES ("RULESET name"); the rules before the first one form the main set.
struct CfgRuleSet {
    char* name;              // in the rules' text arena; null for the main set
    VChunk rules;            // CfgRule
    int32_t line;
    int32_t disabled;
};

// The rules of the parse: the main set, the named sets in definition order, and the stores of
// PBRRULES, PIPERULES, IDRULES and THRESHRULES.
const CfgRuleSet* Cfg_MainRuleSet();
uint32_t Cfg_RuleSetCount();
const CfgRuleSet* Cfg_RuleSetAt(uint32_t index);
const VChunk* Cfg_SectionRules(const char* section);
// Gives back every MULTIPLEX list of the parse's SAT rules (phase 15).
void Cfg_FreeRuleTargets();

// ---- server load balancing ----
char* Cfg_ParseSlbOptions(char* cursor, CfgParseCtx* ctx, CfgRuleSlb* slb);
char* Cfg_ParseSlbStickiness(char* cursor, CfgParseCtx* ctx, CfgSlbStickiness* stickiness);
char* Cfg_ParseSlbMonitor(char* cursor, CfgParseCtx* ctx, CfgSlbMonitor* monitor);
char* Cfg_ParseSlbDistribution(char* cursor, CfgParseCtx* ctx, CfgSlbDistribution* distribution);
// The rule's `slb` is set up.
char* Cfg_ParseSlbServers(char* cursor, CfgParseCtx* ctx, CfgRule* rule);

// ---- multiplex targets ----
// The pool lives from program start (1, or 0 when it cannot be set up) to exit.
int32_t Cfg_MultiplexPoolInit();
void Cfg_MultiplexPoolDestroy();
// The new head; the old head unchanged when the pool gives no item (the target is dropped).
CfgMultiplexTarget* Cfg_AddMultiplexTarget(CfgMultiplexTarget* head, CfgIfaceSet* ifaces, uint32_t address);
// Every item back to the pool; null.
CfgMultiplexTarget* Cfg_FreeMultiplexTargets(CfgMultiplexTarget* head);

// ---- chained actions ----
// The action pool of a parse (the rule sections' Begin and Free).
void Cfg_RuleActionsInit();
void Cfg_RuleActionsFree();
// A zeroed action, or null.
CfgRuleActionNode* Cfg_NewRuleAction();
// Takes the action out of its list (if any) and gives it back to the pool.
void Cfg_FreeRuleAction(CfgRuleActionNode* action);
void Cfg_AppendRuleAction(CfgRuleActionList* list, CfgRuleActionNode* action);

int32_t Cfg_SetRuleInspectDefaults(CfgRule* rule, CfgParseCtx* ctx);
CfgRule* Cfg_SetRuleAlwaysInspect(CfgRule* rule, int32_t value);
CfgRule* Cfg_SetRuleEvasionProtection(CfgRule* rule, int32_t value);
// An INSPECT block of a PROTECT (2) or AUDIT (1) rule: the rule becomes a filter rule whose only
// action inspects every signature of the block. 1, or 0 after an error.
int32_t Cfg_AddInspectAction(CfgRule* rule, int32_t action, const char* text, CfgParseCtx* ctx);
int32_t Cfg_SetActionSignatures(CfgRuleActionNode* action, const char* text);
uint32_t Cfg_ParseIdsSeverity(const char* word, uint32_t length);
int32_t Cfg_SetActionSeverity(CfgRuleActionNode* action, uint32_t bits);
// A CONNS block's inside: "RATE|COUNT n PER SRCIP|FILTER". 1, or 0 after an error.
int32_t Cfg_ParseConnLimit(CfgRuleActionList* owner, CfgRuleActionNode* action, char* cursor, CfgParseCtx* ctx);
int32_t Cfg_ParseConnRate(CfgRuleActionList* owner, CfgRuleActionNode* action, char* cursor, CfgParseCtx* ctx);
int32_t Cfg_ParseConnCount(CfgRuleActionList* owner, CfgRuleActionNode* action, char* cursor, CfgParseCtx* ctx);
