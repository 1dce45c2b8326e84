// The readers rule lines hand parts to: load-balancing options and servers of SAT rules,
// multiplex targets and their pool, inspection flags, chained actions, severity words and
// connection limits.
#include <cstring>

#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgRules.h"
#include "cfgparser/sections/CfgValueForms.h"
#include "foundation/Ascii.h"
#include "foundation/StrNumber.h"

namespace {

constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr const char* kNumber = "Expected numerical value";
constexpr const char* kNumber16 = "Expected numerical 16-bit value";
constexpr const char* kBraced = "Expected braced section";
constexpr uint32_t kMultiplexPerChunk = 200;
// The sum of the four severity bits, 1 + 2 + 4 + 8, so an action with this value covers SCAN,
// NOTICE, ATTACK and VIRUS.
constexpr uint32_t kAllSeverities = 15;

// Static storage leaves this pool zeroed at start; a slotSize of 0 is how Cfg_AddMultiplexTarget
// tells that it has not been set up yet.
CfgPool s_multiplexPool;
CfgPool s_actionPool;

// Pushes the item onto the pool's free list by writing the old list head into the item's first
// bytes. Whatever field lies there is lost, so callers read or unlink what they need beforehand.
// The item must have come from this same pool.
void GiveBack(CfgPool* pool, void* item) {
    *static_cast<void**>(item) = pool->freeList;
    pool->freeList = item;
    if (pool->handedOut) --pool->handedOut;
}

// Takes a braced block from the cursor and returns its inside, or null once the error is recorded.
// Blanks are skipped in a separate pointer so that the error points at the character standing
// where the brace was expected.
char* Braced(char** cursor, int32_t site, CfgParseCtx* ctx) {
    char* at = *cursor;
    while (Ascii_IsBlank(*at)) ++at;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) Cfg_Error(ctx, site, at, kBraced);
    return block;
}

// Accepts both PORT and PORTS in any case: only the word's own 4 or 5 characters are compared.
// PORTX fails on its fifth character, and POR is too short.
bool IsPortsWord(const char* word) {
    size_t n = std::strlen(word);
    return n >= 4 && n <= 5 && Str_CompareNoCaseN(word, "PORTS", n) == 0;
}

// Reads one port list into the monitor and moves the block past it. The numbers go through a local
// array first, so a bad list leaves the monitor as it was.
bool ReadPorts(char** block, CfgSlbMonitor* monitor, CfgParseCtx* ctx) {
    while (Ascii_IsBlank(**block)) ++*block;
    char* at = *block;
    // One slot beyond the limit, so that a list of 17 ports is seen as too long and reported
    // instead of passing as 16.
    uint32_t ports[kCfgSlbMaxPorts + 1];
    // Goes in as the room in the array and comes back as the number of ports read.
    int count = int(kCfgSlbMaxPorts + 1);
    const char* end = nullptr;
    if (*at == '\0' || !Str_ParseNumberList(ports, &count, at, &end, 10)) {
        // The comma expression records the error first and then yields the function's own failure
        // value; the parsers below do the same with null.
        return Cfg_Error(ctx, 189, at, "Expected comma-separated list of port numbers"), false;
    }
    if (uint32_t(count) > kCfgSlbMaxPorts) {
        return Cfg_ErrorF(ctx, 193, at, "Number of monitor ports exceeds the maximum of %li ports",
                          static_cast<long>(kCfgSlbMaxPorts)),
               false;
    }
    for (int i = 0; i < count; ++i) {
        if (ports[i] == 0 || ports[i] > 65535) {
            return Cfg_ErrorF(ctx, 198, at, "Monitor port %lu is invalid", static_cast<unsigned long>(ports[i])), false;
        }
    }
    // A second PORTS replaces the first but clears nothing behind it: after 80,443 and then 22,
    // ports[1] still holds 443 while portCount is 1. Readers must stop at portCount.
    std::memcpy(monitor->ports, ports, sizeof(uint32_t) * size_t(count));
    monitor->portCount = uint32_t(count);
    *block = const_cast<char*>(end);
    return true;
}

}  // namespace

// ---- server load balancing ----

