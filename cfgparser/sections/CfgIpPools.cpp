// IPPOOL: "[NAME <name>] [LOG | XLOG {...}] DHCP { <parameters> }" - address pools filled
// from a DHCP server.
#include <arpa/inet.h>

#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameIndex.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgIfaceTable.h"
#include "cfgparser/sections/CfgLogReceivers.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgSections.h"
#include "foundation/Ascii.h"
#include "foundation/StrNumber.h"

namespace {

constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr const char* kSimple = "Expected 'simple' network object";
constexpr const char* kBadMacRange = "Bad MAC address range";

// Zero or null in a field means the line did not give that parameter. The parser tests fields such
// as iface, server and maxFree before anything has set them, so a record has to start out zeroed.
struct CfgIpPool {
    // Room for 31 characters and the null. It stays empty for a pool without NAME, which is then
    // not entered in the index.
    char name[32];
    // Null without LOG or XLOG; otherwise it points at ownLog in this same record, so a record
    // cannot simply be copied to another place.
    const CfgLogOptions* logOptions;
    CfgLogOptions ownLog;
    int32_t type;
    uint32_t maxClients;
    uint32_t prefetch;
    uint32_t maxFree;
    // The two ends of an inclusive range. A single address sets both to the same bytes, and all
    // zeros means no range was given.
    uint8_t macLow[6];
    uint8_t macHigh[6];
    // Working copy of the word for ReadMacRange. Two addresses of 17 characters with a dash
    // between them take 35, plus the null.
    char macText[40];
    const CfgIfaceHeader* iface;
    const CfgRoutingTable* routingTable;
    const CfgIfaceHeader* recvIface;
    uint32_t senderIp;
    const CfgNetValue* server;
    const CfgNetValue* ipFilter;
    const CfgNetValue* serverFilter;
    char senderIpText[32];
    int32_t line;
    int32_t disabled;
    CfgIpPool* hashNext;
};

const char* PoolName(const CfgIpPool* pool) { return pool->name; }

VChunk s_pools;
CfgNameIndex<CfgIpPool, PoolName> s_index;

// Parses a network expression and accepts it only if it is simple; the target is written after
// that test. The start position, taken after the blanks, is handed back so the caller can point
// its own errors at the expression.
bool ReadSimple(char** cursor, int32_t site, const CfgNetValue** into, CfgParseCtx* ctx, char** start) {
    while (Ascii_IsBlank(**cursor)) ++*cursor;
    *start = *cursor;
    const CfgNetValue* value = Cfg_ParseNetExpr(nullptr, cursor, ctx);
    if (value == nullptr) return false;
    if (!Cfg_IsSimpleNetValue(value)) return Cfg_Error(ctx, site, *start, kSimple), false;
    *into = value;
    return true;
}

// Hands back the word along with the number, so the caller can still point at it when the value
// breaks a rule such as PREFETCH against MAXFREE.
bool ReadNumber(char** block, int32_t site, uint32_t* into, CfgParseCtx* ctx, char** word) {
    *word = Cfg_NextToken(block);
    if (**word == '\0') return Cfg_Error(ctx, site, *word, kEndOfLine), false;
    if (Str_ParseULong(into, *word, -1, nullptr, 10) == 0) return Cfg_Error(ctx, site, *word, "Expected numerical value"), false;
    return true;
}

// The target becomes null when the name is unknown, and the line then fails.
bool ReadIface(char** block, int32_t site, const CfgIfaceHeader** into, CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(block);
    if (*word == '\0') return Cfg_Error(ctx, site, word, kEndOfLine), false;
    *into = Cfg_FindIface(word, -1);
    if (*into == nullptr) return Cfg_Error(ctx, site, word, "Unknown interface name"), false;
    return true;
}

// Reads a single address or a low-high pair from one word. The low end goes in first, is copied to
// the high end, and a second address then replaces that copy.
bool ReadMacRange(CfgIpPool* pool, char** block, CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(block);
    if (*word == '\0') return Cfg_Error(ctx, 521, word, kEndOfLine), false;
    // Parsing runs on this copy, cut at 39 characters, and the end pointer moves inside it; the
    // errors still point at the original word.
    Str_CopyN(pool->macText, sizeof pool->macText, word, sizeof pool->macText - 1);
    const char* end = nullptr;
    if (!Mac_Parse(pool->macLow, pool->macText, &end)) return Cfg_Error(ctx, 525, word, kBadMacRange), false;
    // With no second address in the word this makes a range of exactly one address.
    std::memcpy(pool->macHigh, pool->macLow, 6);
    while (Ascii_IsBlank(*end)) ++end;
    if (*end == '-') {
        ++end;
        while (Ascii_IsBlank(*end)) ++end;
    }
    // The dash is optional: whatever text is left after the first address has to parse as the
    // second one.
    if (*end && !Mac_Parse(pool->macHigh, end, &end)) return Cfg_Error(ctx, 542, word, kBadMacRange), false;
    // The first differing byte decides the order, as with numbers written from the high end. For
    // 00:00:00:00:01:ff to 00:00:00:00:02:00 the fifth byte has 1 below 2, so the range is
    // accepted and the last byte is not compared.
    for (int i = 0; i < 6; ++i) {
        if (pool->macLow[i] != pool->macHigh[i]) {
            if (pool->macLow[i] > pool->macHigh[i]) return Cfg_Error(ctx, 556, word, kBadMacRange), false;
            break;
        }
    }
    return true;
}

// Reads keyword and value pairs in any order. Rules that join two parameters are therefore tested
// in both branches, each looking at what the other has already stored, so whichever comes second
// triggers the error.
bool ReadParameters(CfgIpPool* pool, char* block, CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(&block);
    // An empty pair of braces is an error; at least one parameter must be given.
    if (*word == '\0') return Cfg_Error(ctx, 442, word, kEndOfLine), false;
    for (; *word; word = Cfg_NextToken(&block)) {
        char* at = nullptr;
        if (Str_EqualNoCase(word, "SERVERIP")) {
            if (pool->iface) return Cfg_Error(ctx, 451, word, "SERVERIP and IFACE cannot be specified together"), false;
            if (!ReadSimple(&block, 453, &pool->server, ctx, &at)) return false;
            const CfgNetValue* v = pool->server;
            // In range mode a and b.last are the two end addresses; otherwise a is a count and
            // b.ranges the array. Wrapping the first form in a one-element range lets the loop
            // below serve both.
            const IpRange single = {v->a, v->b.last};
            const IpRange* ranges = v->mode == CfgNet_Range ? &single : v->b.ranges;
            uint32_t count = v->mode == CfgNet_Range ? 1 : v->a;
            for (uint32_t i = 0; i < count; ++i) {
                if (ranges[i].first != ranges[i].last) {
                    return Cfg_ErrorF(ctx, 458, at, "No ranges allowed (%s)", Ip_RangeToTextTemp(&ranges[i], 1)), false;
                }
            }
        } else if (Str_EqualNoCase(word, "IFACE")) {
            if (pool->server) return Cfg_Error(ctx, 467, word, "SERVERIP and IFACE cannot be specified together"), false;
            if (!ReadIface(&block, 469, &pool->iface, ctx)) return false;
        } else if (Str_EqualNoCase(word, "PBRTABLE")) {
            char* name = Cfg_NextToken(&block);
            if (*name == '\0') return Cfg_Error(ctx, 474, name, kEndOfLine), false;
            // The word "main", in any case, stands for the main table and is not looked up by
            // name.
            pool->routingTable = Str_EqualNoCase(name, "main") ? Cfg_MainRouteTable() : Cfg_FindRouteTable(name);
            if (pool->routingTable == nullptr) return Cfg_Error(ctx, 477, name, "Unknown routingtable"), false;
        } else if (Str_EqualNoCase(word, "RECVIF")) {
            if (!ReadIface(&block, 481, &pool->recvIface, ctx)) return false;
        } else if (Str_EqualNoCase(word, "SENDERIP")) {
            char* value = Cfg_NextToken(&block);
            if (*value == '\0') return Cfg_Error(ctx, 485, value, kEndOfLine), false;
            const char* end = nullptr;
            // The whole word must be used up, so an address with extra characters behind it is
            // refused. Names are resolved through Cfg_ResolveAddrName.
            if (!Ip_ParseAddress(&pool->senderIp, value, &end, Cfg_ResolveAddrName) || *end != '\0') {
                return Cfg_Error(ctx, 485, value, "Expected IP address"), false;
            }
            // Keeps the value as written; Cfg_GetIpPool returns this text, not the parsed address.
            Str_CopyN(pool->senderIpText, sizeof pool->senderIpText, value, 31);
        } else if (Str_EqualNoCase(word, "PREFETCH")) {
            if (!ReadNumber(&block, 489, &pool->prefetch, ctx, &at)) return false;
            // MAXFREE may not have been read yet, in which case the test is left to its own
            // branch. After MAXFREE 5, PREFETCH 10 fails here since 5 < 10.
            if (pool->maxFree != 0 && pool->maxFree < pool->prefetch) {
                return Cfg_Error(ctx, 492, at, "PREFETCH must be smaller or equal to MAXFREE"), false;
            }
        } else if (Str_EqualNoCase(word, "MAXFREE")) {
            if (!ReadNumber(&block, 496, &pool->maxFree, ctx, &at)) return false;
            // The same rule for the other order: after PREFETCH 10, MAXFREE 5 fails here and
            // MAXFREE 10 passes.
            if (pool->prefetch != 0 && pool->maxFree < pool->prefetch) {
                return Cfg_Error(ctx, 499, at, "MAXFREE must be larger or equal to PREFETCH"), false;
            }
        } else if (Str_EqualNoCase(word, "MAXCLIENTS")) {
            if (!ReadNumber(&block, 502, &pool->maxClients, ctx, &at)) return false;
        } else if (Str_EqualNoCase(word, "IPFILTER")) {
            // Unlike SERVERIP, the two filters may contain ranges.
            if (!ReadSimple(&block, 505, &pool->ipFilter, ctx, &at)) return false;
        } else if (Str_EqualNoCase(word, "SERVERFILTER")) {
            if (!ReadSimple(&block, 512, &pool->serverFilter, ctx, &at)) return false;
        } else if (Str_EqualNoCase(word, "MACRANGE")) {
            if (!ReadMacRange(pool, &block, ctx)) return false;
        } else {
            return Cfg_Error(ctx, 561, word, "Unknown IPPOOL:DHCP parameter"), false;
        }
    }
    return true;
}

// Works through the line from left to right: optional name, optional logging, the DHCP keyword,
// then the braced parameters. The record is allocated first because each step writes straight into
// it.
int32_t ReadLine(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    auto* pool = static_cast<CfgIpPool*>(VChunk_Alloc(&s_pools));
    if (pool == nullptr) return Cfg_ErrorNoLine(ctx, 131, kOutOfMemory);
    char* cursor = rest;
    if (Str_EqualNoCase(token, "NAME")) {
        char* name = Cfg_NextToken(&cursor);
        if (*name == '\0') return Cfg_Error(ctx, 391, name, kEndOfLine);
        Str_CopyN(pool->name, sizeof pool->name, name, sizeof pool->name - 1);
        // Looks up the stored name, already cut to 31 characters, so two longer names that agree
        // in those 31 count as duplicates. It has to come before the Add below, or the pool would
        // find itself.
        if (s_index.Find(pool->name)) {
            return Cfg_ErrorF(ctx, 400, name, "Duplicate IP pool named \"%s\"", pool->name);
        }
        // The allocation above has already counted this record, so its index is the count less
        // one.
        s_index.Add(s_pools, s_pools.count - 1);
    } else {
        // The word was not NAME, so it goes back and is read again below as LOG, XLOG or DHCP.
        Cfg_PutBackToken(token, &cursor);
    }
    char* word = Cfg_NextToken(&cursor);
    if (*word == '\0') return Cfg_Error(ctx, 414, word, kEndOfLine);
    if (Str_EqualNoCase(word, "LOG")) {
        // Plain LOG gets fixed options with all receivers, while XLOG reads its own from the line.
        pool->ownLog = {5, Cfg_AllLogReceivers()};
        pool->logOptions = &pool->ownLog;
        word = Cfg_NextToken(&cursor);
        if (*word == '\0') return Cfg_Error(ctx, 421, word, kEndOfLine);
    } else if (Str_EqualNoCase(word, "XLOG")) {
        pool->logOptions = &pool->ownLog;
        cursor = Cfg_ParseLogOptions(cursor, &pool->ownLog, ctx);
        // A null cursor means the logging options could not be parsed; otherwise reading goes on
        // from the returned position.
        if (cursor == nullptr) return 0;
        word = Cfg_NextToken(&cursor);
        if (*word == '\0') return Cfg_Error(ctx, 428, word, kEndOfLine);
    }
    if (!Str_EqualNoCase(word, "DHCP")) return Cfg_Error(ctx, 434, word, "Unknown IPPOOL type");
    char* at = cursor;
    char* block = Cfg_NextBraced(&cursor);
    if (block == nullptr) return Cfg_Error(ctx, 440, at, "Expected braced section");
    if (!ReadParameters(pool, block, ctx)) return 0;
    pool->line = ctx->line;
    pool->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

// The array size is deduced from the field, so the copy is bounded by the real field; null text
// gives an empty string.
template <size_t N>
void Copy(char (&field)[N], const char* text) {
    Str_CopyN(field, N, text ? text : "", N - 1);
}

bool AllZero(const uint8_t mac[6]) {
    for (int i = 0; i < 6; ++i) {
        if (mac[i]) return false;
    }
    return true;
}

// Keeps two cases apart for the caller: null when the parameter was not given, an empty string
// when its object has no text. The pointer is borrowed from the object.
const char* Text(const CfgNetValue* value) { return value ? (value->text ? value->text : "") : nullptr; }

}  // namespace

int32_t CfgSect_IpPool(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        // The index is reset along with the store, because names are entered by their position in
        // that store.
        s_index.Init();
        return VChunk_Init(&s_pools, sizeof(CfgIpPool), 0) ? 1 : Cfg_ErrorNoLine(ctx, 89, kOutOfMemory);
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadLine(phase, rest, token, ctx);
    case CfgPhase_Free:
        Cfg_ReleaseIpPools();
        return 1;
    default:
        return 1;
    }
}

