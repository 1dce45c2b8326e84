// DHCPRELAY: "[NAME <name>] <action> [LOG | XLOG {...}] <interfaces> * <servers> <allowed>
// [ADDROUTE {...}] [OPTIONS {...}]" - where DHCP requests are relayed to.
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgLogReceivers.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgSections.h"
#include "foundation/Ascii.h"
#include "foundation/IpAddress.h"
#include "foundation/StrNumber.h"

namespace {

// Turns relay lines into rule records and hands them out by index. The section handler needs its
// Begin phase before any line, as that sets up the store. ReadLine then fills one record per line,
// working left to right with a single cursor that the helpers move past what they have read. A
// helper returns 1 on success, and a 0 from it ends the line. Server ranges are expanded into at
// most three addresses, while the expression itself is kept so that Cfg_GetDhcpRelay can report
// its text.
enum : int32_t { kIgnore = 0, kRelay = 1, kBootpFwd = 2 };
// Both the size of the servers array and the limit ReadServers tests before it writes there.
constexpr uint32_t kMaxServers = 3;
constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr const char* kBraced = "Expected braced section";
constexpr const char* kSimple = "Expected 'simple' network object";

// One rule. ReadServers counts serverCount up without setting it first, and options that are not
// given are never written, so the code relies on VChunk_Alloc returning zeroed memory.
struct CfgDhcpRelay {
    char name[32];
    int32_t action;
    // Points at the shared default options or at ownLog in this same record, so a record must not
    // be moved or copied bytewise while it is in use.
    const CfgLogOptions* logOptions;
    CfgLogOptions ownLog;
    // Position among the section's lines, counted from 0 since Begin; disabled lines take a number
    // too.
    int16_t index;
    const CfgIfaceSet* ifaces;
    const CfgNetValue* allowed;
    uint32_t servers[kMaxServers];
    // The expression the servers came from. The accessor reports its text, not the expanded
    // addresses.
    const CfgNetValue* serverExpr;
    uint32_t serverCount;
    // Set as soon as an ADDROUTE block is found, even on a rule where the block's content is then
    // skipped.
    int32_t addRoute;
    uint32_t routeLocal;
    uint32_t routeGateway;
    const CfgIfaceSet* proxyArp;
    const CfgRoutingTable* table;
    uint32_t maxPerIface;
    // 0 for RECV and 1 for SEND, so a zeroed record means RECV.
    int32_t agentIp;
    uint32_t allowNullOffers;
    // The address words as written, cut at 31 characters. These are exported, so a name given in
    // place of an address stays a name.
    char routeLocalText[32];
    char routeGatewayText[32];
    int32_t line;
    int32_t disabled;
};

VChunk s_relays;
// Next value for a rule's index; Begin sets it back to 0.
int16_t s_nextIndex;

// The value's ranges as (first, last) pairs in host order: a single range or a list.
template <typename Visit>
void ForEachRange(const CfgNetValue* value, Visit visit) {
    // In mode 0 the field a is itself the first address and b.last the last one. In mode 1 a is
    // the number of entries in b.ranges. Any other mode visits nothing.
    if (value->mode == 0) {
        visit(Ip_ToHost(value->a), Ip_ToHost(value->b.last));
    } else if (value->mode == 1) {
        for (uint32_t i = 0; i < value->a; ++i) {
            visit(Ip_ToHost(value->b.ranges[i].first), Ip_ToHost(value->b.ranges[i].last));
        }
    }
}

// The servers: every address of the expression's ranges, counted before any is taken.
int32_t ReadServers(CfgDhcpRelay* relay, char** cursor, CfgParseCtx* ctx) {
    while (Ascii_IsBlank(**cursor)) ++*cursor;
    // Remembered after the blanks are skipped and before parsing moves the cursor, so later errors
    // point at the start of the expression.
    char* at = *cursor;
    const CfgNetValue* value = Cfg_ParseNetExpr(nullptr, cursor, ctx);
    if (value == nullptr) return 0;
    if (!Cfg_IsSimpleNetValue(value)) return Cfg_Error(ctx, 347, at, kSimple);
    uint64_t total = 0;
    ForEachRange(value, [&](uint32_t first, uint32_t last) {
        total += last >= first ? uint64_t(last) - first + 1 : 0;
    });
    // Must come before the copy below, which has no bound of its own and would write past servers.
    if (total > kMaxServers) {
        return Cfg_ErrorF(ctx, value->mode == 0 ? 357 : 379, at, "Netobject may max contain %lu objects",
                          static_cast<unsigned long>(kMaxServers));
    }
    ForEachRange(value, [&](uint32_t first, uint32_t last) {
        for (uint64_t a = first; a <= last; ++a) relay->servers[relay->serverCount++] = Ip_FromHost(uint32_t(a));
    });
    relay->serverExpr = value;
    return 1;
}

// Reads one word that must be an address from start to end; Cfg_ResolveAddrName is handed to the
// parser for names. The buffer behind text needs room for 32 bytes and is written only on success.
// The site is the number reported with an error.
int32_t ReadAddress(char** block, uint32_t* address, char* text, int32_t site, CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(block);
    if (*word == '\0') return Cfg_Error(ctx, site, word, kEndOfLine);
    const char* end = nullptr;
    if (!Ip_ParseAddress(address, word, &end, Cfg_ResolveAddrName) || *end != '\0') {
        return Cfg_Error(ctx, site, word, "Expected IP address");
    }
    Str_CopyN(text, 32, word, 31);
    return 1;
}

int32_t ReadAddRoute(CfgDhcpRelay* relay, char** cursor, CfgParseCtx* ctx) {
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 415, *cursor, kBraced);
    relay->addRoute = 1;
    // Cfg_NextBraced has already moved the cursor past the block, so returning here skips its
    // content unread: on an IGNORE or BOOTPFWD rule the block costs a warning and its keywords are
    // not checked.
    if (relay->action != kRelay) {
        Cfg_Warn(ctx, 444, "ADDROUTE is only useful on RELAY rules");
        return 1;
    }
    // An empty word marks the end of the block. Keywords may come in any order, and a repeated one
    // replaces the earlier value.
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "LOCALIP")) {
            if (!ReadAddress(&block, &relay->routeLocal, relay->routeLocalText, 422, ctx)) return 0;
        } else if (Str_EqualNoCase(word, "GW")) {
            if (!ReadAddress(&block, &relay->routeGateway, relay->routeGatewayText, 424, ctx)) return 0;
        } else if (Str_EqualNoCase(word, "PROXYARP")) {
            relay->proxyArp = Cfg_ParseIfaceRef(nullptr, -1, &block, ctx);
            if (relay->proxyArp == nullptr) return 0;
        } else if (Str_EqualNoCase(word, "PBRTABLE")) {
            char* name = Cfg_NextToken(&block);
            if (*name == '\0') return Cfg_Error(ctx, 434, name, kEndOfLine);
            // Replaces the main table that ReadLine put in as the default.
            relay->table = Cfg_FindRouteTable(name);
            if (relay->table == nullptr) {
                return Cfg_ErrorF(ctx, 437, name, "Unknown routingtable \"%s\"", Cfg_EchoWord(ctx, name));
            }
        } else {
            return Cfg_Error(ctx, 440, word, "Unknown DHCPRELAY:ADDROUTE argument");
        }
    }
    return 1;
}