char* Cfg_ParseSlbStickiness(char* cursor, CfgParseCtx* ctx, CfgSlbStickiness* s) {
    // The caller sets mode before the call, since it decides which arguments are allowed; the
    // other fields are reset here.
    s->netSize = 0;
    s->idleTimeout = 0;
    s->maxSlots = 0;
    // IP mode is fixed at 32, the full length of an IPv4 address, because NETSIZE is refused below
    // unless the mode is NET.
    if (s->mode == 0) s->netSize = 32;
    // Keeps the place where the block starts, as Braced moves the cursor past it and the NETSIZE
    // check at the end still has to point there.
    char* at = cursor;
    char* block = Braced(&cursor, 269, ctx);
    if (block == nullptr) return nullptr;
    // The tokenizer marks the end of the block with an empty word, not with null. Arguments may
    // come in any order, and a repeated one overwrites the earlier value.
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        uint32_t n = 0;
        if (Str_EqualNoCase(word, "IDLETIMEOUT")) {
            if (!cfgvalue::ReadNumber16(ctx, &block, 280, &n)) return nullptr;
            s->idleTimeout = uint16_t(n);
        } else if (Str_EqualNoCase(word, "MAXSLOTS")) {
            if (!cfgvalue::ReadNumber(ctx, &block, 294, &s->maxSlots)) return nullptr;
        } else if (Str_EqualNoCase(word, "NETSIZE")) {
            if (s->mode != 1) {
                return Cfg_ErrorF(ctx, 310, word, "Wrong argument \"%.20s\" for this STICKINESS mode", Cfg_EchoWord(ctx, word)), nullptr;
            }
            if (!cfgvalue::ReadNumber16(ctx, &block, 306, &n)) return nullptr;
            s->netSize = uint16_t(n);
        } else {
            return Cfg_ErrorF(ctx, 314, word, "Unknown argument \"%.20s\" to STICKINESS", Cfg_EchoWord(ctx, word)), nullptr;
        }
    }
    // Zero here means either that NETSIZE was left out or that it was written as 0; NET mode
    // accepts neither.
    if (s->mode == 1 && s->netSize == 0) {
        while (Ascii_IsBlank(*at)) ++at;
        return Cfg_Error(ctx, 321, at, "Not defined or invalid NETSIZE for STICKINESS NET"), nullptr;
    }
    return cursor;
}

// Expects a zeroed monitor, as Cfg_ParseSlbOptions passes: fields whose words are missing are left
// untouched, and the closing check on portCount relies on it starting at 0.
char* Cfg_ParseSlbMonitor(char* cursor, CfgParseCtx* ctx, CfgSlbMonitor* monitor) {
    char* type = Cfg_NextToken(&cursor);
    if (*type == '\0') return Cfg_Error(ctx, 151, type, kEndOfLine), nullptr;
    if (Str_EqualNoCase(type, "PING")) {
        monitor->type = 0;
    } else if (Str_EqualNoCase(type, "TCP")) {
        monitor->type = 1;
    } else {
        return Cfg_ErrorF(ctx, 160, type, "Unknown Server Load Balancing monitor type \"%.20s\"", Cfg_EchoWord(ctx, type)), nullptr;
    }
    char* at = cursor;
    char* block = Braced(&cursor, 162, ctx);
    if (block == nullptr) return nullptr;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        uint32_t n = 0;
        if (Str_EqualNoCase(word, "USESHAREDIP")) {
            monitor->sharedIp = 1;
        } else if (Str_EqualNoCase(word, "INTERVAL")) {
            if (!cfgvalue::ReadNumber(ctx, &block, 171, &monitor->interval)) return nullptr;
        } else if (Str_EqualNoCase(word, "MAXLOSS")) {
            if (!cfgvalue::ReadNumber16(ctx, &block, 175, &n)) return nullptr;
            monitor->maxLoss = uint16_t(n);
        } else if (IsPortsWord(word)) {
            // PORTS belongs to TCP only. The type word stands before the braces, so it is already
            // known when the arguments are read.
            if (monitor->type == 0) {
                return Cfg_ErrorF(ctx, 185, word, "Unknown Server Load Balancing monitor parameters \"%.20s\"", Cfg_EchoWord(ctx, word)),
                       nullptr;
            }
            if (!ReadPorts(&block, monitor, ctx)) return nullptr;
        } else {
            return Cfg_ErrorF(ctx, 206, word, "Unknown Server Load Balancing MONITOR parameter \"%.20s\"", Cfg_EchoWord(ctx, word)), nullptr;
        }
    }
    if (monitor->type == 1 && monitor->portCount == 0) {
        while (Ascii_IsBlank(*at)) ++at;
        return Cfg_Error(ctx, 212, at, "Missing arguments PORTS for Server Load Balancing TCP MONITOR"), nullptr;
    }
    return cursor;
}