// Frees the records and clears the index together, as index entries left behind would refer to
// freed pools. Cfg_StoresReleased is called once both are done.
void Cfg_ReleaseIpPools() {
    VChunk_Free(&s_pools);
    s_index.Clear();
    Cfg_StoresReleased();
}

uint32_t Cfg_GetIpPoolCount() { return s_pools.count; }

// Fills the caller's record from the pool at an index. Names and addresses are copied into fixed
// fields, but the network object texts and the routing table name are borrowed pointers, usable
// only while the objects behind them exist.
int32_t Cfg_GetIpPool(CfgOrigin* origin, CfgIpPoolRec* r, uint32_t index) {
    const CfgIpPool* pool = VChunk_At<CfgIpPool>(s_pools, index);
    if (pool == nullptr || origin == nullptr || r == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    // Clearing first means a parameter that was not given reads as zero, null or an empty string.
    std::memset(r, 0, sizeof *r);
    origin->disabled = pool->disabled;
    origin->line = pool->line;
    Copy(r->name, pool->name);
    // Tells a pool that works through an interface from one with SERVERIP; the parser refuses both
    // together.
    r->hasIface = pool->iface ? 1 : 0;
    if (pool->iface) Copy(r->iface, pool->iface->name);
    r->serverFilter = Text(pool->serverFilter);
    r->server = Text(pool->server);
    r->routingTable = pool->routingTable ? pool->routingTable->name : nullptr;
    if (pool->recvIface) Copy(r->recvIface, pool->recvIface->name);
    Copy(r->senderIp, pool->senderIpText);
    r->prefetch = pool->prefetch;
    r->maxFree = pool->maxFree;
    r->maxClients = pool->maxClients;
    r->ipFilter = Text(pool->ipFilter);
    // Without a MACRANGE the text stays empty instead of showing an address of zeros. The
    // converted text is copied at once, before the next conversion.
    if (!AllZero(pool->macLow)) Copy(r->macLow, Mac_ToTextTemp(pool->macLow));
    if (!AllZero(pool->macHigh)) Copy(r->macHigh, Mac_ToTextTemp(pool->macHigh));
    return 1;
}