// Reads the OPTIONS block. Unlike ADDROUTE, its settings are parsed and stored whatever the action
// is; MAXPERIFACE merely adds a warning when the rule is not RELAY.
int32_t ReadOptions(CfgDhcpRelay* relay, char** cursor, CfgParseCtx* ctx) {
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 452, *cursor, kBraced);
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "MAXPERIFACE")) {
            char* value = Cfg_NextToken(&block);
            if (*value == '\0') return Cfg_Error(ctx, 458, value, kEndOfLine);
            const char* end = nullptr;
            // The test on end refuses a number with something after it, such as "10x".
            if (Str_ParseULong(&relay->maxPerIface, value, -1, &end, 10) == 0 || *end != '\0') {
                return Cfg_Error(ctx, 458, value, "Expected numerical value");
            }
            if (relay->action != kRelay) Cfg_Warn(ctx, 459, "MAXPERIFACE is only useful on RELAY rules");
        } else if (Str_EqualNoCase(word, "AGENTIP")) {
            char* value = Cfg_NextToken(&block);
            if (*value == '\0') return Cfg_Error(ctx, 463, value, kEndOfLine);
            if (Str_EqualNoCase(value, "RECV")) {
                relay->agentIp = 0;
            } else if (Str_EqualNoCase(value, "SEND")) {
                relay->agentIp = 1;
            } else {
                return Cfg_Error(ctx, 469, value, "Unknown argument to DHCPRELAY:OPTIONS 'AGENTIP' setting");
            }
        } else if (Str_EqualNoCase(word, "ALLOWNULLOFFERS")) {
            char* value = Cfg_NextToken(&block);
            if (*value == '\0') return Cfg_Error(ctx, 473, value, kEndOfLine);
            int32_t on = 0;
            if (!Cfg_ParseBool(value, &on)) return Cfg_Error(ctx, 473, value, "Expected boolean expression");
            relay->allowNullOffers = uint32_t(on);
        } else {
            return Cfg_Error(ctx, 476, word, "Unknown DHCPRELAY:OPTIONS setting");
        }
    }
    return 1;
}