// Both kinds need a braced block. ROUNDROBIN's must be empty, while CONNECTIONRATE's may hold
// WINDOWTIME; an empty CONNECTIONRATE block is accepted and leaves windowTime at 0.
char* Cfg_ParseSlbDistribution(char* cursor, CfgParseCtx* ctx, CfgSlbDistribution* d) {
    d->windowTime = 0;
    char* word = Cfg_NextToken(&cursor);
    if (*word == '\0') return Cfg_Error(ctx, 80, word, kEndOfLine), nullptr;
    if (Str_EqualNoCase(word, "CONNECTIONRATE")) {
        d->distribution = 1;
        char* block = Braced(&cursor, 87, ctx);
        if (block == nullptr) return nullptr;
        for (char* w = Cfg_NextToken(&block); *w; w = Cfg_NextToken(&block)) {
            if (!Str_EqualNoCase(w, "WINDOWTIME")) {
                return Cfg_ErrorF(ctx, 94, w, "Unknown argument \"%.20s\" to CONNECTIONRATE", Cfg_EchoWord(ctx, w)), nullptr;
            }
            if (!cfgvalue::ReadNumber(ctx, &block, 92, &d->windowTime)) return nullptr;
        }
    } else if (Str_EqualNoCase(word, "ROUNDROBIN")) {
        d->distribution = 0;
        char* block = Braced(&cursor, 104, ctx);
        if (block == nullptr) return nullptr;
        char* w = Cfg_NextToken(&block);
        if (*w) return Cfg_ErrorF(ctx, 107, w, "Unknown argument \"%.20s\" to ROUNDROBIN", Cfg_EchoWord(ctx, w)), nullptr;
    } else {
        return Cfg_ErrorF(ctx, 112, word, "Unknown Server Load Balancing directive \"%.20s\"", Cfg_EchoWord(ctx, word)), nullptr;
    }
    return cursor;
}

// Reads directives until the line ends. Each structured one is parsed into a zeroed local and
// copied into slb only on success, so a failing directive does not leave a half-filled part
// behind. A repeated directive replaces the earlier one.
char* Cfg_ParseSlbOptions(char* cursor, CfgParseCtx* ctx, CfgRuleSlb* slb) {
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        if (Str_EqualNoCase(word, "STICKINESS")) {
            char* mode = Cfg_NextToken(&cursor);
            CfgSlbStickiness s{};
            if (*mode == '\0') return Cfg_Error(ctx, 394, mode, kEndOfLine), nullptr;
            if (Str_EqualNoCase(mode, "NET") || Str_EqualNoCase(mode, "IP")) {
                // Has to be set before the call below, which picks the default and the permitted
                // arguments by mode.
                s.mode = Str_EqualNoCase(mode, "NET") ? 1 : 0;
                cursor = Cfg_ParseSlbStickiness(cursor, ctx, &s);
                if (cursor == nullptr) return nullptr;
            } else if (Str_EqualNoCase(mode, "NONE")) {
                // NONE takes no braces; the remaining fields keep the zeros of the initialiser.
                s.mode = 2;
            } else {
                return Cfg_ErrorF(ctx, 412, mode, "Unknown Server Load Balancing stickiness mode \"%.20s\"", Cfg_EchoWord(ctx, mode)),
                       nullptr;
            }
            slb->stickiness = s;
        } else if (Str_EqualNoCase(word, "MONITOR")) {
            CfgSlbMonitor monitor{};
            cursor = Cfg_ParseSlbMonitor(cursor, ctx, &monitor);
            if (cursor == nullptr) return nullptr;
            // TCP and PING monitors have separate places and set flags, so a rule may carry one of
            // each; a second monitor of the same type overwrites the first.
            if (monitor.type == 1) {
                slb->tcpMonitorSet = 1;
                slb->tcpMonitor = monitor;
            } else {
                slb->pingMonitorSet = 1;
                slb->pingMonitor = monitor;
            }
        } else if (Str_EqualNoCase(word, "DISTRIBUTION")) {
            CfgSlbDistribution d{};
            cursor = Cfg_ParseSlbDistribution(cursor, ctx, &d);
            if (cursor == nullptr) return nullptr;
            slb->distribution = d;
        } else if (Str_EqualNoCase(word, "MONITORPBRTABLE")) {
            char* name = Cfg_NextToken(&cursor);
            if (*name == '\0') return Cfg_Error(ctx, 475, name, kEndOfLine), nullptr;
            // The word main, in any case, goes straight to the main table and is not looked up by
            // name.
            CfgRoutingTable* table = Str_EqualNoCase(name, "main") ? Cfg_MainRouteTable() : Cfg_FindRouteTable(name);
            if (table == nullptr) {
                return Cfg_ErrorF(ctx, 477, name, "Unable to find the routing table \"%.20s\"", Cfg_EchoWord(ctx, name)), nullptr;
            }
            slb->monitorTable = table;
        } else {
            return Cfg_ErrorF(ctx, 485, word, "Unknown Server Load Balancing directive \"%.20s\"", Cfg_EchoWord(ctx, word)), nullptr;
        }
    }
    return cursor;
}

// Reads the server addresses and an optional port. rule->slb must already point to a record,
// because the servers are stored through it.
char* Cfg_ParseSlbServers(char* cursor, CfgParseCtx* ctx, CfgRule* rule) {
    while (Ascii_IsBlank(*cursor)) ++cursor;
    char* at = cursor;
    CfgNetValue* servers = Cfg_ParseNetExpr(nullptr, &cursor, ctx);
    if (servers == nullptr) return nullptr;
    // Only a range or a list is taken as a set of servers; the error points back at the start of
    // the expression.
    if (servers->mode != CfgNet_Range && servers->mode != CfgNet_List) {
        return Cfg_ErrorF(ctx, 567, at, "Invalid NETOBJECT Mode :%u", unsigned(servers->mode)), nullptr;
    }
    rule->slb->servers = servers;
    char* word = Cfg_NextToken(&cursor);
    // Without a port word, newPort keeps the value it had.
    if (*word) {
        uint32_t port = 0;
        const char* end = nullptr;
        // The whole word must be a number: 80x fails because end does not reach the terminator.
        // 65535 passes and 65536 is refused.
        if (Str_ParseULong(&port, word, -1, &end, 10) == 0 || *end != '\0' || port > 65535) {
            return Cfg_Error(ctx, 576, word, kNumber16), nullptr;
        }
        rule->newPort = uint16_t(port);
    }
    return cursor;
}

// ---- multiplex targets ----

int32_t Cfg_MultiplexPoolInit() {
    // Destroying first lets the function be called again for a fresh pool. Targets taken from the
    // earlier pool must no longer be used after that.
    CfgPool_Destroy(&s_multiplexPool);
    CfgPool_Init(&s_multiplexPool, sizeof(CfgMultiplexTarget), kMultiplexPerChunk, 0);
    return 1;
}

void Cfg_MultiplexPoolDestroy() { CfgPool_Destroy(&s_multiplexPool); }

// Puts the new target in front of the list, so adding A, B and C gives C, B, A. The caller must
// store the returned head.
CfgMultiplexTarget* Cfg_AddMultiplexTarget(CfgMultiplexTarget* head, CfgIfaceSet* ifaces, uint32_t address) {
    // A program that never ran Cfg_GlobalInit (a tool, a test) still gets its targets.
    if (s_multiplexPool.slotSize == 0) Cfg_MultiplexPoolInit();
    auto* item = static_cast<CfgMultiplexTarget*>(CfgPool_Alloc(&s_multiplexPool));
    if (item == nullptr) return head;
    // The pool is set up without CFGPOOL_ZERO, so all three fields are assigned here; a field
    // added to the struct needs its own assignment.
    item->address = address;
    item->ifaces = ifaces;
    item->next = head;
    return item;
}

CfgMultiplexTarget* Cfg_FreeMultiplexTargets(CfgMultiplexTarget* head) {
    while (head) {
        // Read before GiveBack, which writes its own link into the item.
        CfgMultiplexTarget* next = head->next;
        GiveBack(&s_multiplexPool, head);
        head = next;
    }
    return nullptr;
}

// ---- chained actions ----

void Cfg_RuleActionsInit() {
    // Starts the pool afresh for a parse, which ends the life of actions still held from the
    // previous one.
    CfgPool_Destroy(&s_actionPool);
    CfgPool_Init(&s_actionPool, sizeof(CfgRuleActionNode), 0, CFGPOOL_ZERO);
}