// Parses one rule. The first word arrives already split off in token, and rest is the text after
// it. Defaults are stored before parsing, so a later keyword just overwrites them.
int32_t ReadLine(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    auto* relay = static_cast<CfgDhcpRelay*>(VChunk_Alloc(&s_relays));
    if (relay == nullptr) return Cfg_ErrorNoLine(ctx, 268, "Out of memory allocating configuration data");
    relay->index = s_nextIndex++;
    relay->table = Cfg_MainRouteTable();
    relay->logOptions = Cfg_DefaultLogOptions();
    char* cursor = rest;
    // Without NAME the first word is the action itself; with NAME the action is the second word
    // after it.
    char* action = token;
    if (Str_EqualNoCase(token, "NAME")) {
        char* name = Cfg_NextToken(&cursor);
        if (*name == '\0') return Cfg_Error(ctx, 283, name, kEndOfLine);
        Str_CopyN(relay->name, sizeof relay->name, name, sizeof relay->name - 1);
        action = Cfg_NextToken(&cursor);
        if (*action == '\0') return Cfg_Error(ctx, 285, action, kEndOfLine);
    }
    if (Str_EqualNoCase(action, "IGNORE")) {
        relay->action = kIgnore;
    } else if (Str_EqualNoCase(action, "RELAY")) {
        relay->action = kRelay;
    } else if (Str_EqualNoCase(action, "BOOTPFWD")) {
        relay->action = kBootpFwd;
    } else {
        return Cfg_Error(ctx, 302, action, "Unknown DHCPRELAY action");
    }
    char* word = Cfg_NextToken(&cursor);
    if (*word == '\0') return Cfg_Error(ctx, 304, word, kEndOfLine);
    // Nonzero once a log word has been consumed, which means the next word must still be fetched.
    // The value doubles as the error number if that word is missing.
    int32_t afterLogSite = 0;
    if (Str_EqualNoCase(word, "LOG")) {
        relay->ownLog = {5, Cfg_AllLogReceivers()};
        relay->logOptions = &relay->ownLog;
        afterLogSite = 316;
    } else if (Str_EqualNoCase(word, "XLOG")) {
        // Returns the position after the log options, or null on failure, so the cursor must be
        // tested before it is used again.
        cursor = Cfg_ParseLogOptions(cursor, &relay->ownLog, ctx);
        if (cursor == nullptr) return 0;
        relay->logOptions = &relay->ownLog;
        afterLogSite = 323;
    }
    if (afterLogSite) {
        word = Cfg_NextToken(&cursor);
        if (*word == '\0') return Cfg_Error(ctx, afterLogSite, word, kEndOfLine);
    }
    // The interface parser reads from the cursor, so the word fetched to look for LOG or XLOG has
    // to go back first.
    Cfg_PutBackToken(word, &cursor);
    relay->ifaces = Cfg_ParseIfaceRef(nullptr, -1, &cursor, ctx);
    if (relay->ifaces == nullptr) return 0;
    char* filter = Cfg_NextToken(&cursor);
    if (*filter == '\0') return Cfg_Error(ctx, 331, filter, kEndOfLine);
    if (std::strcmp(filter, "*") != 0) return Cfg_Error(ctx, 335, filter, "Expected '*'. (unimplemented MAC filter)");
    // An IGNORE rule ends at the '*'. Its serverExpr and allowed stay unset, and the accessor
    // reports them as empty text.
    if (relay->action != kIgnore) {
        if (!ReadServers(relay, &cursor, ctx)) return 0;
        while (Ascii_IsBlank(*cursor)) ++cursor;
        char* at = cursor;
        relay->allowed = Cfg_ParseNetExpr(nullptr, &cursor, ctx);
        if (relay->allowed == nullptr) return 0;
        if (!Cfg_IsSimpleNetValue(relay->allowed)) return Cfg_Error(ctx, 397, at, kSimple);
        for (word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
            if (Str_EqualNoCase(word, "ADDROUTE")) {
                if (!ReadAddRoute(relay, &cursor, ctx)) return 0;
            } else if (Str_EqualNoCase(word, "OPTIONS")) {
                if (!ReadOptions(relay, &cursor, ctx)) return 0;
            } else {
                return Cfg_Error(ctx, 481, word, "Unknown DHCPRELAY argument");
            }
        }
    }
    relay->line = ctx->line;
    // A line in the RemLine phase goes through the same parsing and checks as a live one; this
    // flag is what tells them apart.
    relay->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

}  // namespace