// Drops all the actions at once without unlinking them, so rule lists that still point at them
// must not be followed afterwards.
void Cfg_RuleActionsFree() { CfgPool_Destroy(&s_actionPool); }

// The pool's CFGPOOL_ZERO flag provides the zeroing. A null list field is what tells
// Cfg_FreeRuleAction that the action is not chained. Unlike the multiplex pool, this one is not
// set up on demand, so Cfg_RuleActionsInit must run first.
CfgRuleActionNode* Cfg_NewRuleAction() {
    return static_cast<CfgRuleActionNode*>(CfgPool_Alloc(&s_actionPool));
}

void Cfg_FreeRuleAction(CfgRuleActionNode* action) {
    if (action == nullptr) return;
    if (CfgRuleActionList* list = action->list) {
        // A missing neighbour means the action is at that end, so the list's own pointer moves
        // instead. Freeing A from A, B, C makes B the first and clears B's previous.
        if (action->previous) action->previous->next = action->next; else list->first = action->next;
        if (action->next) action->next->previous = action->previous; else list->last = action->previous;
        if (list->count) --list->count;
    }
    // Must come after the unlinking: next is the node's first field, and GiveBack overwrites it
    // with the free-list link.
    GiveBack(&s_actionPool, action);
}

// The action must not be in a list already, since its links are overwritten without being undone.
// Setting list is what lets Cfg_FreeRuleAction unlink it later.
void Cfg_AppendRuleAction(CfgRuleActionList* list, CfgRuleActionNode* action) {
    action->list = list;
    action->next = nullptr;
    action->previous = list->last;
    if (list->last) list->last->next = action; else list->first = action;
    list->last = action;
    ++list->count;
}

int32_t Cfg_SetRuleInspectDefaults(CfgRule* rule, CfgParseCtx*) {
    if (rule == nullptr) return 0;
    rule->alwaysInspect = 0;
    rule->evasionProtection = 1;
    return 1;
}

CfgRule* Cfg_SetRuleAlwaysInspect(CfgRule* rule, int32_t value) {
    rule->alwaysInspect = value;
    return rule;
}

CfgRule* Cfg_SetRuleEvasionProtection(CfgRule* rule, int32_t value) {
    rule->evasionProtection = value;
    return rule;
}

// Allocates the new action before touching the rule, so running out of memory leaves the rule
// unchanged. The old actions are then freed from the front, each call moving first onward until
// the list is empty, and the new one becomes the only entry.
int32_t Cfg_AddInspectAction(CfgRule* rule, int32_t value, const char* text, CfgParseCtx* ctx) {
    CfgRuleActionNode* action = Cfg_NewRuleAction();
    if (action == nullptr) return Cfg_ErrorNoLine(ctx, 4140, "Out of memory allocating configuration data");
    action->action = value;
    // The pointer is shared, not copied. When it refers to the rule's own ownLog, the rule must
    // stay at its address as long as the action is used.
    action->logOptions = rule->logOptions;
    action->ruleLogOptions = 1;
    while (rule->actions.first) Cfg_FreeRuleAction(rule->actions.first);
    // The value of CfgRule_Filter, whatever action the rule had before.
    rule->action = 11;
    Cfg_SetRuleInspectDefaults(rule, ctx);
    Cfg_SetActionSeverity(action, kAllSeverities);
    Cfg_SetActionSignatures(action, text);
    Cfg_AppendRuleAction(&rule->actions, action);
    return 1;
}

// Stores the text without the blanks and control characters (1 to 32) at its ends; inner ones
// stay. For two spaces, A, space, B, space, newline, the length drops from 7 to 5, start becomes
// 2, and the 3 characters "A B" are kept. Null or all-blank text is stored as an empty string.
int32_t Cfg_SetActionSignatures(CfgRuleActionNode* action, const char* text) {
    if (text == nullptr) text = "";
    auto blank = [](char c) { return c >= 1 && c <= 32; };
    size_t length = std::strlen(text);
    while (length && blank(text[length - 1])) --length;
    size_t start = 0;
    while (start < length && blank(text[start])) ++start;
    length -= start;
    // Longer text is cut silently to 8191 characters, leaving room for the terminator. Trimming
    // comes first, so leading blanks do not use up space.
    if (length > kCfgSignatureSize - 1) length = kCfgSignatureSize - 1;
    std::memcpy(action->signatures, text + start, length);
    action->signatures[length] = '\0';
    return 1;
}

// Returns the bits of a single word, or 0 for null or an unknown one. The word need not be
// terminated, as length bounds the comparison.
uint32_t Cfg_ParseIdsSeverity(const char* word, uint32_t length) {
    static const struct {
        const char* word;
        uint32_t bits;
    } kWords[] = {{"VIRUS", 8}, {"ATTACK", 4}, {"NOTICE", 2}, {"SCAN", 1}, {"ALL", kAllSeverities}};
    if (word == nullptr) return 0;
    for (const auto& w : kWords) {
        // The lengths must be equal before the comparison, so a mere beginning such as SCA with
        // length 3 does not match SCAN.
        if (std::strlen(w.word) == length && Str_CompareNoCaseN(word, w.word, length) == 0) return w.bits;
    }
    return 0;
}

// Replaces the whole mask; to combine words, the caller joins their bits first, for example ATTACK
// and NOTICE as 4 | 2 = 6.
int32_t Cfg_SetActionSeverity(CfgRuleActionNode* action, uint32_t bits) {
    action->severity = bits;
    return 1;
}

namespace {

// What differs between RATE and COUNT: the kind to store, the site numbers handed to Cfg_Error at
// each failure point, and the message for a bad value. This lets both share one parser.
struct LimitSites {
    int32_t kind;
    int32_t valueMissing, valueBad, perMissing, perBad, filterMissing, filterBad;
    const char* badValue;
};

// Parses "n PER SRCIP|FILTER". The kind is stored at once but limitValue only at the end, so after
// a failure the action may be partly filled and should be used only when 1 is returned.
int32_t ParseLimit(CfgRuleActionNode* action, char* cursor, CfgParseCtx* ctx, const LimitSites& s) {
    action->limitKind = s.kind;
    char* value = Cfg_NextToken(&cursor);
    if (*value == '\0') return Cfg_Error(ctx, s.valueMissing, value, kEndOfLine);
    int32_t n = Str_ToLongDef(value, 0);
    // The fallback of 0 stands for an unreadable number, so a written 0 is rejected with the same
    // message.
    if (n == 0) return Cfg_Error(ctx, s.valueBad, value, s.badValue);
    char* per = Cfg_NextToken(&cursor);
    if (*per == '\0') return Cfg_Error(ctx, s.perMissing, per, kEndOfLine);
    if (!Str_EqualNoCase(per, "PER")) return Cfg_Error(ctx, s.perBad, per, "Keyword \"PER\" expected");
    char* filter = Cfg_NextToken(&cursor);
    if (*filter == '\0') return Cfg_Error(ctx, s.filterMissing, filter, kEndOfLine);
    if (Str_EqualNoCase(filter, "SRCIP")) action->limitFilter = 0;
    else if (Str_EqualNoCase(filter, "FILTER")) action->limitFilter = 1;
    else return Cfg_Error(ctx, s.filterBad, filter, "Unknown filter");
    action->limitValue = uint32_t(n);
    // An error already recorded in the context also gives 0, even when this limit was read without
    // trouble.
    return ctx->errorSet ? 0 : 1;
}

}  // namespace

int32_t Cfg_ParseConnRate(CfgRuleActionList*, CfgRuleActionNode* action, char* cursor, CfgParseCtx* ctx) {
    return ParseLimit(action, cursor, ctx, {0, 649, 652, 655, 658, 661, 682, "Rate value cannot be parsed."});
}

int32_t Cfg_ParseConnCount(CfgRuleActionList*, CfgRuleActionNode* action, char* cursor, CfgParseCtx* ctx) {
    return ParseLimit(action, cursor, ctx, {1, 737, 740, 743, 746, 749, 770, "Connection count value cannot be parsed."});
}

// Uses the first word to choose the parser for the rest. The cursor is passed by value, so the
// caller's own position does not move.
int32_t Cfg_ParseConnLimit(CfgRuleActionList* owner, CfgRuleActionNode* action, char* cursor, CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(&cursor);
    if (*word == '\0') return Cfg_Error(ctx, 820, word, kEndOfLine);
    if (Str_EqualNoCase(word, "RATE")) return Cfg_ParseConnRate(owner, action, cursor, ctx);
    if (Str_EqualNoCase(word, "COUNT")) return Cfg_ParseConnCount(owner, action, cursor, ctx);
    return Cfg_Error(ctx, 825, word, "Keyword \"RATE\" or \"COUNT\" expected");
}