// Entry point for the section. ReadLine allocates from the store that Begin sets up, and Free ends
// the life of the records, so nothing obtained from them may be used after that. Phases not named
// here succeed without doing anything.
int32_t CfgSect_DhcpRelay(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        s_nextIndex = 0;
        return VChunk_Init(&s_relays, sizeof(CfgDhcpRelay), 0)
                   ? 1
                   : Cfg_ErrorNoLine(ctx, 71, "Out of memory allocating configuration data");
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadLine(phase, rest, token, ctx);
    case CfgPhase_Free:
        VChunk_Free(&s_relays);
        return 1;
    default:
        return 1;
    }
}

uint32_t Cfg_GetDhcpRelayCount() { return s_relays.count; }

// Fills the caller's two structures for one rule, or returns 0 if the rule is not found or a
// pointer is null. Names and addresses are copied, but the interface, network and table texts are
// pointers to parser data and must not outlive it.
int32_t Cfg_GetDhcpRelay(CfgOrigin* origin, CfgDhcpRelayRec* record, uint32_t index) {
    const CfgDhcpRelay* relay = VChunk_At<CfgDhcpRelay>(s_relays, index);
    if (relay == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    origin->line = relay->line;
    origin->disabled = relay->disabled;
    Str_CopyN(record->name, sizeof record->name, relay->name, sizeof record->name - 1);
    record->action = relay->action;
    record->srcIface = relay->ifaces && relay->ifaces->text ? relay->ifaces->text : "";
    record->offerFilter = relay->allowed && relay->allowed->text ? relay->allowed->text : "";
    record->servers = relay->serverExpr && relay->serverExpr->text ? relay->serverExpr->text : "";
    Cfg_ExportLogOptions(&record->logOptions, relay->logOptions);
    record->addRoute = relay->addRoute;
    Str_CopyN(record->localIp, sizeof record->localIp, relay->routeLocalText, 31);
    Str_CopyN(record->gateway, sizeof record->gateway, relay->routeGatewayText, 31);
    record->proxyArp = relay->proxyArp && relay->proxyArp->text ? relay->proxyArp->text : "";
    // Null when the table has no name, unlike the texts above, which fall back to an empty string.
    record->routingTable = relay->table && relay->table->name[0] ? relay->table->name : nullptr;
    record->maxPerIface = relay->maxPerIface;
    record->agentIp = relay->agentIp;
    record->allowNullOffers = int32_t(relay->allowNullOffers);
    return 1;
}
